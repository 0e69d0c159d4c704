// The console's text rules, the same on every PC the program runs on: which
// codes act instead of being drawn (character 8 is drawn as its glyph), what
// each of them does, how the cursor wraps after column 80, and when the text
// window scrolls. A screen keeps its cursor and window in the fields named
// below and supplies the cells: Draw(code) draws one glyph at the cursor
// between TextBeforeDraw and TextAfterDraw, ScrollWindowUp() moves the
// window's rows up one, Clear() blanks the window and homes the cursor.
// Each PC keeps its cells its own way (a model in memory, the adapter's text memory); the rules are
// shared so that the two cannot drift apart cell for cell.
//
// Screen fields: int row, column (1-based), windowTop, windowBottom;
// bool pendingWrap (a character was drawn in column 80: the next one goes to
// column 1 of the next row); int wrapMarkRow (the row whose wrap was pending
// when the cursor was last read, 0 for none).
#pragma once

#include <array>
#include <cstdint>

// Bell, tab, line feed, home, clear, carriage return and the four cursor
// moves act; every other code, 8 included, is drawn as its glyph. Every code
// that acts is below 32.
inline constexpr std::array<bool, 256> kActingCodes = [] {
  std::array<bool, 256> acts{};
  for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31})
    acts[static_cast<std::size_t>(code)] = true;
  return acts;
}();

// Cursor to column 1 of the next row; at the window's last row the window
// scrolls up instead; below the window (row 25 with a window of rows 1 to
// 24) the cursor stays on its row.
template <class Screen>
void TextNewLine(Screen& s) {
  s.pendingWrap = false;
  s.column = 1;
  if (s.row == s.windowBottom) {
    s.ScrollWindowUp();
  } else if (s.row < 25) {
    ++s.row;
  }
}

// Before a character is drawn: a wrap left pending goes to the next row.
template <class Screen>
void TextBeforeDraw(Screen& s) {
  if (s.pendingWrap) {
    s.wrapMarkRow = 0;
    TextNewLine(s);
  }
}

// After a character is drawn: one column on; after column 80 the wrap waits
// for the next character, so a text that ends in column 80 leaves the
// cursor on its row.
template <class Screen>
void TextAfterDraw(Screen& s) {
  if (s.column == 80) {
    s.pendingWrap = true;
  } else {
    ++s.column;
  }
}

// A code of kActingCodes; bell() sounds the bell.
template <class Screen, class Bell>
void TextAct(Screen& s, std::uint8_t code, Bell bell) {
  switch (code) {
    case 7: bell(); break;
    case 9:  // to the next tab stop, every eighth column
      if (s.pendingWrap) TextNewLine(s);
      do s.Draw(32); while (!s.pendingWrap && (s.column - 1) % 8 != 0);
      break;
    case 10:
    case 13: TextNewLine(s); break;
    case 11:
      s.pendingWrap = false;
      s.row = s.windowTop;
      s.column = 1;
      break;
    case 12: s.Clear(); break;
    case 28:
      s.pendingWrap = false;
      if (s.column < 80) ++s.column;
      break;
    case 29:
      s.pendingWrap = false;
      if (s.column > 1) --s.column;
      break;
    case 30:
      s.pendingWrap = false;
      if (s.row > s.windowTop) --s.row;
      break;
    case 31:
      s.pendingWrap = false;
      if (s.row < s.windowBottom) ++s.row;
      break;
    default: break;
  }
}

// Putting the cursor back, at column 80, on the row whose wrap was pending
// when the cursor was read makes the wrap pending again: a handler that
// saves and restores the cursor leaves a text that ended in column 80 as
// it was. The position has been checked.
template <class Screen>
void TextPlaceCursor(Screen& s, int row, int column) {
  s.row = row;
  s.column = column;
  s.pendingWrap = column == 80 && row == s.wrapMarkRow;
  if (s.pendingWrap) s.wrapMarkRow = 0;
}

// Reading the cursor remembers a pending wrap's row (above).
template <class Screen>
void TextReadCursor(Screen& s) {
  if (s.pendingWrap) s.wrapMarkRow = s.row;
}
