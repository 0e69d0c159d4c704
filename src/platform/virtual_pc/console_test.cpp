// Console operations on the headless PC: modes and pages, the text window,
// wrapping and scrolling, control codes, colours, numbers, keys and events.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace console_test {

namespace {

// Runs the public console operations on a headless PC and checks the screen, cursor, colours, keys
// and clock readings they leave. The fixture builds a new machine for each test, a VGA one by
// default, and zeroes the two error globals. Tests that expect failures first arm SkipAndRecord,
// which notes the code and lets the test go on after the failed call. Text is read back through
// TextAt, which sees the visible page, or straight from the model when another page matters.
ErrorCode gLastError = 0;
int gErrors = 0;
// Answering SkipStep gives up the failed step, so the test can go on to inspect what the failure
// left behind.
TrapAnswer SkipAndRecord(ErrorCode code) {
  gLastError = code;
  ++gErrors;
  return TrapAnswer::SkipStep;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // The globals outlive a fixture, so a count left by an earlier test would otherwise leak into
  // this one.
  explicit ConsoleTest(Adapter adapter = Adapter::Vga) : pc_(Options(adapter)) {
    gLastError = 0;
    gErrors = 0;
  }
  static MachineOptions Options(Adapter adapter) {
    MachineOptions o;
    o.adapter = adapter;
    return o;
  }
  ConsoleModel& Model() { return pc_.Screen(); }
  HeadlessPc pc_;
};

TEST_F(ConsoleTest, PagesPerAdapterAndMode) {
  struct Case { Adapter adapter; int mode; int pages; };
  const Case cases[] = {
      {Adapter::Vga, 0, 8}, {Adapter::Vga, 2, 1}, {Adapter::Vga, 8, 4},
      {Adapter::Cga, 0, 4}, {Adapter::Cga, 2, 1}, {Adapter::Cga, 8, 0},
      {Adapter::Mda, 0, 1}, {Adapter::Mda, 2, 0}, {Adapter::Mda, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter) * 100 + c.mode);
    MachineOptions o;
    o.adapter = c.adapter;
    HeadlessPc h(o);
    ArmErrorTrap(SkipAndRecord);
    gErrors = 0;
    // A card that lacks the mode has 0 pages, so it gets only the failing call below, which then
    // asks for page 0.
    if (c.pages > 0) {
      SetScreen(c.mode, 1, c.pages - 1, c.pages - 1);
      EXPECT_EQ(gErrors, 0);
      EXPECT_EQ(h.Screen().mode, c.mode);
      EXPECT_EQ(h.Screen().activePage, c.pages - 1);
    }
    // Pages count from 0, so the count itself is the first bad number: page 8 for a VGA in mode 0.
    SetScreen(c.mode, 1, c.pages, 0);  // one page too many
    EXPECT_EQ(gLastError, kIllegalFunctionCall);
    EXPECT_EQ(gErrors, 1);
  }
}

TEST_F(ConsoleTest, FailedSetScreenLeavesDisplayAsItWas) {
  ArmErrorTrap(SkipAndRecord);
  SetScreen(0, 1, 2, 3);
  SetCursor(5, 5);
  PutText("kept");
  SetScreen(8, 0, 4, 0);  // mode 8 has pages 0 to 3 on a VGA
  EXPECT_EQ(gLastError, kIllegalFunctionCall);
  EXPECT_EQ(Model().mode, 0);
  EXPECT_EQ(Model().activePage, 2);
  EXPECT_EQ(Model().visiblePage, 3);
  // The text went to active page 2 while page 3 is shown, so the model is read directly; TextAt
  // would look at the wrong page.
  EXPECT_EQ(Model().pages[2].cells[ConsoleModel::Index(5, 5)].code, 'k');
}

TEST_F(ConsoleTest, ModeEightStartsBrightWhiteOnBlackAndPageChangeKeepsContents) {
  SetColors(3, 1);
  SetScreen(8, 0);
  EXPECT_EQ(Model().foreground, 15);
  EXPECT_EQ(Model().background, 0);
  SetScreen(0, 1, 0, 0);
  SetCursor(1, 1);
  PutText("A");
  SetColors(2, 4);
  SetScreen(0, 1, 1, 0);  // only the pages change
  // The A was written to page 0, which stays visible while page 1 becomes the active one.
  EXPECT_EQ(pc_.TextAt(1, 1, 1), "A");
  EXPECT_EQ(Model().foreground, 2);
  EXPECT_EQ(Model().background, 4);
}

