// The drive folder on its own: the cluster count against the capacity, and
// the host's free space as the capacity of a drive given none.
#include "platform/virtual_pc/host/drives/drive_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/virtual_pc/host/drives/drive_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_folder_test {

namespace {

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
