// Stopping from outside (a signal, the --stop-after time): at the next
// checkpoint with the trap enabled its bound handler runs, exactly as for the
// trap key; on the menu, between tests and in a wait with the trap off, the
// program's exit sequence runs. And a retry loop passes a checkpoint each
// turn, so that the trap key, ticks and a stop reach a handler that keeps
// answering Retry.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "control/start_up.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace stop_test {

namespace {

constexpr std::uint64_t kBudget = 2'000'000;

bool TestRunning(HeadlessPc& h) { return h.TrapEnabled() && h.TickerOn(); }
bool MenuWaiting(HeadlessPc& h) { return h.EmptyPolls() > 0 && !h.TrapEnabled(); }

// A stand-in for a storage test's Esc handler: it deletes its scratch file,
// then continues into the exit.
std::string gScratch;
int gHandlerRuns = 0;
void DeleteScratchThenExit() {
  ++gHandlerRuns;
  ::unlink(gScratch.c_str());
  ExitProgram();
}

// The cycle's wait for a key after a pass in which no test opened the trap.
void WaitForAKeyWithTheTrapOff() {
  DefineEscTrap();
  BindTrapHandler(DeleteScratchThenExit);
  while (PollKey().Empty()) {
  }
  EndProgram(9);
}

struct Seen {
  int stopping = 0;
  bool escapingAtStop = false;
};

class StopTest : public ::testing::Test {
 protected:
  StopTest() {
    BurnInState = BurnInStateRecord{};
    gHandlerRuns = 0;
    char path[] = "/tmp/zx-stop-scratch-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    gScratch = path;
  }
  ~StopTest() override { ::unlink(gScratch.c_str()); }
  bool ScratchLeft() const { return ::access(gScratch.c_str(), F_OK) == 0; }
};

TEST_F(StopTest, AStopTakesTheOperatorsWayOutWhereverTheRunIs) {
  struct Case {
    const char* where;
    void (*entry)();
    // Presses and waits before the stop; the stop is asked at the checkpoint after.
    std::function<void(HeadlessPc&)> before;
    bool handlerRuns;  // the stand-in handler, bound before the test, runs
  };
  const Case cases[] = {
      {"on the menu", StartUp, [](HeadlessPc& h) { h.WaitFor(MenuWaiting); }, false},
      {"during the CPU test, which binds the exit itself", StartUp,
       [](HeadlessPc& h) {
         h.Press('6').Press('7').WaitFor(TestRunning).Checkpoints(200).Do(
             [](HeadlessPc& h) { h.SetTrapHandler(ExitProgram); });
       },
       false},
      {"during the memory test, a handler bound before it", StartUp,
       [](HeadlessPc& h) {
         h.Press('3').Press('7').WaitFor(TestRunning).Checkpoints(200).Do(
             [](HeadlessPc& h) { h.SetTrapHandler(DeleteScratchThenExit); });
       },
       true},
      {"between two tests", StartUp,
       [](HeadlessPc& h) {
         h.Press('3').Press('7').WaitFor(TestRunning).Do(
             [](HeadlessPc& h) { h.SetTrapHandler(DeleteScratchThenExit); });
         h.Tick(25).WaitFor([](HeadlessPc& h) { return !h.TrapEnabled(); });
       },
       false},
      {"in a wait for a key with the trap off", WaitForAKeyWithTheTrapOff,
       [](HeadlessPc& h) { h.Checkpoints(20); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    BurnInState = BurnInStateRecord{};
    gHandlerRuns = 0;
    HeadlessPc h;
    h.SetWayOut(ExitProgram);
    Seen seen;
    h.OnRun([&seen, &h](RunEvent event, int) {
      if (event != RunEvent::Stopping) return;
      ++seen.stopping;
      seen.escapingAtStop = h.Escaping();
    });
    c.before(h);
    h.Do([](HeadlessPc& h) { h.RequestStop(StopReason::Signal); }).UntilEnd();
    const RunResult r = h.Run(c.entry, kBudget);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(seen.stopping, 1) << "the exit sequence did not run once";
    EXPECT_TRUE(seen.escapingAtStop) << "not run as a way out";
    EXPECT_EQ(gHandlerRuns, c.handlerRuns ? 1 : 0);
    EXPECT_EQ(ScratchLeft(), !c.handlerRuns);
    EXPECT_EQ(h.Text(), std::vector<std::string>(25, std::string(80, ' ')));
    ::close(::creat(gScratch.c_str(), 0600));  // for the next case
  }
}

TEST_F(StopTest, AStopIsDeliveredAfterAHandlerThatIsRunning) {
  // Asked while the ticker's handler runs: it finishes first.
  static int ticks = 0;
  static bool stopAskedInside = false;
  ticks = 0;
  stopAskedInside = false;
  struct Local {
    static void OnTick() {
      ++ticks;
      VirtualPc::Current().RequestStop(StopReason::Signal);
      stopAskedInside = true;
      PutLine("TICK DONE");
    }
    static void Entry() {
      BindTicker(OnTick, 1);
      TickerOn();
      for (;;) PollKey();
    }
  };
  HeadlessPc h;
  h.Tick(1).UntilEnd();
  const RunResult r = h.Run(Local::Entry, kBudget);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);  // no way out bound: the machine ends the run itself
  EXPECT_TRUE(stopAskedInside);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(h.TextAt(1, 1, 9), "TICK DONE");
}

TEST_F(StopTest, StopAfterCountsTheMachinesTimeAndEndsThroughTheTestsWayOut) {
  MachineOptions options;
  options.timeScale = 100;
  options.stopAfterSeconds = 1800;  // 30 minutes: 18 s of the host at 100 times
  HeadlessPc h(options);
  h.SetWayOut(ExitProgram);
  std::int64_t stoppedAt = -1;
  h.OnRun([&](RunEvent event, int) {
    if (event == RunEvent::Stopping) stoppedAt = h.clock().MonotonicNanos();
  });
  h.Press('3').Press('7').WaitFor(TestRunning).Do(
      [](HeadlessPc& h) { h.SetTrapHandler(DeleteScratchThenExit); });
  h.Tick(200).UntilEnd();
  const RunResult r = h.Run(StartUp, 50'000'000);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(h.StopAsked(), StopReason::StopAfter);
  EXPECT_EQ(stoppedAt, 18 * kNanosPerSecond);
  EXPECT_EQ(gHandlerRuns, 1);  // the test's own way out
  EXPECT_FALSE(ScratchLeft());
}

// Files left in a drive's folder.
int FilesIn(const std::string& folder) {
  int count = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    ::closedir(dir);
  }
  return count;
}

TEST_F(StopTest, AStopDuringEveryTestEndsWithStatusZeroAndNoScratchFileLeft) {
  // Each item alone (the floppy drives with drive A only), stopped early in
  // its test, in the middle, and later; a storage test must have deleted its
  // scratch files on its way out.
  const char* const selections[] = {"1yn", "2", "3", "4", "5", "6"};
  for (const char* keys : selections) {
    for (const std::uint64_t after : {200u, 3000u, 40000u}) {
      SCOPED_TRACE(std::string(keys) + " stopped after " + std::to_string(after));
      BurnInState = BurnInStateRecord{};
      HeadlessPc h;
      h.SetWayOut(ExitProgram);
      h.PausesTakeNoTime();
      for (const char* k = keys; *k != 0; ++k) h.Press(*k);
      h.Press('7').Checkpoints(after).Do([](HeadlessPc& h) { h.RequestStop(StopReason::Signal); });
      h.UntilEnd();
      const RunResult r = h.Run(StartUp, 20'000'000);
      ASSERT_TRUE(r.ended);
      EXPECT_EQ(r.status, 0) << r.message;
      for (const DriveOptions& drive : h.Options().drives)
        EXPECT_EQ(FilesIn(drive.folder), 0) << drive.folder;
    }
  }
}

// ---- Retry loops ----------------------------------------------------------------

int gRetries = 0;
// Answers Retry for a long while, then gives up so that a loop without a
// checkpoint ends (with the wrong status) instead of spinning for ever.
TrapAnswer RetryALongWhile(ErrorCode) {
  return ++gRetries < 100'000 ? TrapAnswer::Retry : TrapAnswer::SkipStep;
}
int gTicks = 0;
void CountTick() { ++gTicks; }
void EndSeven() { EndProgram(7); }

template <void (*Step)()>
void RetriedForEver() {
  DefineTrapKey(0, kScanEsc);
  BindTrapHandler(EndSeven);
  EnableTrapKey();
  BindTicker(CountTick, 1);
  TickerOn();
  ArmErrorTrap(RetryALongWhile);
  Step();
  EndProgram(3);
}

float gSingle = 0;
std::uint16_t gSegment = 0;
void StoreTooLarge() { StoreSingle(gSingle, 1e39); }
void StoreSegmentTooLarge() { StoreSegment(gSegment, 70000); }
void CursorOffTheScreen() { SetCursor(0, 0); }
void PeekPastTheSegments() { PeekByte(65750, 0); }
void NumberTooLarge() { PutNumber(1e39); }

TEST(RetryLoops, EveryTurnIsACheckpointWhereTicksAndTheTrapKeyArrive) {
  struct Case {
    const char* step;
    void (*entry)();
  };
  const Case cases[] = {
      {"StoreSingle", RetriedForEver<StoreTooLarge>},
      {"StoreSegment", RetriedForEver<StoreSegmentTooLarge>},
      {"SetCursor", RetriedForEver<CursorOffTheScreen>},
      {"PeekByte", RetriedForEver<PeekPastTheSegments>},
      {"PutNumber", RetriedForEver<NumberTooLarge>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    gRetries = 0;
    gTicks = 0;
    HeadlessPc h;
    h.KeyboardFlags() = 0;
    h.WaitFor([](HeadlessPc&) { return gRetries > 10; }).Tick(3).PressEsc().UntilEnd();
    const RunResult r = h.Run(c.entry, kBudget);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 7) << "the trap key did not reach the retry loop";
    EXPECT_EQ(gTicks, 3);
    EXPECT_LT(gRetries, 1000);
  }
}

}  // namespace

}  // namespace stop_test
