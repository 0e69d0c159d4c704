// What a drive folder must never do: follow a symbolic link, write through a
// second name, wait on a pipe, or let a name leave the folder. Each attempt
// fails with a code of the table and leaves the thing outside untouched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/safety_fixture.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace safety_test {

namespace {

using drive_safety::SafetyTest;

TEST_F(SafetyTest, ALinkNamedLikeAScratchFileIsNeverFollowed) {
  for (const char* name : {"TESTFILE.ASC", "testfile.asc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::symlink((outside_ / "VICTIM.ASC").c_str(), (c_ / name).c_str()), 0);
    EveryWriteTo("TESTFILE.ASC");
    ExpectVictimUntouched();
    EXPECT_TRUE(HostExists(c_ / name));  // the link itself is left alone too
    // Refused as no file of the drive (75); the deletes find no file (53),
    // and the WriteLine finds no open channel (5).
    EXPECT_EQ(gTrapRecord.codes,
              (std::vector<ErrorCode>{kPathFileAccessError, kIllegalFunctionCall,
                                      kPathFileAccessError, kFileNotFound}));
    std::remove((c_ / name).c_str());
    gTrapRecord.codes.clear();
  }
}

TEST_F(SafetyTest, ADanglingLinkCreatesNothingWhereItPoints) {
  ASSERT_EQ(::symlink((outside_ / "NEW.ASC").c_str(), (c_ / "TESTFILE.ASC").c_str()), 0);
  EveryWriteTo("TESTFILE.ASC");
  EXPECT_FALSE(HostExists(outside_ / "NEW.ASC"));
  EXPECT_FALSE(gTrapRecord.codes.empty());
}

TEST_F(SafetyTest, AHardLinkIsNotWrittenThrough) {
  ASSERT_EQ(::link((outside_ / "VICTIM.ASC").c_str(), (c_ / "TESTFILE.ASC").c_str()), 0);
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteMemoryImage("TESTFILE.ASC", 0, 100);
  ExpectVictimUntouched();
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(2, kPathFileAccessError));
  // Deleting removes only the name in the drive, as DOS would.
  DeleteFiles("TESTFILE.ASC");
  ExpectVictimUntouched();
  EXPECT_FALSE(HostExists(c_ / "TESTFILE.ASC"));
}

TEST_F(SafetyTest, APipeOrAFolderOfThatNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((c_ / "TESTFILE.ASC").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((c_ / "SOURCE.ASC").c_str(), 0700), 0);
  for (const char* name : {"TESTFILE.ASC", "SOURCE.ASC"}) {
    SCOPED_TRACE(name);
    OpenFile(name, FileMode::Input, 1);
    OpenFile(name, FileMode::Append, 2);
    WriteMemoryImage(name, 0, 100);
    EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(3, kPathFileAccessError));
    gTrapRecord.codes.clear();
  }
}

TEST_F(SafetyTest, NoNameLeavesTheDriveFolder) {
  const std::string escape = "../" + outside_.Path().substr(outside_.Path().rfind('/') + 1) +
                             "/VICTIM.ASC";
  const std::string names[] = {escape,          "/etc/passwd", "..",      ".",
                               "SUB\\FILE.ASC", "A:FILE.ASC",  "",        std::string("X\0Y", 3),
                               "TESTFILE.*",    "LONGFILENAME.TXT"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    OpenFile(name, FileMode::Input, 1);
    OpenFile(name, FileMode::Append, 2);
    WriteMemoryImage(name, 0, 100);
    EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(3, kPathFileAccessError));
    gTrapRecord.codes.clear();
  }
  DeleteFiles(escape);
  SetCursor(1, 1);
  RunCommand("DEL " + escape);
  EXPECT_EQ(pc_.TextAt(1, 1, 14), "File not found");
  ExpectVictimUntouched();
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kPathFileAccessError});
  EXPECT_EQ(HostEntries(outside_.Path()), std::vector<std::string>{"VICTIM.ASC"});
  EXPECT_TRUE(HostEntries(c_.Path()).empty());  // nothing was made in the drive either
}

// The operator may name the drive's folder through a link of their own; the
// links inside it are still never followed.
TEST_F(SafetyTest, ADriveFolderGivenThroughALinkIsTheFolderItNames) {
  TempFolder holder, real;
  ASSERT_EQ(::symlink(real.Path().c_str(), (holder / "C").c_str()), 0);
  ASSERT_EQ(::symlink((outside_ / "VICTIM.ASC").c_str(), (real / "TESTFILE.ASC").c_str()), 0);
  MachineOptions options;
  options.drives[2].folder = holder / "C";
  HeadlessPc pc(options);
  ArmRecordingTrap();
  WriteMemoryImage("TESTFILE.001", 0, 10);
  OpenFile("TESTFILE.001", FileMode::Input, 1);
  CloseChannel(1);
  EXPECT_TRUE(gTrapRecord.codes.empty());
  EXPECT_EQ(HostSize(real / "TESTFILE.001"), 17);

  EveryWriteTo("TESTFILE.ASC");
  ExpectVictimUntouched();
  EXPECT_TRUE(HostExists(real / "TESTFILE.ASC"));
  EXPECT_EQ(gTrapRecord.codes,
            (std::vector<ErrorCode>{kPathFileAccessError, kIllegalFunctionCall,
                                    kPathFileAccessError, kFileNotFound}));
}

}  // namespace

}  // namespace safety_test
