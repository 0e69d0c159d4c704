// The floppy test's recovery on the headless PC: a protected diskette at
// the first open and in the middle of a pass, a diskette taken out or
// swapped while the prompt waits, a diskette that fills while the source is
// written, and Esc while the prompt waits.
#include "equipment/storage/floppy_recovery.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "equipment/storage/floppy_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace floppy_recovery_test {

namespace {

using namespace floppy_test;

class FloppyRecoveryTest : public ::testing::Test {
 protected:
  FloppyRecoveryTest() { BurnInState = BurnInStateRecord{}; BurnInState.FloppyChoice = 1; }
  Diskettes d;
};

bool Prompting(HeadlessPc& h) { return h.TextAt(17, 19, 43) == kPrompt; }

void ExpectPrompt(HeadlessPc& h, std::string_view message) {
  EXPECT_EQ(h.TextAt(12, 31, 18), message);
  EXPECT_TRUE(Prompting(h));
  for (int column = 19; column <= 61; ++column) {
    EXPECT_EQ(h.CellAt(17, column).foreground, 15) << column;
    EXPECT_EQ(h.CellAt(17, column).background, 0) << column;
  }
  EXPECT_EQ(h.CellAt(12, 31).foreground, 15);
}

// A protected diskette at the first open: the message, one beep, the
// prompt; "x" and Enter do nothing; "c" tries the same open again; once the
// lock is off, "C" goes on with the field light shade in bright white on
// black, and the run ends as on any diskette.
TEST_F(FloppyRecoveryTest, AProtectedDisketteWaitsForCAndRetriesTheSameOpen) {
  MachineOptions options = d.Options(4u << 20);
  options.drives[0].writeProtected = true;
  HeadlessPc h(options);
  h.StartTrace();
  int beepsAtFirstPrompt = -1, beepsAfterIgnoredKeys = -1, beepsAtSecondPrompt = -1;
  std::size_t protectedAfterIgnoredKeys = 0;
  bool checkedAfterRetry = false;
  h.WaitFor([&](HeadlessPc&) { return Prompting(h); }).Do([&](HeadlessPc&) {
    ExpectPrompt(h, kProtected);
    beepsAtFirstPrompt = h.Beeps();
  });
  h.Press('x').Press('\r').Checkpoints(300).Do([&](HeadlessPc& h) {
    ExpectPrompt(h, kProtected);
    beepsAfterIgnoredKeys = h.Beeps();
    protectedAfterIgnoredKeys = Writes(h.Trace(), kProtected).size();
    EXPECT_EQ(h.KeysWaiting(), 0u);  // read and dropped
  });
  h.Press('c').WaitFor([&](HeadlessPc&) { return h.Beeps() == 2; });
  h.WaitFor([&](HeadlessPc&) { return Prompting(h); }).Do([&](HeadlessPc& h) {
    beepsAtSecondPrompt = h.Beeps();
    h.Drives().Drive(0).SetWriteProtected(false);
  });
  h.Press('C').WaitFor([&](HeadlessPc&) { return HostExists(d.a / "SOURCE.ASC"); });
  h.Do([&](HeadlessPc&) {
    // Right after the open that now worked: the field all light shade in
    // bright white on black, the drive's message back.
    ExpectField(h, 15, 0);
    EXPECT_EQ(h.TextAt(12, 31, 18), kTestingA);
    checkedAfterRetry = true;
  });
  h.WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(beepsAtFirstPrompt, 1);
  EXPECT_EQ(beepsAfterIgnoredKeys, 1);
  EXPECT_EQ(protectedAfterIgnoredKeys, 1u);
  EXPECT_EQ(beepsAtSecondPrompt, 2);
  EXPECT_TRUE(checkedAfterRetry);
  EXPECT_EQ(h.Beeps(), 2);
  EXPECT_EQ(Writes(h.Trace(), kProtected).size(), 2u);
  // The source was opened and written once: 40 lines, and the run's work.
  EXPECT_EQ(h.Drives().ChannelState(1).LinesWritten(), 40u);
  EXPECT_EQ(h.Drives().ChannelState(1).ItemsRead(), 7050u);
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
}

// Faults the operator causes in the middle of pass 2 and puts right while
// the prompt waits. Each first gives its message and the prompt; "C" with
// the fault still there brings the prompt back; "C" after it is put right
// goes on: the field is light shade in bright white on black, and the marks
// go on in light blue on black from the cell after the one whose step failed.
struct Fault {
  const char* what;
  std::string_view message;
  std::function<void(HeadlessPc&, const Diskettes&)> cause, putRight;
};

void Protect(HeadlessPc& h, bool on) { h.Drives().Drive(0).SetWriteProtected(on); }
std::string Away(const Diskettes& d) { return d.a.Path() + ".away"; }

TEST_F(FloppyRecoveryTest, FaultsPutRightWhileThePromptWaits) {
  const Fault faults[] = {
      {"lock switch on", kProtected, [](HeadlessPc& h, const Diskettes&) { Protect(h, true); },
       [](HeadlessPc& h, const Diskettes&) { Protect(h, false); }},
      {"diskette taken out", kSystemError,
       [](HeadlessPc&, const Diskettes& d) { ASSERT_EQ(::rename(d.a.Path().c_str(), Away(d).c_str()), 0); },
       [](HeadlessPc&, const Diskettes& d) { ASSERT_EQ(::rename(Away(d).c_str(), d.a.Path().c_str()), 0); }},
      {"another, empty diskette put in", kSystemError,
       [](HeadlessPc&, const Diskettes& d) {
         ASSERT_EQ(::rename(d.a.Path().c_str(), Away(d).c_str()), 0);
         ASSERT_EQ(::mkdir(d.a.Path().c_str(), 0700), 0);
       },
       [](HeadlessPc&, const Diskettes& d) {
         ASSERT_EQ(::rmdir(d.a.Path().c_str()), 0);
         ASSERT_EQ(::rename(Away(d).c_str(), d.a.Path().c_str()), 0);
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    BurnInState = BurnInStateRecord{};
    BurnInState.FloppyChoice = 1;
    Diskettes disks;
    HeadlessPc h(disks.Options(4u << 20));
    h.StartTrace();
    WriteCounter marks(kMark);
    std::size_t marksAtPrompt = 0, marksAfter = 0;
    int beepsAgain = -1;
    long copyBytes = -1;
    h.WaitFor([&](HeadlessPc& h) { return marks(h) == kCells + 100; });
    // A change to the folder shows within a tenth of a second.
    h.Do([&](HeadlessPc& h) { fault.cause(h, disks); }).Advance(0.1);
    h.WaitFor([&](HeadlessPc&) { return Prompting(h); }).Do([&](HeadlessPc& h) {
      ExpectPrompt(h, fault.message);
      EXPECT_EQ(h.Beeps(), 1);
      marksAtPrompt = marks(h);
    });
    h.Press('C').WaitFor([&](HeadlessPc&) { return h.Beeps() == 2 && Prompting(h); });
    h.Do([&](HeadlessPc& h) {
      beepsAgain = h.Beeps();
      ExpectPrompt(h, fault.message);
      fault.putRight(h, disks);
    });
    h.Press('c').WaitFor([&](HeadlessPc& h) { return marks(h) == marksAtPrompt + 1; });
    h.Checkpoints(1).Do([&](HeadlessPc& h) {
      marksAfter = marks(h);
      const int failed = static_cast<int>(marksAtPrompt - kCells) - 1;
      ExpectField(h, 15, 0, failed + 1, 9, 0);
    });
    h.WaitFor([&](HeadlessPc& h) {
      if (marks(h) == 3 * kCells && HostExists(disks.a / "TESTFILE.ASC"))
        copyBytes = HostSize(disks.a / "TESTFILE.ASC");
      return false;
    });
    const RunResult r = h.Run(FloppyTestWithEscTrap);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(beepsAgain, 2);
    EXPECT_EQ(h.Beeps(), 2);
    EXPECT_EQ(marksAfter, marksAtPrompt + 1);
    EXPECT_EQ(Marks(h.Trace()).size(), 3u * kCells);
    // Exactly the step that failed was run again: no read or write more,
    // and no line lost.
    const DriveSet& drives = h.Drives();
    EXPECT_EQ(drives.ChannelState(1).ItemsRead(), 7050u);
    EXPECT_EQ(drives.ChannelState(2).LinesWritten(), 7050u);
    EXPECT_EQ(copyBytes, kFullCopyBytes);
    EXPECT_TRUE(HostEntries(disks.a.Path()).empty());
    EXPECT_FALSE(HostExists(Away(disks)));
  }
}

// One step of each kind fails and is retried alone, the test going on
// behind it: a source write (refused by the lock switch), the close of the
// copy file at the end of pass 1 (its buffered lines wait for the retried
// close), and a read that finds the source cut short (the operator puts
// the lines back).
struct FailingStep {
  const char* what;
  // True at the checkpoint before the one at whose step the fault is made.
  std::function<bool(HeadlessPc&, const Diskettes&, WriteCounter&)> before;
  std::function<void(HeadlessPc&, const Diskettes&)> cause, putRight;
  std::string_view message;
  long copyLines;  // in the copy file just before its deletion
};

TEST_F(FloppyRecoveryTest, EachKindOfStepIsRetriedAloneAndTheTestGoesOnBehindIt) {
  const auto channels = [](HeadlessPc& h, int channel) -> const Channel& {
    return h.Drives().ChannelState(channel);
  };
  const FailingStep steps[] = {
      {"the second of the 40 source writes",
       [](HeadlessPc&, const Diskettes& d, WriteCounter&) { return HostExists(d.a / "SOURCE.ASC"); },
       [](HeadlessPc& h, const Diskettes&) { Protect(h, true); },
       [](HeadlessPc& h, const Diskettes&) { Protect(h, false); }, kProtected, 7050},
      {"the close of the copy file after pass 1",
       [channels](HeadlessPc& h, const Diskettes&, WriteCounter& marks) {
         return marks(h) == kCells && channels(h, 2).LinesWritten() == 2350;
       },
       [](HeadlessPc& h, const Diskettes&) { Protect(h, true); },
       [](HeadlessPc& h, const Diskettes&) { Protect(h, false); }, kProtected, 7050},
      {"the sixth read of a step",
       [](HeadlessPc& h, const Diskettes&, WriteCounter& marks) { return marks(h) == kCells + 50; },
       [](HeadlessPc&, const Diskettes& d) {
         ASSERT_EQ(::truncate((d.a / "SOURCE.ASC").c_str(), 5 * kLineBytes), 0);
       },
       [](HeadlessPc&, const Diskettes& d) {
         std::ofstream(d.a / "SOURCE.ASC", std::ios::binary | std::ios::app)
             << Lines(std::string(229, 'N'), 40);
       },
       kSystemError, 7050},
  };
  for (const FailingStep& step : steps) {
    SCOPED_TRACE(step.what);
    BurnInState = BurnInStateRecord{};
    BurnInState.FloppyChoice = 1;
    Diskettes disks;
    HeadlessPc h(disks.Options(4u << 20));
    h.StartTrace();
    WriteCounter marks(kMark);
    long copyBytes = -1;
    h.WaitFor([&](HeadlessPc& h) { return step.before(h, disks, marks); });
    h.Do([&](HeadlessPc& h) { step.cause(h, disks); });
    h.WaitFor([&](HeadlessPc&) { return Prompting(h); }).Do([&](HeadlessPc& h) {
      ExpectPrompt(h, step.message);
      step.putRight(h, disks);
    });
    h.Press('C').WaitFor([&](HeadlessPc& h) {
      if (marks(h) == 3 * kCells && HostExists(disks.a / "TESTFILE.ASC"))
        copyBytes = HostSize(disks.a / "TESTFILE.ASC");
      return false;
    });
    const RunResult r = h.Run(FloppyTestWithEscTrap);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(h.Beeps(), 1);
    EXPECT_EQ(Marks(h.Trace()).size(), 3u * kCells);
    const DriveSet& drives = h.Drives();
    EXPECT_EQ(drives.ChannelState(1).LinesWritten(), 40u);
    EXPECT_EQ(drives.ChannelState(1).ItemsRead(), 7050u);
    EXPECT_EQ(drives.ChannelState(2).LinesWritten(), 7050u);
    EXPECT_EQ(copyBytes, step.copyLines * kLineBytes);
    EXPECT_TRUE(HostEntries(disks.a.Path()).empty());
  }
}

// The diskette fills while the source is written: the copy file is not
// there to delete, the handler counts it as deleted, makes it anew and
// retries the write, which fails again; it repeats, without a beep or a
// prompt, until Esc, which leaves no file behind.
TEST_F(FloppyRecoveryTest, ADisketteThatFillsWhileTheSourceIsWrittenRepeatsUntilEsc) {
  HeadlessPc h(d.Options(8192));
  h.StartTrace();
  WriteCounter full{std::string(kFull)};
  h.WaitFor([&](HeadlessPc& h) { return full(h) == 5; }).PressEsc().UntilEnd();
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(h.Beeps(), 0);
  EXPECT_TRUE(Writes(h.Trace(), kPrompt).empty());
  EXPECT_TRUE(Marks(h.Trace()).empty());
  // Each time the drive's message came back after the short notice.
  const auto notices = Writes(h.Trace(), kFull);
  const auto messages = Writes(h.Trace(), kTestingA);
  for (std::size_t n = 0; n + 1 < notices.size(); ++n)
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](std::size_t at) { return at > notices[n] && at < notices[n + 1]; }));
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
}

// Esc while the prompt waits on a protected diskette: the program ends
// with status 0, and the way out does not stop on the prompt again.
TEST_F(FloppyRecoveryTest, EscWhileThePromptWaitsEndsWithoutPromptingAgain) {
  MachineOptions options = d.Options();
  options.drives[0].writeProtected = true;
  WriteHostFile(d.a / "TESTFILE.ASC", "OLD\r\n");  // left by a run that was cut off
  HeadlessPc h(options);
  h.StartTrace();
  h.WaitFor([&](HeadlessPc&) { return Prompting(h); }).Checkpoints(50).PressEsc().UntilEnd();
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(h.Beeps(), 1);
  EXPECT_EQ(Writes(h.Trace(), kProtected).size(), 1u);
  EXPECT_EQ(Writes(h.Trace(), kPrompt).size(), 1u);
  // The protected diskette keeps what it held.
  EXPECT_EQ(HostEntries(d.a.Path()), std::vector<std::string>{"TESTFILE.ASC"});
  EXPECT_EQ(h.Text(), std::vector<std::string>(25, std::string(80, ' ')));
}

}  // namespace

}  // namespace floppy_recovery_test
