// The base memory test on the headless PC: which segment each block reads,
// the 500 reads of a block, the overflow at block 263, the time bound, and
// the marks on the progress field.
#include "equipment/memory/base_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace base_memory_test {

namespace {

constexpr int kCells = 235;
const std::string kBeingRead(1, static_cast<char>(251));
const std::string kAtRest(1, static_cast<char>(8));

// One block of the scan as the trace shows it.
struct Block {
  int row, column;
  std::uint16_t segment;        // the current segment when the block's mark went back
  std::uint64_t operations;     // checkpoints from the √ write to the SetCursor back
  bool ticked;                  // a clock tick drew the panel in between
  int foreground, background;   // colours of the √ write
};

std::vector<Block> Blocks(const std::vector<TraceEntry>& trace) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry& e = trace[i];
    if (e.op != ConsoleOp::PutLine || e.text != kBeingRead) continue;
    std::size_t back = i + 1;  // the SetCursor back to the block's cell
    while (back + 1 < trace.size() &&
           !(trace[back].op == ConsoleOp::SetCursor && trace[back].args[0] == e.row &&
             trace[back].args[1] == e.column))
      ++back;
    if (back + 1 >= trace.size()) break;
    blocks.push_back(Block{e.row, e.column, trace[back + 1].segment,
                           trace[back].checkpoint - e.checkpoint, back != i + 1, e.foreground,
                           e.background});
  }
  return blocks;
}

// Blocks begun so far, counted on from where the last call stopped, so that a
// condition checked at every checkpoint does not read the whole trace again.
std::size_t BlocksSoFar(HeadlessPc& h) {
  static const HeadlessPc* counted = nullptr;
  static std::size_t seen = 0, blocks = 0;
  if (counted != &h || seen > h.Trace().size()) {
    counted = &h;
    seen = 0;
    blocks = 0;
  }
  for (; seen < h.Trace().size(); ++seen) {
    const TraceEntry& e = h.Trace()[seen];
    blocks += e.op == ConsoleOp::PutLine && e.text == kBeingRead;
  }
  return blocks;
}

void TestWithEscTrap() {
  DefineEscTrap();
  RunMemoryTest();
}

class MemoryTest : public ::testing::Test {
 protected:
  MemoryTest() {
    BurnInState = BurnInStateRecord{};
    h.StartTrace();
  }
  HeadlessPc h;
};

TEST_F(MemoryTest, FirstPassReadsSegmentsZeroTo58500) {
  // 24 ticks while the screen is drawn, the 25th in the first block: one pass.
  h.Tick(24).WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) == 1; }).Tick(1).UntilEnd();
  const RunResult r = h.Run(TestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(r.outOfBudget);
  const auto blocks = Blocks(h.Trace());
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kCells));
  EXPECT_TRUE(blocks[0].ticked);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(blocks[k].segment, k * 250) << k;
    // The segment's store, 500 reads, then the SetCursor itself.
    if (!blocks[k].ticked) {
      EXPECT_EQ(blocks[k].operations, 502u) << k;
    }
  }
  EXPECT_EQ(blocks.front().row, 15);
  EXPECT_EQ(blocks.front().column, 17);
  EXPECT_EQ(blocks.back().row, 19);
  EXPECT_EQ(blocks.back().column, 63);
  EXPECT_EQ(blocks.back().segment, 58500);
}

// The reads of block k: offsets 0 to 249 of its segment, twice in a row.
std::vector<std::pair<std::uint16_t, std::uint16_t>> BlockReads(std::uint16_t segment) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> reads;
  for (int pass = 0; pass < 2; ++pass)
    for (std::uint16_t offset = 0; offset < 250; ++offset) reads.emplace_back(segment, offset);
  return reads;
}

TEST_F(MemoryTest, EveryBlockReadsItsSegmentsOffsetsTwiceInOrder) {
  h.RecordReads();
  h.Tick(24).WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) > kCells + 30; }).Tick(1);
  h.UntilEnd();
  h.Run(TestWithEscTrap);
  const auto& reads = h.Reads();
  ASSERT_EQ(reads.size(), 2u * kCells * 500);
  // The sweep: blocks 0 to 262 of the first sweep, then block 263 reads
  // segment 0 and the count starts again there.
  for (std::size_t block = 0; block < 2u * kCells; ++block) {
    const std::size_t k = block <= 262 ? block : block - 263;
    const auto want = BlockReads(static_cast<std::uint16_t>(k * 250));
    ASSERT_TRUE(std::equal(want.begin(), want.end(), reads.begin() + static_cast<long>(block * 500)))
        << "block " << block;
  }
}

