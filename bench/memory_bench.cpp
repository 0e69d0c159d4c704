// The base memory test's speed on the headless PC: whole blocks (screen
// writes included), the 500 reads of a block alone, the three screen writes
// of a block alone, and, in one run, the test's blocks against plain loops
// doing the same work (BM_MemoryTestAgainstPlainLoops).
// Baseline: careful, as each of its 500 unrolled reads is one flag test and one volatile load at a constant offset.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <utility>

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"
#include "equipment/memory/base_memory.h"

// The segment of the last read, as a plain program keeps it when every read
// must leave it current for whatever a handler asks: stored before every
// read, which nothing may merge away.
volatile std::uint16_t gPlainSegment = 0;
// The cursor likewise: row and column.
volatile std::uint8_t gPlainCursor[2] = {1, 1};

namespace {

constexpr int kReadsPerBlock = 500;
constexpr int kBlockBytes = 250;
constexpr int kBlocksPerSweep = 263;  // 4000 bytes apart over the megabyte
constexpr int kProgressCells = 235;   // the progress field, 47 x 5

void BM_MemoryTestBlocks(benchmark::State& state) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  Checkpoint();
  StartMemoryScan();
  int cell = 0;
  for (auto _ : state) {
    ScanMemoryBlock(kProgressTop + cell / 47, kProgressLeft + cell % 47);
    cell = (cell + 1) % kProgressCells;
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
      for (std::uint16_t offset = 0; offset < kBlockBytes; ++offset) value = PeekByte(segment, offset);
    segment = (segment + 250) % 65750;
  }
  benchmark::DoNotOptimize(value);
  state.SetItemsProcessed(state.iterations() * kReadsPerBlock);
}
BENCHMARK(BM_BlockReads);

// The block's three marks as the test writes them, six screen operations.
[[gnu::always_inline]] inline void BlockMarks(int cell) {
  const int row = kProgressTop + cell / 47, column = kProgressLeft + cell % 47;
  SetCursor(row, column);
  PutLine(CharText(251));
  SetCursor(row, column);
  PutLine(CharText(8));
  SetCursor(9, 1);
  PutLine(CharText(186));
}

void BM_BlockScreenWrites(benchmark::State& state) {
  HeadlessPc h;
  Checkpoint();
  int cell = 0;
  for (auto _ : state) {
    BlockMarks(cell);
    cell = (cell + 1) % kProgressCells;
  }
  state.SetItemsProcessed(state.iterations());  // blocks' worth of writes
}
BENCHMARK(BM_BlockScreenWrites);

// ---- The test against plain loops, in one run ---------------------------------

// The plain programs' screen: code and attribute a cell, as a text page is
// laid out, written through a volatile pointer as video memory would be.
struct PlainCell {
  std::uint8_t code, attribute;
};
using PlainScreen = std::array<PlainCell, kScreenCells>;
constexpr std::uint8_t kMarkAttribute = 0x0B;  // light cyan on black

// The block's three marks: being read, at rest, and the frame's border at row
// 9 written again.
[[gnu::always_inline]] inline void PlainMark(volatile PlainCell* screen, int at, std::uint8_t code) {
  screen[at].code = code;
  screen[at].attribute = kMarkAttribute;
}

// How a plain loop reads its blocks.
enum class Reads {
  Simple,    // a counted loop of volatile loads
  Unrolled,  // 250 volatile loads in a row, at constant offsets
  Flagged,   // the same, the attention flag tested before each
  Floor,     // the same, and the segment stored before each
};

template <Reads kReads>
[[gnu::always_inline]] inline std::uint8_t ReadOne(const volatile std::uint8_t* at,
                                                  std::uint16_t segment) {
  if constexpr (kReads != Reads::Unrolled) {
    if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) DeliverDue();
  }
  if constexpr (kReads == Reads::Floor) gPlainSegment = segment;
  return *at;
}

template <Reads kReads, std::size_t... I>
[[gnu::always_inline]] inline std::uint8_t ReadPass(const volatile std::uint8_t* at,
                                                   std::uint16_t segment, std::index_sequence<I...>) {
  std::uint8_t value = 0;
  if constexpr (kReads == Reads::Simple) {
    for (std::size_t offset = 0; offset < kBlockBytes; ++offset) value = at[offset];
  } else {
    ((value = ReadOne<kReads>(at + I, segment)), ...);
  }
  return value;
}

// The floor's marks keep the console's promises too: each of the block's
// six screen operations (a cursor move, then a line) begins with a
// checkpoint, and the cursor a handler may read there (the status panel
// reads it and puts it back) is where the operations before left it.
template <Reads kReads>
[[gnu::always_inline]] inline void MarkAt(volatile PlainCell* screen, int at, std::uint8_t code) {
  if constexpr (kReads == Reads::Floor) {
    if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) DeliverDue();
    gPlainCursor[0] = static_cast<std::uint8_t>(at / kScreenColumns + 1);
    gPlainCursor[1] = static_cast<std::uint8_t>(at % kScreenColumns + 1);
    if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) DeliverDue();
  }
  PlainMark(screen, at, code);
  if constexpr (kReads == Reads::Floor) {
    // The line's end: column 1 of the next row.
    gPlainCursor[0] = static_cast<std::uint8_t>(at / kScreenColumns + 2);
    gPlainCursor[1] = 1;
  }
}

