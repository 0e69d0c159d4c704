// The three pictograms cell for cell, on colour and monochrome displays:
// text and colour grids of rows 3 to 9, columns 5 to 42, over a screen filled
// beforehand with "." in green on brown, so that every cell a picture leaves
// alone shows.
#include "run/pictograms.h"

#include <gtest/gtest.h>

#include <set>

#include "run/burn_in_state.h"
#include "run/status_panel.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace pictograms_test {

namespace {

// Screen rows and columns count from 1. Columns 5 to 42 make a width of 38 and rows 3 to 9 make
// seven lines, so the first character of a grid's first line is the cell at row 3, column 5.
constexpr int kTop = 3, kBottom = 9, kLeft = 5, kWidth = 38;

using Grid = std::vector<std::string>;

// A character at index i stands for column 5 + i: the lamp at indexes 4 and 5 of the second line
// is at row 4, columns 9 and 10.
const Grid kFloppyText = {
    "┌────────────────────────────────────┐",
    "│...▄▄.........┌──────┐..............│",
    "│..............│......│..............│",
    "│...▀▀▀▀▀▀▀▀▀▀▀│......│▀▀▀▀▀▀▀▀▀▀▀...│",
    "│..............└──────┘..............│",
    "│....................................│",
    "└────────────────────────────────────┘",
};
// One hexadecimal digit per cell: B for the light cyan lines, 4 for the red lamp. A 2 is the fill
// showing through, and the helpers below rely on no picture drawing in that colour.
const Grid kFloppyForeground = {
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    "B22244222222222BBBBBBBB22222222222222B",
    "B22222222222222B222222B22222222222222B",
    "B222BBBBBBBBBBBB222222BBBBBBBBBBBB222B",
    "B22222222222222BBBBBBBB22222222222222B",
    "B222222222222222222222222222222222222B",
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
};
// 0 where the picture wrote, 6 where the fill remains. It serves both display kinds, as the drives
// are drawn on black either way.
const Grid kFloppyBackground = {
    "00000000000000000000000000000000000000",
    "06660066666666600000000666666666666660",
    "06666666666666606666660666666666666660",
    "06660000000000006666660000000000006660",
    "06666666666666600000000666666666666660",
    "06666666666666666666666666666666666660",
    "00000000000000000000000000000000000000",
};

// The feet are pairs starting at columns 9, 13 and so on up to 37, which makes eight pairs on row
// 8. The lamp is a single cell at column 8, one column left of the floppy's.
const Grid kHardDriveText = {
    "┌────────────────────────────────────┐",
    "│..▄.................................│",
    "│....................................│",
    "│....................................│",
    "│....................................│",
    "│...▀▀..▀▀..▀▀..▀▀..▀▀..▀▀..▀▀..▀▀...│",
    "└────────────────────────────────────┘",
};
const Grid kHardDriveForeground = {
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    "B224222222222222222222222222222222222B",
    "B222222222222222222222222222222222222B",
    "B222222222222222222222222222222222222B",
    "B222222222222222222222222222222222222B",
    "B222BB22BB22BB22BB22BB22BB22BB22BB222B",
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
};
const Grid kHardDriveBackground = {
    "00000000000000000000000000000000000000",
    "06606666666666666666666666666666666660",
    "06666666666666666666666666666666666660",
    "06666666666666666666666666666666666660",
    "06666666666666666666666666666666666660",
    "06660066006600660066006600660066006660",
    "00000000000000000000000000000000000000",
};

// Light blue blanks (background 9 shows as blue), light grey pins.
const Grid kChipColorText = {
    "......................................",
    ".....  ▄  ▄  ▄  ▄  ▄  ▄  ▄  ▄  ▄  ....",
    "..... ........................... ....",
    "..... ].......................... ....",
    "..... ........................... ....",
    ".....  ▀  ▀  ▀  ▀  ▀  ▀  ▀  ▀  ▀  ....",
    "......................................",
};
// The blanks of the ring carry foreground 9 although no glyph shows it. The pins, 7, take every
// third column from 12 to 36, and the 7 on row 6 is the notch.
const Grid kChipColorForeground = {
    "22222222222222222222222222222222222222",
    "22222997997997997997997997997997992222",
    "22222922222222222222222222222222292222",
    "22222972222222222222222222222222292222",
    "22222922222222222222222222222222292222",
    "22222997997997997997997997997997992222",
    "22222222222222222222222222222222222222",
};
const Grid kChipColorBackground = {
    "66666666666666666666666666666666666666",
    "66666111111111111111111111111111116666",
    "66666166666666666666666666666666616666",
    "66666106666666666666666666666666616666",
    "66666166666666666666666666666666616666",
    "66666111111111111111111111111111116666",
    "66666666666666666666666666666666666666",
};

const Grid kChipMonochromeText = {
    "......................................",
    ".....┌─▀──▀──▀──▀──▀──▀──▀──▀──▀─┐....",
    ".....│...........................│....",
    ".....│]..........................│....",
    ".....│...........................│....",
    ".....└─▄──▄──▄──▄──▄──▄──▄──▄──▄─┘....",
    "......................................",
};

// On a monochrome display every cell a picture writes is bright white on black.
Grid Monochrome(const Grid& foreground) {
  // A 2 marks a cell left alone and stays; any other digit was written by the picture and becomes
  // F.
  Grid out = foreground;
  for (auto& row : out)
    for (char& c : row) c = c == '2' ? '2' : 'F';
  return out;
}
// Derives a background grid from a foreground one: 6, the fill's brown, where the digit is 2, and
// 0 elsewhere. Row 6 of the monochrome chip begins 22222FF2 and gives 66666006.
Grid BlackWhereWritten(const Grid& foreground) {
  Grid out = foreground;
  for (auto& row : out)
    for (char& c : row) c = c == '2' ? '6' : '0';
  return out;
}

// Leaves green on brown in force, so a picture that wrote before setting its own colours would
// show as 2 on 6 and fail the grids.
void FillScreen() {
  SetColors(2, 6);
  for (int row = 1; row <= 25; ++row) {
    SetCursor(row, 1);
    PutText(std::string(80, '.'));
  }
}

// For the colour grids, where a cell is one byte: row 3 is screen[2], and column 5 is offset 4 in
// the string.
Grid Region(const std::vector<std::string>& screen) {
  Grid out;
  for (int row = kTop; row <= kBottom; ++row)
    out.push_back(screen[static_cast<std::size_t>(row - 1)].substr(kLeft - 1, kWidth));
  return out;
}
// Text cannot be cut with substr as in Region, because a line character takes several bytes in
// UTF-8. TextAt counts in cells.
Grid RegionText(const HeadlessPc& h) {
  Grid out;
  for (int row = kTop; row <= kBottom; ++row) out.push_back(h.TextAt(row, kLeft, kWidth));
  return out;
}

// One picture on one display kind with everything expected of it. The field writes counts every
// character put and cells the distinct positions, so the two differ when a picture draws over
// itself.
struct Picture {
  const char* name;
  void (*draw)();
  DisplayKind kind;
  Grid text, foreground, background;
  int writes, cells;
  bool setsPalette;
};

// The box of a drive takes 86 cells; the floppy front adds 44, the hard disk's feet and lamp 17,
// with no overlap. The chip writes a ring of 64, then 18 pins on top of it and the notch: 83
// writes, but only 65 cells.
std::vector<Picture> Pictures() {
  const Grid chipMono = Monochrome(kChipColorForeground);
  return {
      {"floppy, colour", FloppyPictogram, DisplayKind::Color, kFloppyText, kFloppyForeground,
       kFloppyBackground, 130, 130, true},
      {"floppy, monochrome", FloppyPictogram, DisplayKind::Monochrome, kFloppyText,
       Monochrome(kFloppyForeground), kFloppyBackground, 130, 130, true},
      {"hard drive, colour", HardDrivePictogram, DisplayKind::Color, kHardDriveText,
       kHardDriveForeground, kHardDriveBackground, 103, 103, true},
      {"hard drive, monochrome", HardDrivePictogram, DisplayKind::Monochrome, kHardDriveText,
       Monochrome(kHardDriveForeground), kHardDriveBackground, 103, 103, true},
      {"chip, colour", ChipPictogram, DisplayKind::Color, kChipColorText, kChipColorForeground,
       kChipColorBackground, 83, 65, false},
      {"chip, monochrome", ChipPictogram, DisplayKind::Monochrome, kChipMonochromeText, chipMono,
       BlackWhereWritten(chipMono), 83, 65, false},
  };
}

class PictogramsTest : public ::testing::Test {
 protected:
  PictogramsTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(PictogramsTest, EachPictureCellForCell) {
  for (const Picture& p : Pictures()) {
    SCOPED_TRACE(p.name);
    HeadlessPc h;
    BurnInState.ColorMode = p.kind;
    // A Palette that no picture sets, so the check at the end can tell a changed one from one left
    // alone.
    BurnInState.Palette = {14, 1, 0};
    FillScreen();
    // Started after the fill, whose output would otherwise be counted with the picture's.
    h.StartTrace();
    p.draw();

    EXPECT_EQ(RegionText(h), p.text);
    EXPECT_EQ(Region(h.Foreground()), p.foreground);
    EXPECT_EQ(Region(h.Background()), p.background);

    // Each cell on its own: SetCursor to it, then PutLine of one character.
    const auto& trace = h.Trace();
    // Holds each position once, so a pin drawn over the ring adds to writes but not to cells.
    std::set<std::pair<int, int>> cells;
    int writes = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].op != ConsoleOp::PutLine) continue;
      ++writes;
      // Must stop the test here: the next line reads entry i - 1, and for i = 0 the unsigned index
      // would wrap around.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(trace[i - 1].op, ConsoleOp::SetCursor);
      // The trace holds the code page byte, so even a line character has size 1 here, unlike in
      // the UTF-8 grids.
      EXPECT_EQ(trace[i].text.size(), 1u);
      cells.insert({trace[i].row, trace[i].column});
    }
    EXPECT_EQ(writes, p.writes);
    EXPECT_EQ(static_cast<int>(cells.size()), p.cells);

