// Start-up, the menu screen cell for cell, the menu keys, and Esc on the menu.
#include "control/menu.h"

#include <gtest/gtest.h>

#include "run/burn_in_state.h"
#include "control/start_up.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace menu_test {

namespace {

// True once the program has polled for a key and found none. Start-up and drawing are then over,
// and keys pressed by the script reach the menu loop.
bool MenuWaitsForKeys(HeadlessPc& h) { return h.EmptyPolls() > 0; }

// Two floppy drives by default, so item 1 asks its questions unless a test passes 1.
MachineOptions Machine(Adapter adapter, int floppies = 2) {
  MachineOptions o;
  o.adapter = adapter;
  o.floppies = floppies;
  return o;
}

// The expected screen, built from the description of the title screen.
struct Grid {
  std::vector<std::string> text;  // UTF-8 per row
  std::vector<std::string> fg, bg;
  // One string per cell, as the line characters and the diamond take several bytes in UTF-8; a
  // plain string per row would lose the link between index and column.
  std::vector<std::vector<std::string>> glyphs;

  // Starts as blanks in black on black. Colours are one hex digit per cell, so F stands for colour
  // 15.
  Grid() : fg(25, std::string(80, '0')), bg(25, std::string(80, '0')),
           glyphs(25, std::vector<std::string>(80, " ")) {}
  // Row and column count from 1 and are not checked, so the run must fit in its row. A later Put
  // replaces what an earlier one left, which lets ExpectedMenu layer the screen as the program
  // does.
  void Put(int row, int column, const std::vector<std::string>& cells, char f, char b) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto c = static_cast<std::size_t>(column - 1) + i;
      glyphs[static_cast<std::size_t>(row - 1)][c] = cells[i];
      fg[static_cast<std::size_t>(row - 1)][c] = f;
      bg[static_cast<std::size_t>(row - 1)][c] = b;
    }
  }
  // Makes each byte a cell, so it suits ASCII only; other characters go through the overload that
  // takes cells.
  void Put(int row, int column, std::string_view ascii, char f, char b) {
    std::vector<std::string> cells;
    for (char c : ascii) cells.emplace_back(1, c);
    Put(row, column, cells, f, b);
  }
  // Joins the cells of each row into the UTF-8 form that HeadlessPc::Text returns.
  std::vector<std::string> Text() const {
    std::vector<std::string> rows;
    for (const auto& r : glyphs) {
      std::string s;
      for (const auto& g : r) s += g;
      rows.push_back(s);
    }
    return rows;
  }
};

std::vector<std::string> Cells(std::string_view utf8Run, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), std::string(utf8Run));
}

