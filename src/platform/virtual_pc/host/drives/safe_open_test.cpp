// The safe opening of a drive's files: on its own, whatever the listing
// says, and through the program's file steps, where what took a name after
// the folder was read (a link, a pipe, a folder, a device node) is refused
// at the open.
#include "platform/virtual_pc/host/drives/safe_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <span>

#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/drives/safety_fixture.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace safe_open_test {

namespace {

using drive_safety::SafetyTest;

TEST(DriveFolderTest, OpenDriveFileTakesOnlyPlainFilesOfTheFolder) {
  TempFolder folder, outside;
  WriteHostFile(outside / "VICTIM", "PRECIOUS");
  WriteHostFile(folder / "PLAIN.ASC", "12345");
  ASSERT_EQ(::symlink((outside / "VICTIM").c_str(), (folder / "LINK.ASC").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "NEW").c_str(), (folder / "DANGLING.ASC").c_str()), 0);
  ASSERT_EQ(::link((outside / "VICTIM").c_str(), (folder / "HARD.ASC").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "PIPE.ASC").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "DIR.ASC").c_str(), 0700), 0);
  UniqueFd dir(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));

  struct Case { const char* name; FileAccess access; ErrorCode code; };
  const Case cases[] = {
      {"PLAIN.ASC", FileAccess::Read, 0},
      {"PLAIN.ASC", FileAccess::Append, 0},
      {"PLAIN.ASC", FileAccess::Create, 0},
      {"MISSING.ASC", FileAccess::Read, kFileNotFound},
      {"LINK.ASC", FileAccess::Read, kPathFileAccessError},
      {"LINK.ASC", FileAccess::Append, kPathFileAccessError},
      {"LINK.ASC", FileAccess::Create, kPathFileAccessError},
      {"DANGLING.ASC", FileAccess::Append, kPathFileAccessError},
      {"DANGLING.ASC", FileAccess::Create, kPathFileAccessError},
      {"HARD.ASC", FileAccess::Read, 0},  // reading through a second name harms nothing
      {"HARD.ASC", FileAccess::Append, kPathFileAccessError},
      {"HARD.ASC", FileAccess::Create, kPathFileAccessError},
      {"PIPE.ASC", FileAccess::Read, kPathFileAccessError},
      {"PIPE.ASC", FileAccess::Append, kPathFileAccessError},  // no reader: no wait either
      {"DIR.ASC", FileAccess::Read, kPathFileAccessError},
      {"DIR.ASC", FileAccess::Append, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.access)));
    UniqueFd file;
    std::uint64_t bytes = 99;
    // As the listing knows the name, and as a stale listing that lacks it.
    for (bool listed : {true, false}) {
      UniqueFd again;
      EXPECT_EQ(OpenDriveFile(dir.Get(), c.name, c.access, listed, again, bytes), c.code) << listed;
    }
    EXPECT_EQ(OpenDriveFile(dir.Get(), c.name, c.access, true, file, bytes), c.code);
    EXPECT_EQ(file.Valid(), c.code == 0);
    if (c.code == 0 && std::string(c.name) == "PLAIN.ASC") {
      EXPECT_EQ(bytes, 5u);
    }
  }
  EXPECT_EQ(ReadHostFile(outside / "VICTIM"), "PRECIOUS");
  EXPECT_FALSE(HostExists(outside / "NEW"));
  EXPECT_EQ(ReadHostFile(folder / "PLAIN.ASC"), "12345");  // opening empties nothing
}

