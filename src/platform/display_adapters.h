// The display adapters the program meets, and what each offers in the
// program's modes: a hardware fact that both PCs take from here (the
// virtual PC's adapter option, the adapter the DOS program finds).
#pragma once

#include <cstdint>

#include "platform/console.h"

enum class Adapter : std::uint8_t { Vga, Ega, Cga, Mda };

// The program's modes as the columns of the table below (-1: none of them).
constexpr int ModeColumn(int mode) {
  return mode == kTextMode ? 0 : mode == kMonoGraphics ? 1 : mode == kColorGraphics ? 2 : -1;
}

// Pages each adapter offers per mode (0 when it lacks the mode), as the
// cards have them: VGA and an EGA with its full 256 KB 8 text pages (32 KB of B800h memory
// at 4 KB a page), one page of 640 x 200 two-colour graphics, four of 640 x
// 200 sixteen colours; CGA 4 text pages in its 16 KB, one graphics page, no
// mode 0Eh; the monochrome adapter one text page and no graphics at all.
constexpr int PagesFor(Adapter adapter, int mode) {
  constexpr int kPages[4][3] = {
      {8, 1, 4},  // VGA
      {8, 1, 4},  // EGA
      {4, 1, 0},  // CGA
      {1, 0, 0},  // MDA
  };
  const int column = ModeColumn(mode);
  return column < 0 ? 0 : kPages[static_cast<int>(adapter)][column];
}

// An EGA's memory, as its BIOS tells it: 64 KB on the card, 128 KB or
// 256 KB with memory added (192 KB is a code its BIOS also has). Mode 8
// takes 64 KB a page, 16 KB in each of its four planes, so that a card with
// less has fewer pages of it: 64 KB one, 128 KB two; the text pages and the
// two-colour page fit on the smallest card. Every other adapter's memory is
// what the table above has.
inline constexpr int kFullEgaMemoryKb = 256;
constexpr int PagesFor(Adapter adapter, int mode, int egaMemoryKb) {
  const int pages = PagesFor(adapter, mode);
  if (adapter != Adapter::Ega || mode != kColorGraphics) return pages;
  const int fit = egaMemoryKb / 64;
  return fit < pages ? fit : pages;
}
