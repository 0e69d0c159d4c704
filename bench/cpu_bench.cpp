// CPU test iterations a second on the headless PC against a plain loop that
// computes the same three rows into an array without any platform call. The
// difference is what the platform costs the test (checkpoints, traps, the
// screen model and the number format); it should stay below half.
//
// Both go through the same 625 operand sets, every x, y, z and B in turn.
// Baseline: careful, as it is the test's own arithmetic, stores and number format on plain arrays, no platform call.
#include <benchmark/benchmark.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"
#include "platform/number_format.h"
#include "equipment/cpu/cpu_arithmetic.h"
#include "equipment/cpu/cpu_power.h"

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

// What the plain loop does with what the test shows. Values keeps the numbers
// in an array; Text writes the rows as the screen reads them (the blank
// field, the number in the program's format, " OVERFLOW ", the labels) into
// an array of 25 rows of 80 characters, so that only the platform's part
// (checkpoints, traps, cells with their colours and the cursor) is left out.
struct Values {
  std::array<float, 3 * 4 * 6> shown{};
  std::size_t count = 0;
  int overflows = 0;
  void Start() { count = 0; }
  void Labels(float, float, float, float) {}
  void Blank(int) {}
  void Number(int, float v) { shown[count++] = v; }
  void Overflow(int) { ++overflows; }
};

struct Text {
  std::array<std::array<char, 80>, 25> screen{};
  void Start() {}
  void Put(int row, int column, std::string_view text) {
    std::copy(text.begin(), text.end(), screen[static_cast<std::size_t>(row - 1)].begin() + column - 1);
  }
  int PutNumber(int row, int column, float v) {
    char digits[kNumberTextMax];
    const std::size_t n = FormatNumber(v, digits);
    Put(row, column, std::string_view(digits, n));
    return column + static_cast<int>(n);
  }
  void Labels(float x, float y, float z, float B) {
    Put(15, 15, "RANDONIZED NUMBERS:(n= 1...\xE1)");
    int column = 48;
    for (auto [name, value] : {std::pair{"x=", x}, {"y=", y}, {"z=", z}, {"\xE1=", B}}) {
      Put(15, column, name);
      column = PutNumber(15, column + 2, value);
    }
    Put(17, 16, "\x9F \xE4(x+y+z)\xFC+\xE4x\xFC+\xE4y\xFC+\xE4z\xFC");
    Put(18, 16, "\x9F \xE4\xFC\xFB(x+y+z)+\xFC\xFBx+\xFC\xFBy+\xFC\xFBz");
    Put(19, 16, "\x9F \xE4(x-yz)\xFC+\xE4(y-xz)\xFC+\xE4(z-xy)\xFC");
  }
  void Blank(int row) { Put(row, 48, "                 "); }
  void Number(int row, float v) { PutNumber(row, 48, v); }
  void Overflow(int row) { Put(row, 48, " OVERFLOW "); }
};

template <class Sink>
struct PlainRun {
  std::array<float, 4 * kSets> randoms{};
  std::size_t next = 0;
  Sink sink;
};

// A store that leaves the single range clears the row's flag and keeps the old value.
inline void Store(float& target, double value, int& flag) {
  if (FitsSingle(value)) {
    target = static_cast<float>(value);
  } else {
    flag = 0;
  }
}

// Blank, then the value while the row has not failed; a value that does not
// fit leaves the field blank and fails the row.
template <class Sink, class Value>
inline void Show(Sink& sink, int row, int& flag, Value value) {
  sink.Blank(row);
  if (flag == 1) {
    const double v = value();
    if (FitsSingle(v)) {
      sink.Number(row, static_cast<float>(v));
    } else {
      flag = 0;
    }
  } else {
    sink.Overflow(row);
  }
}

