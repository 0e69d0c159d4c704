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
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/unique_fd.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace safety_test {

namespace {

constexpr std::string_view kPrecious = "PRECIOUS\r\n";

class SafetyTest : public ::testing::Test {
 protected:
  SafetyTest() : pc_(Options()) {
    ArmRecordingTrap();
    WriteHostFile(outside_ / "VICTIM.ASC", std::string(kPrecious));
  }
  MachineOptions Options() {
    MachineOptions options;
    options.drives[2].folder = c_.Path();
    return options;
  }
  // Every way the program writes or deletes, on one name.
  void EveryWriteTo(const std::string& name) {
    OpenFile(name, FileMode::Append, 2);
    WriteLine(2, "OVERWRITTEN");
    CloseChannel(2);
    WriteMemoryImage(name, 0, 100);
    DeleteFiles(name);
    RunCommand("DEL " + name);
  }
  void ExpectVictimUntouched() {
    EXPECT_EQ(ReadHostFile(outside_ / "VICTIM.ASC"), kPrecious);
  }
  TempFolder c_, outside_;
  HeadlessPc pc_;
};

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

TEST_F(SafetyTest, ALinkPlantedAfterTheFolderWasReadIsNotFollowedEither) {
  WriteMemoryImage("TESTFILE.001", 0, 10);  // the listing is read and current
  ASSERT_EQ(::symlink((outside_ / "VICTIM.ASC").c_str(), (c_ / "TESTFILE.002").c_str()), 0);
  WriteMemoryImage("TESTFILE.002", 0, 100);
  OpenFile("TESTFILE.002", FileMode::Append, 1);
  ExpectVictimUntouched();
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(2, kPathFileAccessError));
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

// The listing, read a moment ago, says the source is a plain file; what
// has taken its name since is refused by the open itself: a link is not
// followed, a pipe (a writer holding it open with a line in it) is neither
// waited on nor read, a folder is not read.
TEST_F(SafetyTest, ASourceReplacedAfterTheFolderWasReadIsRefusedAtItsOpen) {
  enum class Kind { Link, Pipe, Folder };
  for (const Kind kind : {Kind::Link, Kind::Pipe, Kind::Folder}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string source = c_ / "SOURCE.ASC";
    WriteHostFile(source, "LINE\r\n");
    OpenFile("SOURCE.ASC", FileMode::Input, 1);  // the listing is read and current
    CloseChannel(1);
    ASSERT_TRUE(gTrapRecord.codes.empty());
    ASSERT_EQ(std::remove(source.c_str()), 0);
    UniqueFd pipeRead, pipeWrite;
    switch (kind) {
      case Kind::Link:
        ASSERT_EQ(::symlink((outside_ / "VICTIM.ASC").c_str(), source.c_str()), 0);
        break;
      case Kind::Pipe:
        ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
        pipeRead.Reset(::open(source.c_str(), O_RDONLY | O_NONBLOCK));
        pipeWrite.Reset(::open(source.c_str(), O_WRONLY | O_NONBLOCK));
        ASSERT_EQ(::write(pipeWrite.Get(), "FED\r\n", 5), 5);
        break;
      case Kind::Folder:
        ASSERT_EQ(::mkdir(source.c_str(), 0700), 0);
        break;
    }
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    (void)ReadItem(1);
    // Refused (75), and no channel open to read from (5).
    EXPECT_EQ(gTrapRecord.codes,
              (std::vector<ErrorCode>{kPathFileAccessError, kIllegalFunctionCall}));
    if (kind == Kind::Pipe) {
      char waiting[8];
      EXPECT_EQ(::read(pipeRead.Get(), waiting, sizeof waiting), 5);
    }
    ExpectVictimUntouched();
    ASSERT_EQ(::remove(source.c_str()), 0);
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
