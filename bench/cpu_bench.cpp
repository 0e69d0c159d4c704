// CPU test iterations a second on the headless PC against a plain loop that
// computes the same three rows into an array without any platform call. The
// difference is what the platform costs the test (checkpoints, traps, the
// screen model and the number format); it should stay below half.
//
// Both go through the same 625 operand sets, every x, y, z and B in turn.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "control/burn_in_state.h"
#include "control/frame.h"
#include "platform/console.h"
#include "platform/host/headless_pc.h"
#include "platform/machine.h"
#include "tests/cpu/cpu_arithmetic.h"
#include "tests/cpu/cpu_power.h"

namespace {

constexpr int kSets = 625;

// The random numbers that draw every operand set once: x = floor(5r).
std::vector<float> AllOperandSets() {
  std::vector<float> randoms;
  for (int set = 0; set < kSets; ++set) {
    for (int digit : {set % 5, set / 5 % 5, set / 25 % 5, set / 125}) {
      randoms.push_back(static_cast<float>(digit) / 5.0f + 0.01f);
    }
  }
  return randoms;
}

// ---- The plain loop: the same rows, stores and shows, no platform ------------

struct PlainRun {
  std::array<float, 4 * kSets> randoms{};
  std::size_t next = 0;
  std::array<float, 3 * 4 * 6> shown{};  // every value the three rows show
  std::size_t count = 0;
  int overflows = 0;
};

// A store that leaves the single range clears the row's flag and keeps the old value.
inline void Store(float& target, double value, int& flag) {
  if (FitsSingle(value)) {
    target = static_cast<float>(value);
  } else {
    flag = 0;
  }
}

template <class Value>
inline void Show(PlainRun& run, int& flag, Value value) {
  if (flag == 1) {
    const double v = value();
    if (FitsSingle(v)) {
      run.shown[run.count++] = static_cast<float>(v);
    } else {
      flag = 0;
    }
  } else {
    ++run.overflows;
  }
}

void PlainIteration(PlainRun& run) {
  if (run.next == run.randoms.size()) run.next = 0;
  run.count = 0;
  const float x = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float y = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float z = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float B = static_cast<float>(Floor(5.0 * run.randoms[run.next++]) + 2);
  const double s = static_cast<double>(x) + y + z;
  float A = 0, X = 0, Y = 0, Z = 0, U = 0, V = 0, W = 0;

  int F = 1;
  Store(A, s, F);
  for (int n = 1; n <= B; ++n) {
    Store(A, (A + RealPower(s, n)) * F, F);
    Show(run, F, [&] { return static_cast<double>(A); });
  }
  Store(X, x, F);
  for (int n = 1; n <= B; ++n) {
    Store(X, (X + RealPower(X, B)) * F, F);
    Show(run, F, [&] { return (static_cast<double>(A) + X) * F; });
  }
  Store(Y, y, F);
  for (int n = 1; n <= B; ++n) Store(Y, (Y + RealPower(Y, B)) * F, F);
  Store(Z, z, F);
  for (int n = 1; n <= B; ++n) {
    Store(Z, (Z + RealPower(Z, B)) * F, F);
    Show(run, F, [&] { return static_cast<double>(A) + X + Y + Z; });
  }

  F = 1;
  Store(A, s, F);
  for (int n = 1; n <= B; ++n) {
    Store(A, (A + RealPower(s, 1) / n) * F, F);
    Show(run, F, [&] { return static_cast<double>(A); });
  }
  Store(X, x, F);
  for (int n = 1; n <= B; ++n) {
    Store(X, RealPower(X, 1.0 / n) * F, F);
    Show(run, F, [&] { return static_cast<double>(A) + X; });
  }
  Store(Y, y, F);
  for (int n = 1; n <= B; ++n) {
    Store(Y, RealPower(Y, 1.0 / n) * F, F);
    Show(run, F, [&] { return static_cast<double>(A) + X + Y; });
  }
  Store(Z, z, F);
  for (int n = 1; n <= B; ++n) {
    Store(Z, RealPower(Z, 1.0 / n) * F, F);
    Show(run, F, [&] { return static_cast<double>(A) + X + Y + Z; });
  }

  F = 1;
  Store(U, x - static_cast<double>(y) * z, F);
  for (int n = 1; n <= B; ++n) {
    Store(U, (U + RealPower(A, n)) * F, F);
    Show(run, F, [&] { return static_cast<double>(U); });
  }
  Store(V, y - static_cast<double>(x) * z, F);
  for (int n = 1; n <= B; ++n) {
    Store(V, (V + RealPower(V, n)) * F, F);
    Show(run, F, [&] { return static_cast<double>(U) + V; });
  }
  Store(W, z - static_cast<double>(x) * y, F);
  for (int n = 1; n <= B; ++n) {
    Store(W, (W + RealPower(W, n)) * F, F);
    Show(run, F, [&] { return static_cast<double>(U) + V + W; });
  }
}

PlainRun MakePlainRun() {
  PlainRun run;
  const std::vector<float> randoms = AllOperandSets();
  for (std::size_t i = 0; i < randoms.size(); ++i) run.randoms[i] = randoms[i];
  return run;
}

// ---- The test on the headless PC -------------------------------------------------

struct HeadlessRun {
  HeadlessPc h;
  std::vector<float> randoms = AllOperandSets();
  int done = kSets;
  HeadlessRun() {
    BurnInState = BurnInStateRecord{};
    SetScreen(kTextMode, 1, 0, 0);
    DrawTestScreenFrame();
  }
  void Iteration() {
    if (done == kSets) {
      h.QueueRandom(randoms);
      done = 0;
    }
    RunCpuIteration();
    ++done;
  }
};

void BM_CpuIterationHeadless(benchmark::State& state) {
  HeadlessRun run;
  for (auto _ : state) run.Iteration();
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuIterationHeadless);

void BM_CpuIterationPlain(benchmark::State& state) {
  PlainRun run = MakePlainRun();
  for (auto _ : state) {
    PlainIteration(run);
    benchmark::DoNotOptimize(run.shown);
    benchmark::ClobberMemory();
  }
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuIterationPlain);

// Both in turn, one round of all operand sets each: the ratio of their times
// and the platform's share of the test's time.
void BM_CpuPlatformShare(benchmark::State& state) {
  HeadlessRun headless;
  PlainRun plain = MakePlainRun();
  using Clock = std::chrono::steady_clock;
  Clock::duration headlessTime{}, plainTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kSets; ++i) headless.Iteration();
    const auto t1 = Clock::now();
    for (int i = 0; i < kSets; ++i) {
      PlainIteration(plain);
      benchmark::DoNotOptimize(plain.shown);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    headlessTime += t1 - t0;
    plainTime += t2 - t1;
  }
  const double h = std::chrono::duration<double>(headlessTime).count();
  const double p = std::chrono::duration<double>(plainTime).count();
  state.counters["headless/plain"] = h / p;
  state.counters["platform_share"] = (h - p) / h;
}
BENCHMARK(BM_CpuPlatformShare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
