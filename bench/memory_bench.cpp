// The base memory test's speed on the headless PC: whole blocks (screen
// writes included), the 500 reads of a block alone, the three screen writes
// of a block alone, and the bare volatile loop the reads are held against.
// BM_MemoryTestAgainstBareLoop times the test's blocks and the bare loop of
// the same blocks in turn and prints the test's speed as a share of the
// bare loop's ("of_bare"; 1 would be the bare loop's speed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

#include "run/burn_in_state.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"
#include "equipment/memory/base_memory.h"

namespace {

constexpr int kReadsPerBlock = 500;

void BM_MemoryTestBlocks(benchmark::State& state) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  Checkpoint();
  StartMemoryScan();
  int cell = 0;
  for (auto _ : state) {
    ScanMemoryBlock(15 + cell / 47, 17 + cell % 47);
    cell = (cell + 1) % 235;
  }
  state.SetItemsProcessed(state.iterations());  // blocks
  state.counters["reads_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kReadsPerBlock,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemoryTestBlocks);

void BM_BlockReads(benchmark::State& state) {
  HeadlessPc h;
  Checkpoint();
  std::int32_t segment = 0;
  std::uint8_t value = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass)
      for (std::uint16_t offset = 0; offset < 250; ++offset) value = PeekByte(segment, offset);
    segment = (segment + 250) % 65750;
  }
  benchmark::DoNotOptimize(value);
  state.SetItemsProcessed(state.iterations() * kReadsPerBlock);
}
BENCHMARK(BM_BlockReads);

void BM_BareVolatileBlockReads(benchmark::State& state) {
  HeadlessPc h;
  const volatile std::uint8_t* memory = h.Memory();
  std::size_t base = 0;
  std::uint8_t value = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t offset = 0; offset < 250; ++offset) value = memory[base + offset];
    // The next block, the sweep starting again after the last: a compare, as
    // a careful loop has it, not a division.
    base += 4000;
    if (base == 263 * 4000) base = 0;
  }
  benchmark::DoNotOptimize(value);
  state.SetItemsProcessed(state.iterations() * kReadsPerBlock);
}
BENCHMARK(BM_BareVolatileBlockReads);

// ---- The test against the bare loop, in one run -----------------------------

constexpr int kBlocksPerSweep = 263;  // 4000 bytes apart over the megabyte

// The careful plain program for the same work: each block's 250 bytes read
// twice with volatile loads, blocks 4000 bytes apart, the sweep starting
// again after the last block that fits.
[[gnu::noinline]] double BareBlocksSeconds(const std::uint8_t* memory, int blocks, int& block) {
  const volatile std::uint8_t* bytes = memory;
  std::uint8_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    const std::size_t base = static_cast<std::size_t>(block) * 4000;
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t offset = 0; offset < 250; ++offset) value = bytes[base + offset];
    block = block + 1 == kBlocksPerSweep ? 0 : block + 1;
  }
  benchmark::DoNotOptimize(value);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same reads unrolled, 500 ordered volatile loads a block: bare, and
// with the flag a handler is raised by tested before every read (the promise
// the test keeps: a handler can run between any two reads).
template <bool kTestFlag, std::size_t... I>
[[gnu::always_inline]] inline std::uint8_t ReadBlockUnrolled(const volatile std::uint8_t* at,
                                                             std::index_sequence<I...>) {
  std::uint8_t value = 0;
  ((kTestFlag && __builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)
        ? DeliverDue()
        : void(),
    value = at[I]),
   ...);
  return value;
}

template <bool kTestFlag>
[[gnu::noinline]] double UnrolledBlocksSeconds(const std::uint8_t* memory, int blocks, int& block) {
  const volatile std::uint8_t* bytes = memory;
  std::uint8_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    const volatile std::uint8_t* at = bytes + static_cast<std::size_t>(block) * 4000;
    for (int pass = 0; pass < 2; ++pass)
      value = ReadBlockUnrolled<kTestFlag>(at, std::make_index_sequence<250>{});
    block = block + 1 == kBlocksPerSweep ? 0 : block + 1;
  }
  benchmark::DoNotOptimize(value);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double TestBlocksSeconds(int blocks, int& cell) {
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    ScanMemoryBlock(15 + cell / 47, 17 + cell % 47);
    cell = (cell + 1) % 235;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MemoryTestAgainstBareLoop(benchmark::State& state) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  Checkpoint();
  StartMemoryScan();
  constexpr int kBlocks = 2 * kBlocksPerSweep;
  int cell = 0, block = 0;
  double test = 0, bare = 0;
  double unrolled = 0, flagged = 0;
  for (auto _ : state) {
    bare += BareBlocksSeconds(h.Memory(), kBlocks, block);
    unrolled += UnrolledBlocksSeconds<false>(h.Memory(), kBlocks, block);
    flagged += UnrolledBlocksSeconds<true>(h.Memory(), kBlocks, block);
    test += TestBlocksSeconds(kBlocks, cell);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);  // test blocks
  state.counters["of_bare"] = bare / test;
  state.counters["of_unrolled"] = unrolled / test;
  state.counters["of_flagged"] = flagged / test;
  state.counters["flagged_ns_per_block"] = flagged * 1e9 / static_cast<double>(state.iterations() * kBlocks);
  state.counters["test_ns_per_block"] = test * 1e9 / static_cast<double>(state.iterations() * kBlocks);
  state.counters["bare_ns_per_block"] = bare * 1e9 / static_cast<double>(state.iterations() * kBlocks);
}
BENCHMARK(BM_MemoryTestAgainstBareLoop);

void BM_BlockScreenWrites(benchmark::State& state) {
  HeadlessPc h;
  Checkpoint();
  int cell = 0;
  for (auto _ : state) {
    const int row = 15 + cell / 47, column = 17 + cell % 47;
    SetCursor(row, column);
    PutLine(CharText(251));
    SetCursor(row, column);
    PutLine(CharText(8));
    SetCursor(9, 1);
    PutLine(CharText(186));
    cell = (cell + 1) % 235;
  }
  state.SetItemsProcessed(state.iterations());  // blocks' worth of writes
}
BENCHMARK(BM_BlockScreenWrites);

}  // namespace

BENCHMARK_MAIN();
