// The floppy drive test on diskettes of a file system of their own, where
// the test run may mount one (as root): a small tmpfs that the host fills
// before the drive's own count does, and a read-only bind mount, a stick
// with its lock switch on. Where mounting is not possible they are skipped;
// the same courses on the drive's count and --write-protect are tested
// everywhere beside the floppy test.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "equipment/storage/floppy_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace mounted_floppy_test {

namespace {

using namespace floppy_test;

// A folder with a file system mounted on it for the test, unmounted after.
class Mounted {
 public:
  // A tmpfs with these options.
  explicit Mounted(const char* tmpfsOptions) {
    mounted_ = ::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, tmpfsOptions) == 0;
  }
  // The folder `from` bound here, read-only.
  explicit Mounted(const TempFolder& from) {
    mounted_ = ::mount(from.Path().c_str(), folder_.Path().c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted_ && !ReadOnly(true)) {
      ::umount2(folder_.Path().c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
  ~Mounted() {
    if (mounted_) ::umount2(folder_.Path().c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  bool Ok() const { return mounted_; }
  const std::string& Path() const { return folder_.Path(); }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  // The lock switch of a bound folder.
  bool ReadOnly(bool on) {
    const unsigned long flags = MS_REMOUNT | MS_BIND | (on ? MS_RDONLY : 0);
    return ::mount(nullptr, folder_.Path().c_str(), nullptr, flags, nullptr) == 0;
  }

 private:
  TempFolder folder_;
  bool mounted_ = false;
};

MachineOptions DriveA(const std::string& folder, std::optional<std::uint64_t> size) {
  MachineOptions options;
  options.drives[0].folder = folder;
  options.drives[0].size = size;
  return options;
}

class MountedFloppyTest : public ::testing::Test {
 protected:
  MountedFloppyTest() {
    BurnInState = BurnInStateRecord{};
    BurnInState.FloppyChoice = 1;
  }
};

// A 1 MB file system under a drive said to hold 2 MB: the host's own "no
// space" is the 61, and the test takes its usual course: the copy file
// starts afresh, no beep, no prompt, every cell marked in order, no file
// left at the end.
TEST_F(MountedFloppyTest, AFileSystemThatFillsUpRestartsTheCopyFile) {
  Mounted disk("size=1m");
  if (!disk.Ok()) GTEST_SKIP() << "cannot mount a tmpfs here";
  HeadlessPc h(DriveA(disk.Path(), 2u << 20));
  h.StartTrace();
  h.WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_GE(Writes(h.Trace(), kFull).size(), 1u);
  EXPECT_EQ(h.Beeps(), 0);
  EXPECT_TRUE(Writes(h.Trace(), kPrompt).empty());
  const std::vector<Mark> marks = Marks(h.Trace());
  ASSERT_EQ(marks.size(), 3u * kCells);
  for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i].Cell(), static_cast<int>(i % kCells));
  EXPECT_EQ(h.Drives().ChannelState(1).ItemsRead(), 7050u);
  EXPECT_TRUE(HostEntries(disk.Path()).empty());
}

// A folder bound read-only: the open of the source fails with 70, the
// prompt waits; with the mount made writable again, "C" goes on and the
// run ends with no file left.
TEST_F(MountedFloppyTest, AReadOnlyMountIsAProtectedDiskette) {
  TempFolder stick;
  Mounted disk(stick);
  if (!disk.Ok()) GTEST_SKIP() << "cannot bind-mount a folder read-only here";
  HeadlessPc h(DriveA(disk.Path(), 4u << 20));
  h.StartTrace();
  bool madeWritable = false;
  h.WaitFor([&](HeadlessPc&) { return h.TextAt(17, 19, 43) == kPrompt; }).Do([&](HeadlessPc&) {
    EXPECT_EQ(h.TextAt(12, 31, 18), kProtected);
    EXPECT_TRUE(HostEntries(stick.Path()).empty());
    madeWritable = disk.ReadOnly(false);
  });
  h.Press('c').WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  ASSERT_TRUE(madeWritable);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(h.Beeps(), 1);
  EXPECT_EQ(Writes(h.Trace(), kProtected).size(), 1u);
  EXPECT_EQ(Marks(h.Trace()).size(), 3u * kCells);
  EXPECT_EQ(h.Drives().ChannelState(2).LinesWritten(), 7050u);
  EXPECT_TRUE(HostEntries(stick.Path()).empty());
}

}  // namespace

}  // namespace mounted_floppy_test
