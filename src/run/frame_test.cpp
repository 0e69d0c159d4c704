// The test screen frame as text and colour grids on colour and monochrome
// displays, the message line, and the repaint of the progress field.
#include "run/frame.h"

#include <gtest/gtest.h>

#include "run/burn_in_state.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace frame_test {

namespace {

// "~" stands for character 255, the blank that marks the empty MessageArea.
const std::vector<std::string> kFrameText = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                                                                              ║",
    "║                                             ┌──────────────────────────┐     ║",
    "║                                             │                          │     ║",
    "║                                             └──────────────────────────┘     ║",
    "║                                                                              ║",
    "║                                             ┌──────────────────────────┐     ║",
    "║                                             │                          │     ║",
    "║                                             └──────────────────────────┘     ║",
    "║                                                                              ║",
    "║                            ╔══════════════════╗                              ║",
    "║       ┌────────────────────╢~~~~~~~~~~~~~~~~~~╟─────────────────────┐        ║",
    "║       │                    ╚══════════════════╝                     │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       │                                                             │        ║",
    "║       └─────────────────────────────────────────────────────────────┘        ║",
    "║                                <ESC> TO EXIT                                 ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
    "                     ZYNTRAPLEX                                                 ",
    "                                                                                ",
};

// Lines light cyan (B), the title and the hint light grey (7), the blanks
// black on black.
const std::vector<std::string> kFrameForeground = {
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    "B000000000000000000000000000000000000000000000000000000000000000000000000000000B",
    "B000000000000000000000000000000000000000000000BBBBBBBBBBBBBBBBBBBBBBBBBBBB00000B",
    "B000000000000000000000000000000000000000000000B00000000000000000000000000B00000B",
    "B000000000000000000000000000000000000000000000BBBBBBBBBBBBBBBBBBBBBBBBBBBB00000B",
    "B000000000000000000000000000000000000000000000000000000000000000000000000000000B",
    "B000000000000000000000000000000000000000000000BBBBBBBBBBBBBBBBBBBBBBBBBBBB00000B",
    "B000000000000000000000000000000000000000000000B00000000000000000000000000B00000B",
    "B000000000000000000000000000000000000000000000BBBBBBBBBBBBBBBBBBBBBBBBBBBB00000B",
    "B000000000000000000000000000000000000000000000000000000000000000000000000000000B",
    "B0000000000000000000000000000BBBBBBBBBBBBBBBBBBBB000000000000000000000000000000B",
    "B0000000BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB00000000B",
    "B0000000B00000000000000000000BBBBBBBBBBBBBBBBBBBB000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000B0000000000000000000000000000000000000000000000000000000000000B00000000B",
    "B0000000BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB00000000B",
    "B000000000000000000000000077777777777777777777777700000000000000000000000000000B",
    "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    "77777777777777777777777777777777777777777777777777777777777777777777777000000000",
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000",
};

// Builds a grid of the shape that Foreground() and Background() return, 25 rows of 80 characters
// with one character per cell, so a screen in a single colour needs no table of its own.
std::vector<std::string> Uniform(char c) { return std::vector<std::string>(25, std::string(80, c)); }

// Works on a copy, so kFrameText keeps its placeholders. Only row 12 has any: 18 of them, one for
// each message cell in columns 31 to 48.
std::vector<std::string> WithGlyph255(std::vector<std::string> rows) {
  for (auto& row : rows) {
    // Each pass replaces the first "~" left and searches again from the start of the row, so the
    // loop relies on the inserted text holding no "~" itself. Searching by byte works among the
    // line characters, because no byte of a multi-byte UTF-8 sequence equals an ASCII character.
    for (std::size_t at; (at = row.find('~')) != std::string::npos;) row.replace(at, 1, GlyphText(255));
  }
  return rows;
}

// Gives each test a known BurnInState. The HeadlessPc is left to the tests, which create it before
// their first console call; two of them need a new one for each display kind.
class FrameTest : public ::testing::Test {
 protected:
  FrameTest() {
    // BurnInState is global and outlives a test, so whatever an earlier test left in it is cleared
    // here. GoogleTest constructs the fixture anew for each TEST_F, but cases looped inside one
    // test share the record and must set what they depend on.
    BurnInState = BurnInStateRecord{};
    // Row 24 of the frame shows this line. The blanks appended up to kTitleLineLength count as
    // written cells: the foreground grid is light grey on row 24 well past the last letter.
    BurnInState.TitleLine.Assign("                     ZYNTRAPLEX");
    while (BurnInState.TitleLine.length < kTitleLineLength) BurnInState.TitleLine.Append(' ');
  }
  // Whatever a test screen finds on the display before it draws.
  void FillScreen(char c, int foreground, int background) {
    SetColors(foreground, background);
    for (int row = 1; row <= 25; ++row) {
      // Each row is positioned explicitly, so the fill does not depend on where the cursor stands
      // after 80 characters.
      SetCursor(row, 1);
      PutText(std::string(80, c));
    }
  }
};

