// The base memory test's speed on the headless PC: whole blocks (screen
// writes included), the 500 reads of a block alone, the three screen writes
// of a block alone, and the bare volatile loop the reads are held against.
#include <benchmark/benchmark.h>

#include "control/burn_in_state.h"
#include "platform/console.h"
#include "platform/host/headless_pc.h"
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
  const volatile std::uint8_t* memory = h.pc().memory->data();
  std::size_t base = 0;
  std::uint8_t value = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t offset = 0; offset < 250; ++offset) value = memory[base + offset];
    base = (base + 4000) % (263 * 4000);
  }
  benchmark::DoNotOptimize(value);
  state.SetItemsProcessed(state.iterations() * kReadsPerBlock);
}
BENCHMARK(BM_BareVolatileBlockReads);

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
