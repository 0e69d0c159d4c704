// The graphics pattern exercise on the headless PC: the page screens in mode
// 8, the pages each turn draws on, the random order of a shape and its
// pause, a turn's clear of the shown page's window, a shape centred outside
// the window, and VideoTick's refresh of every page.
#include "equipment/video/graphics_pattern.h"

#include <gtest/gtest.h>

#include "run/status_panel.h"
#include "equipment/video/page_screen.h"
#include "equipment/video/video_test_support.h"
#include "platform/console.h"
#include "platform/virtual_pc/graphics_model.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace graphics_pattern_test {

namespace {

using namespace video_test;

constexpr int kPlane = kPixelWidth * kPixelHeight;

class GraphicsPatternTest : public ::testing::Test {
 protected:
  GraphicsPatternTest() {
    BurnInState = BurnInStateRecord{};
    VideoState = VideoTestRecord{};
  }
};

bool InWindow(int x, int y) {
  return x >= kWindowLeft && x <= kWindowRight && y >= kWindowTop && y <= kWindowBottom;
}

// The last traced operation is op (it has run).
std::function<bool(HeadlessPc&)> Just(ConsoleOp op, std::function<void(HeadlessPc&)> then = {}) {
  return [op, then](HeadlessPc& h) {
    if (h.Trace().empty() || h.Trace().back().op != op) return false;
    if (then) then(h);
    return true;
  };
}

TEST_F(GraphicsPatternTest, PageScreensShowTheirNumberInTheColoursOfTextMode) {
  HeadlessPc h;
  // The pages as they stand when the exercise's ticker comes on, before the
  // first turn.
  std::vector<ScreenPage> pages;
  int active = -1, visible = -1;
  h.WaitFor([&](HeadlessPc& h) {
    if (!h.TickerOn()) return false;
    pages = h.Screen().pages;
    active = h.Screen().activePage;
    visible = h.Screen().visiblePage;
    return true;
  });
  LastTickWhen(h, [](HeadlessPc&) { return true; });
  h.Run(RunWithEscTrap);
  ASSERT_EQ(VideoState.VideoMode, 8);
  ASSERT_EQ(VideoState.LastPage, 3);
  ASSERT_EQ(pages.size(), 4u);
  // The last page drawn is left active, page 0 on view.
  EXPECT_EQ(active, 3);
  EXPECT_EQ(visible, 0);
  for (int k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const ScreenPage& page = pages[static_cast<std::size_t>(k)];
    std::string message;
    for (int c = 31; c <= 48; ++c)
      message += GlyphText(page.cells[ConsoleModel::Index(12, c)].code);
    EXPECT_EQ(message, "  WINDOW PAGE:  " + std::to_string(k) + " ");
    // The same screen drawn in text mode: the same characters in the same
    // colours, every cell shown as text.
    HeadlessPc reference;
    VideoState.PageIndex = k;
    BurnInStateRecord state = BurnInState;
    BurnInState.TimeText = TimeOfDay();
    DrawPageScreen();
    BurnInState = state;
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        const Cell want = reference.CellAt(row, column);
        const Cell got = page.cells[ConsoleModel::Index(row, column)];
        ASSERT_EQ(got, want) << row << "," << column;
        // Row 25 holds no text: the frame's blank line there ends in a scroll.
        ASSERT_EQ(page.textDrawn[ConsoleModel::Index(row, column)], row < 25)
            << row << "," << column;
      }
  }
}