TEST_F(ConsoleTest, ActiveAndVisiblePagesAreIndependent) {
  SetScreen(0, 1, 1, 0);
  SetCursor(1, 1);
  PutText("on page one");
  EXPECT_EQ(pc_.TextAt(1, 1, 11), "           ");  // page 0 is shown
  SetScreen(0, 1, 1, 1);
  EXPECT_EQ(pc_.TextAt(1, 1, 11), "on page one");
}

TEST_F(ConsoleTest, BorderInGraphicsModeAppliesColorsThenFails) {
  ArmErrorTrap(SkipAndRecord);
  SetScreen(8, 0);
  // The third argument is the border. The two colours are applied before it fails, so they must
  // read 4 and 2 afterwards.
  SetColors(4, 2, 1);
  EXPECT_EQ(gLastError, kIllegalFunctionCall);
  EXPECT_EQ(Model().foreground, 4);
  EXPECT_EQ(Model().background, 2);
  gErrors = 0;
  SetColors(5, 6);
  EXPECT_EQ(gErrors, 0);
}

TEST_F(ConsoleTest, OutOfRangeArgumentsFailWithIllegalFunctionCall) {
  ArmErrorTrap(SkipAndRecord);
  SetCursor(26, 1);
  SetCursor(1, 0);
  SetColors(16, 0);
  SetColors(0, 0, 16);
  SetTextWindow(0, 25);
  SetTextWindow(10, 9);
  SetScreen(3);
  // One error for each call above: row 26, column 0, foreground 16, border 16, window top 0, a
  // window whose bottom lies above its top, and mode 3.
  EXPECT_EQ(gErrors, 7);
  EXPECT_EQ(gLastError, kIllegalFunctionCall);
}

TEST_F(ConsoleTest, PutLineOnLastRowOfWindowScrollsOnlyTheWindow) {
  // Window 1 to 24: row 24 scrolls rows 1 to 24, row 25 stays.
  SetTextWindow(1, 24);
  // Marks row 1 with A, row 24 with X and row 25 with Y. The cursor may be set on row 25 although
  // it lies outside the window.
  for (int row = 1; row <= 25; ++row) {
    SetCursor(row, 1);
    PutText(std::string(1, static_cast<char>('A' + row - 1)));
  }
  SetCursor(24, 10);
  // The x is drawn on row 24 and the line end then scrolls, so it is found on row 23, beside the X
  // that moved up with it.
  PutLine("x");
  EXPECT_EQ(pc_.TextAt(1, 1, 1), "B");
  EXPECT_EQ(pc_.TextAt(22, 1, 1), "W");
  EXPECT_EQ(pc_.TextAt(23, 1, 1), "X");
  EXPECT_EQ(pc_.TextAt(23, 10, 1), "x");
  EXPECT_EQ(pc_.TextAt(24, 1, 10), "          ");
  EXPECT_EQ(pc_.TextAt(25, 1, 1), "Y");
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);
}

// The full window ends at row 25, so row 24 is not its last row and the line end has no reason to
// scroll.
TEST_F(ConsoleTest, PutLineOnRow24WithFullWindowOnlyMovesDown) {
  SetCursor(1, 1);
  PutText("top");
  SetCursor(24, 1);
  PutLine("x");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(pc_.TextAt(1, 1, 3), "top");
}

TEST_F(ConsoleTest, TextEndingInColumn80MovesDownOneRow) {
  SetCursor(3, 71);
  // Ten characters from column 71 end exactly in column 80. The pending wrap and the line end
  // count as one move, giving row 4 and not row 5.
  PutLine("0123456789");
  EXPECT_EQ(CursorRow(), 4);
  EXPECT_EQ(CursorColumn(), 1);
  // PutText past column 80 continues at column 1 of the next row.
  SetCursor(5, 79);
  PutText("abc");
  EXPECT_EQ(pc_.TextAt(5, 79, 2), "ab");
  EXPECT_EQ(pc_.TextAt(6, 1, 1), "c");
  EXPECT_EQ(CursorColumn(), 2);
}

TEST_F(ConsoleTest, SavingAndRestoringTheCursorKeepsAPendingWrap) {
  // What a clock tick does between two writes: read the cursor, write
  // elsewhere, put the cursor back.
  SetCursor(3, 75);
  PutText("ABCDEF");
  // Six characters from column 75 leave a wrap pending on row 3. Reading the cursor marks that
  // row, which is what lets SetCursor below make the wrap pending again.
  const int row = CursorRow(), column = CursorColumn();
  SetCursor(8, 48);
  PutLine(" RUNNING TIME: ");
  SetCursor(row, column);
  PutText("G");
  EXPECT_EQ(pc_.TextAt(3, 75, 6), "ABCDEF");
  EXPECT_EQ(pc_.TextAt(4, 1, 1), "G");
  // Without a saved position, column 80 is written in place.
  SetCursor(3, 80);
  PutText("H");
  EXPECT_EQ(pc_.TextAt(3, 80, 1), "H");
}