// Positions and texts are written out here instead of being taken from menu.cpp, so an accidental
// change of the layout there makes the comparison fail.
Grid ExpectedMenu(bool color) {
  // On monochrome every pair chosen through the colour rules is 15 on 0;
  // the maker's notice is black on bright white (shown light grey) anyway.
  auto f = [&](char c) { return color ? c : 'F'; };
  auto b = [&](char c) { return color ? c : '0'; };
  Grid g;
  // The odd row opens in the middle of a brick: 5 cells, then 7 times a diamond with 9 cells, then
  // 5 closing cells, 80 in all. The first diamond falls on column 6, the last on column 76.
  std::vector<std::string> odd = {"N", "-", "I", "N", " "};
  for (int i = 0; i < 7; ++i) {
    odd.push_back("♦");
    for (char c : std::string_view(" BURN-IN ")) odd.emplace_back(1, c);
  }
  for (const char* s : {"♦", " ", "B", "U", " "}) odd.push_back(s);
  // Eight bricks of 9 cells with 7 diamonds between them make 79 cells; the closing blank fills
  // column 80.
  std::vector<std::string> even;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) even.push_back("♦");
    for (char c : std::string_view(" BURN-IN ")) even.emplace_back(1, c);
  }
  even.push_back(" ");
  g.fg[24].assign(80, '7');  // row 25 keeps the blank of the clear before any colour was set
  for (int row = 1; row <= 24; ++row) g.Put(row, 1, row % 2 ? odd : even, f('9'), b('0'));
  for (int row = 6; row <= 18; ++row) g.Put(row, 18, Cells(" ", 45), f('1'), b('1'));
  for (int row : {6, 18}) {
    g.Put(row, 20, Cells("─", 41), f('F'), b('1'));
    g.Put(row, 19, Cells("■", 1), f('F'), b('1'));
    g.Put(row, 61, Cells("■", 1), f('F'), b('1'));
  }
  for (int row = 7; row <= 17; ++row) {
    g.Put(row, 19, Cells("│", 1), f('F'), b('1'));
    g.Put(row, 61, Cells("│", 1), f('F'), b('1'));
  }
  g.Put(22, 9, " ZYNTRAPLEX (C) 2026 ZYNTRAPLEX DEVELOPERS  PC BURN-IN EXERCISER ", '0', '7');
  const char* labels[] = {" FLOPPY DRIVES ", " HARD DRIVE ", " MEMORY BASE", " SERIAL PORTS ",
                          " VIDEO CARD ", " CPU FUNCTIONS ", " BEGIN TESTS "};
  for (int i = 0; i < 7; ++i) {
    g.Put(10 + i, 35, labels[i], f('7'), b('1'));
    g.Put(10 + i, 32, "[" + std::to_string(i + 1) + "]", f('7'), b('1'));
  }
  g.Put(8, 29, " EQUIPENT TO BE TESTED ", f('F'), b('1'));
  return g;
}

// Compares glyphs and both colours row by row, so a failure names the row and the layer that
// differs.
void ExpectScreen(const HeadlessPc& h, const Grid& g) {
  const auto text = h.Text();
  const auto expected = g.Text();
  const auto fg = h.Foreground();
  const auto bg = h.Background();
  for (std::size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(text[r], expected[r]) << "row " << r + 1;
    EXPECT_EQ(fg[r], g.fg[r]) << "foreground of row " << r + 1;
    EXPECT_EQ(bg[r], g.bg[r]) << "background of row " << r + 1;
  }
}

