// The equipment pictograms as fixed cell tables, each in the order it is
// drawn, so that a later row overwrites an earlier one where they meet.
#include "run/pictograms.h"

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "platform/console.h"

namespace {

// ---- The pictures, in the order they are drawn -------------------------------
// Characters are code page 437: 196 and 179 single lines, 218 191 192 217 the
// corners, 223 the upper half block, 220 the lower half block, 32 a blank,
// 93 "]".

// The box of both drive pictures, light cyan on black.
constexpr std::array kDriveBox = {
    //     rows    columns  char  colour step before the row
    CellRun{3, 3, 6, 41, 196, PaletteStep(11, 0)},
    CellRun{9, 9, 6, 41, 196},
    CellRun{3, 3, 5, 5, 218},
    CellRun{3, 3, 42, 42, 191},
    CellRun{9, 9, 5, 5, 192},
    CellRun{9, 9, 42, 42, 217},
    CellRun{4, 8, 5, 5, 179},
    CellRun{4, 8, 42, 42, 179},
};

// The floppy drive's slot on row 6, its latch, and the red lamp.
constexpr std::array kFloppyFront = {
    CellRun{6, 6, 9, 19, 223},
    CellRun{6, 6, 28, 38, 223},
    CellRun{5, 6, 20, 20, 179},
    CellRun{5, 6, 27, 27, 179},
    CellRun{4, 4, 21, 26, 196},
    CellRun{7, 7, 21, 26, 196},
    CellRun{4, 4, 20, 20, 218},
    CellRun{7, 7, 20, 20, 192},
    CellRun{4, 4, 27, 27, 191},
    CellRun{7, 7, 27, 27, 217},
    CellRun{4, 4, 9, 10, 220, PaletteStep(4, 0)},
};

// The hard disk's eight feet (a pair every fourth column from column 9) and
// the red lamp.
constexpr std::array kHardDriveFront = {
    CellRun{8, 8, 9, 38, 223, {}, 4, 2},
    CellRun{4, 4, 8, 8, 220, PaletteStep(4, 0)},
};

// The chip on a colour display: a ring of light blue blanks, nine light grey
// pins on each edge (every third column from 12), the notch "]" at (6, 11).
constexpr std::array kChipColor = {
    CellRun{4, 4, 11, 37, 32, SetColorsStep(9, 9, 0)},
    CellRun{8, 8, 11, 37, 32},
    CellRun{4, 4, 10, 10, 32},
    CellRun{4, 4, 38, 38, 32},
    CellRun{8, 8, 10, 10, 32},
    CellRun{8, 8, 38, 38, 32},
    CellRun{5, 7, 10, 10, 32},
    CellRun{5, 7, 38, 38, 32},
    CellRun{4, 4, 12, 38, 220, SetColorsStep(7, 9, 0), 3},
    CellRun{8, 8, 12, 38, 223, {}, 3},
    CellRun{6, 6, 11, 11, 93, SetColorsStep(7, 0, 0)},
};

// The chip on a monochrome display, bright white on black: single lines, the
// pins sticking out above and below it.
constexpr std::array kChipMonochrome = {
    CellRun{4, 4, 11, 37, 196, SetColorsStep(15, 0)},
    CellRun{8, 8, 11, 37, 196},
    CellRun{4, 4, 10, 10, 218},
    CellRun{4, 4, 38, 38, 191},
    CellRun{8, 8, 10, 10, 192},
    CellRun{8, 8, 38, 38, 217},
    CellRun{5, 7, 10, 10, 179},
    CellRun{5, 7, 38, 38, 179},
    CellRun{4, 4, 12, 38, 223, {}, 3},
    CellRun{8, 8, 12, 38, 220, {}, 3},
    CellRun{6, 6, 11, 11, 93},
};

}  // namespace

void FloppyPictogram() {
  DrawCellRuns(kDriveBox);
  DrawCellRuns(kFloppyFront);
  SetColors(15, 0);
}

void HardDrivePictogram() {
  DrawCellRuns(kDriveBox);
  DrawCellRuns(kHardDriveFront);
  SetColors(15, 0);
}

void ChipPictogram() {
  if (BurnInState.ColorMode == DisplayKind::Color) {
    DrawCellRuns(kChipColor);
  } else {
    DrawCellRuns(kChipMonochrome);
  }
  SetColors(15, 0);
}
