// A C: on a disk that corrupts what it reads: a file system on a loop
// device through the device mapper, its table switched, once the hard
// drive test has written its first images, to a flakey target that changes
// a byte of every read. With the drive synced, the read-back before the
// pass's DEL TESTFILE.* reaches the disk, not the host's page cache, and
// finds the change. Where the device mapper, loop devices or mounting may
// not be used (not root, a container without them), the test is skipped.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "equipment/storage/hard_drive.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "run/burn_in_state.h"
#include "run/exit_program.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace faulty_disk_test {

namespace {

// A shell command's first line of output, and whether it succeeded.
bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  if (output != nullptr) {
    *output = got ? line : "";
    while (!output->empty() && (output->back() == '\n' || output->back() == ' '))
      output->pop_back();
  }
  return status == 0;
}

constexpr std::uint64_t kDiskSectors = 64 * 2048;  // 64 MiB

// The loop device, the mapped device over it, the file system mounted:
// each undone in turn when the test ends, however it ends.
class FaultyDisk {
 public:
  FaultyDisk() {
    name_ = "zx-faulty-" + std::to_string(::getpid());
    device_ = "/dev/mapper/" + name_;
    if (::geteuid() != 0) {
      why_ = "not root";
      return;
    }
    std::string targets;
    if (!Shell("dmsetup targets", &targets)) {
      why_ = "no device mapper";
      return;
    }
    if (!Shell("truncate -s " + std::to_string(kDiskSectors * 512) + " '" + (image_ / "disk") + "'") ||
        !Shell("losetup -f --show '" + (image_ / "disk") + "'", &loop_) || loop_.empty()) {
      why_ = "no loop device";
      loop_.clear();
      return;
    }
    if (!Shell("dmsetup create " + name_ + " --table '" + Linear() + "'")) {
      why_ = "the device mapper refused a linear device";
      return;
    }
    created_ = true;
    if (!Shell("mkfs.ext4 -q -F " + device_)) {
      why_ = "no mkfs.ext4";
      return;
    }
    if (::mount(device_.c_str(), mount_.Path().c_str(), "ext4", 0, nullptr) != 0) {
      why_ = "mounting refused";
      return;
    }
    mounted_ = true;
    if (!Shell("dmsetup targets | grep -q flakey")) {
      why_ = "no flakey target";
      return;
    }
    why_.clear();
  }
  ~FaultyDisk() {
    if (mounted_) {
      (void)Shell("dmsetup resume " + name_);
      (void)::umount2(mount_.Path().c_str(), MNT_DETACH);
    }
    if (created_) (void)Shell("dmsetup remove --retry " + name_);
    if (!loop_.empty()) (void)Shell("losetup -d " + loop_);
  }
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

  // Empty when the disk is ready, else why it is not.
  const std::string& WhyNot() const { return why_; }
  const std::string& Folder() const { return mount_.Path(); }

  // From now on every read has its first byte changed (writes pass).
  bool CorruptReads() {
    const std::string table = "0 " + std::to_string(kDiskSectors) + " flakey " + loop_ +
                              " 0 0 3600 5 corrupt_bio_byte 1 r 85 0";
    return Shell("dmsetup suspend " + name_) && Shell("dmsetup load " + name_ + " --table '" + table + "'") &&
           Shell("dmsetup resume " + name_);
  }

 private:
  std::string Linear() const { return "0 " + std::to_string(kDiskSectors) + " linear " + loop_ + " 0"; }
  TempFolder image_, mount_;
  std::string name_, device_, loop_, why_ = "not set up";
  bool created_ = false, mounted_ = false;
};

void HardDriveTestAsTheCycleRunsIt() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunHardDriveTest();
}

TEST(FaultyDisk, ASyncedHardDiskThatCorruptsReadsIsCaughtByTheReadBack) {
  FaultyDisk disk;
  if (!disk.WhyNot().empty()) GTEST_SKIP() << "a faulty disk cannot be made here: " << disk.WhyNot();
  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.drives[2].folder = disk.Folder();
  options.drives[2].sync = true;
  HeadlessPc h(options);
  h.SetWayOut(ExitProgram);
  std::vector<DriveCorruption> found;
  h.OnCorruption([&](const DriveCorruption& corruption) { found.push_back(corruption); });
  bool switched = false;
  h.WaitFor([&](HeadlessPc&) { return HostEntries(disk.Folder()).size() >= 21; })  // lost+found
      .Do([&](HeadlessPc&) { switched = disk.CorruptReads(); })
      .WaitFor([&](HeadlessPc&) { return !found.empty() || HostEntries(disk.Folder()).size() <= 1; })
      .PressEsc()
      .UntilEnd();
  const RunResult r = h.Run(HardDriveTestAsTheCycleRunsIt, 20'000'000);
  ASSERT_TRUE(switched) << "the table could not be switched";
  ASSERT_TRUE(r.ended);
  ASSERT_FALSE(found.empty()) << "the read-back did not reach the disk";
  EXPECT_EQ(found[0].drive, 2);
  EXPECT_EQ(found[0].file.rfind("TESTFILE.", 0), 0u) << found[0].file;
}

}  // namespace

}  // namespace faulty_disk_test