TEST_F(ConsoleTest, EightyColumnsOnRow25ScrollsOnce) {
  SetCursor(1, 1);
  PutText("gone");
  SetCursor(2, 1);
  PutText("kept");
  SetCursor(25, 1);
  // The 80 characters leave a wrap pending on row 25 and the line end uses it up. A second scroll
  // would push "kept" off row 1.
  PutLine(std::string(80, '='));
  EXPECT_EQ(pc_.TextAt(1, 1, 4), "kept");
  EXPECT_EQ(pc_.TextAt(24, 1, 3), "===");
  EXPECT_EQ(pc_.TextAt(25, 1, 3), "   ");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCodesActAndOtherCodesAreDrawn) {
  SetCursor(10, 10);
  const char text[] = {'a', 8, 'b', 0, 27, 127, 'c'};
  PutText(std::string_view(text, sizeof text));
  EXPECT_EQ(pc_.TextAt(10, 10, 7), "a◘b ←⌂c");  // 8 is the inverse bullet, 0 a blank
  EXPECT_EQ(CursorColumn(), 17);

  struct Case { char code; int row, column; };
  // Each case starts at row 10, column 10 and gives the position after its code. Tab stops lie
  // eight columns apart from column 1, so code 9 goes from column 10 to 17.
  const Case moves[] = {
      {28, 10, 11}, {29, 10, 9}, {30, 9, 10}, {31, 11, 10},
      {13, 11, 1}, {10, 11, 1}, {11, 1, 1}, {9, 10, 17},
  };
  for (const Case& c : moves) {
    SCOPED_TRACE(static_cast<int>(c.code));
    SetCursor(10, 10);
    PutText(std::string(1, c.code));
    EXPECT_EQ(CursorRow(), c.row);
    EXPECT_EQ(CursorColumn(), c.column);
  }
  const int beeps = pc_.Beeps();
  PutText("\a");
  EXPECT_EQ(pc_.Beeps(), beeps + 1);
  PutText("\f");  // clears the window and homes the cursor
  EXPECT_EQ(pc_.TextAt(10, 10, 7), "       ");
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ConsoleTest, CellShowsLowThreeBitsOfBackground) {
  struct Case { int fg, bg, shownBg; };
  // Only the background is cut to three bits: 11 & 7 = 3, 9 & 7 = 1 and 15 & 7 = 7, while
  // foregrounds 9 and 14 stay whole.
  const Case cases[] = {{0, 11, 3}, {9, 9, 1}, {0, 15, 7}, {14, 4, 4}};
  for (const Case& c : cases) {
    SetColors(c.fg, c.bg);
    SetCursor(1, 1);
    PutText("x");
    EXPECT_EQ(pc_.CellAt(1, 1).foreground, c.fg);
    EXPECT_EQ(pc_.CellAt(1, 1).background, c.shownBg);
  }
}

