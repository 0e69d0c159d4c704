// The test screen frame: its layout table, in the order it is drawn, and
// the message and progress field operations the tests and the disk error
// recovery write through.
#include "run/frame.h"

#include "run/burn_in_state.h"
#include "platform/console.h"
#include "platform/text.h"

namespace {

// ---- The screen, in the order it is drawn ----------------------------------

// First every cell of the screen a blank, black on black.
constexpr int kBlankForeground = 0, kBlankBackground = 0;

// The box lines, all light cyan on black (bright white on a monochrome display).
// Characters are code page 437: 205 and 186 double lines, 201 187 200 188
// double corners, 196 and 179 single lines, 218 191 192 217 single corners,
// 182 and 199 the joints where the message box meets the lower box's top
// line, 255 the blank that marks the empty MessageArea.
constexpr std::array kFrameLines = {
    //      rows    columns  char  colour step before the row
    // Outer frame; the corners overwrite the sides at row 23.
    CellRun{1, 1, 2, 79, 205, PairStep(11, 0)},
    CellRun{23, 23, 2, 79, 205},
    CellRun{2, 23, 1, 1, 186},
    CellRun{2, 23, 80, 80, 186},
    CellRun{1, 1, 1, 1, 201},
    CellRun{1, 1, 80, 80, 187},
    CellRun{23, 23, 1, 1, 200},
    CellRun{23, 23, 80, 80, 188},
    // Lower box, its top line broken where the message box stands on it.
    CellRun{12, 12, 10, 29, 196},
    CellRun{12, 12, 50, 70, 196},
    CellRun{21, 21, 10, 70, 196},
    CellRun{13, 20, 9, 9, 179},
    CellRun{13, 20, 71, 71, 179},
    CellRun{12, 12, 9, 9, 218},
    CellRun{12, 12, 71, 71, 191},
    CellRun{21, 21, 9, 9, 192},
    CellRun{21, 21, 71, 71, 217},
    // Message box: joints, top corners, bottom corners, the area, its lines.
    CellRun{12, 12, 30, 30, 182},
    CellRun{12, 12, 49, 49, 199},
    CellRun{11, 11, 30, 30, 201},
    CellRun{11, 11, 49, 49, 187},
    CellRun{13, 13, 30, 30, 200},
    CellRun{13, 13, 49, 49, 188},
    CellRun{kMessageRow, kMessageRow, kMessageColumn, kMessageColumn + kMessageWidth - 1, 255},
    CellRun{11, 11, 31, 48, 205},
    CellRun{13, 13, 31, 48, 205},
    // System time box: top, bottom, sides, top corners, bottom corners.
    CellRun{3, 3, 48, 73, 196},
    CellRun{5, 5, 48, 73, 196},
    CellRun{4, 4, 47, 47, 179},
    CellRun{4, 4, 74, 74, 179},
    CellRun{3, 3, 47, 47, 218},
    CellRun{3, 3, 74, 74, 191},
    CellRun{5, 5, 47, 47, 192},
    CellRun{5, 5, 74, 74, 217},
    // Running time box, the same shape four rows lower.
    CellRun{7, 7, 48, 73, 196},
    CellRun{9, 9, 48, 73, 196},
    CellRun{8, 8, 47, 47, 179},
    CellRun{8, 8, 74, 74, 179},
    CellRun{7, 7, 47, 47, 218},
    CellRun{7, 7, 74, 74, 191},
    CellRun{9, 9, 47, 47, 192},
    CellRun{9, 9, 74, 74, 217},
};

// Then the texts, light grey on black (bright white on monochrome).
constexpr int kTextForeground = 7, kTextBackground = 0;
constexpr int kTitleRow = 24, kTitleColumn = 1;  // BurnInState.TitleLine
constexpr int kHintRow = 22, kHintColumn = 27;
constexpr std::string_view kEscHint = "       <ESC> TO EXIT    ";

// The light shade that fills the ProgressField.
constexpr std::uint8_t kLightShade = 177;

// ---- Drawing -----------------------------------------------------------------

struct BlankLine {
  std::array<char, kScreenColumns> chars{};
  constexpr BlankLine() { chars.fill(' '); }
  constexpr std::string_view View() const { return std::string_view(chars.data(), chars.size()); }
};
constexpr BlankLine kBlankLine;

void PutAt(int row, int column, std::string_view text) {
  SetCursor(row, column);
  PutLine(text);
}

void ApplyColorStep(const ColorStep& step) {
  switch (step.kind) {
    case ColorStep::Kind::None: break;
    case ColorStep::Kind::Palette:
      BurnInState.Palette = {step.foreground, step.background, 0};
      ApplyPalette();
      break;
    case ColorStep::Kind::Pair: ApplyColorPair(step.foreground, step.background); break;
    case ColorStep::Kind::SetColors:
      SetColors(step.foreground, step.background, step.border);
      break;
    case ColorStep::Kind::SetColorsNoBorder: SetColors(step.foreground, step.background); break;
  }
}

}  // namespace

void DrawCellRun(const CellRun& run) {
  ApplyColorStep(run.color);
  for (int row = run.top; row <= run.bottom; ++row) {
    for (int column = run.left; column <= run.right; column += run.every) {
      for (int k = 0; k < run.width; ++k) PutAt(row, column + k, CharText(run.code));
    }
  }
}

void DrawTestScreenFrame() {
  SetTextWindow(1, kScreenRows);

  ApplyColorPair(kBlankForeground, kBlankBackground);
  for (int row = 1; row <= kScreenRows; ++row) PutAt(row, 1, kBlankLine.View());

  DrawCellRuns(kFrameLines);

  ApplyColorPair(kTextForeground, kTextBackground);
  PutAt(kTitleRow, kTitleColumn, BurnInState.TitleLine);
  PutAt(kHintRow, kHintColumn, kEscHint);

  SetColors(15, 0);
}

void ShowMessage(std::string_view text) {
  SetColors(15, 0);
  PutAt(kMessageRow, kMessageColumn, text);
  ApplyPalette();
}

void RepaintProgressField() {
  for (int row = kProgressTop; row <= kProgressBottom; ++row) {
    for (int column = kProgressLeft; column <= kProgressRight; ++column) {
      PutAt(row, column, CharText(kLightShade));
    }
  }
}