TEST_F(MemoryTest, BlockAfterSegment65500ReadsSegmentZeroAndTheSweepGoesOn) {
  h.Tick(24).WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) > kCells + 40; }).Tick(1);
  h.UntilEnd();
  h.Run(TestWithEscTrap);
  const auto blocks = Blocks(h.Trace());
  ASSERT_EQ(blocks.size(), 2u * kCells);  // the 25th tick came in the second pass
  const Block& overflow = blocks[kCells + 28];
  EXPECT_EQ(overflow.row, 15);
  EXPECT_EQ(overflow.column, 45);
  EXPECT_EQ(overflow.segment, 0);
  EXPECT_EQ(blocks[kCells + 27].segment, 65500);
  EXPECT_EQ(blocks[kCells + 29].segment, 250);
  EXPECT_EQ(blocks[kCells + 29].column, 46);
  EXPECT_EQ(blocks[kCells].segment, 58750);
  EXPECT_EQ(blocks.back().segment, (kCells - 29) * 250);
}

TEST_F(MemoryTest, TickExactlyBeforeAPassBeginsEndsTheTest) {
  // The 25th tick at the border write of the last block of the first pass,
  // the pass's last step.
  h.Tick(24).WaitFor([](HeadlessPc& h) {
    const TraceEntry& last = h.Trace().back();
    return BlocksSoFar(h) == kCells && last.op == ConsoleOp::PutLine && last.text == kAtRest &&
           last.row == 19 && last.column == 63;
  });
  h.Tick(1).UntilEnd();
  h.Run(TestWithEscTrap);
  EXPECT_EQ(Blocks(h.Trace()).size(), static_cast<std::size_t>(kCells));
  EXPECT_EQ(BurnInState.TestTicks, 25);
}

TEST_F(MemoryTest, MarksAndBorderWhileTheScanRuns) {
  h.Tick(24).WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) == 100; });
  h.Checkpoints(250).Do([this](HeadlessPc&) {
    // Block 100 is being read: its cell shows √, every other cell ◘.
    for (int row = 15; row <= 19; ++row) {
      for (int column = 17; column <= 63; ++column) {
        const bool reading = (row - 15) * 47 + (column - 17) == 99;
        EXPECT_EQ(h.CellAt(row, column).code, reading ? 251 : 8) << row << "," << column;
      }
    }
  });
  h.Tick(1).UntilEnd();
  h.Run(TestWithEscTrap);
  int borderWrites = 0;
  bool scanning = false;
  for (const TraceEntry& e : h.Trace()) {
    scanning |= e.op == ConsoleOp::PutLine && e.text == kBeingRead;
    if (scanning && e.op == ConsoleOp::PutLine && e.row == 9 && e.column == 1) {
      EXPECT_EQ(e.text, std::string(1, static_cast<char>(186)));
      ++borderWrites;
    }
  }
  EXPECT_EQ(borderWrites, kCells);
  EXPECT_EQ(h.CellAt(9, 1).code, 186);
  EXPECT_EQ(h.TextAt(6, 17, 14), "  MEMORY TEST ");
  EXPECT_EQ(h.TextAt(12, 31, 18), " TESTING BASE RAM ");
  for (const Block& b : Blocks(h.Trace())) {
    EXPECT_EQ(b.foreground, 11);
    EXPECT_EQ(b.background, 0);
  }
  // Closing: no ticker, no trap, no error trap, bright white on black.
  EXPECT_FALSE(h.TickerOn());
  EXPECT_FALSE(h.TrapEnabled());
  EXPECT_EQ(h.ErrorTrap(), nullptr);
  EXPECT_EQ(h.Screen().foreground, 15);
}

TEST(MemoryTestMonochrome, MarksAreBrightWhiteOnBlack) {
  BurnInState = BurnInStateRecord{};
  BurnInState.ColorMode = DisplayKind::Monochrome;
  MachineOptions mda;
  mda.adapter = Adapter::Mda;
  HeadlessPc h(mda);
  h.StartTrace();
  h.Tick(24).WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) == 1; }).Tick(1).UntilEnd();
  h.Run(TestWithEscTrap);
  const auto blocks = Blocks(h.Trace());
  ASSERT_FALSE(blocks.empty());
  for (const Block& b : blocks) {
    EXPECT_EQ(b.foreground, 15);
    EXPECT_EQ(b.background, 0);
  }
  EXPECT_EQ(h.CellAt(15, 17).foreground, 15);
}

TEST_F(MemoryTest, EscDuringTheScanRunsTheHandlerBoundLast) {
  h.KeyboardFlags() = 0;  // the cycle switches the locks off
  h.WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) == 3; }).PressEsc().UntilEnd();
  const RunResult r = h.Run(TestWithEscTrap);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(BlocksSoFar(h), 3u);  // the third block was the last begun
}

// The test binds no Esc handler of its own: a marker bound before it is the
// one Esc runs (a stray bind of the exit would end with status 0).
void MarkerHandler() { EndProgram(42); }
void TestWithAMarkerHandlerBoundFirst() {
  DefineEscTrap();
  BindTrapHandler(MarkerHandler);
  RunMemoryTest();
}

TEST_F(MemoryTest, EscRunsAHandlerBoundBeforeTheTest) {
  h.KeyboardFlags() = 0;
  h.WaitFor([](HeadlessPc& h) { return BlocksSoFar(h) == 2; }).PressEsc().UntilEnd();
  const RunResult r = h.Run(TestWithAMarkerHandlerBoundFirst);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 42);
}

}  // namespace

}  // namespace base_memory_test
