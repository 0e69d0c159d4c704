// The drives against plain C++ doing the same file work, as ratios measured
// in one run: plain time / our time (1 is as fast, 0.9 is 10% slower).
//   MemoryImages:  235 memory images of 50,007 bytes ("TESTFILE.001" ...)
//                  against std::ofstream writing the same files and bytes.
//   FloppyPattern: the floppy test's pattern 705 times (open SOURCE.ASC for
//                  input, ten ReadItem, ten WriteLine appends to TESTFILE.ASC,
//                  close) against the same pattern in plain POSIX calls, reads
//                  and appends through buffers of the channel's size
//                  (plain_floppy.h).
// Both sides write to folders of the same file system (TMPDIR or /tmp) and
// take turns going first, so that neither always finds the caches warm.
// The argument is the drive: 2 is C: (the fixed disk, which keeps its folder
// open between steps), 0 is A: (a diskette drive, which opens its folder
// for every step; given room for the images here).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "plain_floppy.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

namespace {

// Both sides in turn, each going first every other round, so that neither
// always meets a cold or a warm page cache.
template <class Ours, class Plain>
void TakeTurns(Ours& runOurs, Plain& runPlain, bool& oursFirst) {
  if (oursFirst) {
    runOurs();
    runPlain();
  } else {
    runPlain();
    runOurs();
  }
  oursFirst = !oursFirst;
}

using Clock = std::chrono::steady_clock;

constexpr int kImages = 235;
constexpr std::uint16_t kImageLength = 50000;  // + the 7-byte header: 50,007 bytes
constexpr int kRounds = 705;
const std::string kSourceLine(229, 'N');

std::string ImageName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "TESTFILE.%03d", n);
  return name;
}

void RemoveAll(const TempFolder& folder) {
  for (const std::string& name : HostEntries(folder.Path())) std::remove((folder / name).c_str());
}

// A headless PC whose current drive (0 A:, 2 C:) is folder.
class BenchPc {
 public:
  BenchPc(int drive, const TempFolder& folder) : pc_(Options(drive, folder)) {
    if (drive == 0) RunCommand("A:");
  }

 private:
  static MachineOptions Options(int drive, const TempFolder& folder) {
    MachineOptions options;
    options.drives[static_cast<std::size_t>(drive)].folder = folder.Path();
    options.drives[static_cast<std::size_t>(drive)].size = 64u << 20;
    return options;
  }
  HeadlessPc pc_;
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void Report(benchmark::State& state, double ours, double plain) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ratio"] = plain / ours;
}

void MemoryImages(benchmark::State& state) {
  TempFolder oursFolder, plainFolder;
  BenchPc pc(static_cast<int>(state.range(0)), oursFolder);
  // The bytes of segment 2000h, and the same image as the plain loop writes it.
  std::string image = std::string("\xFD\x00\x20\x00\x00", 5);
  image += static_cast<char>(kImageLength & 0xFF);
  image += static_cast<char>(kImageLength >> 8);
  for (std::uint32_t i = 0; i < kImageLength; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    PokeByte(0x2000, static_cast<std::uint16_t>(i), value);
    image += static_cast<char>(value);
  }
  std::vector<std::string> plainPaths;
  for (int n = 1; n <= kImages; ++n) plainPaths.push_back(plainFolder / ImageName(n));

  double ours = 0, plain = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    RemoveAll(oursFolder);
    RemoveAll(plainFolder);
    const auto runOurs = [&] {
      const auto start = Clock::now();
      for (int n = 1; n <= kImages; ++n) WriteMemoryImage(ImageName(n), 0, kImageLength);
      ours += Seconds(start);
    };
    const auto runPlain = [&] {
      const auto start = Clock::now();
      for (const std::string& path : plainPaths) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
      }
      plain += Seconds(start);
    };
    TakeTurns(runOurs, runPlain, oursFirst);
  }
  if (ReadHostFile(oursFolder / ImageName(kImages)) != image) state.SkipWithError("images differ");
  Report(state, ours, plain);
}

void FloppyPattern(benchmark::State& state) {
  TempFolder oursFolder, plainFolder;
  BenchPc pc(static_cast<int>(state.range(0)), oursFolder);
  const std::string source = Lines(kSourceLine, 40);
  const std::string plainSource = plainFolder / "SOURCE.ASC";
  const std::string plainTest = plainFolder / "TESTFILE.ASC";

  double ours = 0, plain = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    RemoveAll(oursFolder);
    RemoveAll(plainFolder);
    WriteHostFile(oursFolder / "SOURCE.ASC", source);
    WriteHostFile(plainSource, source);
    const auto runOurs = [&] {
      const auto start = Clock::now();
      for (int round = 0; round < kRounds; ++round) {
        OpenFile("SOURCE.ASC", FileMode::Input, 1);
        OpenFile("TESTFILE.ASC", FileMode::Append, 2);
        for (int i = 0; i < 10; ++i) WriteLine(2, ReadItem(1));
        CloseChannel(1);
        CloseChannel(2);
      }
      ours += Seconds(start);
    };
    const auto runPlain = [&] {
      const auto start = Clock::now();
      std::string line;
      line.reserve(256);
      for (int round = 0; round < kRounds; ++round) {
        plain_floppy::Appender out(plainTest);
        plain_floppy::CopyStep(plainSource, out, line);
      }
      plain += Seconds(start);
    };
    TakeTurns(runOurs, runPlain, oursFirst);
  }
  if (ReadHostFile(oursFolder / "TESTFILE.ASC") != ReadHostFile(plainTest))
    state.SkipWithError("test files differ");
  Report(state, ours, plain);
}

}  // namespace

BENCHMARK(MemoryImages)->ArgName("drive")->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FloppyPattern)->ArgName("drive")->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
