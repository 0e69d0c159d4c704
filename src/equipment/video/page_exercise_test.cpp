// The text-page exercise on the headless PC: the pattern window's characters
// and colours, the message area and border cell for every page number, the
// hidden pages filled without scrolling, the empty steps of a single-page
// card, and a tick that lands on a hidden page.
#include "equipment/video/page_exercise.h"

#include <gtest/gtest.h>

#include "equipment/video/video_test_support.h"
#include "platform/console.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace page_exercise_test {

namespace {

using namespace video_test;

constexpr int kWindowCells = 342;  // rows 14 to 19, columns 12 to 68

MachineOptions WithAdapter(Adapter adapter) {
  MachineOptions o;
  o.adapter = adapter;
  return o;
}

class PageExerciseTest : public ::testing::Test {
 protected:
  PageExerciseTest() {
    BurnInState = BurnInStateRecord{};
    VideoState = VideoTestRecord{};
  }
};

bool InWindow(int row, int column) {
  return row >= kPatternTop && row <= kPatternBottom && column >= kPatternLeft &&
         column <= kPatternRight;
}

// The pattern window's writes: one character, at a cell of the window.
bool IsPatternWrite(const TraceEntry& e) {
  return e.op == ConsoleOp::PutLine && e.text.size() == 1 && InWindow(e.row, e.column);
}

TEST_F(PageExerciseTest, PatternWindowHoldsOnlyCodes48To254InColours1To15OnBlack) {
  for (Adapter adapter : {Adapter::Cga, Adapter::Mda}) {
    BurnInState = BurnInStateRecord{};
    BurnInState.ColorMode = adapter == Adapter::Mda ? DisplayKind::Monochrome : DisplayKind::Color;
    HeadlessPc h(WithAdapter(adapter));
    // The first two cells get the extremes of the random numbers: code 48
    // in colour 1, code 254 in colour 15 (directly, on monochrome too).
    h.QueueRandom({0.0f, 0.0f, 0.99999994f, 0.99999994f});
    h.StartTrace();
    OnePassFrom(h, FirstPatternDrawn);
    h.Run(RunWithEscTrap);
    const std::vector<TraceEntry>& trace = h.Trace();
    std::vector<const TraceEntry*> writes;
    for (const TraceEntry& e : trace)
      if (IsPatternWrite(e)) writes.push_back(&e);
    const std::size_t pageNumbers = static_cast<std::size_t>(VideoState.LastPage + 1);
    ASSERT_EQ(writes.size(), kWindowCells * pageNumbers);
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const TraceEntry& e = *writes[i];
      const int code = static_cast<std::uint8_t>(e.text[0]);
      ASSERT_GE(code, 48);
      ASSERT_LE(code, 254);
      ASSERT_GE(e.foreground, 1);
      ASSERT_LE(e.foreground, 15);
      ASSERT_EQ(e.background, 0);
      // Row by row, column by column.
      const int cell = static_cast<int>(i % kWindowCells);
      ASSERT_EQ(e.row, kPatternTop + cell / 57);
      ASSERT_EQ(e.column, kPatternLeft + cell % 57);
    }
    EXPECT_EQ(writes[0]->text, std::string(1, '0'));
    EXPECT_EQ(writes[0]->foreground, 1);
    EXPECT_EQ(static_cast<std::uint8_t>(writes[1]->text[0]), 254);
    EXPECT_EQ(writes[1]->foreground, 15);
    // The screen agrees: page 0 shows the last pattern.
    for (int row = kPatternTop; row <= kPatternBottom; ++row)
      for (int column = kPatternLeft; column <= kPatternRight; ++column) {
        const Cell cell = h.CellAt(row, column);
        ASSERT_GE(cell.code, 48);
        ASSERT_LE(cell.code, 254);
        ASSERT_GE(cell.foreground, 1);
        ASSERT_EQ(cell.background, 0);
      }
  }
}

TEST_F(PageExerciseTest, EveryPageNumberRewritesTheMessageAreaAndTheBorderCell) {
  HeadlessPc h(WithAdapter(Adapter::Cga));
  h.StartTrace();
  std::vector<std::string> messages;
  std::vector<Cell> borders;
  // At each page number's first pattern cell, page 0 as shown.
  h.Tick(24);
  std::size_t seen = 0;  // the trace's length at the last page number's cell
  for (int k = 0; k < 4; ++k) {
    h.WaitFor([&messages, &borders, &seen](HeadlessPc& h) {
      if (h.Trace().size() == seen || !FirstPatternDrawn(h)) return false;
      seen = h.Trace().size();
      messages.push_back(h.TextAt(12, 31, 18));
      borders.push_back(h.CellAt(9, 1));
      return true;
    });
    if (k == 0) h.Tick(1);
  }
  h.UntilEnd();
  h.Run(RunWithEscTrap);
  EXPECT_EQ(messages, (std::vector<std::string>{"  WINDOW PAGE:  0 ", "  WINDOW PAGE:  1 ",
                                                "  WINDOW PAGE:  2 ", "  WINDOW PAGE:  3 "}));
  for (const Cell& b : borders) {
    EXPECT_EQ(b.code, 186);
    EXPECT_EQ(b.foreground, 15);
    EXPECT_EQ(b.background, 0);
  }
  EXPECT_EQ(h.TextAt(6, 14, 14), "  VIDEO TEST  ");
  EXPECT_EQ(h.CellAt(4, 11).code, 201);
  EXPECT_EQ(h.CellAt(4, 11).foreground, 11);
}

