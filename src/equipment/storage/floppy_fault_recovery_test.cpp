// The floppy test recovers once a fault is put right, on the headless PC
// with real folders: faults that make the disk-full handler's own steps
// fail (they are skipped there), a link where the copy file is to be made,
// a diskette swapped for an empty one. Each time the prompt waits while the
// fault lasts, and "C" after it is put right carries the test on to its end
// with the lines the test's own course writes: the copy file as a run
// without the fault leaves it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "equipment/storage/floppy_recovery.h"
#include "equipment/storage/floppy_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace floppy_fault_recovery_test {

namespace {

using namespace floppy_test;

bool Prompting(HeadlessPc& h) { return h.TextAt(17, 19, 43) == kPrompt; }

// A diskette with room for the source and about 48 lines of the copy: it
// fills again and again in every pass.
constexpr std::uint64_t kSmallDiskette = 20 * 1024;

struct DriveRun {
  long copyBytes = -1;  // the copy file just before the test deletes it
  std::string copy;
  std::uint64_t linesWritten = 0, itemsRead = 0;
  int beeps = 0;
  std::size_t marks = 0;
  std::vector<std::string> prompts;  // the message at each prompt
};

struct FaultCase {
  const char* what;
  std::uint64_t size;
  // True at the checkpoint at which the fault is made.
  std::function<bool(HeadlessPc&, const Diskettes&, WriteCounter& marks, WriteCounter& full)> when;
  std::function<void(HeadlessPc&, const Diskettes&)> cause;
  // Put right at the prompt, after that many prompts with the fault still
  // there.
  std::function<void(HeadlessPc&, const Diskettes&)> putRight;
  int promptsWithTheFault;
  std::string_view message;  // at every prompt
};

// The floppy test on drive A to the end of its drive run; the fault made
// and put right as the case says (none: a clean run).
DriveRun RunWith(const FaultCase* fault, std::uint64_t size) {
  BurnInState = BurnInStateRecord{};
  BurnInState.FloppyChoice = 1;
  Diskettes d;
  HeadlessPc h(d.Options(size));
  h.StartTrace();
  DriveRun run;
  WriteCounter marks(kMark);
  WriteCounter full{std::string(kFull)};
  const std::string copy = d.a / "TESTFILE.ASC";
  if (fault != nullptr) {
    h.WaitFor([&](HeadlessPc& h) { return fault->when(h, d, marks, full); });
    h.Do([&](HeadlessPc& h) { fault->cause(h, d); }).Advance(0.1);
    for (int n = 0; n <= fault->promptsWithTheFault; ++n) {
      h.WaitFor([&, n](HeadlessPc&) { return Prompting(h) && h.Beeps() == n + 1; })
          .Do([&, n](HeadlessPc& h) {
            run.prompts.push_back(h.TextAt(12, 31, 18));
            if (n == fault->promptsWithTheFault) fault->putRight(h, d);
          });
      h.Press('C');
    }
  }
  h.WaitFor([&](HeadlessPc& h) {
    if (marks(h) == 3 * kCells && !h.Drives().ChannelState(2).IsOpen() && HostExists(copy)) {
      run.copyBytes = HostSize(copy);
      run.copy = ReadHostFile(copy);
    }
    return false;
  });
  const RunResult r = h.Run([] {
    FloppyTestWithEscTrap();
    EndProgram(0);
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
  EXPECT_TRUE(h.Drives().FilesLeft().empty());
  run.linesWritten = h.Drives().ChannelState(2).LinesWritten();
  run.itemsRead = h.Drives().ChannelState(1).ItemsRead();
  run.beeps = h.Beeps();
  run.marks = marks(h);
  return run;
}

// The handler's delete and reopen run on a diskette that refuses them:
// both are skipped, the copy file is closed. The channel makes the reopen
// at its next write, which fails while the fault lasts (the prompt), and
// goes on into the file once it is put right.
TEST(FloppyFaultRecovery, TheDiskFullHandlersStepsFailedAndSkippedAreMadeOnceTheFaultIsPutRight) {
  const auto atTheThirdFill = [](HeadlessPc& h, const Diskettes&, WriteCounter&, WriteCounter& full) {
    return full(h) == 3;  // the notice shown, the handler's close still to come
  };
  const FaultCase cases[] = {
      {"the lock switch on while the handler runs", kSmallDiskette, atTheThirdFill,
       [](HeadlessPc& h, const Diskettes&) { h.Drives().Drive(0).SetWriteProtected(true); },
       [](HeadlessPc& h, const Diskettes&) { h.Drives().Drive(0).SetWriteProtected(false); }, 1,
       kProtected},
      {"a device node in the copy file's place", kSmallDiskette, atTheThirdFill,
       [](HeadlessPc&, const Diskettes& d) {
         const std::string copy = d.a / "TESTFILE.ASC";
         ASSERT_EQ(::unlink(copy.c_str()), 0);
         // Where nodes may not be made, a pipe is as little a plain file.
         if (::mknod(copy.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) {
           ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0);
         }
       },
       [](HeadlessPc&, const Diskettes& d) { ASSERT_EQ(::unlink((d.a / "TESTFILE.ASC").c_str()), 0); },
       1, kSystemError},
  };
  const DriveRun clean = RunWith(nullptr, kSmallDiskette);
  ASSERT_GT(clean.copyBytes, 0);
  EXPECT_EQ(clean.beeps, 0);
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DriveRun run = RunWith(&c, c.size);
    EXPECT_EQ(run.prompts, std::vector<std::string>(2, std::string(c.message)));
    EXPECT_EQ(run.marks, 3u * kCells);
    EXPECT_EQ(run.linesWritten, clean.linesWritten);
    EXPECT_EQ(run.itemsRead, clean.itemsRead);
    EXPECT_EQ(run.copyBytes, clean.copyBytes);
    EXPECT_EQ(run.copy, clean.copy);
  }
}

// A link planted where the copy file is about to be made, then removed;
// and a diskette swapped for an empty one in the middle of a pass, the
// source copied back onto it after the prompt came back once (an empty
// diskette has no source to read: the prompt waits as on any).
TEST(FloppyFaultRecovery, ALinkOrAnEmptyDisketteOnceSeenToLetsCCarryTheTestOn) {
  TempFolder outside;
  const std::string victim = outside / "VICTIM";
  WriteHostFile(victim, "PRECIOUS\r\n");
  const FaultCase link{
      "a link where the copy file is to be made", 4u << 20,
      [](HeadlessPc&, const Diskettes& d, WriteCounter&, WriteCounter&) {
        return HostSize(d.a / "SOURCE.ASC") == kSourceBytes && !HostExists(d.a / "TESTFILE.ASC");
      },
      [&](HeadlessPc&, const Diskettes& d) {
        ASSERT_EQ(::symlink(victim.c_str(), (d.a / "TESTFILE.ASC").c_str()), 0);
      },
      [](HeadlessPc&, const Diskettes& d) { ASSERT_EQ(::unlink((d.a / "TESTFILE.ASC").c_str()), 0); },
      1, kSystemError};
  const DriveRun clean = RunWith(nullptr, 4u << 20);
  EXPECT_EQ(clean.copyBytes, kFullCopyBytes);
  {
    SCOPED_TRACE(link.what);
    const DriveRun run = RunWith(&link, link.size);
    EXPECT_EQ(run.prompts, std::vector<std::string>(2, std::string(link.message)));
    EXPECT_EQ(run.marks, 3u * kCells);
    EXPECT_EQ(run.linesWritten, 7050u);
    EXPECT_EQ(run.copyBytes, kFullCopyBytes);
    EXPECT_EQ(run.copy, clean.copy);
    EXPECT_EQ(ReadHostFile(victim), "PRECIOUS\r\n");
  }
  const FaultCase swapped{
      "an empty diskette put in", 4u << 20,
      [](HeadlessPc& h, const Diskettes&, WriteCounter& marks, WriteCounter&) {
        return marks(h) == kCells + 100;
      },
      [](HeadlessPc&, const Diskettes& d) {
        const std::string command = "rm -rf '" + d.a.Path() + "' && mkdir '" + d.a.Path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
      },
      [](HeadlessPc&, const Diskettes& d) {
        std::ofstream(d.a / "SOURCE.ASC", std::ios::binary) << Lines(std::string(229, 'N'), 40);
      },
      1, kSystemError};
  {
    SCOPED_TRACE(swapped.what);
    const DriveRun run = RunWith(&swapped, swapped.size);
    EXPECT_EQ(run.prompts, std::vector<std::string>(2, std::string(swapped.message)));
    EXPECT_EQ(run.marks, 3u * kCells);
    // Every step of the course was done once: the line copied at each read.
    EXPECT_EQ(run.linesWritten, 7050u);
    EXPECT_EQ(run.itemsRead, 7050u);
    // The new diskette holds the third pass's copy: the second pass's lines
    // went with the diskette taken out.
    EXPECT_EQ(run.copyBytes, 2350 * kLineBytes);
  }
}

// Esc at the prompt once the lock switch is on in the middle of a pass:
// the way out cannot delete the source and the copy, which the run wrote;
// the drive names both (the end names them on standard error, and the
// journal's summary lists them).
TEST(FloppyFaultRecovery, EscAtThePromptOnADisketteThatRefusesTheDeletionNamesTheFilesLeft) {
  BurnInState = BurnInStateRecord{};
  BurnInState.FloppyChoice = 1;
  Diskettes d;
  WriteHostFile(d.a / "OTHER.TXT", "NOT THE RUN'S\r\n");
  HeadlessPc h(d.Options(4u << 20));
  h.StartTrace();
  WriteCounter marks(kMark);
  h.WaitFor([&](HeadlessPc& h) { return marks(h) == 100; })
      .Do([](HeadlessPc& h) { h.Drives().Drive(0).SetWriteProtected(true); })
      .WaitFor([&](HeadlessPc& h) { return Prompting(h); })
      .Checkpoints(50)
      .PressEsc()
      .UntilEnd();
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> left;
  for (const FileLeft& file : h.Drives().FilesLeft()) {
    EXPECT_EQ(file.drive, 0);
    EXPECT_EQ(file.hostPath, d.a / file.name);
    left.push_back(file.name);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"SOURCE.ASC", "TESTFILE.ASC"}));
}

}  // namespace

}  // namespace floppy_fault_recovery_test
