// The command interpreter through RunCommand on the headless PC: drive
// letters, DEL with wildcards, its messages at the cursor, and the diskette
// swap of a one-drive machine.
#include "platform/virtual_pc/host/drives/interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace interpreter_test {

namespace {

class InterpreterTest : public ::testing::Test {
 protected:
  explicit InterpreterTest(int floppies = 2) : pc_(Options(floppies)) { ArmRecordingTrap(); }
  MachineOptions Options(int floppies) {
    MachineOptions options;
    options.floppies = floppies;
    options.drives[0].folder = a_.Path();
    options.drives[1].folder = b_.Path();
    options.drives[2].folder = c_.Path();
    return options;
  }
  // Which drive is current, seen the way the program sees it: where a new
  // file lands.
  char DriveOfNextFile() {
    static int n = 0;
    const std::string name = "PROBE." + std::to_string(100 + n++);
    WriteMemoryImage(name, 0, 1);
    for (auto [letter, folder] : {std::pair{'A', &a_}, std::pair{'B', &b_}, std::pair{'C', &c_}})
      if (HostExists(*folder / name)) return letter;
    return '?';
  }
  TempFolder a_, b_, c_;
  HeadlessPc pc_;
};

TEST_F(InterpreterTest, ADriveLetterMakesThatDriveCurrent) {
  EXPECT_EQ(DriveOfNextFile(), 'C');  // the program starts on C:
  struct Case { const char* command; char drive; };
  const Case cases[] = {{"A:", 'A'}, {"b:", 'B'}, {"  C:  ", 'C'}, {"\ta:", 'A'}, {"B: ", 'B'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunCommand(c.command);
    EXPECT_EQ(DriveOfNextFile(), c.drive);
  }
  EXPECT_TRUE(gTrapRecord.codes.empty());
}

TEST_F(InterpreterTest, MessagesAtTheCursor) {
  struct Case { const char* command; const char* message; };
  const Case cases[] = {
      {"D:", "Invalid drive"},
      {"z:", "Invalid drive"},
      {"DIR", "Bad command or file name"},
      {"FORMAT A:", "Bad command or file name"},
      {"B:TESTFILE", "Bad command or file name"},
      {"DELTESTFILE.*", "Bad command or file name"},
      {"DEL", "Required parameter missing"},
      {"del   ", "Required parameter missing"},
      {"DEL A.1 B.2", "Too many parameters"},
      {"DEL TESTFILE.*", "File not found"},
      {"erase ..\\*.*", "File not found"},
      {"DEL /P", "File not found"},
  };
  int row = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SetCursor(row, 11);
    RunCommand(c.command);
    const std::string message = c.message;
    EXPECT_EQ(pc_.TextAt(row, 11, static_cast<int>(message.size()) + 1), message + " ");
    EXPECT_EQ(CursorRow(), row + 1);
    EXPECT_EQ(CursorColumn(), 1);
    ++row;
  }
  EXPECT_EQ(DriveOfNextFile(), 'C');  // no command above changed the drive
  EXPECT_TRUE(gTrapRecord.codes.empty());
  SetCursor(20, 1);
  RunCommand("   ");
  EXPECT_EQ(pc_.TextRow(20), std::string(80, ' '));
}

TEST_F(InterpreterTest, DelMatchesOnlyTheFilesOfItsPattern) {
  TempFolder outside;
  WriteHostFile(outside / "VICTIM.ASC", "PRECIOUS");
  const std::vector<std::string> files = {"TESTFILE.ASC", "testfile.001", "TESTFILE",
                                          "TESTFIL.ASC",  "OTHER.ASC",   "TESTFILE.ASCII",
                                          ".hidden",      "testfile.asc.bak"};
  struct Case { const char* command; std::vector<std::string> deleted; };
  const Case cases[] = {
      {"DEL TESTFILE.*", {"TESTFILE.ASC", "testfile.001", "TESTFILE"}},
      {"del testfile.asc", {"TESTFILE.ASC"}},
      {"ERASE TESTFILE.0?1", {"testfile.001"}},
      {"DEL *.ASC", {"TESTFILE.ASC", "TESTFIL.ASC", "OTHER.ASC"}},
      {"DEL TESTFIL?.ASC", {"TESTFILE.ASC", "TESTFIL.ASC"}},
      {"DEL T*", {"TESTFILE"}},
      {"DEL *.*", {"TESTFILE.ASC", "testfile.001", "TESTFILE", "TESTFIL.ASC", "OTHER.ASC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    for (const std::string& f : files) WriteHostFile(c_ / f, f);
    // Things that take a matching name but are no files of the drive.
    ASSERT_EQ(::mkdir((c_ / "TESTFILE.DIR").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((outside / "VICTIM.ASC").c_str(), (c_ / "TESTFILE.LNK").c_str()), 0);
    SetCursor(10, 1);
    RunCommand(c.command);
    EXPECT_EQ(pc_.TextRow(10), std::string(80, ' '));  // no message
    for (const std::string& f : files) {
      const bool gone = std::find(c.deleted.begin(), c.deleted.end(), f) != c.deleted.end();
      EXPECT_EQ(HostExists(c_ / f), !gone) << f;
      std::remove((c_ / f).c_str());
    }
    EXPECT_TRUE(HostExists(c_ / "TESTFILE.DIR"));
    EXPECT_TRUE(HostExists(c_ / "TESTFILE.LNK"));
    EXPECT_EQ(ReadHostFile(outside / "VICTIM.ASC"), "PRECIOUS");
    ::rmdir((c_ / "TESTFILE.DIR").c_str());
    std::remove((c_ / "TESTFILE.LNK").c_str());
  }
  EXPECT_TRUE(gTrapRecord.codes.empty());
}

TEST_F(InterpreterTest, DelOnADriveWithNoDisketteSaysSo) {
  MachineOptions options = Options(2);
  options.drives[1].folder = b_ / "not-there";
  HeadlessPc h(options);
  ArmRecordingTrap();
  RunCommand("B:");
  SetCursor(4, 1);
  RunCommand("DEL TESTFILE.*");
  EXPECT_EQ(h.TextAt(4, 1, 26), "Not ready reading drive B ");
  EXPECT_TRUE(gTrapRecord.codes.empty());
}

class OneDriveTest : public InterpreterTest {
 protected:
  OneDriveTest() : InterpreterTest(1) {}
};

// Runs B:, C:, B:, A: and then notes where a file lands.
char gLanded = '?';
TempFolder* gFolderA = nullptr;
void SwapDiskettes() {
  RunCommand("B:");
  RunCommand("C:");
  RunCommand("B:");  // its diskette is still in: no question
  WriteMemoryImage("ON.B", 0, 1);
  RunCommand("A:");
  gLanded = HostExists(*gFolderA / "ON.B") ? 'A' : '?';
}

TEST_F(OneDriveTest, TheOtherLetterAsksForItsDiskette) {
  gFolderA = &a_;
  SetCursor(2, 1);
  pc_.WaitFor([this](HeadlessPc&) { return pc_.TextRow(2).rfind("Insert", 0) == 0; })
      .Checkpoints(50)  // it keeps waiting: nothing goes on without a key
      .Do([this](HeadlessPc&) { EXPECT_EQ(pc_.TextRow(3), std::string(80, ' ')); })
      .Press(' ')
      .WaitFor([this](HeadlessPc&) { return pc_.TextRow(3).rfind("Insert", 0) == 0; })
      .Press('x')
      .WaitFor([](HeadlessPc&) { return false; });
  const RunResult result = pc_.Run(SwapDiskettes);
  EXPECT_FALSE(result.scriptDone || result.outOfBudget || result.ended);
  EXPECT_EQ(pc_.TextAt(2, 1, 58), "Insert diskette for drive B: and press any key when ready ");
  EXPECT_EQ(pc_.TextAt(3, 1, 58), "Insert diskette for drive A: and press any key when ready ");
  EXPECT_EQ(pc_.TextRow(4), std::string(80, ' '));
  // B: is drive A's folder; drive B's own folder is never used.
  EXPECT_EQ(gLanded, 'A');
  EXPECT_FALSE(HostExists(b_ / "ON.B"));
  EXPECT_TRUE(gTrapRecord.codes.empty());
}

TEST_F(InterpreterTest, TwoDrivesNeedNoSwap) {
  SetCursor(2, 1);
  RunCommand("B:");
  EXPECT_EQ(pc_.TextRow(2), std::string(80, ' '));
  EXPECT_EQ(DriveOfNextFile(), 'B');
}

}  // namespace

}  // namespace interpreter_test
