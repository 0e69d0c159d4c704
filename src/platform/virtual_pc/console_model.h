// The screen model of the virtual PC: the truth that displays render.
// Modes 0, 2 and 8, their pages, cells in text mode and a pixel plane (with
// the character kept per cell) in the graphics modes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/display_adapters.h"
#include "platform/text_rules.h"

// Four bytes with the spare one, so that a write of a cell is one store.
struct alignas(4) Cell {
  std::uint8_t code = 32;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;  // as shown: the low three bits of the colour set
  std::uint8_t spare = 0;
  bool operator==(const Cell&) const = default;
};

struct ScreenPage {
  std::array<Cell, kScreenCells> cells{};
  // Graphics modes only: one colour per pixel, and per cell whether text was
  // drawn there (the cell's code then says which character).
  std::vector<std::uint8_t> pixels;
  std::array<bool, kScreenCells> textDrawn{};
};

// The drawing area of the graphics modes, in screen pixels, corners included:
// drawing coordinates count from its top left corner and all drawing is
// clipped to it. Unset, the whole screen serves and coordinates are the
// screen's own.
struct DrawingArea {
  bool set = false;
  int left = 0, top = 0, right = kPixelWidth - 1, bottom = kPixelHeight - 1;
};

struct ConsoleModel {
  Adapter adapter = Adapter::Vga;
  // A card no adapter option names, for tests: the pages it has in modes 0,
  // 2 and 8 (0 where it lacks the mode), in place of the adapter's.
  std::optional<std::array<int, 3>> customPages;
  int mode = 0;
  int activePage = 0;
  int visiblePage = 0;
  int colorSwitch = 1;
  std::vector<ScreenPage> pages;

  // Cursor, 1-based. pendingWrap: a character was drawn in column 80 and the
  // next one goes to column 1 of the next row.
  int row = 1;
  int column = 1;
  bool pendingWrap = false;
  // The row whose wrap was pending when the cursor was last read (0: none):
  // putting the cursor back there, at column 80, makes the wrap pending
  // again, so that a handler that saves and restores the cursor leaves a
  // text that ended in column 80 as it was.
  int wrapMarkRow = 0;

  int foreground = 7;
  int background = 0;
  int border = 0;
  int windowTop = 1;
  int windowBottom = kScreenRows;
  DrawingArea area;  // graphics modes; removed by a change of mode

  // Bumped by every change of what a display shows.
  std::uint64_t generation = 0;
  // Bumped by a change of mode or visible page: a display repaints all.
  std::uint64_t layoutGeneration = 0;

  bool InGraphics() const { return mode != 0; }
  // The pixel value a cleared cell or area of a graphics mode takes: the
  // background colour in mode 8, off in the two-colour mode.
  std::uint8_t BackgroundPixel() const {
    return static_cast<std::uint8_t>(mode == kColorGraphics ? background & 15 : 0);
  }
  // The pages this card has in a mode (0 when it lacks the mode).
  int PagesIn(int mode) const;
  ScreenPage& Active() { return pages[static_cast<std::size_t>(activePage)]; }
  const ScreenPage& Visible() const { return pages[static_cast<std::size_t>(visiblePage)]; }
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
  }

  // Mode change: new pages, blank, colours kept (mode 8: 15 on 0), no
  // drawing area.
  void EnterMode(int newMode);
  // Blanks the text window in the current colours (text mode), or clears the
  // screen (graphics), or only the drawing area when one is set.
  void Clear();
  // Draws one character at the cursor and advances it (no control codes).
  void Draw(std::uint8_t code);
  // Cursor to column 1 of the next row, scrolling at the window's last row.
  void NewLine() { TextNewLine(*this); }

  // What the text rules (text_rules.h) ask of a screen: n glyphs on the
  // cursor's row from its column, in the colours in force, the cursor
  // left where it was; the window's rows up one.
  void PutRun(const char* codes, std::size_t n);
  void ScrollWindowUp();
  // Text mode: PutRun's cells at row and column (the cursor's, read by the
  // caller), one 32-bit store a cell (code, foreground, background, spare in
  // that order of the bytes).
  void PutTextRun(const char* codes, std::size_t n, int atRow, int atColumn) {
    static_assert(std::endian::native == std::endian::little && sizeof(Cell) == 4);
    const std::uint32_t colors = static_cast<std::uint32_t>(foreground & 15) << 8 |
                                 static_cast<std::uint32_t>(background & 7) << 16;
    Cell* out = &Active().cells[Index(atRow, atColumn)];
    ++generation;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t cell = colors | static_cast<std::uint8_t>(codes[i]);
      std::memcpy(static_cast<void*>(&out[i]), &cell, sizeof cell);
    }
  }
};