// The open for input learns the file's kind from its first read: the same
// things are refused, a pipe even while a writer holds it open with data in
// it, which stays unread; a plain file comes with its first part read.
TEST(DriveFolderTest, OpenDriveFileToReadTakesOnlyPlainFilesAndReadsTheirStart) {
  TempFolder folder, outside;
  WriteHostFile(outside / "VICTIM", "PRECIOUS");
  WriteHostFile(folder / "PLAIN.ASC", "12345");
  WriteHostFile(folder / "EMPTY.ASC", "");
  WriteHostFile(folder / "LONG.ASC", std::string(5000, 'L'));
  ASSERT_EQ(::symlink((outside / "VICTIM").c_str(), (folder / "LINK.ASC").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "NEW").c_str(), (folder / "DANGLING.ASC").c_str()), 0);
  ASSERT_EQ(::link((outside / "VICTIM").c_str(), (folder / "HARD.ASC").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "PIPE.ASC").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "FED.ASC").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "DIR.ASC").c_str(), 0700), 0);
  // A writer of its own keeps FED.ASC open, with a line waiting in it.
  UniqueFd feedRead(::open((folder / "FED.ASC").c_str(), O_RDONLY | O_NONBLOCK));
  UniqueFd feed(::open((folder / "FED.ASC").c_str(), O_WRONLY | O_NONBLOCK));
  ASSERT_TRUE(feed.Valid());
  ASSERT_EQ(::write(feed.Get(), "FED\r\n", 5), 5);
  UniqueFd dir(::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY));

  struct Case { const char* name; ErrorCode code; std::string start; };
  const Case cases[] = {
      {"PLAIN.ASC", 0, "12345"},
      {"EMPTY.ASC", 0, ""},
      {"LONG.ASC", 0, std::string(64, 'L')},  // as much as the buffer holds
      {"HARD.ASC", 0, "PRECIOUS"},            // reading through a second name harms nothing
      {"MISSING.ASC", kFileNotFound, ""},
      {"LINK.ASC", kPathFileAccessError, ""},
      {"DANGLING.ASC", kPathFileAccessError, ""},
      {"PIPE.ASC", kPathFileAccessError, ""},
      {"FED.ASC", kPathFileAccessError, ""},
      {"DIR.ASC", kPathFileAccessError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    UniqueFd file;
    std::size_t got = 99;
    EXPECT_EQ(OpenDriveFileToRead(dir.Get(), c.name, file, std::span<char>(buffer), got), c.code);
    EXPECT_EQ(file.Valid(), c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(std::string(buffer, got), c.start);
      // The file's own offset is where it was: the channel reads at offsets.
      EXPECT_EQ(::lseek(file.Get(), 0, SEEK_CUR), 0);
    }
  }
  char waiting[8];
  EXPECT_EQ(::read(feedRead.Get(), waiting, sizeof waiting), 5);
  EXPECT_EQ(ReadHostFile(outside / "VICTIM"), "PRECIOUS");
  EXPECT_FALSE(HostExists(outside / "NEW"));
}

TEST_F(SafetyTest, ALinkPlantedAfterTheFolderWasReadIsNotFollowedEither) {
  WriteMemoryImage("TESTFILE.001", 0, 10);  // the listing is read and current
  ASSERT_EQ(::symlink((outside_ / "VICTIM.ASC").c_str(), (c_ / "TESTFILE.002").c_str()), 0);
  WriteMemoryImage("TESTFILE.002", 0, 100);
  OpenFile("TESTFILE.002", FileMode::Append, 1);
  ExpectVictimUntouched();
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(2, kPathFileAccessError));
}

// The drive keeps a file it read open for the next open of the same name;
// what that open reads is what the name holds then: the file changed in
// place, a file renamed over it, one written anew after a deletion.
TEST_F(SafetyTest, AFileKeptForReadingIsTheOneItsNameHoldsNow) {
  const std::string source = c_ / "SOURCE.ASC";
  const auto readFirst = [&] {
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    const std::string item(ReadItem(1).View());
    CloseChannel(1);
    return item;
  };
  WriteHostFile(source, "FIRST\r\n");
  EXPECT_EQ(readFirst(), "FIRST");
  EXPECT_EQ(readFirst(), "FIRST");
  WriteHostFile(source, "SECOND\r\n");  // the same file, written in place
  EXPECT_EQ(readFirst(), "SECOND");
  WriteHostFile(c_ / "NEW.ASC", "THIRD\r\n");
  ASSERT_EQ(::rename((c_ / "NEW.ASC").c_str(), source.c_str()), 0);  // another file, renamed over it
  EXPECT_EQ(readFirst(), "THIRD");
  ASSERT_EQ(::unlink(source.c_str()), 0);
  WriteHostFile(source, "FOURTH\r\n");  // deleted and made again
  EXPECT_EQ(readFirst(), "FOURTH");
  ASSERT_EQ(::unlink(source.c_str()), 0);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);  // gone: not found, whatever was kept
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kFileNotFound});
  gTrapRecord.codes.clear();
}

// What may take a scratch file's name behind the program's back once the
// listing is read: a link (to the precious file), a pipe that a writer
// holds open with a line in it, a folder, a device node (one that reads as
// endless zeros and takes every write). Made where the test may make it.
enum class Kind { Link, Pipe, Folder, Device };
constexpr Kind kKinds[] = {Kind::Link, Kind::Pipe, Kind::Folder, Kind::Device};
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Link: return "a link";
    case Kind::Pipe: return "a pipe";
    case Kind::Folder: return "a folder";
    case Kind::Device: return "a device node";
  }
  return "?";
}

