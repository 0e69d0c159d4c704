// The screen model's own mechanics: modes and pages, drawing, wrapping and
// scrolling. The console operations (console.cpp) check arguments and
// failures before they reach here.
#include "platform/virtual_pc/console_model.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/virtual_pc/graphics_model.h"
#include "platform/text_rules.h"

// Changes the cells and pixels of the active page, moves the cursor and bumps the counters by
// which a display notices a change. EnterMode builds the page vector that Clear, PutRun and
// ScrollWindowUp index through Active() without a check, so a mode with at least one page must be
// entered first. Draw passes a character to the text rules, which ask this same model for PutRun
// and ScrollWindowUp. Page counts come from customPages when it is set, and a mode without a
// column there has no pages.
int ConsoleModel::PagesIn(int newMode) const {
  if (!customPages) return PagesFor(adapter, newMode);
  const int column = ModeColumn(newMode);
  return column < 0 ? 0 : (*customPages)[static_cast<std::size_t>(column)];
}

// A mode with no pages would leave the vector empty and Active() indexing past its end, so callers
// must rule that out first.
void ConsoleModel::EnterMode(int newMode) {
  mode = newMode;
  area = DrawingArea{};
  pages.assign(static_cast<std::size_t>(PagesIn(newMode)), ScreenPage{});
  for (auto& page : pages) {
    for (auto& cell : page.cells) cell = Cell{32, 7, 0};
    if (newMode != 0) page.pixels.assign(kPixelWidth * kPixelHeight, 0);
  }
  // The old page numbers may not exist in the new mode: a VGA has eight pages in mode 0 but four
  // in mode 8.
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
  // With an area set, the cursor and counter steps below are skipped.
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
              BackgroundPixel());
    row = 1;
  } else {
    for (int r = windowTop; r <= windowBottom; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) page.cells[Index(r, c)] = blank;
    row = windowTop;
  }
  column = 1;
  pendingWrap = false;
  ++generation;
}

void ConsoleModel::Draw(std::uint8_t code) { TextDraw(*this, code); }

// The run must fit on the cursor's row, so column + n - 1 may be at most 80. No bound is checked,
// and a longer run would spill into the next row's cells.
void ConsoleModel::PutRun(const char* codes, std::size_t n) {
  ScreenPage& page = Active();
  const std::size_t at = Index(row, column);
  if (InGraphics()) {
    // Text in a graphics mode fills its 8 x 8 cell with the background; the
    // character is kept with the cell so that a display can show it.
    const std::uint8_t fill = BackgroundPixel();
    for (std::size_t i = 0; i < n; ++i) {
      page.cells[at + i] = Cell{static_cast<std::uint8_t>(codes[i]),
                                static_cast<std::uint8_t>(foreground),
                                static_cast<std::uint8_t>(background & 7)};
      page.textDrawn[at + i] = true;
      // Column 3 with i = 1 gives (3 - 1 + 1) * 8 = 24, the first pixel of column 4.
      const int left = (column - 1 + static_cast<int>(i)) * 8;
      for (int y = 0; y < 8; ++y)
        std::fill_n(page.pixels.begin() +
                        static_cast<std::ptrdiff_t>(((row - 1) * 8 + y) * kPixelWidth + left),
                    8, fill);
    }
    // PutTextRun bumps the counter itself, so only this branch does it here.
    ++generation;
  } else {
    PutTextRun(codes, n, row, column);
  }
}

void ConsoleModel::ScrollWindowUp() {
  ScreenPage& page = Active();
  // The window's rows are one run of cells: moved up a row in one go.
  const std::size_t top = Index(windowTop, 1), bottom = Index(windowBottom, 1);
  // A forward copy is right for these overlapping ranges because the target starts before the
  // source. In a window of one row the source is empty and just the blanking below takes effect.
  std::copy(page.cells.begin() + static_cast<std::ptrdiff_t>(top + kScreenColumns),
            page.cells.begin() + static_cast<std::ptrdiff_t>(bottom + kScreenColumns),
            page.cells.begin() + static_cast<std::ptrdiff_t>(top));
  std::copy(page.textDrawn.begin() + static_cast<std::ptrdiff_t>(top + kScreenColumns),
            page.textDrawn.begin() + static_cast<std::ptrdiff_t>(bottom + kScreenColumns),
            page.textDrawn.begin() + static_cast<std::ptrdiff_t>(top));
  const Cell blank{32, static_cast<std::uint8_t>(foreground),
                   static_cast<std::uint8_t>(background & 7)};
  for (int c = 1; c <= kScreenColumns; ++c) {
    page.cells[Index(windowBottom, c)] = blank;
    page.textDrawn[Index(windowBottom, c)] = false;
  }
  if (InGraphics()) {
    const std::size_t rowBytes = static_cast<std::size_t>(8 * kPixelWidth);
    const std::size_t topByte = static_cast<std::size_t>(windowTop - 1) * rowBytes;
    const std::size_t bottomByte = static_cast<std::size_t>(windowBottom - 1) * rowBytes;
    std::copy(page.pixels.begin() + static_cast<long>(topByte + rowBytes),
              page.pixels.begin() + static_cast<long>(bottomByte + rowBytes),
              page.pixels.begin() + static_cast<long>(topByte));
    std::fill(page.pixels.begin() + static_cast<long>(bottomByte),
              page.pixels.begin() + static_cast<long>(bottomByte + rowBytes), 0);
  }
  ++generation;
}