// Text and background must be the same on both displays; only the foreground differs, with its
// three values on colour and the single value F (15) on monochrome.
TEST_F(FrameTest, FrameCoversTheWholeScreenOnBothDisplays) {
  struct Case { DisplayKind kind; std::vector<std::string> foreground; const char* what; };
  const Case cases[] = {
      {DisplayKind::Color, kFrameForeground, "colour"},
      {DisplayKind::Monochrome, Uniform('F'), "monochrome: all bright white on black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so the monochrome frame cannot pass on cells that the colour
    // case drew.
    HeadlessPc h;
    BurnInState.ColorMode = c.kind;
    // An "x" occurs nowhere in the frame, so any cell the drawing misses shows up in the text
    // comparison, even one that should end up blank.
    FillScreen('x', 14, 2);
    SetTextWindow(1, 24);  // the frame sets the whole screen as its window
    DrawTestScreenFrame();
    EXPECT_EQ(h.Text(), WithGlyph255(kFrameText));
    EXPECT_EQ(h.Foreground(), c.foreground);
    EXPECT_EQ(h.Background(), Uniform('0'));
    // Done in bright white on black.
    EXPECT_EQ(h.Screen().foreground, 15);
    EXPECT_EQ(h.Screen().background, 0);
  }
}

// Goes by the order-independent trace rather than the final screen, since a blank written late on
// row 25 would look the same there. Full-width blank lines are counted, and any other line must
// lie above row 25.
TEST_F(FrameTest, NothingIsWrittenOnRow25AfterTheBlanking) {
  HeadlessPc h;
  h.StartTrace();
  DrawTestScreenFrame();
  const auto& trace = h.Trace();
  int blankLines = 0;
  for (const TraceEntry& e : trace) {
    // Only the entries that write a line matter here; the rest of the trace is passed over.
    if (e.op != ConsoleOp::PutLine) continue;
    // A line of 80 blanks counts as blanking and may lie on row 25, so it skips the row check
    // below.
    if (e.text == std::string(80, ' ')) {
      ++blankLines;
      continue;
    }
    EXPECT_LT(e.row, 25) << e.text;
  }
  // One blank line for each of the 25 screen rows. A further full-width blank written later would
  // make it 26 and fail here, although it passed the loop.
  EXPECT_EQ(blankLines, 25);
  // The title's line end on row 24 moved the cursor down without scrolling.
  EXPECT_EQ(h.TextRow(24), kFrameText[23]);
}

TEST_F(FrameTest, RepaintProgressFieldTouchesExactlyItsCells) {
  HeadlessPc h;
  FillScreen('x', 14, 2);
  // Differs from the fill in both colours, so a repainted cell and an untouched one cannot be
  // confused.
  SetColors(15, 0);
  RepaintProgressField();
  int shaded = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = h.CellAt(row, column);
      // The field inside its box: rows 15 to 19 and columns 17 to 63, both ends included.
      const bool inside = row >= 15 && row <= 19 && column >= 17 && column <= 63;
      if (inside) {
        ++shaded;
        // A Cell is character code, foreground, background; 177 is a shade character of code page
        // 437.
        EXPECT_EQ(cell, (Cell{177, 15, 0})) << row << "," << column;
      } else {
        EXPECT_EQ(cell, (Cell{'x', 14, 2})) << row << "," << column;
      }
    }
  }
  // Five rows of 47 columns make 235. The count goes by position, so it confirms the size of the
  // field, while the comparisons in the loop confirm what the cells hold.
  EXPECT_EQ(shaded, 235);
}

// The message has its own colours, and afterwards those of the Palette must be in force, not those
// the caller had set. The text is 18 characters long and so fills columns 31 to 48 exactly.
TEST_F(FrameTest, ShowMessageWritesBrightWhiteThenGivesThePaletteBack) {
  struct Case { DisplayKind kind; int foreground, background, border; };
  // The colours expected after the call. Monochrome ends at 15 on 0 although the Palette asks for
  // foreground 9.
  const Case cases[] = {
      {DisplayKind::Color, 9, 0, 3},
      {DisplayKind::Monochrome, 15, 0, 0},  // the border stays as it was
  };
  for (const Case& c : cases) {
    HeadlessPc h;
    BurnInState.ColorMode = c.kind;
    BurnInState.Palette = {9, 0, 3};
    // Neither the message's colours nor the Palette's, so simply restoring the caller's colours
    // would fail the checks below.
    SetColors(2, 4);
    ShowMessage(" TESTING DRIVE A: ");
    EXPECT_EQ(h.TextAt(12, 31, 18), " TESTING DRIVE A: ");
    for (int column = 31; column <= 48; ++column) EXPECT_EQ(h.CellAt(12, column).foreground, 15);
    EXPECT_EQ(h.CellAt(12, 31).background, 0);
    EXPECT_EQ(h.CellAt(12, 49).code, 32);  // nothing past the area
    EXPECT_EQ(h.Screen().foreground, c.foreground);
    EXPECT_EQ(h.Screen().background, c.background);
    // Border 3 comes from the Palette on the colour display; on monochrome it is still the 0 of
    // the new machine.
    EXPECT_EQ(h.Screen().border, c.border);
  }
}

}  // namespace

}  // namespace frame_test