template <class Sink>
void PlainIteration(PlainRun<Sink>& run) {
  if (run.next == run.randoms.size()) run.next = 0;
  Sink& sink = run.sink;
  sink.Start();
  const float x = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float y = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float z = static_cast<float>(Floor(5.0 * run.randoms[run.next++]));
  const float B = static_cast<float>(Floor(5.0 * run.randoms[run.next++]) + 2);
  const double s = static_cast<double>(x) + y + z;
  float A = 0, X = 0, Y = 0, Z = 0, U = 0, V = 0, W = 0;
  sink.Labels(x, y, z, B);

  int F = 1;
  Store(A, s, F);
  for (int n = 1; n <= B; ++n) {
    Store(A, (A + RealPower(s, n)) * F, F);
    Show(sink, 17, F, [&] { return static_cast<double>(A); });
  }
  Store(X, x, F);
  for (int n = 1; n <= B; ++n) {
    Store(X, (X + RealPower(X, B)) * F, F);
    Show(sink, 17, F, [&] { return (static_cast<double>(A) + X) * F; });
  }
  Store(Y, y, F);
  for (int n = 1; n <= B; ++n) {
    Store(Y, (Y + RealPower(Y, B)) * F, F);
    sink.Blank(17);
  }
  Store(Z, z, F);
  for (int n = 1; n <= B; ++n) {
    Store(Z, (Z + RealPower(Z, B)) * F, F);
    Show(sink, 17, F, [&] { return static_cast<double>(A) + X + Y + Z; });
  }

  F = 1;
  Store(A, s, F);
  for (int n = 1; n <= B; ++n) {
    Store(A, (A + RealPower(s, 1) / n) * F, F);
    Show(sink, 18, F, [&] { return static_cast<double>(A); });
  }
  Store(X, x, F);
  for (int n = 1; n <= B; ++n) {
    Store(X, RealPower(X, 1.0 / n) * F, F);
    Show(sink, 18, F, [&] { return static_cast<double>(A) + X; });
  }
  Store(Y, y, F);
  for (int n = 1; n <= B; ++n) {
    Store(Y, RealPower(Y, 1.0 / n) * F, F);
    Show(sink, 18, F, [&] { return static_cast<double>(A) + X + Y; });
  }
  Store(Z, z, F);
  for (int n = 1; n <= B; ++n) {
    Store(Z, RealPower(Z, 1.0 / n) * F, F);
    Show(sink, 18, F, [&] { return static_cast<double>(A) + X + Y + Z; });
  }

  F = 1;
  Store(U, x - static_cast<double>(y) * z, F);
  for (int n = 1; n <= B; ++n) {
    Store(U, (U + RealPower(A, n)) * F, F);
    Show(sink, 19, F, [&] { return static_cast<double>(U); });
  }
  Store(V, y - static_cast<double>(x) * z, F);
  for (int n = 1; n <= B; ++n) {
    Store(V, (V + RealPower(V, n)) * F, F);
    Show(sink, 19, F, [&] { return static_cast<double>(U) + V; });
  }
  Store(W, z - static_cast<double>(x) * y, F);
  for (int n = 1; n <= B; ++n) {
    Store(W, (W + RealPower(W, n)) * F, F);
    Show(sink, 19, F, [&] { return static_cast<double>(U) + V + W; });
  }
}

template <class Sink>
PlainRun<Sink> MakePlainRun() {
  PlainRun<Sink> run;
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

template <class Sink>
void BM_CpuIterationPlain(benchmark::State& state) {
  PlainRun<Sink> run = MakePlainRun<Sink>();
  for (auto _ : state) {
    PlainIteration(run);
    benchmark::DoNotOptimize(run.sink);
    benchmark::ClobberMemory();
  }
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_CpuIterationPlain, Values);
BENCHMARK_TEMPLATE(BM_CpuIterationPlain, Text);

// Both in turn, one round of all operand sets each: the ratio of their times
// and the platform's share of the test's time. Against Values the share also
// holds the number format and the writing of the rows' text; against Text it
// is the platform's part alone.
template <class Sink>
void BM_CpuPlatformShare(benchmark::State& state) {
  HeadlessRun headless;
  PlainRun<Sink> plain = MakePlainRun<Sink>();
  using Clock = std::chrono::steady_clock;
  Clock::duration headlessTime{}, plainTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kSets; ++i) headless.Iteration();
    const auto t1 = Clock::now();
    for (int i = 0; i < kSets; ++i) {
      PlainIteration(plain);
      benchmark::DoNotOptimize(plain.sink);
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
BENCHMARK_TEMPLATE(BM_CpuPlatformShare, Values)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CpuPlatformShare, Text)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
