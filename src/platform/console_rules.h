// The console's rules that both PCs must agree on, kept here once: what an
// operation takes (colours, positions, windows, drawing areas; anything else
// fails with 5 and changes nothing), the trap key's shift state, and the
// time of day's text.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/shape_rules.h"
#include "platform/text.h"

constexpr bool ValidColor(int color) { return color >= 0 && color <= 15; }

constexpr bool ValidPosition(int row, int column) {
  return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
}

// Rows top to bottom of the screen, top at most bottom.
constexpr bool ValidTextWindow(int topRow, int bottomRow) {
  return topRow >= 1 && topRow <= bottomRow && bottomRow <= kScreenRows;
}

// Both corners on the screen, x1 != x2 and y1 != y2.
constexpr bool ValidDrawingArea(int x1, int y1, int x2, int y2) {
  const auto onX = [](int x) { return x >= 0 && x < kPixelWidth; };
  const auto onY = [](int y) { return y >= 0 && y < kPixelHeight; };
  return onX(x1) && onX(x2) && onY(y1) && onY(y2) && x1 != x2 && y1 != y2;
}

constexpr bool ValidRadius(int radius) { return radius >= 0 && radius <= kMaxRadius; }

// A shift state as the trap key compares it: either Shift counts as both,
// Scroll Lock and Insert do not count (Ctrl, Alt, Num Lock and Caps Lock
// must be as defined).
constexpr std::uint8_t TrapShiftState(std::uint8_t state) {
  if (state & (kLeftShift | kRightShift)) state |= kLeftShift | kRightShift;
  return static_cast<std::uint8_t>(state & ~(kScrollLock | kInsert));
}

// "HH:MM:SS", 24-hour, of a count of seconds since midnight; a count that
// ran past midnight wraps to the next day's time.
constexpr FixedText<8> TimeOfDayText(std::int32_t seconds) {
  seconds %= 86'400;
  const std::int32_t parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  FixedText<8> text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text.Append(':');
    text.Append(static_cast<char>('0' + parts[i] / 10));
    text.Append(static_cast<char>('0' + parts[i] % 10));
  }
  return text;
}