TEST_F(PageExerciseTest, HiddenPagesHoldOneCharacterInEveryCellOfRows1To24AndNoneScrolled) {
  HeadlessPc h(WithAdapter(Adapter::Cga));
  h.StartTrace();
  OnePassFrom(h, FirstPatternDrawn);
  h.Run(RunWithEscTrap);
  // The character each page was filled with: the SetCursor (1, 1) and the
  // write behind it, on the page that was active then.
  const auto pages = PagesAlong(h.Trace(), h.Screen());
  std::vector<std::string> filledWith(4);
  for (std::size_t i = 0; i + 1 < h.Trace().size(); ++i) {
    const TraceEntry& e = h.Trace()[i];
    if (e.op == ConsoleOp::PutText && e.row == 1 && e.column == 1)
      filledWith[static_cast<std::size_t>(pages[i].active)] = e.text;
  }
  EXPECT_EQ(filledWith[0], "");  // page 0 is never filled
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(filledWith[static_cast<std::size_t>(p)].size(), 1u);
    const std::uint8_t code = static_cast<std::uint8_t>(filledWith[static_cast<std::size_t>(p)][0]);
    EXPECT_GE(code, 48);
    EXPECT_LE(code, 254);
    for (int r = 1; r <= 24; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(PageCell(h, p, r, c).code, code) << r << "," << c;
    // Row 25 was never written: nothing scrolled into it.
    EXPECT_EQ(PageText(h, p, 25, 1, 80), std::string(80, ' '));
  }
  // Every cell was placed before its write, and the hidden pages were never
  // shown.
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].visible, 0);
}

TEST_F(PageExerciseTest, WithASinglePageEveryPassStillDrawsTheWindowAndTakesTheEmptySteps) {
  HeadlessPc h(WithAdapter(Adapter::Mda));
  h.StartTrace();
  // Two passes: the 25th tick in the second one.
  h.Tick(24).WaitFor(FirstPatternDrawn).WaitFor([](HeadlessPc& h) {
    return h.Trace().back().op == ConsoleOp::SetScreen;
  }).WaitFor(FirstPatternDrawn).Tick(1).UntilEnd();
  h.Run(RunWithEscTrap);
  EXPECT_EQ(VideoState.LastPage, 0);
  const std::vector<TraceEntry>& trace = h.Trace();
  int passes = 0, cells = 0;
  std::size_t lastWrite = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry& e = trace[i];
    // The exercise's page selections (the probe's have colour switch 0).
    if (e.op == ConsoleOp::SetScreen && e.args[1] == 1) {
      EXPECT_EQ(e.args[2], 0) << i;
      EXPECT_EQ(e.args[3], 0) << i;
    }
    if (IsPatternWrite(e)) {
      ++cells;
      lastWrite = i;
    }
    // The next pass's first step: between it and the pattern's last write,
    // one random number, the 1,920 steps of the empty fill, and its own
    // checkpoint.
    if (e.op == ConsoleOp::SetScreen && cells == kWindowCells && passes == 0 && lastWrite > 0) {
      ++passes;
      EXPECT_EQ(e.checkpoint - trace[lastWrite].checkpoint, 1u + 1920u + 1u);
      // Nothing was written in between.
      EXPECT_EQ(i, lastWrite + 1);
    }
  }
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(cells, 2 * kWindowCells);
}

TEST_F(PageExerciseTest, TickOnAHiddenPageRefreshesThatPagesStatusPanel) {
  HeadlessPc h(WithAdapter(Adapter::Cga));
  h.StartTrace();
  std::string page0Time, page2Time, page0Hours, page2Hours;
  h.Tick(23).WaitFor(FirstPatternDrawn);
  // While page 2 is being filled, below its status panel.
  h.WaitFor([](HeadlessPc& h) {
    return h.Screen().activePage == 2 && h.Trace().back().op == ConsoleOp::PutText &&
           h.Trace().back().row > 8;
  });
  h.Tick(1);
  h.WaitFor([&](HeadlessPc& h) {
    if (h.Screen().activePage != 3) return false;
    page0Time = PageText(h, 0, 4, 48, 23);
    page2Time = PageText(h, 2, 4, 48, 23);
    page0Hours = PageText(h, 0, 8, 48, 24);
    page2Hours = PageText(h, 2, 8, 48, 24);
    return true;
  });
  h.Tick(1).UntilEnd();
  const RunResult r = h.Run(RunWithEscTrap);
  EXPECT_FALSE(r.outOfBudget);
  EXPECT_FALSE(r.scriptDone);
  // The clock starts at 08:00:00. Page 0 still shows the time of the 23rd
  // tick, which came while its screen was drawn; page 2 the 24th tick's,
  // 36 seconds later.
  EXPECT_EQ(page0Time, "  SYSTEM TIME: 08:13:48");
  EXPECT_EQ(page2Time, "  SYSTEM TIME: 08:14:24");
  EXPECT_EQ(page0Hours, " RUNNING TIME:   0.2 HRS");
  EXPECT_EQ(page2Hours, " RUNNING TIME:   0.2 HRS");
  // The rest of page 2 is the fill's.
  EXPECT_NE(PageCell(h, 2, 3, 48).code, 32);
}

}  // namespace

}  // namespace page_exercise_test
