// The hard drive test's pass against a careful plain POSIX writer of the
// same files, as ratios measured in one run: plain time / our time (1 is as
// fast, 0.9 is 10% slower).
//   One image pass: 235 memory images "TESTFILE.000" to "TESTFILE.234" of
//   50,007 bytes, written with WriteMemoryImage on a headless PC, then the
//   pass's "DEL TESTFILE.*", all timed; against openat, one write and close
//   of the same bytes into a folder held open (and fdatasync before the
//   close when the drive syncs), then an unlinkat of each name it wrote.
// Arguments: the drive (2 C:, the fixed disk; 0 A:, a diskette drive given
// room for the images), whether it syncs (--drive-sync), whether it checks
// what comes back (--drive-verify: the images read back before the DEL;
// the ratio with it is checking's cost) and how many unrelated files share
// both folders. The drive runs at the host's own speed (--drive-speed max).
// Both sides write to folders of the same file system (TMPDIR or /tmp),
// each going first every other round, so that neither always finds the
// caches warm.
// Counters: images a second and MB/s of each side, and the ratio. With sync
// also ratio_with_folder_sync, against a plain writer that makes each new
// name and the deletions durable as the drive does (fsync of the folder
// after each image and after the deletions): the figure a synced drive is
// held to, since it must make each new name durable; ratio (data synced,
// names not) is given beside it.
// System calls a new image: ours, the watch's read, openat (O_EXCL), writev
// and close (with sync also fdatasync, and openat, fsync and close of the
// folder); the plain writer's, openat, write and close (with fdatasync;
// with fsync of a folder held open where it syncs the folder). A deletion:
// ours, unlinkat (the watch says no one else changed the names); plain,
// unlinkat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/host/unique_fd.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImages = 235;
constexpr std::uint16_t kSegment = 0x2000;
constexpr std::uint16_t kImageLength = 50000;  // + the 7-byte header: 50,007 bytes

std::string ImageName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "TESTFILE.%03d", n);
  return name;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

MachineOptions Options(int drive, bool sync, bool verify, const TempFolder& folder) {
  MachineOptions options;
  DriveOptions& d = options.drives[static_cast<std::size_t>(drive)];
  d.folder = folder.Path();
  d.size = 64u << 20;
  d.sync = sync;
  d.speed = 0;  // the host's own speed
  d.verify = verify;
  return options;
}

// Files that have nothing to do with the test, in the folder before it runs.
void Crowd(const TempFolder& folder, int files) {
  for (int n = 0; n < files; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "X%07d.DAT", n);
    WriteHostFile(folder / name, "");
  }
}

void Images(benchmark::State& state) {
  const int drive = static_cast<int>(state.range(0));
  const bool sync = state.range(1) != 0;
  const bool verify = state.range(2) != 0;
  const int crowd = static_cast<int>(state.range(3));
  TempFolder oursFolder, plainFolder;
  Crowd(oursFolder, crowd);
  Crowd(plainFolder, crowd);
  HeadlessPc pc(Options(drive, sync, verify, oursFolder));
  if (drive == 0) RunCommand("A:");
  // The bytes of the segment, and the same image as the plain writer has it.
  std::string image = std::string("\xFD\x00\x20\x00\x00", 5);
  image += static_cast<char>(kImageLength & 0xFF);
  image += static_cast<char>(kImageLength >> 8);
  for (std::uint32_t i = 0; i < kImageLength; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    PokeByte(kSegment, static_cast<std::uint16_t>(i), value);
    image += static_cast<char>(value);
  }
  std::vector<std::string> names;
  for (int n = 0; n < kImages; ++n) names.push_back(ImageName(n));
  UniqueFd plainDir(::open(plainFolder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

  // With sync the drive also makes each new name durable (the folder synced
  // after the image): a second plain writer does that same work too.
  UniqueFd plainDirReadable(::open(plainFolder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  double ours = 0, plain = 0, durable = 0;
  bool failed = false;
  bool oursFirst = true;
  std::string last;  // the last image as it was on the disk before the DEL
  const auto runOurs = [&] {
    const auto start = Clock::now();
    for (const std::string& name : names) WriteMemoryImage(name, 0, kImageLength);
    const auto written = Clock::now();
    ours += std::chrono::duration<double>(written - start).count();
    last = ReadHostFile(oursFolder / names.back());  // not timed
    const auto deleting = Clock::now();
    RunCommand("DEL TESTFILE.*");
    ours += Seconds(deleting);
  };
  const auto runPlain = [&] {
    const auto start = Clock::now();
    for (const std::string& name : names) {
      const int fd = ::openat(plainDir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      failed |= fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size());
      if (sync) failed |= ::fdatasync(fd) != 0;
      failed |= ::close(fd) != 0;
    }
    for (const std::string& name : names) failed |= ::unlinkat(plainDir.Get(), name.c_str(), 0) != 0;
    plain += Seconds(start);
  };
  const auto runDurable = [&] {
    const auto start = Clock::now();
    for (const std::string& name : names) {
      const int fd = ::openat(plainDir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      failed |= fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size());
      failed |= ::fdatasync(fd) != 0;
      failed |= ::close(fd) != 0;
      failed |= ::fsync(plainDirReadable.Get()) != 0;
    }
    for (const std::string& name : names) failed |= ::unlinkat(plainDir.Get(), name.c_str(), 0) != 0;
    failed |= ::fsync(plainDirReadable.Get()) != 0;
    durable += Seconds(start);
  };
  for (auto _ : state) {
    if (oursFirst) {
      runOurs();
      runPlain();
    } else {
      runPlain();
      runOurs();
    }
    oursFirst = !oursFirst;
    if (sync) runDurable();
  }
  if (failed) state.SkipWithError("the plain writer failed");
  if (last != image) state.SkipWithError("images differ");
  if (HostEntries(oursFolder.Path()).size() != static_cast<std::size_t>(crowd))
    state.SkipWithError("images left");
  const double n = static_cast<double>(state.iterations()) * kImages;
  const double megabytes = n * static_cast<double>(image.size()) / 1e6;
  state.counters["ours_images_s"] = n / ours;
  state.counters["plain_images_s"] = n / plain;
  state.counters["ours_MB_s"] = megabytes / ours;
  state.counters["plain_MB_s"] = megabytes / plain;
  state.counters["ratio"] = plain / ours;
  if (sync) state.counters["ratio_with_folder_sync"] = durable / ours;
}

}  // namespace

BENCHMARK(Images)
    ->ArgNames({"drive", "sync", "verify", "crowd"})
    ->Args({2, 0, 0, 0})
    ->Args({0, 0, 0, 0})
    ->Args({2, 0, 1, 0})
    ->Args({0, 0, 1, 0})
    ->Args({2, 0, 0, 10000})
    ->Args({0, 0, 0, 10000})
    ->Args({2, 1, 0, 0})
    ->Args({0, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_MAIN();
