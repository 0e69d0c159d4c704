// The base memory test. It only reads: 263 blocks of 250 bytes, 4000 bytes
// apart, sweep the whole real-mode address space again and again, each block
// read twice, for at least 25 ticks.
#include "equipment/memory/base_memory.h"

#include <utility>

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "run/pictograms.h"
#include "run/status_panel.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

// ---- The screen, in the order it is drawn ------------------------------------
constexpr int kTitleRow = 6, kTitleColumn = 17;
constexpr std::string_view kTitle = "  MEMORY TEST ";
constexpr std::string_view kMessage = " TESTING BASE RAM ";  // at the MessageArea
constexpr PaletteColors kMarkColors{11, 0, 0};  // light cyan on black
// One block a cell of the ProgressField, row by row.
constexpr std::uint8_t kBlockAtRest = 8;       // ◘, drawn as a glyph
constexpr std::uint8_t kBlockBeingRead = 251;  // √
// The frame's left border at row 9, written again after every block.
constexpr int kBorderRow = 9, kBorderColumn = 1;
constexpr std::uint8_t kBorder = 186;

// ---- The scan ------------------------------------------------------------------
constexpr std::int32_t kParagraphsPerBlock = 250;
constexpr std::uint16_t kBlockBytes = 250;
constexpr int kReadsPerByte = 2;
constexpr std::int32_t kTestTickLimit = 25;

std::int32_t BlockIndex = -1;
std::uint16_t ScanSegment = 0;
std::uint8_t ReadValue = 0;

// The block after segment 65500 would need segment 65750: the sweep starts
// again at segment 0.
TrapAnswer MemoryScanTrap(ErrorCode) {
  BlockIndex = 0;
  ScanSegment = 0;
  return TrapAnswer::SkipStep;
}

// A turn of the scan's loop: a whole pass over the block, its 250 reads in a
// row, offsets first to first + 249, one by one and in order, each at an
// offset known where it is written, so that the loop's own count and branch
// cost nothing beside the reads (the DOS program pays some 4 KB of code for
// it, of the 27 KB its code segment has left).
constexpr std::uint16_t kReadsPerTurn = 250;
static_assert(kBlockBytes % kReadsPerTurn == 0);
template <std::size_t... Step>
inline void ReadTurn(std::uint16_t segment, std::uint16_t first, std::index_sequence<Step...>) {
  ((ReadValue = PeekByte(segment, static_cast<std::uint16_t>(first + Step))), ...);
}

}  // namespace

void StartMemoryScan() {
  BlockIndex = -1;
  ArmErrorTrap(MemoryScanTrap);
}

void ScanMemoryBlock(int row, int column) {
  SetCursor(row, column);
  PutLine(CharText(kBlockBeingRead));
  ++BlockIndex;
  StoreSegment(ScanSegment, BlockIndex * kParagraphsPerBlock);
  // A block is one segment, taken once: each of the 500 reads is then a
  // checkpoint, the segment's store and the read, and nothing else.
  const std::uint16_t segment = ScanSegment;
  for (int pass = 0; pass < kReadsPerByte; ++pass) {
    for (std::uint16_t offset = 0; offset < kBlockBytes; offset += kReadsPerTurn) {
      ReadTurn(segment, offset, std::make_index_sequence<kReadsPerTurn>{});
    }
  }
  SetCursor(row, column);
  PutLine(CharText(kBlockAtRest));
  SetCursor(kBorderRow, kBorderColumn);
  PutLine(CharText(kBorder));
}

void RunMemoryTest() {
  // The Esc handler bound last stays in force.
  EnableTrapKey();
  BurnInState.TestTicks = 0;
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  DrawTestScreenFrame();
  ChipPictogram();
  SetCursor(kTitleRow, kTitleColumn);
  PutLine(kTitle);
  SetCursor(kMessageRow, kMessageColumn);
  PutLine(kMessage);
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();
  ArmTicker();
  BurnInState.Palette = kMarkColors;
  ApplyPalette();
  for (int row = kProgressTop; row <= kProgressBottom; ++row) {
    for (int column = kProgressLeft; column <= kProgressRight; ++column) {
      SetCursor(row, column);
      PutLine(CharText(kBlockAtRest));
    }
  }

  StartMemoryScan();
  while (BurnInState.TestTicks < kTestTickLimit) {
    for (int row = kProgressTop; row <= kProgressBottom; ++row) {
      for (int column = kProgressLeft; column <= kProgressRight; ++column) ScanMemoryBlock(row, column);
    }
  }

  StopTicker();
  DisarmErrorTrap();
  DisableTrapKey();
  SetColors(15, 0);
}
