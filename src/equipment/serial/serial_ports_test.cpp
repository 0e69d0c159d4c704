// The serial port test on the headless PC: the probe, the phases each port
// that answered gets, the character sequence and the colours of the pairs,
// the time bound looked at only between sweeps, Esc in a pause, a faulty
// card's changed bytes, and what the ports hold afterwards.
#include "equipment/serial/serial_ports.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "control/start_up.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/serial/faulty.h"
#include "platform/virtual_pc/host/serial/uart.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace serial_ports_test {

namespace {

constexpr std::string_view kCom1Message = "   TESTING COM1  ";
constexpr std::string_view kCom2Message = "   TESTING COM2  ";
constexpr int kPairsPerSweep = 120;
constexpr int kFieldCells = 5 * 48;
const std::string kShade(1, static_cast<char>(177));

SerialPortOptions Port(SerialKind kind, double rate = 0, std::uint64_t seed = 0) {
  SerialPortOptions port;
  port.kind = kind;
  port.faultRate = rate;
  port.faultSeed = seed;
  port.seedGiven = kind == SerialKind::Faulty;
  return port;
}

MachineOptions Ports(SerialPortOptions com1, SerialPortOptions com2, double timeScale = 1) {
  MachineOptions options;
  options.com1 = com1;
  options.com2 = com2;
  options.timeScale = timeScale;
  return options;
}

// The test as the cycle calls it: the locks off, so that Esc is trapped.
void SerialTestAlone() {
  PokeByte(0, kKeyboardFlagByte, 0);
  DefineEscTrap();
  RunSerialPortTest();
}

bool InField(const TraceEntry& e) {
  return e.row >= 15 && e.row <= 19 && e.column >= 17 && e.column <= 64;
}

// A write of a sent or received character: the field's own fills and clears
// are light cyan, the pairs bright white or black.
bool PairWrite(const TraceEntry& e) {
  return e.op == ConsoleOp::PutLine && InField(e) && e.foreground != 11;
}

struct Pair {
  int row, column;  // of the sent character
  std::uint8_t sent, received;
  int sentForeground, sentBackground, receivedForeground, receivedBackground;
  std::uint64_t sentAt, receivedAt;  // checkpoints passed before each write
};

// The pairs of each phase, in the order they were written.
std::array<std::vector<Pair>, 2> PairsByPhase(const std::vector<TraceEntry>& trace) {
  std::array<std::vector<Pair>, 2> pairs;
  int phase = -1;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry& e = trace[i];
    if (e.op == ConsoleOp::PutLine && e.text == kCom1Message) phase = 0;
    if (e.op == ConsoleOp::PutLine && e.text == kCom2Message) phase = 1;
    if (!PairWrite(e) || (e.column - 17) % 2 != 0 || phase < 0) continue;
    std::size_t j = i + 1;
    while (j < trace.size() && !PairWrite(trace[j])) ++j;
    if (j == trace.size()) break;
    const TraceEntry& r = trace[j];
    EXPECT_EQ(r.row, e.row);
    EXPECT_EQ(r.column, e.column + 1);
    pairs[static_cast<std::size_t>(phase)].push_back(
        Pair{e.row, e.column, static_cast<std::uint8_t>(e.text[0]),
             static_cast<std::uint8_t>(r.text[0]), e.foreground, e.background, r.foreground,
             r.background, e.checkpoint, r.checkpoint});
  }
  return pairs;
}

int CountFieldWrites(const std::vector<TraceEntry>& trace, std::string_view text) {
  int n = 0;
  for (const TraceEntry& e : trace)
    n += e.op == ConsoleOp::PutLine && InField(e) && e.foreground == 11 && e.text == text;
  return n;
}

int CountTexts(const std::vector<TraceEntry>& trace, std::string_view text) {
  int n = 0;
  for (const TraceEntry& e : trace) n += e.op == ConsoleOp::PutLine && e.text == text;
  return n;
}