TEST_F(ConsoleTest, ClearScreenBlanksTheWindowInCurrentColours) {
  SetCursor(1, 1);
  PutText("row one");
  SetCursor(25, 1);
  PutText("row 25");
  SetTextWindow(2, 24);
  SetColors(7, 1);
  ClearScreen();
  EXPECT_EQ(pc_.TextAt(1, 1, 7), "row one");
  EXPECT_EQ(pc_.TextAt(25, 1, 6), "row 25");
  EXPECT_EQ(pc_.CellAt(2, 1).background, 1);
  // Row 1 lies above the window, so it keeps the background it had before SetColors.
  EXPECT_EQ(pc_.CellAt(1, 40).background, 0);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(ConsoleTest, PutNumberWritesTheNumberFormat) {
  struct Case { double value; LineEnd end; std::string_view text; int row, column; };
  // A number that is not negative has a blank in place of the sign, and a blank follows each
  // number. So 12 takes four cells and leaves the cursor in column 5.
  const Case cases[] = {
      {12, LineEnd::Stay, " 12 ", 1, 5},
      {1000000, LineEnd::Stay, " 1000000 ", 1, 10},
      {3.4e38, LineEnd::Stay, " 3.4E+38 ", 1, 10},
      {-4, LineEnd::NewLine, "-4 ", 2, 1},
  };
  for (const Case& c : cases) {
    SetCursor(1, 1);
    // The dots show that the blanks around the number are really written and were not just there
    // already.
    PutText(std::string(20, '.'));
    SetCursor(1, 1);
    PutNumber(c.value, c.end);
    EXPECT_EQ(pc_.TextAt(1, 1, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(CursorRow(), c.row);
    EXPECT_EQ(CursorColumn(), c.column);
  }
}

TEST_F(ConsoleTest, PutNumberOutsideSingleRangeFailsWithOverflowAndWritesNothing) {
  ArmErrorTrap(SkipAndRecord);
  SetCursor(1, 1);
  PutNumber(3.5e38);
  EXPECT_EQ(gLastError, kOverflow);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(pc_.TextAt(1, 1, 3), "   ");
  PutNumber(3.4028235e38);  // rounds to the largest single
  // The count is still 1 from the first call, so this value raised nothing.
  EXPECT_EQ(gErrors, 1);
}

TEST_F(ConsoleTest, PollKeyGivesCharactersAndExtendedKeys) {
  EXPECT_TRUE(PollKey().Empty());
  pc_.KeyArrives(KeyEvent{'a', 0x1E, 0});
  pc_.KeyArrives(KeyEvent{0, 0x3B, 0});  // F1
  pc_.KeyArrives(KeyEvent{27, 1, 0});
  EXPECT_EQ(std::string(PollKey().View()), "a");
  // The explicit length 2 is needed because the text begins with a zero byte, at which a plain
  // literal would end.
  EXPECT_EQ(std::string(PollKey().View()), std::string("\0\x3B", 2));
  EXPECT_EQ(std::string(PollKey().View()), "\x1B");
  EXPECT_TRUE(PollKey().Empty());
}

TEST_F(ConsoleTest, KeyBufferHoldsFifteenKeys) {
  // Twenty keys, a to t, arrive with none read in between. The first fifteen, a to o, are kept and
  // the later ones are lost.
  for (int i = 0; i < 20; ++i) pc_.KeyArrives(KeyEvent{static_cast<std::uint8_t>('a' + i), 0x1E, 0});
  std::string got;
  for (KeyText k = PollKey(); !k.Empty(); k = PollKey()) got += k.View();
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(ConsoleTest, TimeOfDayAndSecondsSinceMidnightFollowTheClock) {
  // 08:00:00 plus 5 h 7 min 9.5 s is 13:07:09.5, and the half second is dropped from the text.
  pc_.clock().AdvanceSeconds(3600.0 * 5 + 60 * 7 + 9.5);  // 08:00 start
  EXPECT_EQ(std::string(TimeOfDay().View()), "13:07:09");
  // At the resolution of the PC clock tick: 1193180 / 65536 ticks a second.
  const double seconds = 13 * 3600 + 7 * 60 + 9.5;
  const double ticks = static_cast<double>(static_cast<long long>(seconds * 1193180.0 / 65536.0));
  EXPECT_FLOAT_EQ(SecondsSinceMidnight(), static_cast<float>(ticks * 65536.0 / 1193180.0));
  // Two readings inside one clock tick are equal; a tick later they differ
  // by one tick.
  const double tick = 65536.0 / 1193180.0;
  pc_.clock().AdvanceSeconds((ticks + 1) * tick - seconds + 0.001);  // just after a tick
  const float first = SecondsSinceMidnight();
  // A tick lasts about 54.9 ms. Starting 1 ms into one, 0.9 of a tick leads to about 50.4 ms,
  // still the same tick; the further 0.2 leads to about 61.4 ms, in the next.
  pc_.clock().AdvanceSeconds(tick * 0.9);
  EXPECT_EQ(SecondsSinceMidnight(), first);
  pc_.clock().AdvanceSeconds(tick * 0.2);
  EXPECT_NEAR(SecondsSinceMidnight() - first, tick, 1e-3);
}

TEST_F(ConsoleTest, RandomNumbersAreUniformAndReseedable) {
  SeedRandom(100.0f);
  std::array<int, 5> buckets{};
  for (int i = 0; i < 5000; ++i) {
    const float r = NextRandom();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    // The assertions above keep the index between 0 and 4, as they end the test before a value
    // outside the range can be used.
    ++buckets[static_cast<std::size_t>(r * 5)];
  }
  // 5000 draws over five buckets average 1000 each. The fixed seed makes the draws repeatable, so
  // the tolerance of 120 does not pass or fail by chance from run to run.
  for (int b : buckets) EXPECT_NEAR(b, 1000, 120);
  SeedRandom(100.0f);
  const float a = NextRandom();
  SeedRandom(100.0f);
  EXPECT_EQ(NextRandom(), a);
  SeedRandom(100.0549f);  // one clock tick later
  EXPECT_NE(NextRandom(), a);
}

}  // namespace

}  // namespace console_test
