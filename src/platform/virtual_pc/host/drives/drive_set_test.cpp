// The drive set where its steps meet one another, the folder and the error
// trap: a file open on both channels, a listing older than the folder, a
// retried image, and a folder the host will not let us write in.
#include "platform/virtual_pc/host/drives/drive_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_set_test {

namespace {

class DriveSetTest : public ::testing::Test {
 protected:
  DriveSetTest() : pc_(Options()) { ArmRecordingTrap(); }
  MachineOptions Options() {
    MachineOptions options;
    options.drives[0].folder = a_.Path();
    options.drives[2].folder = c_.Path();
    return options;
  }
  const std::vector<ErrorCode>& Raised() const { return gTrapRecord.codes; }

  TempFolder a_, c_;
  HeadlessPc pc_;
};

// One channel's appends would go uncounted by the other: a file one channel
// writes is open to no other, whatever case its name is spelled in.
TEST_F(DriveSetTest, AFileOpenOnOneChannelIsAlreadyOpenToTheOther) {
  WriteHostFile(c_ / "source.asc", "OLD\r\n");
  struct Case {
    const char* what;
    FileMode first;
    const char* firstName;
    FileMode second;
    const char* secondName;
    ErrorCode code;
  };
  const Case cases[] = {
      {"append, then append", FileMode::Append, "SOURCE.ASC", FileMode::Append, "source.asc",
       kFileAlreadyOpen},
      {"input, then append", FileMode::Input, "Source.Asc", FileMode::Append, "SOURCE.ASC",
       kFileAlreadyOpen},
      {"append, then input", FileMode::Append, "source.asc", FileMode::Input, "SOURCE.asc",
       kFileAlreadyOpen},
      {"a new file, then append", FileMode::Append, "NEW.ASC", FileMode::Append, "new.asc",
       kFileAlreadyOpen},
      {"input on both", FileMode::Input, "SOURCE.ASC", FileMode::Input, "source.asc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenFile(c.firstName, c.first, 1);
    OpenFile(c.secondName, c.second, 2);
    if (c.code == 0) {
      EXPECT_TRUE(Raised().empty());
    } else {
      // Refused, the second channel stays closed and the first as it was.
      WriteLine(2, "TWO");
      EXPECT_EQ(Raised(), (std::vector<ErrorCode>{c.code, kIllegalFunctionCall}));
    }
    if (c.first == FileMode::Append) WriteLine(1, "ONE");
    CloseAll();
    gTrapRecord.codes.clear();
    // Closed, the file is free again.
    OpenFile(c.secondName, c.second, 2);
    CloseAll();
    EXPECT_TRUE(Raised().empty());
    gTrapRecord.codes.clear();
  }
  EXPECT_EQ(ReadHostFile(c_ / "source.asc"), "OLD\r\nONE\r\nONE\r\n");
  EXPECT_EQ(ReadHostFile(c_ / "NEW.ASC"), "ONE\r\n");
  EXPECT_EQ(HostEntries(c_.Path()).size(), 2u);
}

TEST_F(DriveSetTest, AMemoryImageOfAnOpenFileIsRefused) {
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "KEPT");
  WriteMemoryImage("testfile.asc", 0, 10);
  CloseChannel(2);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kFileAlreadyOpen});
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.ASC"), "KEPT\r\n");
}

// The same name on another drive is another file.
TEST_F(DriveSetTest, TheSameNameOnTwoDrivesIsTwoFiles) {
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  RunCommand("A:");
  OpenFile("TESTFILE.ASC", FileMode::Append, 1);
  WriteLine(1, "ON A");
  WriteLine(2, "ON C");
  CloseAll();
  EXPECT_TRUE(Raised().empty());
  EXPECT_EQ(ReadHostFile(a_ / "TESTFILE.ASC"), "ON A\r\n");
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.ASC"), "ON C\r\n");
}

