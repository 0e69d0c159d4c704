// The serial port test's speed and its pauses' cost.
//
// Pairs a second: whole sweeps of the test on the headless PC with the pause
// step set to zero (a pause's counts are then checkpoints that wait for
// nothing), held in the same run against a plain loop that does the same
// port writes and reads on the same UART model and the same cell writes into
// a plain 80 x 25 array, once with the counted pauses as a volatile counting
// loop and once without them. The ratios are the counters "ratio_to_plain"
// and "ratio_to_plain_without_counts".
//
// A pause's CPU: the process's CPU time (both threads of the terminal host)
// over the wall time of counted pauses waited out on the real clock, and of
// the cycle's wait for a key; the counter "cpu_share" (1 is a core kept
// busy).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "run/burn_in_state.h"
#include "equipment/serial/serial_ports.h"
#include "platform/virtual_pc/assembly.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/serial/uart.h"
#include "platform/virtual_pc/host/terminal/terminal_host.h"
#include "platform/machine.h"

namespace {

constexpr int kSweeps = 20;
constexpr int kPairsPerSweep = 120;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- The plain loop ---------------------------------------------------------------

struct PlainCell {
  std::uint8_t code, foreground, background;
};
using PlainScreen = std::array<std::array<PlainCell, 80>, 25>;

struct PlainPhase {
  std::uint8_t sentForeground, receivedForeground;
  int pauseBetween, pauseAfter;
};

void PlainPause(int counts) {
  // The counter lives in memory, so the loop stays as many steps as counts.
  volatile int count = 1;
  while (count <= counts) {
    const int next = count + 1;
    count = next;
  }
}

[[gnu::noinline]] double PlainSweepsSeconds(Uart8250& uart, PlainScreen& screen, int& ch,
                                            const PlainPhase& phase, bool counts) {
  const std::uint16_t data = uart.Base();
  const auto start = std::chrono::steady_clock::now();
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int row = 15; row <= 19; ++row) {
      for (int column = 17; column < 64; column += 2) {
        uart.Out(data, static_cast<std::uint8_t>(ch));
        const std::uint8_t rx = uart.In(data);
        screen[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            PlainCell{static_cast<std::uint8_t>(ch), phase.sentForeground, 11};
        if (counts) PlainPause(phase.pauseBetween);
        screen[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column)] =
            PlainCell{rx, phase.receivedForeground, 11};
        if (counts) PlainPause(phase.pauseAfter);
        ch = NextSerialCode(ch);
      }
    }
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  return Seconds(start);
}

// ---- The test's sweeps against it ---------------------------------------------------

[[gnu::noinline]] double ProgramSweepsSeconds(SerialPhase phase, int& ch) {
  const auto start = std::chrono::steady_clock::now();
  for (int sweep = 0; sweep < kSweeps; ++sweep) SerialSweep(phase, ch);
  return Seconds(start);
}

void BM_SerialPairs(benchmark::State& state) {
  const auto phase = static_cast<SerialPhase>(state.range(0));
  const PlainPhase plain = phase == SerialPhase::Com1 ? PlainPhase{15, 0, 100, 0}
                                                      : PlainPhase{0, 15, 0, 500};
  const std::uint16_t base = phase == SerialPhase::Com1 ? 0x3F8 : 0x2F8;
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.PausesTakeNoTime();
  Checkpoint();  // the attention raised at power-up is taken here
  SetUpSerialPort(base);
  Uart8250 uart(base);
  uart.Out(base + 3, 0x80);
  static PlainScreen screen{};
  int ch = kFirstSerialCode, plainCh = kFirstSerialCode, bareCh = kFirstSerialCode;
  double program = 0, withCounts = 0, withoutCounts = 0;
  for (auto _ : state) {
    withCounts += PlainSweepsSeconds(uart, screen, plainCh, plain, true);
    withoutCounts += PlainSweepsSeconds(uart, screen, bareCh, plain, false);
    program += ProgramSweepsSeconds(phase, ch);
  }
  const double pairs = static_cast<double>(state.iterations()) * kSweeps * kPairsPerSweep;
  state.SetItemsProcessed(static_cast<std::int64_t>(pairs));
  state.counters["pairs_per_second"] = pairs / program;
  state.counters["plain_pairs_per_second"] = pairs / withCounts;
  state.counters["ratio_to_plain"] = program / withCounts;
  state.counters["ratio_to_plain_without_counts"] = program / withoutCounts;
}
BENCHMARK(BM_SerialPairs)->ArgName("phase")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- A pause's CPU on the real clock -------------------------------------------------

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Drive folders of their own for a virtual PC on the terminal host.
struct TemporaryDrives {
  std::string root;
  MachineOptions options;
  TemporaryDrives() {
    char pattern[] = "/tmp/zx-serial-bench-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    for (std::size_t i = 0; i < 3; ++i) {
      options.drives[i].folder = root + "/" + static_cast<char>('a' + i);
      mkdir(options.drives[i].folder.c_str(), 0700);
    }
  }
  ~TemporaryDrives() {
    for (const DriveOptions& d : options.drives) rmdir(d.folder.c_str());
    rmdir(root.c_str());
  }
};

// The terminal host with its thread running, its keys from a pipe and its
// frames going to /dev/null; wait(keys) is handed the pipe's writing end.
template <typename Wait>
void MeasureWait(benchmark::State& state, Wait wait) {
  TemporaryDrives drives;
  const int out = open("/dev/null", O_WRONLY);
  int keys[2];
  if (pipe(keys) != 0) return;
  TerminalHost host(ColorDepth::TrueColor, keys[0], out);
  {
    const auto pc = AssembleVirtualPc(drives.options, host);
    host.Start();
    Checkpoint();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      const double cpuBefore = CpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      wait(keys[1]);
      wall += Seconds(start);
      cpu += CpuSeconds() - cpuBefore;
    }
    host.Stop();
    state.counters["cpu_share"] = cpu / wall;
    state.counters["wall_ms"] = wall * 1e3 / static_cast<double>(state.iterations());
  }
  for (int fd : {keys[0], keys[1], out}) close(fd);
}

// COM2's pause after a pair: 500 counts, a tenth of a second.
void BM_PauseCpu(benchmark::State& state) {
  MeasureWait(state, [](int) { CountedPause(500); });
}
BENCHMARK(BM_PauseCpu)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The cycle's wait for a key after a pass that opened no Esc trap: polls
// that find nothing for a tenth of a second, until a key typed then comes.
void BM_KeyWaitCpu(benchmark::State& state) {
  MeasureWait(state, [](int keys) {
    std::thread typist([keys] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      [[maybe_unused]] const ssize_t n = write(keys, "x", 1);
    });
    while (PollKey().Empty()) {
    }
    typist.join();
  });
}
BENCHMARK(BM_KeyWaitCpu)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
