// The burn-in cycle from the menu on: pass after pass with a clear screen
// between, the lock keys switched off before the first test, Esc trapped
// only while a test runs and only with both locks off.
#include "control/cycle.h"

#include <gtest/gtest.h>

#include "run/burn_in_state.h"
#include "control/start_up.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "equipment/cpu/cpu_arithmetic.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace cycle_test {

namespace {

constexpr std::string_view kCpuTitle = "GENERAL CPU TEST  ";
// Far more checkpoints than any of these runs needs.
constexpr std::uint64_t kBudget = 1'000'000;

int CountTexts(const std::vector<TraceEntry>& trace, std::string_view text) {
  int count = 0;
  for (const TraceEntry& e : trace) count += e.text == text ? 1 : 0;
  return count;
}

bool TestRunning(HeadlessPc& h) { return h.TrapEnabled() && h.TickerOn(); }
bool BetweenTests(HeadlessPc& h) { return !h.TrapEnabled() && !h.TickerOn(); }

KeyEvent Lock(std::uint8_t scan) { return KeyEvent{0, scan, 0}; }

class CycleTest : public ::testing::Test {
 protected:
  CycleTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(CycleTest, OneItemSelectedRunsItsTestAgainAfterAClearScreen) {
  HeadlessPc h;
  h.StartTrace();
  bool clearBetween = false;
  int runningTimeTicks = -1;
  h.Press('6').Press('7').Tick(kCpuTestTicks);
  // The pass ends in a screen clear while neither the ticker nor Esc is on.
  h.WaitFor([&clearBetween](HeadlessPc& h) {
    if (!BetweenTests(h) || h.Trace().empty() || h.Trace().back().op != ConsoleOp::ClearScreen)
      return false;
    clearBetween = h.Text() == std::vector<std::string>(25, std::string(80, ' '));
    return true;
  });
  h.WaitFor(TestRunning).Tick(3).Do([&runningTimeTicks](HeadlessPc&) {
    runningTimeTicks = BurnInState.RunningClock.TickCount;
  });
  const RunResult result = h.Run(StartUp, kBudget);
  EXPECT_TRUE(result.scriptDone);
  EXPECT_TRUE(clearBetween);
  EXPECT_EQ(CountTexts(h.Trace(), kCpuTitle), 2);
  EXPECT_EQ(h.TextAt(6, 17, 18), kCpuTitle);  // the second run drew its screen again
  // The running time goes on over the passes: 20 ticks, then 3 more.
  EXPECT_EQ(runningTimeTicks, 3);
  EXPECT_EQ(BurnInState.RunningClock.Tenths, 2);
  EXPECT_EQ(h.TextAt(8, 62, 10), "   0.2 HRS");
}

TEST_F(CycleTest, LocksOnWhenTestsStartAreSwitchedOffAndEscStopsTheTest) {
  HeadlessPc h;
  h.Press('6').Press(Lock(kScanCapsLock)).Press('7');  // Num Lock is on from power-up
  h.WaitFor(TestRunning).Checkpoints(50).PressEsc().Checkpoints(5);
  const RunResult result = h.Run(StartUp, kBudget);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(h.KeyboardFlags() & (kCapsLock | kNumLock), 0);
  EXPECT_EQ(h.TextRow(6), std::string(80, ' '));  // the exit's clear screen
}

TEST_F(CycleTest, EscWithALockOnDoesNotStopTheTest) {
  for (std::uint8_t lock : {kScanCapsLock, kScanNumLock}) {
    SCOPED_TRACE(int(lock));
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    bool stillRunning = false;
    h.Press('6').Press('7').WaitFor(TestRunning).Checkpoints(20);
    h.Press(Lock(lock)).PressEsc().Checkpoints(200);
    h.Do([&stillRunning](HeadlessPc& h) {
      // The Esc went to the keyboard buffer like any other key.
      stillRunning = TestRunning(h) && h.KeysWaiting() == 1 && h.NextKey().scan == kScanEsc;
    });
    h.Press(Lock(lock)).PressEsc().Checkpoints(5);  // the lock off again: Esc stops it
    const RunResult result = h.Run(StartUp, kBudget);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.status, 0);
  }
}

TEST_F(CycleTest, EscBetweenTwoTestsStaysInTheKeyboardBuffer) {
  HeadlessPc h;
  bool secondTestRuns = false;
  h.Press('6').Press('7').Tick(kCpuTestTicks).WaitFor(BetweenTests).PressEsc();
  h.WaitFor(TestRunning).Tick(2).Checkpoints(500).Do([&secondTestRuns](HeadlessPc& h) {
    secondTestRuns = TestRunning(h) && h.KeysWaiting() == 1 && h.NextKey().ascii == 27;
  });
  h.PressEsc().Checkpoints(5);
  const RunResult result = h.Run(StartUp, kBudget);
  EXPECT_TRUE(secondTestRuns);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
}

TEST_F(CycleTest, CpuTestThenMemoryTestInOnePassAndEscStopsTheMemoryTest) {
  HeadlessPc h;
  h.StartTrace();
  h.Press('3').Press('6').Press('7').Tick(kCpuTestTicks);
  h.WaitFor([](HeadlessPc& h) { return CountTexts(h.Trace(), "  MEMORY TEST ") == 1; });
  h.WaitFor(TestRunning).Checkpoints(2000).PressEsc().UntilEnd();
  const RunResult result = h.Run(StartUp, kBudget);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  std::size_t cpu = 0, memory = 0;
  for (std::size_t i = 0; i < h.Trace().size(); ++i) {
    if (h.Trace()[i].text == kCpuTitle && cpu == 0) cpu = i;
    if (h.Trace()[i].text == "  MEMORY TEST " && memory == 0) memory = i;
  }
  EXPECT_LT(cpu, memory);
  EXPECT_NE(cpu, 0u);
  EXPECT_EQ(CountTexts(h.Trace(), kCpuTitle), 1);  // ended inside the first pass
}

TEST_F(CycleTest, EscEndsACycleWhoseEquipmentDoesNotAnswer) {
  // Serial ports that do not answer: their test returns at once without
  // opening the Esc trap, and the cycle waits for a key.
  MachineOptions portless;
  portless.com1.kind = SerialKind::None;
  portless.com2.kind = SerialKind::None;
  HeadlessPc h(portless);
  h.Press('4').Press('7').Checkpoints(200).PressEsc().UntilEnd();
  const RunResult result = h.Run(StartUp, kBudget);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
}

// A pass runs only the selected tests; one whose equipment does not answer
// (serial ports with no device) draws nothing and opens no Esc trap.
TEST_F(CycleTest, APassRunsOnlyTheSelectedTestsItHas) {
  MachineOptions portless;
  portless.com1.kind = SerialKind::None;
  portless.com2.kind = SerialKind::None;
  HeadlessPc h(portless);
  h.StartTrace();
  BurnInState.Selected(EquipmentItem::SerialPorts) = true;
  h.Run([] { EXPECT_FALSE(BurnInPass()); }, kBudget);
  EXPECT_TRUE(h.Trace().empty());

  BurnInState.Selected(EquipmentItem::CpuFunctions) = true;
  h.Tick(kCpuTestTicks).WaitFor([](HeadlessPc&) { return false; });
  h.Run([] { EXPECT_TRUE(BurnInPass()); }, kBudget);
  EXPECT_EQ(CountTexts(h.Trace(), kCpuTitle), 1);
  EXPECT_FALSE(h.TickerOn());
}

}  // namespace

}  // namespace cycle_test
