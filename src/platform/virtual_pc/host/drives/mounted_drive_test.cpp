// Drives on a file system of their own, where the test run may mount one
// (as root): a small tmpfs that really fills up, and a read-only one. Where
// mounting is not possible the tests are skipped; the cluster count is
// tested everywhere in dos_files_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/unique_fd.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace mounted_drive_test {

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
    HeadlessPc h(OnC(disk.Path(), 10'000'000));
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

// Fills the file system from outside the program, to its last page.
void FillUp(const std::string& path) {
  UniqueFd filler(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(filler.Valid());
  const std::string page(4096, 'F');
  while (::write(filler.Get(), page.data(), page.size()) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
}

// The lines wait in the channel's buffer; the disk fills before the close
// writes them out. The close is the step that fails, and closing again
// finds nothing left to write.
TEST(MountedDriveTest, TheCloseThatEmptiesTheBufferGivesDiskFull) {
  MountedFolder disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  HeadlessPc h(OnC(disk.Path(), 10'000'000));
  ArmRecordingTrap();
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, kLine);
  CloseChannel(2);  // the file's first page is taken
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  constexpr int kBuffered = 17;  // 3,927 bytes: all in the buffer, past the first page
  for (int i = 0; i < kBuffered; ++i) WriteLine(2, kLine);
  EXPECT_TRUE(gTrapRecord.codes.empty());
  FillUp(disk / "FILLER");
  CloseChannel(2);
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kDiskFull});
  CloseChannel(2);
  EXPECT_EQ(gTrapRecord.codes.size(), 1u);
  // The lines that fit in the first page, and no part of the one after them.
  const long size = HostSize(disk / "TESTFILE.ASC");
  EXPECT_EQ(size % 231, 0);
  EXPECT_GT(size, 231);
  EXPECT_LT(size, (1 + kBuffered) * 231);
  EXPECT_TRUE(ReadHostFile(disk / "TESTFILE.ASC") == Lines(kLine, static_cast<int>(size / 231)));
}

// Without --drive-size, C: holds what the host has free: the count refuses
// before the host has to.
TEST(MountedDriveTest, CHoldsTheHostsFreeSpace) {
  MountedFolder disk("size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  HeadlessPc h(OnC(disk.Path(), std::nullopt));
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
  HeadlessPc h(OnC(disk.Path(), std::nullopt));
  ArmRecordingTrap();
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteMemoryImage("TESTFILE.001", 0, 10);
  DeleteFiles("SOURCE.ASC");
  EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>(3, kPermissionDenied));
  SetCursor(1, 1);
  RunCommand("DEL SOURCE.ASC");
  EXPECT_EQ(h.TextAt(1, 1, 13), "Access denied");
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(ReadItem(1).View(), "A");
  EXPECT_EQ(gTrapRecord.codes.size(), 3u);
}

}  // namespace

}  // namespace mounted_drive_test
