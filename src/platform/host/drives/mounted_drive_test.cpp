// Drives on a file system of their own, where the test run may mount one
// (as root): a small tmpfs that really fills up, and a read-only one. Where
// mounting is not possible the tests are skipped; the cluster count is
// tested everywhere in dos_files_test.cpp.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/host/drives/drive_test_support.h"
#include "platform/host/headless_pc.h"

namespace {

const std::string kLine(229, 'N');

// A tmpfs mounted on a temporary folder for the test, unmounted after it.
class MountedFolder {
 public:
  explicit MountedFolder(const char* options, unsigned long flags = 0) {
    mounted_ = ::mount("tmpfs", temp_.Path().c_str(), "tmpfs", flags, options) == 0;
  }
  ~MountedFolder() {
    if (mounted_) ::umount2(temp_.Path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return temp_.Path(); }
  std::string operator/(const std::string& name) const { return temp_ / name; }

 private:
  TempFolder temp_;
  bool mounted_ = false;
};

MachineOptions OnC(const std::string& folder, std::optional<std::uint64_t> size) {
  MachineOptions options;
  options.drives[2].folder = folder;
  options.drives[2].size = size;
  return options;
}

// The host's own "no space": the drive is given more than the file system
// holds, so that the host is the one to refuse.
TEST(MountedDriveTest, AFullFileSystemGivesDiskFull) {
  MountedFolder disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  {
    HeadlessPc pc(OnC(disk.Path(), 10'000'000));
    ArmRecordingTrap();
    OpenFile("TESTFILE.ASC", FileMode::Append, 2);
    int lines = 0;
    for (; lines < 1000 && gTrapRecord.codes.empty(); ++lines) WriteLine(2, kLine);
    CloseChannel(2);  // nothing more raised
    EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kDiskFull});
    EXPECT_LT(lines, 1000);
    // Whole lines only, even where the host cut a write short.
    EXPECT_EQ(HostSize(disk / "TESTFILE.ASC") % 231, 0);
    EXPECT_GT(HostSize(disk / "TESTFILE.ASC"), 0);

    // A memory image that does not fit leaves no file and no channel.
    WriteMemoryImage("TESTFILE.001", 0, 50000);
    EXPECT_EQ(gTrapRecord.codes, (std::vector<ErrorCode>{kDiskFull, kDiskFull}));
    EXPECT_FALSE(HostExists(disk / "TESTFILE.001"));
    CloseAll();

    // Freed, it fits.
    RunCommand("DEL TESTFILE.*");
    WriteMemoryImage("TESTFILE.001", 0, 50000);
    EXPECT_EQ(HostSize(disk / "TESTFILE.001"), 50007);
    EXPECT_EQ(gTrapRecord.codes.size(), 2u);
  }
}

// Without --drive-size, C: holds what the host has free: the count refuses
// before the host has to.
TEST(MountedDriveTest, CHoldsTheHostsFreeSpace) {
  MountedFolder disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  HeadlessPc pc(OnC(disk.Path(), std::nullopt));
  ArmRecordingTrap();
  WriteMemoryImage("TESTFILE.001", 0, 50000);
  WriteMemoryImage("TESTFILE.002", 0, 50000);
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kDiskFull});
  EXPECT_EQ(HostEntries(disk.Path()), std::vector<std::string>{"TESTFILE.001"});
}

TEST(MountedDriveTest, AReadOnlyFolderRefusesWrites) {
  MountedFolder disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteHostFile(disk / "SOURCE.ASC", "A,B\r\n");
  ASSERT_EQ(::mount(nullptr, disk.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  HeadlessPc pc(OnC(disk.Path(), std::nullopt));
  ArmRecordingTrap();
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteMemoryImage("TESTFILE.001", 0, 10);
  DeleteFiles("SOURCE.ASC");
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(3, kPermissionDenied));
  SetCursor(1, 1);
  RunCommand("DEL SOURCE.ASC");
  EXPECT_EQ(pc.TextAt(1, 1, 13), "Access denied");
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(ReadItem(1).View(), "A");
  EXPECT_EQ(gTrapRecord.codes.size(), 3u);
}

}  // namespace