template <Reads kReads>
[[gnu::noinline]] double PlainBlocksSeconds(const std::uint8_t* memory, PlainScreen& screenArray,
                                            int blocks, int& block, int& cell) {
  const volatile std::uint8_t* bytes = memory;
  volatile PlainCell* screen = screenArray.data();
  std::uint8_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    const int at = (kProgressTop - 1 + cell / 47) * kScreenColumns + kProgressLeft - 1 + cell % 47;
    MarkAt<kReads>(screen, at, 251);
    const auto segment = static_cast<std::uint16_t>(block * 250);
    const volatile std::uint8_t* base = bytes + static_cast<std::size_t>(segment) * 16;
    for (int pass = 0; pass < 2; ++pass)
      value = ReadPass<kReads>(base, segment, std::make_index_sequence<kBlockBytes>{});
    MarkAt<kReads>(screen, at, 8);
    MarkAt<kReads>(screen, 8 * kScreenColumns, 186);
    block = block + 1 == kBlocksPerSweep ? 0 : block + 1;
    cell = cell + 1 == kProgressCells ? 0 : cell + 1;
  }
  benchmark::DoNotOptimize(value);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double MarksSeconds(int blocks, int& cell) {
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    BlockMarks(cell);
    cell = (cell + 1) % kProgressCells;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double TestBlocksSeconds(int blocks, int& cell) {
  const auto start = std::chrono::steady_clock::now();
  for (int b = 0; b < blocks; ++b) {
    ScanMemoryBlock(kProgressTop + cell / 47, kProgressLeft + cell % 47);
    cell = (cell + 1) % kProgressCells;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The test's speed as a share of each plain loop's (1: as fast), the plain
// loops and the test taking turns in one run:
// - "of_flagged": against the careful baseline, the flag tested before
//   every read, as a handler must be able to run between any two reads.
// - "of_floor": against the least the test's promises allow. Its reads
//   reach the machine one call at a time, and each must leave its segment
//   current for a handler at the next checkpoint (CurrentSegment): a store
//   before every read, which nothing may merge across the ordered loads.
//   That store is a third memory access a read beside the flag's and the
//   byte's, and a loop of nothing but accesses runs at the rate the core
//   issues them: the floor is the flagged loop with the store, about 3/2
//   of its time, its marks each after the checkpoints of the two screen
//   operations that write it, the cursor kept where they leave it.
// - "of_unrolled" and "of_bare": against the unrolled and the simple loop
//   that test no flag.
// - "marks_ns_per_block": the block's six screen operations alone, as the
//   test makes them, beside "over_floor_ns_per_block", the test's time a
//   block past the floor's: what the test has beyond the floor is these.
void BM_MemoryTestAgainstPlainLoops(benchmark::State& state) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  Checkpoint();
  StartMemoryScan();
  static PlainScreen screen{};
  constexpr int kBlocks = 2 * kBlocksPerSweep;
  int cell = 0, block = 0, plainCell = 0;
  double test = 0, simple = 0, unrolled = 0, flagged = 0, floor = 0;
  double marks = 0;
  int markCell = 0;
  for (auto _ : state) {
    simple += PlainBlocksSeconds<Reads::Simple>(h.Memory(), screen, kBlocks, block, plainCell);
    unrolled += PlainBlocksSeconds<Reads::Unrolled>(h.Memory(), screen, kBlocks, block, plainCell);
    flagged += PlainBlocksSeconds<Reads::Flagged>(h.Memory(), screen, kBlocks, block, plainCell);
    floor += PlainBlocksSeconds<Reads::Floor>(h.Memory(), screen, kBlocks, block, plainCell);
    marks += MarksSeconds(kBlocks, markCell);
    test += TestBlocksSeconds(kBlocks, cell);
  }
  const double blocks = static_cast<double>(state.iterations()) * kBlocks;
  state.SetItemsProcessed(static_cast<std::int64_t>(blocks));  // test blocks
  state.counters["of_flagged"] = flagged / test;
  state.counters["of_floor"] = floor / test;
  state.counters["of_unrolled"] = unrolled / test;
  state.counters["of_bare"] = simple / test;
  state.counters["marks_ns_per_block"] = marks * 1e9 / blocks;
  state.counters["over_floor_ns_per_block"] = (test - floor) * 1e9 / blocks;
  state.counters["test_ns_per_block"] = test * 1e9 / blocks;
  state.counters["flagged_ns_per_block"] = flagged * 1e9 / blocks;
  state.counters["floor_ns_per_block"] = floor * 1e9 / blocks;
  state.counters["unrolled_ns_per_block"] = unrolled * 1e9 / blocks;
}
BENCHMARK(BM_MemoryTestAgainstPlainLoops);

}  // namespace

BENCHMARK_MAIN();
