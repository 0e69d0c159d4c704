// A run left alone on the headless PC: --run's keys choose the items on the
// menu before the first test screen, a failure inside the ticker's handler
// is skipped as inside an error handler, and a failure's journal line says
// when it happened, not when the operator answered its prompt a minute later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "control/start_up.h"
#include "equipment/storage/floppy_test_support.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/journal/journal.h"
#include "platform/virtual_pc/machine_options.h"
#include "run/burn_in_state.h"
#include "run/exit_program.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace unattended_test {

namespace {

MachineOptions Parsed(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"zyntraplex"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const ParsedOptions parsed = ParseMachineOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(parsed.outcome, OptionsOutcome::Run) << parsed.error;
  return parsed.machine;
}

struct RunCase {
  const char* run;
  std::array<bool, 6> selected;
  int floppyChoice;
};

// The menu as the cycle begins (it has switched Num Lock, on from power-up,
// off): each item's mark in the highlight colours when chosen.
TEST(Unattended, RunKeysChooseTheItemsOnTheMenuBeforeTheFirstTestScreen) {
  const RunCase cases[] = {
      {"all", {true, true, true, true, true, true}, 3},
      {"floppy-drives=A,cpu-functions", {true, false, false, false, false, true}, 1},
      {"floppy-drives=B", {true, false, false, false, false, false}, 2},
      {"hard-drive,base-memory", {false, true, true, false, false, false}, 0},
      {"serial-ports,video-card", {false, false, false, true, true, false}, 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.run);
    BurnInState = BurnInStateRecord{};
    TempFolder a, b, drive;
    MachineOptions options =
        Parsed({"--run", c.run, "--drive-dir", "A=" + a.Path(), "--drive-dir", "B=" + b.Path(),
                "--drive-dir", "C=" + drive.Path()});
    HeadlessPc h(options);
    h.SetWayOut(ExitProgram);
    std::vector<int> foreground, background;
    std::string title;
    std::array<bool, 6> chosen{};
    int floppyChoice = -1;
    h.WaitFor([](HeadlessPc& h) { return (h.KeyboardFlags() & kNumLock) == 0; })
        .Do([&](HeadlessPc& h) {
          title = h.TextAt(8, 29, 23);
          for (int item = 0; item < 6; ++item) {
            const Cell mark = h.CellAt(10 + item, 33);
            foreground.push_back(mark.foreground);
            background.push_back(mark.background);
          }
          chosen = BurnInState.SelectionFlag;
          floppyChoice = BurnInState.FloppyChoice;
          h.RequestStop(StopReason::Signal);  // the way out, as a signal takes it
        })
        .UntilEnd();
    const RunResult r = h.Run(StartUp, 2'000'000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(title, " EQUIPENT TO BE TESTED ") << "still the menu";
    EXPECT_EQ(chosen, c.selected);
    EXPECT_EQ(floppyChoice, c.floppyChoice);
    for (int item = 0; item < 6; ++item) {
      SCOPED_TRACE(item + 1);
      EXPECT_EQ(foreground[static_cast<std::size_t>(item)], c.selected[static_cast<std::size_t>(item)] ? 1 : 7);
      EXPECT_EQ(background[static_cast<std::size_t>(item)], c.selected[static_cast<std::size_t>(item)] ? 7 : 1);
    }
  }
}

// A step that fails inside the ticker's handler is skipped there, never
// handed to the armed error trap; the program goes on.
int gTrapped = 0;
int gTicks = 0;
TrapAnswer CountTrapped(ErrorCode) {
  ++gTrapped;
  return TrapAnswer::SkipStep;
}
void TickThatFails() {
  ++gTicks;
  OpenFile("MISSING.ASC", FileMode::Input, 1);  // 53: not there
}
void TickerAndAPause() {
  ArmErrorTrap(CountTrapped);
  BindTicker(TickThatFails, 1);
  TickerOn();
  CountedPause(5000 * 3);  // three seconds
  TickerOff();
  EndProgram(0);
}

TEST(Unattended, AStepThatFailsInTheTickersHandlerIsSkipped) {
  gTrapped = gTicks = 0;
  TempFolder c;
  MachineOptions options;
  options.drives[2].folder = c.Path();
  HeadlessPc h(options);
  std::vector<FailureOutcome> outcomes;
  h.pc().recorders.failure.push_back(
      [&](const FailureSite&, ErrorCode, FailureOutcome outcome) { outcomes.push_back(outcome); });
  h.UntilEnd();
  const RunResult r = h.Run(TickerAndAPause);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(gTicks, 2);
  EXPECT_EQ(gTrapped, 0);
  EXPECT_EQ(outcomes, std::vector<FailureOutcome>(static_cast<std::size_t>(gTicks),
                                                  FailureOutcome::SkippedInHandler));
}

// A journal that records lines in memory.
class Lines final : public JournalSink {
 public:
  bool Append(std::string_view line) override {
    lines.emplace_back(line);
    return true;
  }
  std::string LastError() const override { return {}; }
  std::vector<nlohmann::json> Events(const std::string& event) const {
    std::vector<nlohmann::json> found;
    for (const std::string& line : lines) {
      auto j = nlohmann::json::parse(line);
      if (j["event"] == event) found.push_back(j);
    }
    return found;
  }
  std::vector<std::string> lines;
};

// The diskette's lock switch is on at the first open: the prompt waits a
// minute of the machine's time before C is typed (the lock off). The
// failure line carries the time of the failure, its pass, and how long the
// prompt waited; the waiting line came when the wait began.
TEST(Unattended, AFailureIsStampedWhenItHappenedNotWhenItWasAnswered) {
  BurnInState = BurnInStateRecord{};
  BurnInState.FloppyChoice = 1;
  floppy_test::Diskettes d;
  MachineOptions options = d.Options(4u << 20);
  options.drives[0].writeProtected = true;
  HeadlessPc h(options);
  Lines sink;
  int calls = 0;
  Journal journal(sink, [&calls] { return "T" + std::to_string(calls++); });
  journal.Attach(h.pc());
  double promptAt = -1;
  h.WaitFor([](HeadlessPc& h) { return h.TextAt(17, 19, 43) == floppy_test::kPrompt; })
      .Do([&](HeadlessPc& h) { promptAt = h.pc().MachineSeconds(); })
      .Advance(60)
      .Do([](HeadlessPc& h) { h.Drives().Drive(0).SetWriteProtected(false); })
      .Press('C')
      .WaitFor([&](HeadlessPc&) { return HostExists(d.a / "SOURCE.ASC"); })
      .PressEsc()
      .UntilEnd();
  const RunResult r = h.Run(floppy_test::FloppyTestWithEscTrap);
  ASSERT_TRUE(r.ended);
  journal.Finish(r.status, 0, r.message);
  const auto waiting = sink.Events("waiting");
  const auto failures = sink.Events("failure");
  ASSERT_EQ(waiting.size(), 1u);
  ASSERT_EQ(failures.size(), 1u);
  const nlohmann::json& failure = failures[0];
  EXPECT_EQ(failure["code"], 70);
  EXPECT_EQ(failure["answer"], "retry");
  EXPECT_EQ(failure["pass"], 1);
  EXPECT_EQ(failure["kind"], "unexpected");
  // Raised before the prompt was drawn, answered a minute later.
  EXPECT_LE(failure["seconds"].get<double>(), promptAt + 0.001);
  EXPECT_NEAR(failure["waited_seconds"].get<double>(), 60, 1);
  EXPECT_EQ(waiting[0]["code"], 70);
  EXPECT_NEAR(waiting[0]["seconds"].get<double>(), promptAt, 0.01);
  // The line's host time is the one taken at the raise: an earlier call of
  // the clock than the waiting line's.
  EXPECT_LT(std::stoi(failure["time"].get<std::string>().substr(1)),
            std::stoi(waiting[0]["time"].get<std::string>().substr(1)));
  const auto summary = sink.Events("summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["waits"], 1);
  EXPECT_EQ(summary[0]["verdict"], "unexpected-findings");
}

// A chosen seed is exact in every JSON reader: below 2^53.
TEST(Unattended, ChosenSeedsAreBelowTwoToTheFiftyThird) {
  for (int i = 0; i < 200; ++i) {
    const MachineOptions options = Parsed({"--com1", "faulty=0.1"});
    EXPECT_LT(options.com1.faultSeed, std::uint64_t{1} << 53);
    const double asRead = nlohmann::json::parse(std::to_string(options.com1.faultSeed)).get<double>();
    EXPECT_EQ(static_cast<std::uint64_t>(asRead), options.com1.faultSeed);
  }
}

}  // namespace

}  // namespace unattended_test