struct Planted {
  UniqueFd pipeRead, pipeWrite;
  bool made = false;
  // The line still waits in the pipe: nothing read it.
  void ExpectPipeUnread() {
    if (!pipeRead.Valid()) return;
    char waiting[8];
    EXPECT_EQ(::read(pipeRead.Get(), waiting, sizeof waiting), 5);
  }
};

void Plant(Kind kind, const std::string& path, const std::string& victim, Planted& planted) {
  switch (kind) {
    case Kind::Link:
      planted.made = ::symlink(victim.c_str(), path.c_str()) == 0;
      break;
    case Kind::Pipe:
      planted.made = ::mkfifo(path.c_str(), 0600) == 0;
      planted.pipeRead.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
      planted.pipeWrite.Reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
      planted.made = planted.made && ::write(planted.pipeWrite.Get(), "FED\r\n", 5) == 5;
      break;
    case Kind::Folder:
      planted.made = ::mkdir(path.c_str(), 0700) == 0;
      break;
    case Kind::Device:
      // The zero device's numbers; not allowed to every user, nor on every
      // file system.
      planted.made = ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;
      break;
  }
}

// The listing, read a moment ago, says the source is a plain file; what
// has taken its name since is refused by the open itself, before a byte
// of it is read: a link is not followed, a pipe is neither waited on nor
// read, a folder and a device node are not read.
TEST_F(SafetyTest, ASourceReplacedAfterTheFolderWasReadIsRefusedAtItsOpen) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    const std::string source = c_ / "SOURCE.ASC";
    WriteHostFile(source, "LINE\r\n");
    OpenFile("SOURCE.ASC", FileMode::Input, 1);  // the listing is read and current
    CloseChannel(1);
    ASSERT_TRUE(gTrapRecord.codes.empty());
    ASSERT_EQ(std::remove(source.c_str()), 0);
    Planted planted;
    Plant(kind, source, outside_ / "VICTIM.ASC", planted);
    if (!planted.made) {
      std::printf("%s could not be made here: not tried\n", KindName(kind));
      continue;
    }
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    (void)ReadItem(1);
    // Refused (75), and no channel open to read from (5).
    EXPECT_EQ(gTrapRecord.codes,
              (std::vector<ErrorCode>{kPathFileAccessError, kIllegalFunctionCall}));
    planted.ExpectPipeUnread();
    ExpectVictimUntouched();
    ASSERT_EQ(::remove(source.c_str()), 0);
    gTrapRecord.codes.clear();
  }
}

// The same at the names the program writes: the copy it appends to and a
// memory image. Every write is refused (75) and nothing goes through the
// planted name: the precious file, the pipe and the node are as they were,
// and the copy's other lines and the folder are untouched.
TEST_F(SafetyTest, AScratchNameReplacedAfterTheFolderWasReadTakesNoWrite) {
  for (const char* name : {"TESTFILE.ASC", "TESTFILE.001"}) {
    for (const Kind kind : kKinds) {
      SCOPED_TRACE(std::string(name) + ", " + KindName(kind));
      const std::string path = c_ / name;
      WriteHostFile(path, "OLD\r\n");
      OpenFile("OTHER.ASC", FileMode::Append, 1);  // the listing is read and current
      CloseChannel(1);
      ASSERT_TRUE(gTrapRecord.codes.empty());
      ASSERT_EQ(std::remove(path.c_str()), 0);
      Planted planted;
      Plant(kind, path, outside_ / "VICTIM.ASC", planted);
      if (!planted.made) {
        std::printf("%s could not be made here: not tried\n", KindName(kind));
        continue;
      }
      struct stat before{};
      ASSERT_EQ(::lstat(path.c_str(), &before), 0);
      OpenFile(name, FileMode::Append, 2);
      WriteLine(2, "OVERWRITTEN");
      CloseChannel(2);
      WriteMemoryImage(name, 0, 100);
      ASSERT_GE(gTrapRecord.codes.size(), 2u);
      for (const ErrorCode code : gTrapRecord.codes)
        EXPECT_TRUE(code == kPathFileAccessError || code == kIllegalFunctionCall) << code;
      EXPECT_EQ(gTrapRecord.codes.front(), kPathFileAccessError);
      EXPECT_EQ(gTrapRecord.codes.back(), kPathFileAccessError);
      struct stat after{};
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
      planted.ExpectPipeUnread();
      ExpectVictimUntouched();
      if (kind == Kind::Folder) {
        EXPECT_TRUE(HostEntries(path).empty());
        ASSERT_EQ(::rmdir(path.c_str()), 0);
      } else {
        ASSERT_EQ(::remove(path.c_str()), 0);
      }
      gTrapRecord.codes.clear();
    }
  }
}

}  // namespace

}  // namespace safe_open_test