// Counts on from where the last look stopped, so that a condition looked
// at every checkpoint does not read the whole trace again.
struct Watch {
  std::size_t seen = 0;
  int phase = -1;
  std::array<int, 2> sent{};    // sent characters written per phase
  bool lastWasClear = false;    // the newest field write is a clear's blank
  void Look(const std::vector<TraceEntry>& trace) {
    for (; seen < trace.size(); ++seen) {
      const TraceEntry& e = trace[seen];
      if (e.op != ConsoleOp::PutLine) continue;
      if (e.text == kCom1Message) phase = 0;
      if (e.text == kCom2Message) phase = 1;
      if (!InField(e)) continue;
      lastWasClear = e.foreground == 11 && e.text == " ";
      if (PairWrite(e) && (e.column - 17) % 2 == 0 && phase >= 0) ++sent[static_cast<std::size_t>(phase)];
    }
  }
  std::function<bool(HeadlessPc&)> SentAtLeast(int phaseIndex, int count) {
    return [this, phaseIndex, count](HeadlessPc& h) {
      Look(h.Trace());
      return sent[static_cast<std::size_t>(phaseIndex)] >= count;
    };
  }
  std::function<bool(HeadlessPc&)> InPhase(int phaseIndex) {
    return [this, phaseIndex](HeadlessPc& h) {
      Look(h.Trace());
      return phase == phaseIndex;
    };
  }
  std::function<bool(HeadlessPc&)> InClearAfter(int phaseIndex, int count) {
    return [this, phaseIndex, count](HeadlessPc& h) {
      Look(h.Trace());
      return sent[static_cast<std::size_t>(phaseIndex)] == count && lastWasClear;
    };
  }
};

// The codes of the first n pairs of a phase.
std::vector<std::uint8_t> Sequence(int n) {
  std::vector<std::uint8_t> codes;
  for (int ch = kFirstSerialCode; static_cast<int>(codes.size()) < n; ch = NextSerialCode(ch))
    codes.push_back(static_cast<std::uint8_t>(ch));
  return codes;
}

std::vector<std::uint8_t> Sent(const std::vector<Pair>& pairs) {
  std::vector<std::uint8_t> codes;
  for (const Pair& p : pairs) codes.push_back(p.sent);
  return codes;
}

class SerialTest : public ::testing::Test {
 protected:
  SerialTest() { BurnInState = BurnInStateRecord{}; }
  // A headless PC whose counted pauses pass no time: the ticks come only
  // from the script.
  static std::unique_ptr<HeadlessPc> Pc(MachineOptions options = {}) {
    auto h = std::make_unique<HeadlessPc>(options);
    h->PausesTakeNoTime();
    h->StartTrace();
    return h;
  }
};

TEST_F(SerialTest, TheSequenceSkipsTheCodesItNeverWrites) {
  const auto codes = Sequence(2 * kPairsPerSweep);
  std::vector<std::uint8_t> first, second;
  for (int c = 33; c <= 90; ++c) first.push_back(static_cast<std::uint8_t>(c));
  for (int c = 97; c <= 158; ++c) first.push_back(static_cast<std::uint8_t>(c));
  for (int c = 159; c <= 253; ++c) second.push_back(static_cast<std::uint8_t>(c));
  for (int c = 33; c <= 57; ++c) second.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.begin() + kPairsPerSweep), first);
  EXPECT_EQ(std::vector<std::uint8_t>(codes.begin() + kPairsPerSweep, codes.end()), second);
  int cycle = 1;
  for (int ch = NextSerialCode(33); ch != 33; ch = NextSerialCode(ch)) ++cycle;
  EXPECT_EQ(cycle, 215);
}

// A port that answers the probe with anything but 45.
class StuckPort final : public PortDevice {
 public:
  explicit StuckPort(std::uint16_t base) : base_(base) {}
  bool Claims(std::uint16_t port) const override { return port >= base_ && port < base_ + 8; }
  std::uint8_t In(std::uint16_t) override { return 44; }
  void Out(std::uint16_t, std::uint8_t) override {}

 private:
  std::uint16_t base_;
};

