// The console's text rules, the same on every PC the program runs on: which
// codes act instead of being drawn (character 8 is drawn as its glyph), what
// each of them does, how the cursor wraps after the last column, and when
// the text window scrolls. Each PC keeps its cells its own way (a model in
// memory, the adapter's text memory) behind what TextScreen asks of it; the
// rules are shared so that the two cannot drift apart cell for cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/console.h"

// What a screen offers the rules: its cursor (row and column, 1-based), its
// text window (rows windowTop to windowBottom), pendingWrap (a character was
// drawn in the last column: the next one goes to column 1 of the next row),
// wrapMarkRow (the row whose wrap was pending when the cursor was last read,
// 0 for none); PutRun(codes, n), which draws n glyphs on the cursor's row
// from the cursor's column on in the colours in force, the cursor left
// where it was; ScrollWindowUp(), which moves the window's rows up one and
// blanks the last; and Clear(), which blanks the window and homes the
// cursor.
template <class S>
concept TextScreen = requires(S& s, const char* codes, std::size_t n) {
  requires std::is_same_v<decltype(s.row), int> && std::is_same_v<decltype(s.column), int>;
  requires std::is_same_v<decltype(s.windowTop), int> &&
           std::is_same_v<decltype(s.windowBottom), int>;
  requires std::is_same_v<decltype(s.pendingWrap), bool> &&
           std::is_same_v<decltype(s.wrapMarkRow), int>;
  s.PutRun(codes, n);
  s.ScrollWindowUp();
  s.Clear();
};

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
// scrolls up instead; below the window (the last row with a window that
// ends above it) the cursor stays on its row.
template <TextScreen Screen>
void TextNewLine(Screen& s) {
  s.pendingWrap = false;
  s.column = 1;
  if (s.row == s.windowBottom) {
    s.ScrollWindowUp();
  } else if (s.row < kScreenRows) {
    ++s.row;
  }
}

// Before a character is drawn: a wrap left pending goes to the next row.
template <TextScreen Screen>
void TextBeforeDraw(Screen& s) {
  if (s.pendingWrap) {
    s.wrapMarkRow = 0;
    TextNewLine(s);
  }
}

// After a character is drawn: one column on; after the last column the
// wrap waits for the next character, so a text that ends in the last column
// leaves the cursor on its row.
template <TextScreen Screen>
void TextAfterDraw(Screen& s) {
  if (s.column == kScreenColumns) {
    s.pendingWrap = true;
  } else {
    ++s.column;
  }
}

// One glyph at the cursor, the cursor moved on.
template <TextScreen Screen>
void TextDraw(Screen& s, std::uint8_t code) {
  TextBeforeDraw(s);
  const char c = static_cast<char>(code);
  s.PutRun(&c, 1);
  TextAfterDraw(s);
}

// Draws codes as TextDraw would one by one, up to the first code that acts
// or the end, a row's run at a time; gives how many it drew.
template <TextScreen Screen>
std::size_t TextDrawRun(Screen& s, const char* codes, std::size_t count) {
  std::size_t drawn = 0;
  while (drawn < count && !kActingCodes[static_cast<std::uint8_t>(codes[drawn])]) {
    TextBeforeDraw(s);
    const auto room = static_cast<std::size_t>(kScreenColumns + 1 - s.column);
    const std::size_t limit = count - drawn < room ? count - drawn : room;
    std::size_t n = 1;
    while (n < limit) {
      const auto code = static_cast<std::uint8_t>(codes[drawn + n]);
      if (code < 32 && kActingCodes[code]) break;  // every code that acts is below 32
      ++n;
    }
    s.PutRun(codes + drawn, n);
    drawn += n;
    if (n == room) {
      s.column = kScreenColumns;
      s.pendingWrap = true;
    } else {
      s.column += static_cast<int>(n);
    }
  }
  return drawn;
}

// A code of kActingCodes; bell() sounds the bell.
template <TextScreen Screen, class Bell>
void TextAct(Screen& s, std::uint8_t code, Bell bell) {
  switch (code) {
    case 7: bell(); break;
    case 9:  // to the next tab stop, every eighth column
      if (s.pendingWrap) TextNewLine(s);
      do TextDraw(s, 32); while (!s.pendingWrap && (s.column - 1) % 8 != 0);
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
      if (s.column < kScreenColumns) ++s.column;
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

// Putting the cursor back, at the last column, on the row whose wrap was
// pending when the cursor was read makes the wrap pending again: a handler
// that saves and restores the cursor leaves a text that ended in the last
// column as it was. The position has been checked.
template <TextScreen Screen>
void TextPlaceCursor(Screen& s, int row, int column) {
  s.row = row;
  s.column = column;
  s.pendingWrap = column == kScreenColumns && row == s.wrapMarkRow;
  if (s.pendingWrap) s.wrapMarkRow = 0;
}

// Reading the cursor remembers a pending wrap's row (above).
template <TextScreen Screen>
void TextReadCursor(Screen& s) {
  if (s.pendingWrap) s.wrapMarkRow = s.row;
}

// Writes a text as the console's PutText writes it: runs of drawn
// characters, and the codes that act one by one; bell() sounds the bell.
template <TextScreen Screen, class Bell>
void TextWrite(Screen& s, std::string_view text, Bell bell) {
  std::size_t i = 0;
  while (i < text.size()) {
    i += TextDrawRun(s, text.data() + i, text.size() - i);
    if (i < text.size()) TextAct(s, static_cast<std::uint8_t>(text[i++]), bell);
  }
}
