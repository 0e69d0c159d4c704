// The trap key and the ticker: matching, delivery between steps, and the
// headless PC's script that drives them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/virtual_pc/assembly.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace events_test {

namespace {

int gTrapped = 0;
int gTicks = 0;
std::vector<int> gOrder;  // what ran, in order: step numbers and -1 for a tick

void CountTrap() { ++gTrapped; }
void CountTick() {
  ++gTicks;
  gOrder.push_back(-1);
  // A handler's own operations do not deliver another handler inside it.
  SetCursor(1, 1);
  PutText("tick");
}
[[noreturn]] void EndOnTrap() { EndProgram(0); }

// Polls keys forever: a program waiting at a menu.
void PollForever() {
  for (;;) (void)PollKey();
}

void EnableEscTrapThenSpin() {
  DefineTrapKey(0, 1);
  BindTrapHandler(CountTrap);
  EnableTrapKey();
  for (;;) Checkpoint();
}

class EventsTest : public ::testing::Test {
 protected:
  EventsTest() {
    gTrapped = 0;
    gTicks = 0;
    gOrder.clear();
  }
};

TEST_F(EventsTest, TrapMatchesOnlyTheExactShiftState) {
  struct Case { std::uint8_t held; std::uint8_t locks; bool matches; const char* what; };
  const Case cases[] = {
      {0, 0, true, "nothing held"},
      {kLeftShift, 0, false, "left Shift"},
      {kRightShift, 0, false, "right Shift"},
      {kCtrl, 0, false, "Ctrl"},
      {kAlt, 0, false, "Alt"},
      {0, kNumLock, false, "Num Lock"},
      {0, kCapsLock, false, "Caps Lock"},
      {0, kScrollLock, true, "Scroll Lock does not count"},
      {0, kInsert, true, "Insert does not count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPc h;
    h.KeyboardFlags() = c.locks;
    gTrapped = 0;
    h.Checkpoints(5).PressEsc(c.held).Checkpoints(3);
    h.Run(EnableEscTrapThenSpin);
    EXPECT_EQ(gTrapped, c.matches ? 1 : 0);
    // A key that does not match goes to the buffer like any other.
    EXPECT_EQ(h.KeysWaiting(), c.matches ? 0u : 1u);
  }
}

TEST_F(EventsTest, EitherShiftCountsAsBoth) {
  for (std::uint8_t pressed : {kLeftShift, kRightShift, static_cast<std::uint8_t>(3)}) {
    HeadlessPc h;
    h.KeyboardFlags() = 0;  // Num Lock off
    gTrapped = 0;
    h.Do([](HeadlessPc&) {
       DefineTrapKey(kRightShift, 1);
       BindTrapHandler(CountTrap);
       EnableTrapKey();
     })
        .PressEsc(pressed)
        .Checkpoints(2);
    h.Run(PollForever);
    EXPECT_EQ(gTrapped, 1) << int(pressed);
  }
}

TEST_F(EventsTest, DisabledTrapLeavesEscInTheBuffer) {
  HeadlessPc h;
  h.KeyboardFlags() = 0;
  h.PressEsc().Checkpoints(2).Do([](HeadlessPc&) {
    DefineTrapKey(0, 1);
    BindTrapHandler(EndOnTrap);
    EnableTrapKey();
  });
  h.Checkpoints(10);
  // The Esc that came while the trap was off is read by the program later.
  auto entry = [] {
    for (int i = 0; i < 6; ++i) Checkpoint();
    for (;;) {
      const KeyText k = PollKey();
      if (k.View() == "\x1B") EndProgram(7);
    }
  };
  const RunResult result = h.Run(entry);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 7);
}

TEST_F(EventsTest, LockKeysSwitchTheirBiosBits) {
  HeadlessPc h;
  h.Press(KeyEvent{0, kScanCapsLock, 0}).Press(KeyEvent{0, kScanNumLock, 0}).Checkpoints(1);
  h.Run(PollForever);
  EXPECT_EQ(h.KeyboardFlags(), kCapsLock);  // Num Lock was on
  EXPECT_EQ(h.KeysWaiting(), 0u);
}

TEST_F(EventsTest, TickerFiresEveryPeriodBetweenSteps) {
  HeadlessPc h;
  h.Tick(3).Checkpoints(5);
  auto entry = [] {
    BindTicker(CountTick, 36);
    TickerOn();
    for (int step = 0;; ++step) {
      gOrder.push_back(step);
      Checkpoint();
    }
  };
  h.Run(entry);
  EXPECT_EQ(gTicks, 3);
  // Each tick came between two steps, never two in a row.
  for (std::size_t i = 1; i < gOrder.size(); ++i)
    if (gOrder[i] == -1) {
      EXPECT_NE(gOrder[i - 1], -1);
    }
  EXPECT_EQ(h.TickerDeadline(), 4 * 36 * kNanosPerSecond);
}

void BindCountingTickerThenRun() {
  BindTicker(CountTick, 36);
  TickerOn();
  for (;;) Checkpoint();
}

TEST_F(EventsTest, TimeScaleShortensThePeriod) {
  MachineOptions fast;
  fast.timeScale = 36;
  HeadlessPc h(fast);
  h.Checkpoints(3).Advance(0.99).Checkpoints(2).Do([](HeadlessPc&) { EXPECT_EQ(gTicks, 0); });
  h.Advance(0.02).Checkpoints(2);
  h.Run(BindCountingTickerThenRun);
  EXPECT_EQ(gTicks, 1);
}

TEST_F(EventsTest, AStepThatTakesManyPeriodsDelaysOneTick) {
  HeadlessPc h;
  h.Checkpoints(3).Advance(361).Checkpoints(20).Do([](HeadlessPc&) { EXPECT_EQ(gTicks, 1); });
  h.Advance(34).Checkpoints(3).Do([](HeadlessPc&) { EXPECT_EQ(gTicks, 1); });
  h.Advance(1).Checkpoints(3);  // the next period ends at 396 s, as it would have
  h.Run(BindCountingTickerThenRun);
  EXPECT_EQ(gTicks, 2);
}

TEST_F(EventsTest, StoppedTickerDoesNotFireAndRebindingRestartsTheCount) {
  HeadlessPc h;
  h.Checkpoints(3).Advance(30).Do([](HeadlessPc&) { BindTicker(CountTick, 36); });
  h.Advance(35).Checkpoints(2).Do([](HeadlessPc&) { EXPECT_EQ(gTicks, 0); });
  h.Advance(2).Checkpoints(2).Do([](HeadlessPc&) { EXPECT_EQ(gTicks, 1); });
  h.Do([](HeadlessPc&) { TickerOff(); }).Advance(100).Checkpoints(3);
  h.Run(BindCountingTickerThenRun);
  EXPECT_EQ(gTicks, 1);
}

TEST_F(EventsTest, TrapDuringATickHandlerRunsAfterIt) {
  HeadlessPc h;
  h.KeyboardFlags() = 0;
  // The key arrives while the tick handler's own operations run.
  h.Do([](HeadlessPc&) {
     DefineTrapKey(0, 1);
     BindTrapHandler(EndOnTrap);
     EnableTrapKey();
     BindTicker(
         [] {
           gOrder.push_back(-1);
           VirtualPc::Current().PressKey(KeyEvent{27, 1, 0});
           SetCursor(2, 2);
           gOrder.push_back(-2);
         },
         36);
     TickerOn();
   })
      .Tick()
      .Checkpoints(10);
  const RunResult result = h.Run([] {
    for (int step = 0;; ++step) {
      gOrder.push_back(step);
      Checkpoint();
    }
  });
  EXPECT_TRUE(result.ended);
  // The tick handler ran to its end; the trap's handler came at the next
  // checkpoint, one step later, and the program went no further.
  const auto tick = std::find(gOrder.begin(), gOrder.end(), -1);
  ASSERT_NE(tick, gOrder.end());
  ASSERT_EQ(gOrder.end() - tick, 3);
  EXPECT_EQ(tick[1], -2);
  EXPECT_GE(tick[2], 0);
}

TEST_F(EventsTest, ScriptRunsOutAndBudgetStopsARunawayProgram) {
  HeadlessPc h;
  h.Checkpoints(10);
  RunResult r = h.Run(PollForever);
  EXPECT_TRUE(r.scriptDone);
  EXPECT_FALSE(r.ended);
  HeadlessPc h2;
  h2.WaitFor([](HeadlessPc&) { return false; });
  r = h2.Run(PollForever, 1000);
  EXPECT_TRUE(r.outOfBudget);
}

}  // namespace

