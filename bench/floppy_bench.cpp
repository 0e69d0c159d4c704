// One whole drive run of the floppy test (the source built, three passes of
// 235 copy steps with the marks on the field, both files deleted) on the
// headless PC, against the same file work as a plain POSIX program does it
// (plain_floppy.h), as a ratio measured in one run: plain time / our time.
// The argument is the drive: 0 is A: (a diskette drive, which opens its
// folder for every step), 2 is C: (the fixed disk, which keeps it open).
// Both drives have room for both files; both sides use folders of the same
// file system (TMPDIR or /tmp) and take turns going first.
//
// The system calls of one copy step, as strace shows them:
//   ours:  openat (the source, relative to the kept folder), pread at offset
//          0 (4,096 bytes, which hold the ten lines; it also tells that the
//          source is a plain file, see OpenDriveFileToRead), close, and
//          every 1.7 steps one write of 17 lines (3,927 bytes): 3.6 calls.
//   plain: open, read, close, and the same writes: 3.6 calls.
// A diskette drive opens its folder again only when the copy file is opened
// at the start of a pass, and every tenth of a second to see whether the
// folder has changed.
#include <benchmark/benchmark.h>

#include <chrono>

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

MachineOptions Options(int drive, const TempFolder& folder) {
  MachineOptions options;
  options.drives[static_cast<std::size_t>(drive)].folder = folder.Path();
  options.drives[static_cast<std::size_t>(drive)].size = 4u << 20;
  return options;
}

void FloppyDriveRun(benchmark::State& state) {
  const int drive = static_cast<int>(state.range(0));
  TempFolder oursFolder, plainFolder;
  BurnInState = BurnInStateRecord{};
  HeadlessPc pc(Options(drive, oursFolder));
  RunCommand(drive == 0 ? "A:" : "C:");
  DriveMessage.Assign(drive == 0 ? " TESTING DRIVE A: " : " TESTING DRIVE C: ");
  ArmErrorTrap(FloppyRecovery);

  double ours = 0, plain = 0;
  bool oursFirst = true;
  const auto runOurs = [&] {
    const auto start = Clock::now();
    ExerciseFloppyDrive();
    ours += Seconds(start);
  };
  const auto runPlain = [&] {
    const auto start = Clock::now();
    plain_floppy::DriveRun(plainFolder.Path());
    plain += Seconds(start);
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
  if (!HostEntries(oursFolder.Path()).empty() || !HostEntries(plainFolder.Path()).empty())
    state.SkipWithError("scratch files left");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ratio"] = plain / ours;
}

}  // namespace

BENCHMARK(FloppyDriveRun)->ArgName("drive")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