TEST_F(GraphicsPatternTest, EachTurnDrawsOnTheShownPageAndThenOnTheNextWrappingToPage0) {
  struct Case {
    const char* card;
    int colorPages;
  };
  const Case cases[] = {{"4 pages", 4}, {"1 page", 1}, {"2 pages", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h;
    h.UseCardWithPages(8, 1, c.colorPages);
    // The first turn's numbers: no clear, then y, x, radius and fill colour.
    h.QueueRandom({0.5f, 0.1f, 0.2f, 0.3f, 0.5f});
    h.StartTrace();
    LastTickWhen(h, FirstPatternDrawn);
    const RunResult r = h.Run(RunWithEscTrap);
    EXPECT_FALSE(r.outOfBudget);
    const int last = c.colorPages - 1;
    ASSERT_EQ(VideoState.LastPage, last);
    const std::vector<TraceEntry>& trace = h.Trace();
    const auto pages = PagesAlong(trace, h.Screen());

    // Turns: each begins with SetDrawingArea; its shapes' circles and fills.
    struct Shape {
      std::size_t circle, fill;
    };
    std::vector<std::vector<Shape>> turns;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].op == ConsoleOp::SetDrawingArea) {
        EXPECT_EQ(trace[i].args, (std::array<int, 4>{90, 105, 545, 157}));
        turns.emplace_back();
      }
      if (trace[i].op == ConsoleOp::DrawCircle) turns.back().push_back({i, 0});
      if (trace[i].op == ConsoleOp::FloodFill) turns.back().back().fill = i;
    }
    ASSERT_EQ(turns.size(), static_cast<std::size_t>(10 * c.colorPages));
    // The first shape: y, x, radius, fill colour, in that order.
    EXPECT_EQ(trace[turns[0][0].circle].args, (std::array<int, 4>{126, 19, 93, 15}));
    EXPECT_EQ(trace[turns[0][0].fill].args, (std::array<int, 4>{126, 19, 8, 15}));
    // The 25th tick came at the first circle: VideoTick left page LastPage
    // active, so the first fill went there, while page 0 stayed on view.
    EXPECT_EQ(pages[turns[0][0].fill].active, last);
    EXPECT_EQ(pages[turns[0][0].fill].visible, 0);
    for (std::size_t t = 0; t < turns.size(); ++t) {
      SCOPED_TRACE(t);
      const int shown = static_cast<int>(t / 10);
      ASSERT_EQ(turns[t].size(), 2u);
      EXPECT_EQ(pages[turns[t][0].circle].active, shown);
      EXPECT_EQ(pages[turns[t][0].circle].visible, shown);
      EXPECT_EQ(pages[turns[t][1].circle].active, shown == last ? 0 : shown + 1);
      EXPECT_EQ(pages[turns[t][1].circle].visible, shown);
      for (const Shape& s : turns[t]) {
        const auto& circle = trace[s.circle].args;
        const auto& fill = trace[s.fill].args;
        EXPECT_EQ(fill[0], circle[0]);
        EXPECT_EQ(fill[1], circle[1]);
        EXPECT_EQ(fill[3], 15);
        EXPECT_LT(circle[0], 630);
        EXPECT_LT(circle[1], 190);
        EXPECT_LT(circle[2], 310);
        // The pause: 400 counts between the fill and the next step.
        if (t > 0 && s.fill + 1 < trace.size()) {
          EXPECT_EQ(trace[s.fill + 1].checkpoint - trace[s.fill].checkpoint, 401u);
        }
      }
    }
  }
}

TEST_F(GraphicsPatternTest, TurnsClearOnlyTheWindowOfTheShownPage) {
  HeadlessPc h;
  // Turn 1: a circle inside the window, filled in 4, on page 0 and on page
  // 1. Turn 2 clears (0 is below 2 of 60).
  h.QueueRandom({0.5f, 0.1f, 0.4f, 0.1f, 0.3f, 0.1f, 0.4f, 0.1f, 0.3f, 0.0f});
  h.StartTrace();
  std::vector<std::uint8_t> page0Before, page1Before, page0After, page1After;
  int clears = 0;
  // Turn 2's SetScreen: turn 1 is drawn.
  int areas = 0;
  h.WaitFor([](HeadlessPc& h) { return h.TickerOn(); });
  h.WaitFor([&](HeadlessPc& h) {
    if (h.Trace().back().op == ConsoleOp::SetDrawingArea) ++areas;
    if (areas != 2 || h.Trace().back().op != ConsoleOp::SetScreen) return false;
    page0Before = h.Screen().pages[0].pixels;
    page1Before = h.Screen().pages[1].pixels;
    return true;
  });
  LastTickWhen(h, Just(ConsoleOp::ClearScreen, [&](HeadlessPc& h) {
    ++clears;
    page0After = h.Screen().pages[0].pixels;
    page1After = h.Screen().pages[1].pixels;
  }));
  h.Run(RunWithEscTrap);
  ASSERT_EQ(clears, 1);
  int filledBefore = 0;
  for (int i = 0; i < kPlane; ++i) {
    const int x = i % kPixelWidth, y = i / kPixelWidth;
    const std::size_t k = static_cast<std::size_t>(i);
    filledBefore += InWindow(x, y) && page0Before[k] == 4;
    ASSERT_EQ(page0After[k], InWindow(x, y) ? 0 : page0Before[k]) << x << "," << y;
    ASSERT_EQ(page1After[k], page1Before[k]) << x << "," << y;
  }
  EXPECT_GT(filledBefore, 1000);  // the clear had a filled circle to remove
  // The page's texts outside the window stay.
  EXPECT_EQ(PageText(h, 0, 12, 31, 18), "  WINDOW PAGE:  0 ");
}