namespace {

std::int64_t gPauseTook = 0;

int gPauseCounts = 0;
// The clock of the headless PC the pause runs on.
ManualClock* gPauseClock = nullptr;

// A pause of gPauseCounts counts with the ticker on (period 1 s).
void PauseWithTicker() {
  BindTicker(CountTick, 1);
  TickerOn();
  const std::int64_t start = gPauseClock->MonotonicNanos();
  CountedPause(gPauseCounts);
  gPauseTook = gPauseClock->MonotonicNanos() - start;
  TickerOff();
  EndProgram(0);
}

// A counted pause lasts its counts of pause steps on the machine's clock
// (the manual clock moves on by itself), divided by the time scale, and the
// ticker fires during it.
TEST_F(EventsTest, ACountedPauseTakesItsStepsOnTheClockAndLetsTicksIn) {
  struct Case { int counts; double timeScale; std::int64_t took; int ticks; };
  for (const Case c : {Case{500, 1, 500 * kPauseStepNanos, 0},
                       // The tenth second is reached only by what follows the
                       // pause: its last counts stay within the slack.
                       Case{50'000, 1, 50'000 * kPauseStepNanos, 9},
                       Case{50'000, 10, 5'000 * kPauseStepNanos, 9}}) {
    gTicks = 0;
    gPauseCounts = c.counts;
    MachineOptions options;
    options.timeScale = c.timeScale;
    HeadlessPc h(options);
    gPauseClock = &h.clock();
    h.UntilEnd();
    const RunResult result = h.Run(PauseWithTicker);
    ASSERT_TRUE(result.ended) << c.timeScale;
    // Within the slack the host may leave at the end of the pause.
    EXPECT_GE(gPauseTook, c.took - kPauseSlackNanos) << c.timeScale;
    EXPECT_LE(gPauseTook, c.took) << c.timeScale;
    EXPECT_EQ(gTicks, c.ticks) << c.timeScale;
  }
}

// A host that sleeps as the terminal host does: past the count's deadline,
// up to the pause's end or to the ticker's period when that comes first,
// and raises the attention flag for the period it reached.
class SleepingHost final : public Host {
 public:
  Clock& GetClock() override { return clock_; }
  void Pump(VirtualPc&) override {}
  void WaitUntil(VirtualPc& pc, std::int64_t deadline) override {
    ++waits;
    std::int64_t until = pc.pause.end;
    if (pc.ticker.on) until = std::min(until, pc.ticker.deadline);
    until = std::max(until, deadline);
    clock_.Advance(until - clock_.MonotonicNanos());
    if (pc.ticker.on && clock_.MonotonicNanos() >= pc.ticker.deadline) VirtualPc::RaiseAttention();
  }
  ManualClock clock_;
  int waits = 0;
};

// Where the pause stood when the tick came: the deadline of the count
// before the one whose checkpoint delivered it.
std::int64_t gDeadlineAtTick = 0;
void NotePauseAtTick() {
  ++gTicks;
  gDeadlineAtTick = VirtualPc::Current().pause.deadline;
}

// A host that sleeps through a pause in one wait up to what is due: the tick
// that falls in the middle is delivered at the checkpoint of the count it
// falls in, and the pause takes its counts' time all the same.
TEST_F(EventsTest, APauseSleptThroughDeliversATickAtTheCountItFallsIn) {
  HeadlessPc folders;  // drive folders of its own, for the machine below
  SleepingHost host;
  const std::unique_ptr<VirtualPc> pc = AssembleVirtualPc(folders.Options(), host);
  Checkpoint();  // the attention raised at power-up
  BindTicker(NotePauseAtTick, 1);
  TickerOn();
  // The pause begins between two steps' worth of the clock, so that the tick
  // (at 1 s) falls inside a count, not at its edge.
  host.clock_.Advance(50'000);
  const std::int64_t start = host.clock_.MonotonicNanos();
  constexpr int kCounts = 7'500;  // a second and a half: one tick
  CountedPause(kCounts);
  EXPECT_EQ(gTicks, 1);
  const std::int64_t tick = kNanosPerSecond;
  EXPECT_LE(gDeadlineAtTick, tick);
  EXPECT_GT(gDeadlineAtTick + kPauseStepNanos, tick);
  EXPECT_EQ((gDeadlineAtTick - start) % kPauseStepNanos, 0);
  EXPECT_EQ(host.clock_.MonotonicNanos() - start, kCounts * kPauseStepNanos);
  // One wait up to the tick, one after it to the end.
  EXPECT_EQ(host.waits, 2);
  TickerOff();
}

}  // namespace

}  // namespace events_test
