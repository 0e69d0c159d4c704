// The serial port test's speed and its pauses' cost.
//
// Pairs a second: whole sweeps of the test on the headless PC with the pause
// step set to zero (a pause's counts are then checkpoints that wait for
// nothing), held in the same run against a plain loop that does the same
// port writes and reads on the same UART model and the same cell writes into
// a plain 80 x 25 array, once with each count of the pauses a test of the
// attention flag and once without them. The ratios are the counters
// "ratio_to_plain" and "ratio_to_plain_without_counts".
//
// A pause's CPU: the process's CPU time (both threads of the terminal host)
// over the wall time of counted pauses waited out on the real clock, and of
// the cycle's wait for a key; the counter "cpu_share" (1 is a core kept
// busy), and the context switches a second of every thread.
//
// The serial test on the terminal (BM_SerialTestOnTheTerminal): the test
// itself, one phase, beside the plain program of the same screen writes and
// pauses, its CPU share and context switches a second beside the plain
// program's ("cpu_ratio": ours over its).
// Baseline: careful, as it writes each changed cell at once and sleeps each pause to an absolute deadline, no more.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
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
#include "platform/cp437.h"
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

// Each count a point where a handler could run, as a plain program keeps
// that promise: the attention flag tested.
void PlainPause(int counts) {
  for (int count = 1; count <= counts; ++count)
    if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) DeliverDue();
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

// ---- Pauses on the real clock ----------------------------------------------------

// The process's CPU time and its context switches, every thread's.
struct Usage {
  double cpu = 0;
  double switches = 0;
  static Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Usage{static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6,
                 static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw)};
  }
  Usage operator-(const Usage& before) const { return Usage{cpu - before.cpu, switches - before.switches}; }
  Usage operator+(const Usage& more) const { return Usage{cpu + more.cpu, switches + more.switches}; }
};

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
    Usage used;
    double wall = 0;
    for (auto _ : state) {
      const Usage before = Usage::Now();
      const auto start = std::chrono::steady_clock::now();
      wait(keys[1]);
      wall += Seconds(start);
      used = used + (Usage::Now() - before);
    }
    host.Stop();
    state.counters["cpu_share"] = used.cpu / wall;
    state.counters["switches_per_second"] = used.switches / wall;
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

// ---- The serial test on the terminal, against the plain program ----------------------

constexpr double kStretchSeconds = 3;  // of each run, test and plain program alike

// The plain program a careful engineer writes for the same screen and the
// same pauses: each cell as it changes written to the terminal at once (the
// cursor's move, the colours, the glyph in UTF-8, in one write), each pause
// slept out with clock_nanosleep to an absolute deadline that runs on from
// pause to pause, the port written and read on the same UART model, and
// the status panel's clock written again every tick.
class PlainSerialProgram {
 public:
  PlainSerialProgram(int out, const PlainPhase& phase, std::uint16_t base)
      : out_(out), phase_(phase), uart_(base) {
    uart_.Out(static_cast<std::uint16_t>(base + 3), 0x80);
  }

  void RunFor(double seconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t start = Nanos(now), stop = start + static_cast<std::int64_t>(seconds * 1e9);
    std::int64_t deadline = start, nextTick = start + kTickNanos;
    int ch = kFirstSerialCode;
    while (deadline < stop) {
      for (int row = 15; row <= 19 && deadline < stop; ++row) {
        for (int column = 17; column < 64 && deadline < stop; column += 2) {
          const std::uint16_t data = uart_.Base();
          uart_.Out(data, static_cast<std::uint8_t>(ch));
          const std::uint8_t rx = uart_.In(data);
          Cell(row, column, phase_.sentForeground, static_cast<std::uint8_t>(ch));
          deadline = Sleep(deadline, phase_.pauseBetween);
          Cell(row, column + 1, phase_.receivedForeground, rx);
          deadline = Sleep(deadline, phase_.pauseAfter);
          if (deadline >= nextTick) {
            Clock();
            nextTick += kTickNanos;
          }
          ch = NextSerialCode(ch);
        }
      }
    }
  }

