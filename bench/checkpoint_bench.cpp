// What a checkpoint with nothing due costs: a million PeekByte calls against a
// million bare volatile byte reads of the same memory. The ratio is printed
// as the counter "ratio_to_bare" of the PeekByte runs: once with segment 0
// written in the call, once with the segment taken from a variable the loop
// changes every 250 reads, as the memory test takes its block's segment.
// Baseline: careful, as it is the same reads as bare volatile loads and nothing else, so only the checkpoint differs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

namespace {

constexpr int kReads = 1'000'000;

[[gnu::noinline]] double BareSeconds(const std::uint8_t* memory) {
  const volatile std::uint8_t* bytes = memory;
  std::uint8_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; ++i) sink = bytes[i & 0xFFFF];
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double PeekSeconds() {
  std::uint8_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; ++i) sink = PeekByte(0, static_cast<std::uint16_t>(i));
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The segment of the reads below: a variable, so that neither the range
// check nor the segment's store can leave the loop as constants.
std::uint16_t gBlockSegment = 0;

[[gnu::noinline]] double BareBlockSeconds(const std::uint8_t* memory) {
  const volatile std::uint8_t* bytes = memory;
  std::uint8_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; i += 250) {
    const std::size_t base = static_cast<std::size_t>(gBlockSegment) * 16;
    for (std::size_t offset = 0; offset < 250; ++offset) sink = bytes[base + offset];
    gBlockSegment = static_cast<std::uint16_t>(gBlockSegment + 250 > 65500 ? 0 : gBlockSegment + 250);
  }
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double PeekBlockSeconds() {
  std::uint8_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; i += 250) {
    const std::uint16_t segment = gBlockSegment;
    for (std::uint16_t offset = 0; offset < 250; ++offset) sink = PeekByte(segment, offset);
    gBlockSegment = static_cast<std::uint16_t>(gBlockSegment + 250 > 65500 ? 0 : gBlockSegment + 250);
  }
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BareVolatileReads(benchmark::State& state) {
  HeadlessPc h;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BareSeconds(h.Memory()));
  }
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_BareVolatileReads)->Unit(benchmark::kMillisecond);

void BM_PeekByte(benchmark::State& state) {
  HeadlessPc h;
  Checkpoint();  // the attention raised at power-up is taken here
  double bare = 0, peek = 0;
  for (auto _ : state) {
    bare += BareSeconds(h.Memory());
    peek += PeekSeconds();
  }
  state.SetItemsProcessed(state.iterations() * kReads);
  state.counters["ratio_to_bare"] = peek / bare;
  state.counters["bare_ms"] = bare * 1e3 / static_cast<double>(state.iterations());
  state.counters["peek_ms"] = peek * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PeekByte)->Unit(benchmark::kMillisecond);

void BM_PeekByteSegmentOfABlock(benchmark::State& state) {
  HeadlessPc h;
  Checkpoint();
  double bare = 0, peek = 0;
  for (auto _ : state) {
    bare += BareBlockSeconds(h.Memory());
    peek += PeekBlockSeconds();
  }
  state.SetItemsProcessed(state.iterations() * kReads);
  state.counters["ratio_to_bare"] = peek / bare;
  state.counters["bare_ms"] = bare * 1e3 / static_cast<double>(state.iterations());
  state.counters["peek_ms"] = peek * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PeekByteSegmentOfABlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
