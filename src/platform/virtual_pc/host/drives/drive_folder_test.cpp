// The drive folder on its own: the guarded open of a file (whatever the
// listing says), and the cluster count against the capacity.
#include "platform/virtual_pc/host/drives/drive_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <span>

#include "platform/virtual_pc/host/drives/drive_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_folder_test {

namespace {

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

TEST(DriveFolderTest, ClustersCountAgainstTheCapacity) {
  TempFolder folder;
  WriteHostFile(folder / "ONE.DAT", std::string(1, 'x'));    // 1 cluster
  WriteHostFile(folder / "TWO.DAT", std::string(513, 'x'));  // 2 clusters
  WriteHostFile(folder / "ZERO.DAT", "");                    // none
  ASSERT_EQ(::mkdir((folder / "SUB").c_str(), 0700), 0);     // folders are not counted
  ManualClock clock;
  DriveFolder drive(DriveConfig{folder.Path(), false, 10 * 512 + 100, false}, clock);
  FolderHandle dir;
  ASSERT_EQ(drive.Enter(dir), 0);
  // Ten clusters (the 100 bytes over are no cluster), three of them taken.
  struct Case { std::uint64_t fileBytes; std::uint64_t room; };
  const Case cases[] = {{0, 7 * 512}, {1, 7 * 512 + 511}, {512, 7 * 512}, {700, 7 * 512 + 324}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    EXPECT_EQ(drive.RoomToGrow(c.fileBytes), c.room);
  }
  drive.Record("TWO.DAT", 2048);  // 4 clusters now
  EXPECT_EQ(drive.RoomToGrow(0), 5 * 512u);
  drive.Record("NEW.DAT", 10);
  EXPECT_EQ(drive.RoomToGrow(0), 4 * 512u);
  drive.Removed("ONE.DAT");
  EXPECT_EQ(drive.RoomToGrow(0), 5 * 512u);
  drive.Record("BIG.DAT", 100 * 512);  // over the capacity: no room, no wrap-around
  EXPECT_EQ(drive.RoomToGrow(0), 0u);
  EXPECT_EQ(drive.RoomToGrow(1), 511u);
}

TEST(DriveFolderTest, TheDefaultCapacityOfCIsTheHostsFreeSpace) {
  TempFolder folder;
  WriteHostFile(folder / "OLD.DAT", std::string(5000, 'x'));
  ManualClock clock;
  DriveFolder drive(DriveConfig{folder.Path(), false, std::nullopt, false}, clock);
  FolderHandle dir;
  ASSERT_EQ(drive.Enter(dir), 0);
  struct statvfs vfs{};
  ASSERT_EQ(::statvfs(folder.Path().c_str(), &vfs), 0);
  const std::uint64_t hostFree = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  // What the host has free now, give or take what others write meanwhile.
  const std::uint64_t room = drive.RoomToGrow(0);
  EXPECT_LE(room, hostFree + (1u << 24));
  EXPECT_GE(room + (1u << 24), hostFree);
}

}  // namespace

}  // namespace drive_folder_test
