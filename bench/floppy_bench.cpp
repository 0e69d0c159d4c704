// One whole drive run of the floppy test (the source built, three passes of
// 235 copy steps with the marks on the field, both files deleted) on the
// headless PC, against the same file work as a careful plain POSIX program
// does it (plain_floppy.h: 64 KB buffers), as a ratio measured in one run:
// plain time / our time. The drive runs at the host's own speed
// (--drive-speed max): the diskette's pace is the machine's clock, not the
// host's work.
// Arguments: the drive (0 is A:, a diskette drive; 2 is C:, the fixed
// disk), whether it checks what comes back (--drive-verify: the ratio with
// checking is its cost), and how many unrelated files share the folder
// (both sides' folders hold as many). Both drives have room for both files;
// both sides use folders of the same file system (TMPDIR or /tmp) and take
// turns going first.
//
// The system calls of one copy step, as strace shows them:
//   ours:  openat (the source, relative to the kept folder), fstat (only a
//          plain file is read), pread at offset 0 (4,096 bytes, which hold
//          the ten lines), close; every 28 steps one write of 283 lines
//          (65,373 bytes).
//   plain: open, read, close, and the same writes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "plain_floppy.h"
#include "run/burn_in_state.h"
#include "equipment/storage/drive_message.h"
#include "equipment/storage/floppy_drive.h"
#include "equipment/storage/floppy_recovery.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The thread's time in the host's kernel so far, in seconds.
double SystemSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

MachineOptions Options(int drive, bool verify, const TempFolder& folder) {
  MachineOptions options;
  DriveOptions& d = options.drives[static_cast<std::size_t>(drive)];
  d.folder = folder.Path();
  d.size = 4u << 20;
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

void FloppyDriveRun(benchmark::State& state) {
  const int drive = static_cast<int>(state.range(0));
  const bool verify = state.range(1) != 0;
  const int crowd = static_cast<int>(state.range(2));
  TempFolder oursFolder, plainFolder;
  Crowd(oursFolder, crowd);
  Crowd(plainFolder, crowd);
  BurnInState = BurnInStateRecord{};
  HeadlessPc pc(Options(drive, verify, oursFolder));
  RunCommand(drive == 0 ? "A:" : "C:");
  DriveMessage.Assign(drive == 0 ? " TESTING DRIVE A: " : " TESTING DRIVE C: ");
  ArmErrorTrap(FloppyRecovery);

  double ours = 0, plain = 0, oursSystem = 0, plainSystem = 0;
  bool oursFirst = true;
  const auto runOurs = [&] {
    const double system = SystemSeconds();
    const auto start = Clock::now();
    ExerciseFloppyDrive();
    ours += Seconds(start);
    oursSystem += SystemSeconds() - system;
  };
  const auto runPlain = [&] {
    const double system = SystemSeconds();
    const auto start = Clock::now();
    plain_floppy::DriveRun(plainFolder.Path());
    plain += Seconds(start);
    plainSystem += SystemSeconds() - system;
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
  }
  if (HostEntries(oursFolder.Path()).size() != static_cast<std::size_t>(crowd) ||
      HostEntries(plainFolder.Path()).size() != static_cast<std::size_t>(crowd))
    state.SkipWithError("scratch files left");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ours_kernel_ms"] = oursSystem / n * 1e3;
  state.counters["plain_kernel_ms"] = plainSystem / n * 1e3;
  state.counters["ratio"] = plain / ours;
}

}  // namespace

BENCHMARK(FloppyDriveRun)
    ->ArgNames({"drive", "verify", "crowd"})
    ->Args({0, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Args({0, 0, 10000})
    ->Args({2, 0, 10000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_MAIN();