    // Nothing outside rows 3 to 9 and columns 5 to 42.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row >= kTop && row <= kBottom && column >= kLeft && column < kLeft + kWidth) continue;
        // ASSERT ends the whole test at the first stray cell, instead of reporting up to 1734 of
        // them for one picture.
        ASSERT_EQ(h.CellAt(row, column), (Cell{'.', 2, 6})) << row << "," << column;
      }
    }

    EXPECT_EQ(h.Screen().foreground, 15);
    EXPECT_EQ(h.Screen().background, 0);
    // The drive pictures end with the lamp's red on black in the Palette, while the chip sets its
    // colours without touching it.
    const PaletteColors expected = p.setsPalette ? PaletteColors{4, 0, 0} : PaletteColors{14, 1, 0};
    EXPECT_EQ(BurnInState.Palette.foreground, expected.foreground);
    EXPECT_EQ(BurnInState.Palette.background, expected.background);
  }
}

// A tick inside a drive picture gives back the Palette colours in force at
// that moment, so the rest of the picture keeps its colours.
TEST_F(PictogramsTest, ATickInsideADrivePictureLeavesItAsDrawn) {
  for (int slotColumn : {30, 9}) {  // inside the light cyan part; just before the red lamp
    HeadlessPc h;
    // The fixture's constructor ran only once for both passes, so the tick count and the red
    // Palette of the first pass are cleared here.
    BurnInState = BurnInStateRecord{};
    FillScreen();
    h.StartTrace();
    const int row = slotColumn == 9 ? 4 : 6;
    // Holds until the picture has just moved the cursor to the chosen cell, then makes a tick due.
    // The tick thus falls between SetCursor and the character, where a lost cursor or wrong
    // colours would spoil the picture.
    h.WaitFor([row, slotColumn](HeadlessPc& h) {
      // Nothing may be traced yet when this is first asked, and back() needs an entry.
      if (h.Trace().empty()) return false;
      const TraceEntry& last = h.Trace().back();
      if (last.op != ConsoleOp::SetCursor || last.args[0] != row || last.args[1] != slotColumn)
        return false;
      // Advances by just what is left of the period, so one tick falls due and not two.
      h.clock().Advance(h.TickerDeadline() - h.clock().MonotonicNanos());
      return true;
    });
    // A condition that is never met keeps the script unfinished; otherwise the run could end after
    // the tick with the picture half drawn.
    h.WaitFor([](HeadlessPc&) { return false; });
    h.Run([] {
      // Armed before drawing, because the wait above reads the ticker's deadline.
      ArmTicker();
      FloppyPictogram();
    });
    EXPECT_EQ(BurnInState.TestTicks, 1) << slotColumn;
    // The tick also redraws the status panel, but that starts at column 48, outside the region
    // compared. At column 9 the Palette is already red, since the colour step comes before the
    // lamp's cursor move.
    EXPECT_EQ(RegionText(h), kFloppyText) << slotColumn;
    EXPECT_EQ(Region(h.Foreground()), kFloppyForeground) << slotColumn;
    EXPECT_EQ(Region(h.Background()), kFloppyBackground) << slotColumn;
  }
}

}  // namespace

}  // namespace pictograms_test
