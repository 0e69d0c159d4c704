// The screen model's own mechanics: modes and pages, drawing, wrapping and
// scrolling. The console operations (console.cpp) check arguments and
// failures before they reach here.
#include "platform/virtual_pc/console_model.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/virtual_pc/graphics_model.h"
#include "platform/text_rules.h"

int PagesFor(Adapter adapter, int mode) {
  // Rows: adapter; columns: modes 0, 2, 8.
  constexpr int kPages[3][3] = {
      {8, 1, 4},  // VGA
      {4, 1, 0},  // CGA
      {1, 0, 0},  // MDA
  };
  int column = mode == 0 ? 0 : mode == 2 ? 1 : mode == 8 ? 2 : -1;
  if (column < 0) return 0;
  return kPages[static_cast<int>(adapter)][column];
}

int ConsoleModel::PagesIn(int newMode) const {
  if (!customPages) return PagesFor(adapter, newMode);
  const int column = newMode == 0 ? 0 : newMode == 2 ? 1 : newMode == 8 ? 2 : -1;
  return column < 0 ? 0 : (*customPages)[static_cast<std::size_t>(column)];
}

void ConsoleModel::EnterMode(int newMode) {
  mode = newMode;
  area = DrawingArea{};
  pages.assign(static_cast<std::size_t>(PagesIn(newMode)), ScreenPage{});
  for (auto& page : pages) {
    for (auto& cell : page.cells) cell = Cell{32, 7, 0};
    if (newMode != 0) page.pixels.assign(kPixelWidth * kPixelHeight, 0);
  }
  activePage = 0;
  visiblePage = 0;
  if (newMode == 8) {
    foreground = 15;
    background = 0;
  }
  row = 1;
  column = 1;
  pendingWrap = false;
  ++generation;
  ++layoutGeneration;
}

void ConsoleModel::Clear() {
  if (InGraphics() && area.set) {
    ClearDrawingArea(*this);
    return;
  }
  ScreenPage& page = Active();
  const Cell blank{32, static_cast<std::uint8_t>(foreground),
                   static_cast<std::uint8_t>(background & 7)};
  if (InGraphics()) {
    for (auto& cell : page.cells) cell = Cell{32, static_cast<std::uint8_t>(foreground), 0};
    page.textDrawn.fill(false);
    std::fill(page.pixels.begin(), page.pixels.end(),
              static_cast<std::uint8_t>(mode == 8 ? background & 15 : 0));
    row = 1;
  } else {
    for (int r = windowTop; r <= windowBottom; ++r)
      for (int c = 1; c <= 80; ++c) page.cells[Index(r, c)] = blank;
    row = windowTop;
  }
  column = 1;
  pendingWrap = false;
  ++generation;
}

void ConsoleModel::Draw(std::uint8_t code) {
  TextBeforeDraw(*this);
  ScreenPage& page = Active();
  std::size_t at = Index(row, column);
  page.cells[at] = Cell{code, static_cast<std::uint8_t>(foreground),
                        static_cast<std::uint8_t>(background & 7)};
  if (InGraphics()) {
    // Text in a graphics mode fills its 8 x 8 cell with the background; the
    // character is kept with the cell so that a display can show it.
    page.textDrawn[at] = true;
    const std::uint8_t fill = static_cast<std::uint8_t>(mode == 8 ? background & 15 : 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        page.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * kPixelWidth +
                                             (column - 1) * 8 + x)] = fill;
  }
  TextAfterDraw(*this);
  ++generation;
}

std::size_t ConsoleModel::DrawUntil(const char* codes, std::size_t count, const bool* acts) {
  std::size_t drawn = 0;
  if (InGraphics()) {
    for (; drawn < count && !acts[static_cast<std::uint8_t>(codes[drawn])]; ++drawn)
      Draw(static_cast<std::uint8_t>(codes[drawn]));
    return drawn;
  }
  // Text mode: row by row, one 32-bit store a cell (code, foreground,
  // background, spare in that order of the bytes).
  static_assert(std::endian::native == std::endian::little && sizeof(Cell) == 4);
  const std::uint32_t colours = static_cast<std::uint32_t>(foreground & 15) << 8 |
                                static_cast<std::uint32_t>(background & 7) << 16;
  while (drawn < count && !acts[static_cast<std::uint8_t>(codes[drawn])]) {
    if (pendingWrap) {
      wrapMarkRow = 0;
      NewLine();
    }
    const std::size_t room = static_cast<std::size_t>(81 - column);
    const std::size_t limit = count - drawn < room ? count - drawn : room;
    Cell* out = &Active().cells[Index(row, column)];
    std::size_t n = 0;
    for (; n < limit; ++n) {
      const auto code = static_cast<std::uint8_t>(codes[drawn + n]);
      if (code < 32 && acts[code]) break;  // every code that acts is below 32
      const std::uint32_t cell = colours | code;
      std::memcpy(static_cast<void*>(&out[n]), &cell, sizeof cell);
    }
    drawn += n;
    if (n == room) {
      column = 80;
      pendingWrap = true;
    } else {
      column += static_cast<int>(n);
    }
  }
  ++generation;
  return drawn;
}

void ConsoleModel::NewLine() { TextNewLine(*this); }

void ConsoleModel::ScrollWindowUp() {
  ScreenPage& page = Active();
  for (int r = windowTop; r < windowBottom; ++r)
    for (int c = 1; c <= 80; ++c) {
      page.cells[Index(r, c)] = page.cells[Index(r + 1, c)];
      page.textDrawn[Index(r, c)] = page.textDrawn[Index(r + 1, c)];
    }
  const Cell blank{32, static_cast<std::uint8_t>(foreground),
                   static_cast<std::uint8_t>(background & 7)};
  for (int c = 1; c <= 80; ++c) {
    page.cells[Index(windowBottom, c)] = blank;
    page.textDrawn[Index(windowBottom, c)] = false;
  }
  if (InGraphics()) {
    const std::size_t rowBytes = static_cast<std::size_t>(8 * kPixelWidth);
    const std::size_t top = static_cast<std::size_t>(windowTop - 1) * rowBytes;
    const std::size_t bottom = static_cast<std::size_t>(windowBottom - 1) * rowBytes;
    std::copy(page.pixels.begin() + static_cast<long>(top + rowBytes),
              page.pixels.begin() + static_cast<long>(bottom + rowBytes),
              page.pixels.begin() + static_cast<long>(top));
    std::fill(page.pixels.begin() + static_cast<long>(bottom),
              page.pixels.begin() + static_cast<long>(bottom + rowBytes), 0);
  }
  ++generation;
}