TEST_F(SerialTest, NoPortAnsweringLeavesTheScreenAndTestTicksAlone) {
  struct Case { const char* name; MachineOptions options; bool stuck; };
  const Case cases[] = {
      {"none, none", Ports(Port(SerialKind::None), Port(SerialKind::None)), false},
      {"probe flipped, none",
       Ports(Port(SerialKind::Faulty, 1.0, 3), Port(SerialKind::None)), false},
      {"none, probe flipped",
       Ports(Port(SerialKind::None), Port(SerialKind::Faulty, 1.0, 3)), false},
      {"both read 44", Ports(Port(SerialKind::Uart), Port(SerialKind::Uart)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    auto h = Pc(c.options);
    if (c.stuck) {
      h->PlugPort(0, std::make_unique<StuckPort>(0x3F8));
      h->PlugPort(1, std::make_unique<StuckPort>(0x2F8));
    }
    h->UntilEnd();
    h->Run([] {
      SetColors(14, 1);
      SetCursor(10, 20);
      PutLine("ON THE SCREEN BEFORE");
      BurnInState.TestTicks = 7;
    });
    const auto text = h->Text(), foreground = h->Foreground(), background = h->Background();
    const std::uint32_t enables = h->TrapEnables();
    h->StartTrace();
    const RunResult r = h->Run(SerialTestAlone);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    EXPECT_EQ(h->Text(), text);
    EXPECT_EQ(h->Foreground(), foreground);
    EXPECT_EQ(h->Background(), background);
    EXPECT_EQ(BurnInState.TestTicks, 7);
    EXPECT_EQ(h->TrapEnables(), enables);
    EXPECT_FALSE(h->TickerOn());
    // The tear-down's colours are the one console operation.
    for (const TraceEntry& e : h->Trace()) EXPECT_EQ(e.op, ConsoleOp::SetColors);
  }
}

// No port answers: the pass opens no Esc trap, and the cycle waits a second
// of the machine's time on the cleared screen, reading Esc, in counted
// pauses (the host sleeps, nothing spins), then starts the next pass by
// itself. Esc during the wait ends the program.
TEST_F(SerialTest, WithNoPortAnsweringTheCycleWaitsForEscWithoutSpinning) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc in the wait" : "left alone");
    BurnInState = BurnInStateRecord{};
    // Pauses take their time here: the wait is measured on the clock.
    auto h = std::make_unique<HeadlessPc>(Ports(Port(SerialKind::None), Port(SerialKind::None)));
    h->StartTrace();
    std::size_t seen = 0;
    int clears = 0;
    std::vector<std::int64_t> clearedAt;
    std::vector<std::string> screenWhileWaiting;
    // The cycle has begun once it has switched Num Lock (on from power-up) off.
    h->Press('4').Press('7').WaitFor([](HeadlessPc& h) {
      return (h.KeyboardFlags() & kNumLock) == 0;
    });
    h->Do([&](HeadlessPc& h) { seen = h.Trace().size(); });
    // The clears that end each pass, and when they came.
    const auto passesCleared = [&](int n) {
      return [&, n](HeadlessPc& h) {
        for (; seen < h.Trace().size(); ++seen) {
          if (h.Trace()[seen].op != ConsoleOp::ClearScreen) continue;
          ++clears;
          clearedAt.push_back(h.clock().MonotonicNanos());
        }
        return clears >= n;
      };
    };
    h->WaitFor(passesCleared(1)).Checkpoints(200).Do([&](HeadlessPc& h) { screenWhileWaiting = h.Text(); });
    if (esc) {
      h->PressEsc().UntilEnd();
    } else {
      h->WaitFor(passesCleared(3)).PressEsc().UntilEnd();
    }
    const RunResult r = h->Run(StartUp, 2'000'000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(screenWhileWaiting, std::vector<std::string>(25, std::string(80, ' ')));
    EXPECT_EQ(CountTexts(h->Trace(), "  SERIAL PORT TEST "), 0);
    if (esc) {
      EXPECT_EQ(clears, 1) << "Esc in the wait ends the program before another pass";
    } else {
      // A second of the machine's time between one pass's end and the next.
      ASSERT_GE(clearedAt.size(), 3u);
      for (std::size_t i = 1; i < 3; ++i)
        EXPECT_NEAR(static_cast<double>(clearedAt[i] - clearedAt[i - 1]) / kNanosPerSecond, 1.0, 0.05);
    }
  }
}

TEST_F(SerialTest, AFlippedProbeMakesThePortAbsentForThatPassOnly) {
  // A seed whose first probe read comes back changed and whose second does not.
  std::uint64_t seed = 0;
  for (;; ++seed) {
    FaultyUart card(0x2F8, 0.5, seed);
    card.Out(0x2FB, 0x80);
    card.Out(0x2F8, 45);
    const bool firstAnswers = card.In(0x2F8) == 45;
    card.Out(0x2F8, 45);
    if (!firstAnswers && card.In(0x2F8) == 45) break;
  }
  auto h = Pc(Ports(Port(SerialKind::None), Port(SerialKind::Faulty, 0.5, seed)));
  int titlesAfterFirstPass = -1;
  h->Press('4').Press('7').WaitFor([](HeadlessPc& h) {
    // The cycle waits after a pass that found no port.
    return (h.KeyboardFlags() & kNumLock) == 0 && !h.Trace().empty() &&
           h.Trace().back().op == ConsoleOp::ClearScreen;
  });
  h->Do([&](HeadlessPc& h) { titlesAfterFirstPass = CountTexts(h.Trace(), "  SERIAL PORT TEST "); });
  h->Press(' ').WaitFor([](HeadlessPc& h) {
    return !h.Trace().empty() && h.Trace().back().text == kCom2Message;
  });
  h->PressEsc().UntilEnd();
  const RunResult r = h->Run(StartUp, 1'000'000);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(titlesAfterFirstPass, 0);
  EXPECT_EQ(CountTexts(h->Trace(), "  SERIAL PORT TEST "), 1);  // the second pass found it
}

TEST_F(SerialTest, OnlyCom2AnsweringFillsTheFieldTwiceAndSkipsCom1) {
  for (const SerialPortOptions& com1 : {Port(SerialKind::None), Port(SerialKind::Faulty, 1.0, 5)}) {
    SCOPED_TRACE(static_cast<int>(com1.kind));
    BurnInState = BurnInStateRecord{};
    auto h = Pc(Ports(com1, Port(SerialKind::Uart)));
    Watch watch;
    int ticksAtCom2 = -1;
    h->Tick(3).WaitFor([](HeadlessPc& h) {
      return !h.Trace().empty() && h.Trace().back().text == kCom2Message;
    });
    h->Do([&](HeadlessPc&) { ticksAtCom2 = BurnInState.TestTicks; });
    h->Tick(25).WaitFor(watch.SentAtLeast(1, 1)).UntilEnd();
    const RunResult r = h->Run(SerialTestAlone);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    EXPECT_EQ(ticksAtCom2, 0);  // the COM2 phase starts its own count
    EXPECT_EQ(CountFieldWrites(h->Trace(), kShade), 2 * kFieldCells);
    EXPECT_EQ(CountTexts(h->Trace(), kCom1Message), 0);
    EXPECT_EQ(CountTexts(h->Trace(), kCom2Message), 1);
    const auto pairs = PairsByPhase(h->Trace());
    EXPECT_TRUE(pairs[0].empty());
    EXPECT_EQ(Sent(pairs[1]), Sequence(kPairsPerSweep));
  }
}

TEST_F(SerialTest, OnlyCom1AnsweringEndsAfterItsPhaseWithTheFieldCleared) {
  auto h = Pc(Ports(Port(SerialKind::Uart), Port(SerialKind::None)));
  Watch watch;
  h->Tick(24).WaitFor(watch.SentAtLeast(0, 10)).Tick(1).UntilEnd();
  const RunResult r = h->Run(SerialTestAlone);
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(h->TickerOn());
  EXPECT_FALSE(h->TrapEnabled());
  EXPECT_EQ(CountTexts(h->Trace(), kCom2Message), 0);
  EXPECT_EQ(CountFieldWrites(h->Trace(), kShade), kFieldCells);
  EXPECT_EQ(CountFieldWrites(h->Trace(), " "), kFieldCells);
  for (int row = 15; row <= 19; ++row)
    for (int column = 17; column <= 64; ++column) {
      const Cell cell = h->CellAt(row, column);
      EXPECT_EQ(cell.code, 32) << row << "," << column;
      EXPECT_EQ(cell.foreground, 11);
      EXPECT_EQ(cell.background & 7, 3);  // cyan
    }
  EXPECT_EQ(h->TextAt(12, 31, 17), kCom1Message);
  EXPECT_EQ(h->TextAt(6, 15, 19), "  SERIAL PORT TEST ");
}

TEST_F(SerialTest, OnAMonochromeDisplaySentAndReceivedLookAlike) {
  auto h = Pc(Ports(Port(SerialKind::Uart), Port(SerialKind::None)));
  BurnInState.ColorMode = DisplayKind::Monochrome;
  h->Tick(24).WaitFor([](HeadlessPc& h) {
    return !h.Trace().empty() && h.Trace().back().text == kCom1Message;
  });
  h->Checkpoints(1000).Tick(1).UntilEnd();
  h->Run(SerialTestAlone);
  // Every write of the field, fill, pairs and clear, is bright white on black.
  int writes = 0;
  for (const TraceEntry& e : h->Trace()) {
    if (e.op != ConsoleOp::PutLine || !InField(e)) continue;
    ++writes;
    ASSERT_EQ(e.foreground, 15);
    ASSERT_EQ(e.background, 0);
  }
  EXPECT_EQ(writes, 3 * kFieldCells);  // the fill, one sweep and its clear
  EXPECT_EQ(h->CellAt(17, 40).code, 32);
}

TEST_F(SerialTest, BothPortsSweepUntil25TicksEachPhaseFromCode33) {
  struct Case {
    const char* name;
    bool inClear;  // the 25th tick comes in the clear after the first sweep
    int sweeps;    // sweeps each phase then makes
  };
  const Case cases[] = {{"25th tick in the second sweep", false, 2},
                        {"25th tick in the first clear", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    auto h = Pc();
    Watch watch;
    for (int phase = 0; phase < 2; ++phase) {
      h->WaitFor(watch.InPhase(phase)).Tick(24);
      h->WaitFor(c.inClear ? watch.InClearAfter(phase, kPairsPerSweep)
                           : watch.SentAtLeast(phase, kPairsPerSweep + 10));
      h->Tick(1);
    }
    h->UntilEnd();
    const RunResult r = h->Run(SerialTestAlone);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    const auto pairs = PairsByPhase(h->Trace());
    const auto want = Sequence(c.sweeps * kPairsPerSweep);
    for (int phase = 0; phase < 2; ++phase) {
      SCOPED_TRACE(phase);
      const auto& got = pairs[static_cast<std::size_t>(phase)];
      // The sweep and the clear that the 25th tick came in both complete.
      EXPECT_EQ(Sent(got), want);
      for (std::size_t k = 0; k < got.size(); ++k) {
        const Pair& p = got[k];
        ASSERT_EQ(p.received, p.sent) << k;  // a working port
        EXPECT_EQ(p.row, 15 + static_cast<int>(k % kPairsPerSweep) / 24);
        EXPECT_EQ(p.column, 17 + 2 * static_cast<int>(k % 24));
        // COM1: sent bright white, received black; COM2 the other way round.
        EXPECT_EQ(p.sentForeground, phase == 0 ? 15 : 0);
        EXPECT_EQ(p.receivedForeground, phase == 0 ? 0 : 15);
        EXPECT_EQ(p.sentBackground, 11);
        EXPECT_EQ(p.receivedBackground, 11);
      }
    }
    // The pauses, in checkpoints: COM1's 100 counts between the sent and the
    // received character, COM2's 500 after the pair; a handful of other
    // steps around them, more where a tick redrew the panel.
    for (int phase = 0; phase < 2; ++phase) {
      const auto& got = pairs[static_cast<std::size_t>(phase)];
      int slow = 0;
      for (std::size_t k = 0; k + 1 < got.size(); ++k) {
        const std::uint64_t between = got[k].receivedAt - got[k].sentAt;
        const std::uint64_t after = got[k + 1].sentAt - got[k].receivedAt;
        const std::uint64_t pause = phase == 0 ? between : after;
        const std::uint64_t rest = phase == 0 ? after : between;
        EXPECT_GE(pause, phase == 0 ? 100u : 500u) << k;
        slow += pause > (phase == 0 ? 110u : 510u) || rest > 10;
      }
      EXPECT_LE(slow, 5) << phase;  // the ticks, and the clear after the first sweep
    }
    EXPECT_EQ(CountFieldWrites(h->Trace(), " "), 2 * c.sweeps * kFieldCells);
    EXPECT_EQ(CountFieldWrites(h->Trace(), kShade), 2 * kFieldCells);
    // Each port holds what the test wrote last: the divisor latch still
    // open, the outputs off, the divisor's high byte 0 and as its low byte
    // the last code of the sweeps.
    const std::uint8_t last = want.back();
    for (std::uint16_t base : {std::uint16_t{0x3F8}, std::uint16_t{0x2F8}}) {
      SCOPED_TRACE(base);
      EXPECT_EQ(InPort(base + 3), 0x80);
      EXPECT_EQ(InPort(base + 4), 0x00);
      EXPECT_EQ(InPort(base + 1), 0x00);
      EXPECT_EQ(InPort(base + 0), last);
    }
    EXPECT_EQ(h->CellAt(19, 64).code, 32);
    EXPECT_EQ(h->Screen().foreground, 15);
    EXPECT_EQ(h->Screen().background, 0);
  }
}

TEST_F(SerialTest, APortThatFailedTheProbeHoldsTheProbeByte) {
  auto h = Pc(Ports(Port(SerialKind::Faulty, 1.0, 9), Port(SerialKind::None)));
  h->UntilEnd();
  h->Run(SerialTestAlone);
  const auto& faulty = static_cast<const FaultyUart&>(h->Port(0));
  const UartRegisters& regs = faulty.Model().Registers();
  EXPECT_EQ(regs.lineControl, 0x80);
  EXPECT_EQ(regs.modemControl, 0x00);
  EXPECT_EQ(regs.divisorHigh, 0x00);
  EXPECT_EQ(regs.divisorLow, 45);
}

TEST_F(SerialTest, EscDuringAPauseEndsTheProgramWithStatus0) {
  struct Case {
    const char* name;
    MachineOptions options;
    bool afterReceived;     // the pause after the pair (COM2), else the one inside it (COM1)
    std::uint64_t counts;   // checkpoints into the pause
  };
  const Case cases[] = {
      {"COM1, between sent and received", {}, false, 50},
      {"COM2, after the pair", Ports(Port(SerialKind::None), Port(SerialKind::Uart)), true, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    auto h = Pc(c.options);
    const bool afterReceived = c.afterReceived;
    h->WaitFor([afterReceived](HeadlessPc& h) {
      // The first write of the phase's first pair (the sent one for COM1,
      // the received one for COM2) is the newest operation.
      if (h.Trace().empty()) return false;
      const TraceEntry& e = h.Trace().back();
      return PairWrite(e) && e.row == 15 && e.column == (afterReceived ? 18 : 17);
    });
    h->Checkpoints(c.counts).PressEsc().UntilEnd();
    const RunResult r = h->Run(SerialTestAlone);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    // Nothing of the test ran after the pause: COM1's received character and
    // COM2's second pair were never written.
    int pairWrites = 0;
    for (const TraceEntry& e : h->Trace()) pairWrites += PairWrite(e);
    EXPECT_EQ(pairWrites, afterReceived ? 2 : 1);
    EXPECT_EQ(h->TextRow(15), std::string(80, ' '));  // the exit's clear screen
  }
}

TEST_F(SerialTest, PausesLastTheirCountsOnTheMachinesClock) {
  struct Case { const char* name; MachineOptions options; int phase; double sweepSeconds; };
  // A count is 0.2 ms: 100 counts a COM1 pair, 500 a COM2 pair.
  const Case cases[] = {
      {"COM1", Ports(Port(SerialKind::Uart), Port(SerialKind::None)), 0, 2.4},
      {"COM2", Ports(Port(SerialKind::None), Port(SerialKind::Uart)), 1, 12.0},
      {"COM2 ten times faster", Ports(Port(SerialKind::None), Port(SerialKind::Uart), 10), 1, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(c.options);
    h.StartTrace();
    Watch watch;
    std::int64_t first = 0, second = 0;
    h.WaitFor(watch.SentAtLeast(c.phase, 1)).Do([&](HeadlessPc&) { first = h.clock().MonotonicNanos(); });
    h.WaitFor(watch.SentAtLeast(c.phase, kPairsPerSweep + 1)).Do([&](HeadlessPc&) {
      second = h.clock().MonotonicNanos();
    });
    const RunResult r = h.Run(SerialTestAlone);
    EXPECT_TRUE(r.scriptDone);
    // The deadlines run on from count to count: a sweep takes its time to
    // within the slack the host may wait ahead.
    EXPECT_NEAR(static_cast<double>(second - first) / 1e9, c.sweepSeconds, 0.0025);
  }
}

// The UART at COM2 with some bytes read back changed, as a failing card
// might: the byte of a chosen sent code is replaced on the way back.
class ChangingPort final : public PortDevice {
 public:
  ChangingPort() : uart_(0x2F8) {}
  bool Claims(std::uint16_t port) const override { return uart_.Claims(port); }
  std::uint8_t In(std::uint16_t port) override {
    const std::uint8_t value = uart_.In(port);
    if (port != 0x2F8) return value;
    switch (value) {
      case 39: return 7;    // a bell
      case 45: return 13;   // a carriage return (the probe is over by then)
      case 65: return 67;   // 'A' comes back 'C'
      default: return value;
    }
  }
  void Out(std::uint16_t port, std::uint8_t value) override { uart_.Out(port, value); }

 private:
  Uart8250 uart_;
};

TEST_F(SerialTest, AChangedByteIsShownAsReceivedAndControlCodesAct) {
  auto h = Pc(Ports(Port(SerialKind::None), Port(SerialKind::Uart)));
  // The probe reads 45 back first: let the real UART answer it, then put
  // the changing card in.
  Watch watch;
  h->WaitFor([](HeadlessPc& h) { return h.TrapEnabled(); }).Do([](HeadlessPc& h) {
    h.PlugPort(1, std::make_unique<ChangingPort>());
  });
  h->WaitFor(watch.SentAtLeast(1, 41)).Do([&](HeadlessPc&) {
    // 'A' is the 33rd code: row 16, the 9th pair.
    EXPECT_EQ(h->CellAt(16, 33).code, 'A');
    EXPECT_EQ(h->CellAt(16, 34).code, 'C');
    EXPECT_EQ(h->CellAt(16, 34).foreground, 15);  // the received colour
    EXPECT_EQ(h->CellAt(16, 33).foreground, 0);
    // The bell and the carriage return acted instead of being drawn: their
    // cells keep the shade of the fill.
    EXPECT_EQ(h->CellAt(15, 29).code, 39);
    EXPECT_EQ(h->CellAt(15, 30).code, 177);
    EXPECT_EQ(h->CellAt(15, 41).code, 45);
    EXPECT_EQ(h->CellAt(15, 42).code, 177);
    EXPECT_EQ(h->CellAt(15, 43).code, 46);  // the next pair in its place
    EXPECT_EQ(h->CellAt(15, 44).code, 46);
  });
  const RunResult r = h->Run(SerialTestAlone);
  EXPECT_TRUE(r.scriptDone);
  EXPECT_EQ(h->Beeps(), 1);
  const auto pairs = PairsByPhase(h->Trace());
  ASSERT_GE(pairs[1].size(), 40u);
  EXPECT_EQ(pairs[1][32].received, 'C');
  EXPECT_EQ(pairs[1][6].received, 7);
  EXPECT_EQ(pairs[1][12].received, 13);
}

// The screen at the end of the first COM2 sweep on a faulty card.
struct FaultyScreen {
  std::vector<std::string> text, foreground, background;
  std::vector<Pair> pairs;
};

FaultyScreen RunFaulty(std::uint64_t seed) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h(Ports(Port(SerialKind::None), Port(SerialKind::Faulty, 0.05, seed)));
  h.PausesTakeNoTime();
  h.StartTrace();
  Watch watch;
  FaultyScreen screen;
  h.WaitFor(watch.SentAtLeast(1, kPairsPerSweep)).WaitFor([](HeadlessPc& h) {
    return PairWrite(h.Trace().back()) && h.Trace().back().column == 64;
  });
  h.Do([&](HeadlessPc&) {
    screen.text = h.Text();
    screen.foreground = h.Foreground();
    screen.background = h.Background();
  });
  const RunResult r = h.Run(SerialTestAlone);
  EXPECT_TRUE(r.scriptDone);
  screen.pairs = PairsByPhase(h.Trace())[1];
  return screen;
}

TEST_F(SerialTest, AFaultyPortShowsItsChangedBytesTheSameWayWithTheSameSeed) {
  const FaultyScreen first = RunFaulty(2);
  ASSERT_EQ(first.pairs.size(), static_cast<std::size_t>(kPairsPerSweep));
  int changed = 0;
  for (const Pair& p : first.pairs) {
    if (p.received == p.sent) continue;
    ++changed;
    EXPECT_EQ(std::popcount(static_cast<unsigned>(p.received ^ p.sent)), 1);
    EXPECT_EQ(p.receivedForeground, 15);  // in the received colour
  }
  EXPECT_GE(changed, 2);
  const FaultyScreen again = RunFaulty(2);
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(again.foreground, first.foreground);
  EXPECT_EQ(again.background, first.background);
  EXPECT_NE(RunFaulty(3).text, first.text);
}

}  // namespace

}  // namespace serial_ports_test
