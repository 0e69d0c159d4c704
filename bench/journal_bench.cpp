// The step rate with the journal and the metrics file on (and the run's
// tally they read) against the rate without them, on the same headless PC
// in the same process: the memory test's blocks (its wrap is a failure the
// journal counts) and the CPU test's iterations (whose overflows it
// counts). Each round times a stretch of steps with their listeners in
// place and the same stretch with them taken out;
// "ratio_with_to_without" is the time with over the time without (1.05 is 5%
// slower). The journal writes to a file in the temporary directory.
// Baseline: careful, as it is the same steps on the same PC with only the journal's listeners taken out.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "equipment/cpu/cpu_arithmetic.h"
#include "equipment/memory/base_memory.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/journal/journal.h"
#include "platform/virtual_pc/host/report/metrics.h"
#include "platform/virtual_pc/host/report/run_tally.h"

namespace {

constexpr int kBlocksPerStretch = 2630;  // ten sweeps of the address space
constexpr int kIterationsPerStretch = 200;

// A headless PC with a journal attached to a temporary file, whose listeners
// can be taken out and put back.
struct JournalledPc {
  HeadlessPc h;
  std::string path;
  std::optional<JournalFile> file;
  RunTally tally;
  std::optional<Journal> journal;
  std::unique_ptr<MetricsFile> metrics;
  std::vector<std::function<void(const FailureSite&, ErrorCode, FailureOutcome)>> failures;
  std::vector<std::function<void(const FailureSite&, ErrorCode)>> raised;
  std::function<void(std::uint16_t, std::uint8_t, bool)> ports;

  JournalledPc() {
    BurnInState = BurnInStateRecord{};
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr ? tmp : "/tmp") + "/zx-journal-bench-" + std::to_string(getpid());
    std::string why;
    file = JournalFile::Open(path, why);
    if (!file) std::abort();
    journal.emplace(*file, Rfc3339Now, &tally);
    tally.Attach(h.pc());
    journal->Attach(h.pc());
    metrics = MetricsFile::Open(path + ".prom", why);
    if (!metrics) std::abort();
    metrics->Attach(h.pc(), tally);
    failures = h.pc().recorders.failure;
    raised = h.pc().recorders.raised;
    ports = h.pc().recorders.port;
    Checkpoint();
  }
  ~JournalledPc() {
    ::unlink(path.c_str());
    ::unlink((path + ".prom").c_str());
  }
  void JournalOn(bool on) {
    h.pc().recorders.failure = on ? failures : decltype(failures){};
    h.pc().recorders.raised = on ? raised : decltype(raised){};
    h.pc().recorders.port = on ? ports : nullptr;
  }
};

template <class Step>
double Seconds(int steps, Step step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Step>
void Compare(benchmark::State& state, JournalledPc& pc, int steps, Step step) {
  double with = 0, without = 0;
  for (auto _ : state) {
    pc.JournalOn(false);
    without += Seconds(steps, step);
    pc.JournalOn(true);
    with += Seconds(steps, step);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["ratio_with_to_without"] = with / without;
  state.counters["steps_per_s_with"] = steps * rounds / with;
  state.counters["steps_per_s_without"] = steps * rounds / without;
}

void BM_MemoryBlocksWithAndWithoutJournal(benchmark::State& state) {
  JournalledPc pc;
  StartMemoryScan();
  int cell = 0;
  Compare(state, pc, kBlocksPerStretch, [&cell] {
    ScanMemoryBlock(15 + cell / 47, 17 + cell % 47);
    cell = (cell + 1) % 235;
  });
}
BENCHMARK(BM_MemoryBlocksWithAndWithoutJournal)->Unit(benchmark::kMillisecond);

void BM_CpuIterationsWithAndWithoutJournal(benchmark::State& state) {
  JournalledPc pc;
  SetScreen(kTextMode, 1, 0, 0);
  DrawTestScreenFrame();
  Compare(state, pc, kIterationsPerStretch, [] { RunCpuIteration(); });
}
BENCHMARK(BM_CpuIterationsWithAndWithoutJournal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
