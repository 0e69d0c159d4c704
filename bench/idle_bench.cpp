// The program waiting for a key on the terminal host, against the careful
// plain program that waits for the same pipe: a thread blocked in poll(2).
// BM_IdleSecond: one second with nothing happening; wake-ups a second of
// the program's wait and of the host thread, and the CPU time the process
// took, as a share of a core (cpu_share), beside the plain thread's.
// BM_KeyLatency: from the write of a key into the terminal's input to
// PollKey handing it over (a letter, and Esc with the decoder's timeout),
// against the same write waking the plain thread.
// Baseline: careful, as a thread blocked in poll(2) on the same pipe is the least a waiting program costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/virtual_pc/assembly.h"
#include "platform/console.h"
#include "platform/virtual_pc/host/terminal/terminal_host.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Drive folders of the benchmark's own, removed again.
struct TemporaryDrives {
  MachineOptions options;
  std::string folders[3];
  TemporaryDrives() {
    for (int i = 0; i < 3; ++i) {
      std::string path = "/tmp/zyntraplex-bench-XXXXXX";
      if (mkdtemp(path.data()) != nullptr) folders[i] = path;
      options.drives[static_cast<std::size_t>(i)].folder = folders[i];
    }
  }
  ~TemporaryDrives() {
    for (const std::string& folder : folders)
      if (!folder.empty()) rmdir(folder.c_str());
  }
};

// The terminal host on pipes, its frames going to /dev/null, the menu-like
// screen of a program about to wait for a key.
struct WaitingProgram {
  int input[2] = {-1, -1};
  int output = open("/dev/null", O_WRONLY);
  TemporaryDrives drives;
  TerminalHost host{ColorDepth::TrueColor, (pipe(input), input[0]), output};
  std::unique_ptr<VirtualPc> pc = AssembleVirtualPc(drives.options, host);
  WaitingProgram() {
    host.Start();
    SetCursor(1, 1);
    PutLine("SELECT EQUIPMENT");
  }
  ~WaitingProgram() {
    host.Stop();
    for (int fd : {input[0], input[1], output}) close(fd);
  }
  // Types key once the program and the host thread sleep.
  std::thread TypeWhenAsleep(char key, std::atomic<std::int64_t>& typedAt) {
    return std::thread([this, key, &typedAt] {
      while (!host.SleepingUntilAnEvent()) std::this_thread::yield();
      typedAt.store(SteadyClock::now().time_since_epoch().count());
      [[maybe_unused]] const ssize_t n = write(input[1], &key, 1);
    });
  }
};

constexpr auto kIdleSpan = std::chrono::seconds(1);

void BM_IdleSecond(benchmark::State& state) {
  WaitingProgram program;
  double seconds = 0, cpu = 0;
  std::uint64_t programWakeups = 0, hostWakeups = 0;
  for (auto _ : state) {
    const std::uint64_t program0 = program.host.ProgramWakeups();
    const std::uint64_t host0 = program.host.HostWakeups();
    const double cpu0 = CpuSeconds();
    const auto start = SteadyClock::now();
    // The key comes after the span: the span is all waiting. The typist
    // itself sleeps in the kernel meanwhile.
    std::thread typist([&program] {
      std::this_thread::sleep_for(kIdleSpan);
      [[maybe_unused]] const ssize_t n = write(program.input[1], "x", 1);
    });
    KeyText key;
    do key = PollKey(); while (key.Empty());
    typist.join();
    seconds += Since(start);
    cpu += CpuSeconds() - cpu0;
    programWakeups += program.host.ProgramWakeups() - program0;
    hostWakeups += program.host.HostWakeups() - host0;
  }
  state.counters["program_wakeups_per_s"] = static_cast<double>(programWakeups) / seconds;
  state.counters["host_wakeups_per_s"] = static_cast<double>(hostWakeups) / seconds;
  state.counters["cpu_share"] = cpu / seconds;
}
BENCHMARK(BM_IdleSecond)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleSecondPlainPoll(benchmark::State& state) {
  int input[2];
  if (pipe(input) != 0) return;
  double seconds = 0, cpu = 0;
  std::uint64_t wakeups = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const auto start = SteadyClock::now();
    std::thread typist([&input] {
      std::this_thread::sleep_for(kIdleSpan);
      [[maybe_unused]] const ssize_t n = write(input[1], "x", 1);
    });
    for (;;) {
      pollfd fd{input[0], POLLIN, 0};
      poll(&fd, 1, -1);
      ++wakeups;
      char c;
      if ((fd.revents & POLLIN) && read(input[0], &c, 1) == 1) break;
    }
    typist.join();
    seconds += Since(start);
    cpu += CpuSeconds() - cpu0;
  }
  state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
  state.counters["cpu_share"] = cpu / seconds;
  close(input[0]);
  close(input[1]);
}
BENCHMARK(BM_IdleSecondPlainPoll)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Latency of one key, measured in the program's thread from the typist's
// clock reading just before its write: a letter, and a lone Esc, which the
// terminal's decoder holds for its timeout (a sequence could follow).
void BM_KeyLatency(benchmark::State& state) {
  WaitingProgram program;
  const char typed = static_cast<char>(state.range(0));
  double total = 0, worst = 0;
  for (auto _ : state) {
    std::atomic<std::int64_t> typedAt{0};
    std::thread typist = program.TypeWhenAsleep(typed, typedAt);
    KeyText key;
    do key = PollKey(); while (key.Empty());
    const std::int64_t now = SteadyClock::now().time_since_epoch().count();
    typist.join();
    const double latency =
        std::chrono::duration<double>(SteadyClock::duration(now - typedAt.load())).count();
    total += latency;
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["mean_us"] = total * 1e6 / static_cast<double>(state.iterations());
  state.counters["worst_us"] = worst * 1e6;
}
BENCHMARK(BM_KeyLatency)->ArgName("key")->Arg('x')->Arg(27)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyLatencyPlainPoll(benchmark::State& state) {
  int input[2];
  if (pipe(input) != 0) return;
  double total = 0, worst = 0;
  for (auto _ : state) {
    std::atomic<bool> polling{false};
    std::atomic<std::int64_t> typedAt{0};
    std::thread typist([&] {
      while (!polling.load()) std::this_thread::yield();
      // As the program's typist, it types into a thread already asleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      typedAt.store(SteadyClock::now().time_since_epoch().count());
      [[maybe_unused]] const ssize_t n = write(input[1], "x", 1);
    });
    polling.store(true);
    pollfd fd{input[0], POLLIN, 0};
    poll(&fd, 1, -1);
    char c;
    [[maybe_unused]] const ssize_t n = read(input[0], &c, 1);
    const std::int64_t now = SteadyClock::now().time_since_epoch().count();
    typist.join();
    const double latency =
        std::chrono::duration<double>(SteadyClock::duration(now - typedAt.load())).count();
    total += latency;
    worst = std::max(worst, latency);
    state.SetIterationTime(latency);
  }
  state.counters["mean_us"] = total * 1e6 / static_cast<double>(state.iterations());
  state.counters["worst_us"] = worst * 1e6;
  close(input[0]);
  close(input[1]);
}
BENCHMARK(BM_KeyLatencyPlainPoll)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