TEST_F(GraphicsPatternTest, ShapeCentredOutsideTheWindowDrawsOnlyItsArcsAndFillsNothing) {
  HeadlessPc h;
  // No clear; y 66 (below the window's 53 rows), x 63, radius 77 (32 up and
  // down: its top arc crosses the window), fill colour 4.
  h.QueueRandom({0.5f, 0.35f, 0.1f, 0.25f, 0.3f});
  h.StartTrace();
  std::vector<std::uint8_t> before, after;
  h.WaitFor(Just(ConsoleOp::SetDrawingArea,
                 [&](HeadlessPc& h) { before = h.Screen().pages[0].pixels; }));
  h.WaitFor(Just(ConsoleOp::FloodFill, [&](HeadlessPc& h) { after = h.Screen().pages[0].pixels; }));
  h.Tick(25).UntilEnd();
  h.Run(RunWithEscTrap);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  // The arcs the circle has inside the window, drawn alone.
  ConsoleModel alone;
  alone.EnterMode(8);
  SetArea(alone, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom);
  DrawCircleOn(alone, 63, 66, 77, 15);
  int arcs = 0;
  for (int i = 0; i < kPlane; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const int want = alone.pages[0].pixels[k] == 15 ? 15 : before[k];
    ASSERT_EQ(after[k], want) << i % kPixelWidth << "," << i / kPixelWidth;
    arcs += alone.pages[0].pixels[k] == 15;
  }
  EXPECT_GT(arcs, 50);
}

TEST_F(GraphicsPatternTest, VideoTickCountsOnceRefreshesEveryPageAndLeavesTheLastActive) {
  struct Case {
    int lastPage, pageIndex;
  };
  for (const Case c : {Case{3, 1}, Case{0, 0}, Case{3, 3}}) {
    SCOPED_TRACE(c.lastPage * 10 + c.pageIndex);
    BurnInState = BurnInStateRecord{};
    BurnInState.RunningClock = {9, 9, 0};  // the tick makes it an hour
    BurnInState.Palette = {11, 0, 0};
    VideoState = VideoTestRecord{8, c.lastPage, c.lastPage, c.pageIndex};
    HeadlessPc h;
    h.UseCardWithPages(8, 1, c.lastPage + 1);
    static int failures;
    failures = 0;
    ArmErrorTrap([](ErrorCode) {
      ++failures;
      return TrapAnswer::SkipStep;
    });
    SetScreen(8, 0, c.pageIndex, c.pageIndex);
    SetCursor(17, 20);
    h.StartTrace();
    VideoTick();
    int selections = 0;
    for (const TraceEntry& e : h.Trace()) selections += e.op == ConsoleOp::SetScreen;
    EXPECT_EQ(selections, c.lastPage + 1);
    EXPECT_EQ(BurnInState.TestTicks, 1);
    EXPECT_EQ(BurnInState.RunningClock.Hours, 1);
    EXPECT_EQ(BurnInState.RunningClock.Tenths, 0);
    EXPECT_EQ(BurnInState.RunningClock.TickCount, 0);
    for (int p = 0; p <= c.lastPage; ++p) {
      EXPECT_EQ(PageText(h, p, 4, 48, 23), "  SYSTEM TIME: 08:00:00") << p;
      EXPECT_EQ(PageText(h, p, 8, 48, 24), " RUNNING TIME:   1.0 HRS") << p;
    }
    EXPECT_EQ(h.Screen().activePage, c.lastPage);
    EXPECT_EQ(h.Screen().visiblePage, c.pageIndex);
    // Cursor and Palette colours back; the Palette's border failed once a page.
    EXPECT_EQ(CursorRow(), 17);
    EXPECT_EQ(CursorColumn(), 20);
    EXPECT_EQ(h.Screen().foreground, 11);
    EXPECT_EQ(failures, c.lastPage + 1);
    DisarmErrorTrap();
  }
}

}  // namespace

}  // namespace graphics_pattern_test