class MenuTest : public ::testing::Test {
 protected:
  // BurnInState is global and outlives each HeadlessPc, so selections of one test would otherwise
  // carry over into the next.
  MenuTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(MenuTest, MenuScreenCellForCellInColour) {
  HeadlessPc h(Machine(Adapter::Vga));
  h.WaitFor(MenuWaitsForKeys);
  // The menu loop never returns by itself; the run comes back because the script has no step left
  // once the wait is met.
  const RunResult r = h.Run(StartUp);
  EXPECT_TRUE(r.scriptDone);
  EXPECT_EQ(BurnInState.ColorMode, DisplayKind::Color);
  ExpectScreen(h, ExpectedMenu(true));
  // The colours DrawMenuScreen sets last, after all its texts.
  EXPECT_EQ(h.Screen().foreground, 15);
  EXPECT_EQ(h.Screen().background, 0);
  EXPECT_EQ(h.Screen().mode, kTextMode);
}

TEST_F(MenuTest, MenuScreenOnMonochromeIsBrightWhiteOnBlack) {
  HeadlessPc h(Machine(Adapter::Mda));
  h.WaitFor(MenuWaitsForKeys);
  h.Run(StartUp);
  EXPECT_EQ(BurnInState.ColorMode, DisplayKind::Monochrome);
  ExpectScreen(h, ExpectedMenu(false));
}

TEST_F(MenuTest, CgaHasTheGraphicsModeAndIsColour) {
  HeadlessPc h(Machine(Adapter::Cga));
  h.WaitFor(MenuWaitsForKeys);
  h.Run(StartUp);
  EXPECT_EQ(BurnInState.ColorMode, DisplayKind::Color);
}

TEST_F(MenuTest, TitleLineHoldsTheNameAtCharacters22To31) {
  HeadlessPc h;
  h.WaitFor(MenuWaitsForKeys);
  h.Run(StartUp);
  // 21 blanks, 10 letters and 40 blanks: 71 characters, with the name at 22 to 31.
  EXPECT_EQ(std::string(BurnInState.TitleLine.View()),
            std::string(21, ' ') + "ZYNTRAPLEX" + std::string(40, ' '));
}

TEST_F(MenuTest, ItemKeysToggleTheirMarks) {
  struct Case { std::string keys; int row; bool selected; };
  // An odd number of presses selects and an even number clears, with the shifted key counting as
  // the same item: "3#" ends off, "6^6" ends on.
  const Case cases[] = {
      {"2", 11, true}, {"22", 11, false}, {"@", 11, true}, {"3#", 12, false},
      {"4", 13, true}, {"5", 14, true}, {"^", 15, true}, {"6^6", 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    h.WaitFor(MenuWaitsForKeys);
    for (char k : c.keys) h.Press(k);
    // Gives the program time to handle the keys before the script runs out and the run stops.
    h.Checkpoints(20);
    h.Run(StartUp);
    // Menu lines start at row 10, so row 13 is item 3 and its mark the digit 4. The mark is the
    // plain digit even when the shifted key was pressed.
    const auto item = static_cast<std::size_t>(c.row - 10);
    EXPECT_EQ(BurnInState.SelectionFlag[item], c.selected);
    const Cell mark = h.CellAt(c.row, 33);
    EXPECT_EQ(mark.code, '1' + c.row - 10);
    EXPECT_EQ(mark.foreground, c.selected ? 1 : 7);
    EXPECT_EQ(mark.background, c.selected ? 7 : 1);
  }
}

TEST_F(MenuTest, OtherKeysAndSevenWithNothingSelectedAreIgnored) {
  HeadlessPc h;
  h.WaitFor(MenuWaitsForKeys);
  // The last two events carry a scan code but no character; 3B is F1.
  h.Press('7').Press('&').Press('x').Press(KeyEvent{0, 0x3B, 0}).Press(KeyEvent{0, 0x02, 0});
  h.Checkpoints(20);
  h.StartTrace();
  const RunResult r = h.Run(StartUp);
  EXPECT_TRUE(r.scriptDone);
  for (bool flag : BurnInState.SelectionFlag) EXPECT_FALSE(flag);
  // Drawing the menu and nothing after it.
  ExpectScreen(h, ExpectedMenu(true));
  // A beep would mean that the floppy questions had been opened.
  EXPECT_EQ(h.Beeps(), 0);
}

TEST_F(MenuTest, TwoDriveQuestionsGiveTheFloppyChoice) {
  struct Case { char a, b; int choice; };
  // The choice is 1 for A plus 2 for B, and the cases mix capital and small letters because both
  // are accepted.
  const Case cases[] = {{'N', 'n', 0}, {'Y', 'N', 1}, {'n', 'y', 2}, {'y', 'Y', 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE((std::string{c.a, c.b}));
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    h.WaitFor(MenuWaitsForKeys).Press('1').Checkpoints(10);
    // The x and the Esc arrive while question A is open and must not count as its answer.
    h.Do([](HeadlessPc&) {}).Press('x').PressEsc().Press(c.a).Checkpoints(10);
    const RunResult r = h.Press(c.b).Checkpoints(10).Run(StartUp);
    EXPECT_FALSE(r.ended);  // Esc during a question is read and dropped
    EXPECT_EQ(BurnInState.FloppyChoice, c.choice);
    EXPECT_EQ(BurnInState.Selected(EquipmentItem::FloppyDrives), c.choice > 0);
    // One beep for each question; the dropped keys add none.
    EXPECT_EQ(h.Beeps(), 2);
    EXPECT_EQ(h.TextAt(10, 51, 8), "        ");
    EXPECT_EQ(h.CellAt(10, 51).foreground, 0);
    EXPECT_EQ(h.CellAt(10, 51).background, 1);
    EXPECT_EQ(h.CellAt(10, 33).foreground, c.choice > 0 ? 1 : 7);
  }
}

TEST_F(MenuTest, QuestionsAreShownAtRow10Column51) {
  HeadlessPc h;
  // The check runs inside the script, while the program still waits for the answer, because the
  // question is wiped once both are answered.
  h.WaitFor(MenuWaitsForKeys).Press('1').Checkpoints(10).Do([&](HeadlessPc&) {
    EXPECT_EQ(h.TextAt(10, 51, 8), "A: [Y/N]");
    EXPECT_EQ(h.CellAt(10, 51).foreground, 7);
    EXPECT_EQ(h.CellAt(10, 51).background, 1);
  });
  // The script ends here with question B unanswered, which stops the run inside AskYes.
  h.Press('y').Checkpoints(10).Do([&](HeadlessPc&) { EXPECT_EQ(h.TextAt(10, 51, 8), "B: [Y/N]"); });
  h.Run(StartUp);
}

TEST_F(MenuTest, OneDriveMachineFlipsTheFlagAndKeepsChoiceOne) {
  HeadlessPc h(Machine(Adapter::Vga, 1));
  h.WaitFor(MenuWaitsForKeys).Press('1').Checkpoints(10).Do([](HeadlessPc&) {
    EXPECT_TRUE(BurnInState.Selected(EquipmentItem::FloppyDrives));
    EXPECT_EQ(BurnInState.FloppyChoice, 1);
  });
  // The second press, here with Shift, clears the flag but leaves the choice at 1.
  h.Press('!').Checkpoints(10);
  h.Run(StartUp);
  EXPECT_FALSE(BurnInState.Selected(EquipmentItem::FloppyDrives));
  EXPECT_EQ(BurnInState.FloppyChoice, 1);
  EXPECT_EQ(h.Beeps(), 0);
  EXPECT_EQ(h.CellAt(10, 33).foreground, 7);
}

TEST_F(MenuTest, EscOnTheMenuEndsWithAClearedScreenAndStatusZero) {
  HeadlessPc h;
  // Item 2 is selected first, so the screen that must be cleared also holds a changed mark.
  h.WaitFor(MenuWaitsForKeys).Press('2').PressEsc().UntilEnd();
  const RunResult r = h.Run(StartUp);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  Grid blank;
  // The cleared cells carry bright white on black, while a new Grid starts with a black
  // foreground; its background already fits.
  for (auto& row : blank.fg) row.assign(80, 'F');
  ExpectScreen(h, blank);
  EXPECT_EQ(h.Screen().mode, kTextMode);
  EXPECT_FALSE(h.TickerOn());
}

TEST_F(MenuTest, EscPressedDuringStartUpWaitsForTheMenu) {
  HeadlessPc h;
  // Esc is in the script before StartUp runs, so it can arrive before the menu is there to read
  // it.
  h.PressEsc().UntilEnd();
  h.StartTrace();
  const RunResult r = h.Run(StartUp);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  bool headingDrawn = false;
  // The exit clears the screen, so the trace is the place left to see that the menu was drawn
  // before the program ended.
  for (const TraceEntry& e : h.Trace()) headingDrawn |= e.text == " EQUIPENT TO BE TESTED ";
  EXPECT_TRUE(headingDrawn);
}

TEST_F(MenuTest, EscTrapIsDefinedButNotEnabled) {
  HeadlessPc h;
  h.WaitFor(MenuWaitsForKeys);
  h.Run(StartUp);
  EXPECT_TRUE(h.TrapDefined());
  EXPECT_FALSE(h.TrapEnabled());
  // Scan code 1 is Esc, and shift state 0 means that no shift or lock key may be on for the trap
  // to match.
  EXPECT_EQ(h.TrapScan(), 1);
  EXPECT_EQ(h.TrapShift(), 0);
  EXPECT_NE(h.TrapHandler(), nullptr);
}

}  // namespace

}  // namespace menu_test