 private:
  static constexpr std::int64_t kTickNanos = 1'000'000'000;
  static std::int64_t Nanos(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

  std::int64_t Sleep(std::int64_t deadline, int counts) {
    if (counts == 0) return deadline;
    deadline += counts * kPauseStepNanos;
    const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                         static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return deadline;
  }
  void Cell(int row, int column, std::uint8_t foreground, std::uint8_t code) {
    char glyph[4];
    const std::size_t n = Cp437ToUtf8(code, glyph);
    const int length = std::snprintf(buffer_, sizeof buffer_, "\x1b[%d;%dH\x1b[38;5;%d;48;5;%dm%.*s", row,
                                     column, foreground, 14, static_cast<int>(n), glyph);
    [[maybe_unused]] const ssize_t written = write(out_, buffer_, static_cast<std::size_t>(length));
  }
  void Clock() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    const long day = t.tv_sec % 86400;
    const int length = std::snprintf(buffer_, sizeof buffer_, "\x1b[3;60H\x1b[97;40m%02ld:%02ld:%02ld", day / 3600,
                                     day / 60 % 60, day % 60);
    [[maybe_unused]] const ssize_t written = write(out_, buffer_, static_cast<std::size_t>(length));
  }

  int out_;
  PlainPhase phase_;
  Uart8250 uart_;
  char buffer_[64];
};

// The serial port test itself on the terminal host (its frames to
// /dev/null), one phase's port present, stopped after kStretchSeconds as
// --stop-after stops it.
Usage SerialTestOnTerminal(SerialPhase phase, int out, double& wall) {
  TemporaryDrives drives;
  MachineOptions options = drives.options;
  (phase == SerialPhase::Com1 ? options.com2 : options.com1).kind = SerialKind::None;
  options.stopAfterSeconds = kStretchSeconds;
  TerminalHost host(ColorDepth::TrueColor, -1, out);
  BurnInState = BurnInStateRecord{};
  const auto pc = AssembleVirtualPc(options, host);
  host.Start();
  const Usage before = Usage::Now();
  const auto start = std::chrono::steady_clock::now();
  try {
    RunSerialPortTest();
  } catch (const ProgramEnd&) {
  }
  wall = Seconds(start);
  const Usage used = Usage::Now() - before;
  host.Stop();
  return used;
}

// The test's CPU share and context switches a second (every thread's)
// beside the plain program's, in one run: "cpu_ratio" is the test's CPU
// over the plain program's.
void BM_SerialTestOnTheTerminal(benchmark::State& state) {
  const auto phase = static_cast<SerialPhase>(state.range(0));
  const PlainPhase plainPhase = phase == SerialPhase::Com1 ? PlainPhase{15, 0, 100, 0}
                                                           : PlainPhase{0, 15, 0, 500};
  const int out = open("/dev/null", O_WRONLY);
  Usage test, plain;
  double testWall = 0, plainWall = 0;
  for (auto _ : state) {
    double wall = 0;
    test = test + SerialTestOnTerminal(phase, out, wall);
    testWall += wall;
    PlainSerialProgram program(out, plainPhase, phase == SerialPhase::Com1 ? 0x3F8 : 0x2F8);
    const Usage before = Usage::Now();
    const auto start = std::chrono::steady_clock::now();
    program.RunFor(kStretchSeconds);
    plainWall += Seconds(start);
    plain = plain + (Usage::Now() - before);
  }
  close(out);
  state.counters["cpu_share"] = test.cpu / testWall;
  state.counters["plain_cpu_share"] = plain.cpu / plainWall;
  state.counters["cpu_ratio"] = (test.cpu / testWall) / (plain.cpu / plainWall);
  state.counters["switches_per_second"] = test.switches / testWall;
  state.counters["plain_switches_per_second"] = plain.switches / plainWall;
}
BENCHMARK(BM_SerialTestOnTheTerminal)
    ->ArgName("phase")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
