// The test screen every test draws before it starts work: the double outer
// frame, the two status boxes, the message box, the lower box with the
// progress field, the Esc hint and the title line; and the drawing of cell
// tables that the frame and the pictograms share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Regions of the frame that the tests write into ------------------------

// The MessageArea: one line of 18 cells inside the message box.
inline constexpr int kMessageRow = 12;
inline constexpr int kMessageColumn = 31;
inline constexpr int kMessageWidth = 18;

// The ProgressField: five rows of 47 cells inside the lower box.
inline constexpr int kProgressTop = 15;
inline constexpr int kProgressBottom = 19;
inline constexpr int kProgressLeft = 17;
inline constexpr int kProgressRight = 63;

// Draws the whole frame on the active page and leaves the colours at bright
// white on black. The caller has put the display in text mode and cleared it.
void DrawTestScreenFrame();
// Bright white on black at the MessageArea, then the test's Palette again.
void ShowMessage(std::string_view text);
// Every cell of the ProgressField becomes a light shade, in the colours in force.
void RepaintProgressField();

// ---- Cell tables ------------------------------------------------------------

// The colour change a table row makes before its cells.
struct ColorStep {
  enum class Kind : std::uint8_t {
    None,
    Palette,    // Palette := foreground, background, 0; ApplyPalette
    Pair,       // ApplyColorPair
    SetColors,  // SetColors with a border, the same on every display
    SetColorsNoBorder,
  };
  Kind kind = Kind::None;
  int foreground = 0;
  int background = 0;
  int border = 0;
};

constexpr ColorStep PaletteStep(int foreground, int background) {
  return {ColorStep::Kind::Palette, foreground, background, 0};
}
constexpr ColorStep PairStep(int foreground, int background) {
  return {ColorStep::Kind::Pair, foreground, background, 0};
}
constexpr ColorStep SetColorsStep(int foreground, int background, int border) {
  return {ColorStep::Kind::SetColors, foreground, background, border};
}
constexpr ColorStep SetColorsStep(int foreground, int background) {
  return {ColorStep::Kind::SetColorsNoBorder, foreground, background, 0};
}

// One row of a drawing table: the same character in every cell of rows top
// to bottom and columns left to right. Each cell is written on its own
// (SetCursor, then PutLine of the one character), left to right along a row,
// top to bottom down a column. With every > 1 only every such column from
// left on is drawn, each with width cells beside it (the pins of the chip,
// the feet of the hard disk).
struct CellRun {
  int top, bottom, left, right;
  std::uint8_t code;
  ColorStep color = {};
  int every = 1;
  int width = 1;
};

void DrawCellRun(const CellRun& run);

template <std::size_t N>
void DrawCellRuns(const std::array<CellRun, N>& runs) {
  for (const CellRun& run : runs) DrawCellRun(run);
}
