// The shared text rules on a screen of their own: a grid of codes that
// counts its scrolls and clears, as either PC's screen would supply them.
#include "platform/text_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

// Everything below is this file's own, kept apart from the test files built with it.
namespace text_rules_test {

namespace {

struct GridScreen {
  int row = 1, column = 1, windowTop = 1, windowBottom = 25, wrapMarkRow = 0;
  bool pendingWrap = false;
  std::array<std::string, 25> rows;
  int scrolls = 0, clears = 0, bells = 0;

  GridScreen() { rows.fill(std::string(80, ' ')); }
  void PutRun(const char* codes, std::size_t n) {
    ASSERT_LE(static_cast<std::size_t>(column - 1) + n, 80u) << "a run past the row's end";
    rows[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), n, codes, n);
  }
  void ScrollWindowUp() {
    ++scrolls;
    for (int r = windowTop; r < windowBottom; ++r)
      rows[static_cast<std::size_t>(r - 1)] = rows[static_cast<std::size_t>(r)];
    rows[static_cast<std::size_t>(windowBottom - 1)] = std::string(80, ' ');
  }
  void Clear() {
    ++clears;
    row = windowTop;
    column = 1;
    pendingWrap = false;
  }
  void Write(std::string_view text) { TextWrite(*this, text, [this] { ++bells; }); }
};
static_assert(TextScreen<GridScreen>);

// Drawn a row's run at a time or glyph by glyph, a text leaves the same
// screen and cursor: at the row's end, across scrolls, around acting codes.
TEST(TextRulesTest, RunsDrawAsGlyphByGlyph) {
  struct Case {
    int row, column;
    std::string_view text;
  };
  const std::string longText(200, 'N');
  // Named: a temporary would be gone before the loop reads the case's view of it.
  const std::string twoLongTexts = longText + "\a" + longText;
  for (const Case& c : {Case{1, 75, "ABCDEFGHIJ"}, Case{25, 70, longText}, Case{3, 80, "X\tY\r\nZ"},
                        Case{24, 1, twoLongTexts}}) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    GridScreen runs, glyphs;
    runs.row = glyphs.row = c.row;
    runs.column = glyphs.column = c.column;
    runs.Write(c.text);
    for (char ch : c.text) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (kActingCodes[code]) {
        TextAct(glyphs, code, [&glyphs] { ++glyphs.bells; });
      } else {
        TextDraw(glyphs, code);
      }
    }
    EXPECT_EQ(runs.rows, glyphs.rows);
    EXPECT_EQ(runs.row, glyphs.row);
    EXPECT_EQ(runs.column, glyphs.column);
    EXPECT_EQ(runs.pendingWrap, glyphs.pendingWrap);
    EXPECT_EQ(runs.scrolls, glyphs.scrolls);
    EXPECT_EQ(runs.bells, glyphs.bells);
  }
}

TEST(TextRulesTest, OnlyTheListedCodesAct) {
  for (int code = 0; code < 256; ++code) {
    const bool acts = code == 7 || code == 9 || code == 10 || code == 11 || code == 12 ||
                      code == 13 || (code >= 28 && code <= 31);
    EXPECT_EQ(kActingCodes[static_cast<std::size_t>(code)], acts) << code;
  }
}

TEST(TextRulesTest, CharacterEightIsAGlyph) {
  GridScreen s;
  s.column = 5;
  s.Write("\x08");
  EXPECT_EQ(s.rows[0][4], '\x08');
  EXPECT_EQ(s.column, 6);
}

TEST(TextRulesTest, ColumnEightyLeavesTheWrapPending) {
  GridScreen s;
  s.column = 79;
  s.Write("AB");
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.column, 80);
  EXPECT_TRUE(s.pendingWrap);
  TextNewLine(s);  // a line that ended in column 80 moves down one row, not two
  EXPECT_EQ(s.row, 2);
  s.column = 80;
  s.Write("CD");
  EXPECT_EQ(s.rows[2][0], 'D');
}

TEST(TextRulesTest, NewLineScrollsOnlyAtTheWindowsLastRow) {
  struct Case {
    int windowBottom, row, rowAfter, scrolls;
  };
  for (const Case c : {Case{24, 24, 24, 1}, Case{25, 24, 25, 0}, Case{25, 25, 25, 1},
                       Case{24, 25, 25, 0}}) {
    GridScreen s;
    s.windowBottom = c.windowBottom;
    s.row = c.row;
    TextNewLine(s);
    EXPECT_EQ(s.row, c.rowAfter) << c.windowBottom << "/" << c.row;
    EXPECT_EQ(s.scrolls, c.scrolls) << c.windowBottom << "/" << c.row;
  }
}

TEST(TextRulesTest, ControlCodesMoveTheCursor) {
  struct Case {
    const char* text;
    int row, column, bells, clears;
  };
  const Case cases[] = {
      {"AB\t", 5, 9, 0, 0},    // tab to the next stop, blanks drawn
      {"\x07", 5, 1, 1, 0},    // bell
      {"AB\r", 6, 1, 0, 0},    // carriage return is a new line
      {"AB\n", 6, 1, 0, 0},
      {"AB\x0B", 1, 1, 0, 0},  // home: the window's top row
      {"\x0C", 1, 1, 0, 1},    // clear
      {"\x1C\x1C", 5, 3, 0, 0},
      {"\x1D", 5, 1, 0, 0},    // no move left of column 1
      {"\x1E", 4, 1, 0, 0},
      {"\x1F", 6, 1, 0, 0},
  };
  for (const Case& c : cases) {
    GridScreen s;
    s.row = 5;
    s.Write(c.text);
    EXPECT_EQ(s.row, c.row) << c.text;
    EXPECT_EQ(s.column, c.column) << c.text;
    EXPECT_EQ(s.bells, c.bells) << c.text;
    EXPECT_EQ(s.clears, c.clears) << c.text;
  }
}

TEST(TextRulesTest, ACursorPutBackAtTheWrapMarkKeepsThePendingWrap) {
  GridScreen s;
  s.row = 3;
  s.column = 80;
  s.Write("X");
  TextReadCursor(s);  // a handler saves the cursor (3, 80)
  TextPlaceCursor(s, 10, 5);
  TextPlaceCursor(s, 3, 80);  // and puts it back
  EXPECT_TRUE(s.pendingWrap);
  s.Write("Y");
  EXPECT_EQ(s.rows[3][0], 'Y');
  TextPlaceCursor(s, 3, 80);  // the mark was used up
  EXPECT_FALSE(s.pendingWrap);
}

}  // namespace

}  // namespace text_rules_test