// With no time passing on the clock the listing is never read again on its
// own; a file put there since, spelled in another case, is still the file
// the program means, not one to make beside it.
TEST_F(DriveSetTest, AFilePutThereAfterTheListingIsFoundInAnyCase) {
  struct Case {
    const char* what;
    std::function<void()> write;
    std::string planted;
    std::string content;
  };
  const Case cases[] = {
      {"append",
       [] {
         OpenFile("TESTFILE.ASC", FileMode::Append, 2);
         WriteLine(2, "MORE");
         CloseChannel(2);
       },
       "testfile.asc", "OLD\r\nMORE\r\n"},
      {"memory image",
       [] {
         PokeByte(0, 0x600, 0x5A);
         WriteMemoryImage("TESTFILE.001", 0x600, 1);
       },
       "testfile.001", std::string("\xFD\x00\x00\x00\x06\x01\x00\x5A", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteMemoryImage("LISTED.001", 0, 1);  // the listing is read and current
    WriteHostFile(c_ / c.planted, "OLD\r\n");
    c.write();
    EXPECT_EQ(ReadHostFile(c_ / c.planted), c.content);
    EXPECT_EQ(HostEntries(c_.Path()).size(), 2u);  // LISTED.001 and the planted file
    EXPECT_TRUE(Raised().empty());
    RunCommand("DEL *.*");
  }
}

// Retry runs the image again as memory is then: with the segment the
// handler's own PeekByte left current.
TEST_F(DriveSetTest, ARetriedImageTakesTheSegmentCurrentAtTheRetry) {
  ASSERT_EQ(::mkdir((c_ / "TESTFILE.001").c_str(), 0700), 0);  // the name is taken
  gTrapRecord.answer = [this](ErrorCode) {
    if (Raised().size() > 1) return TrapAnswer::SkipStep;
    ::rmdir((c_ / "TESTFILE.001").c_str());
    (void)PeekByte(0x1234, 0);
    return TrapAnswer::Retry;
  };
  PokeByte(0x1234, 0x10, 0x77);
  PokeByte(0x2000, 0x10, 0x11);
  WriteMemoryImage("TESTFILE.001", 0x10, 1);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kPathFileAccessError});
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.001"),
            std::string("\xFD\x34\x12\x10\x00\x01\x00\x77", 8));
}

// A folder the host lets us read but not write in is a read-only drive,
// even for a file in it that is writable itself. Root may write anywhere, so
// there the folder is writable and this cannot be shown; a read-only mount
// is tested in mounted_drive_test.cpp.
TEST_F(DriveSetTest, AReadOnlyFolderIsAReadOnlyDrive) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in a read-only folder";
  WriteHostFile(c_ / "SOURCE.ASC", "A,B\r\n");
  WriteHostFile(c_ / "TESTFILE.001", "IMAGE");
  ASSERT_EQ(::chmod(c_.Path().c_str(), 0555), 0);
  OpenFile("SOURCE.ASC", FileMode::Append, 2);
  WriteMemoryImage("TESTFILE.001", 0, 10);
  DeleteFiles("SOURCE.ASC");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(3, kPermissionDenied));
  SetCursor(1, 1);
  RunCommand("DEL TESTFILE.001");
  EXPECT_EQ(pc_.TextAt(1, 1, 13), "Access denied");
  OpenFile("SOURCE.ASC", FileMode::Input, 1);  // reading is still allowed
  EXPECT_EQ(ReadItem(1).View(), "A");
  CloseAll();
  EXPECT_EQ(Raised().size(), 3u);
  EXPECT_EQ(ReadHostFile(c_ / "SOURCE.ASC"), "A,B\r\n");
  EXPECT_EQ(ReadHostFile(c_ / "TESTFILE.001"), "IMAGE");
  ASSERT_EQ(::chmod(c_.Path().c_str(), 0755), 0);
}

}  // namespace

}  // namespace drive_set_test
