// The running clock and the status panel: the hours number placed by its
// width, the roll-over of ticks into tenths and hours, and what a tick gives
// back to the test it interrupts.
#include "run/status_panel.h"

#include <gtest/gtest.h>

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace status_panel_test {

namespace {

// Row 8 from the running time box's left side (column 47) to its right (74).
std::string RunningLine(const HeadlessPc& h) { return h.TextAt(8, 47, 28); }
std::string Running(const std::string& reading) { return "│ RUNNING TIME:" + reading + "  │"; }

class StatusPanelTest : public ::testing::Test {
 protected:
  StatusPanelTest() { BurnInState = BurnInStateRecord{}; }
};

TEST_F(StatusPanelTest, HoursEndInColumn65WhateverTheirWidth) {
  struct Case { std::int32_t hours, tenths; const char* reading; };
  // Each after a longer one: the label's blanks clear what it left.
  const Case cases[] = {
      {10000, 0, "9999.9 HRS"},  // more than the box holds: the largest reading
      {5, 3, "   5.3 HRS"},
      {1000, 0, "1000.0 HRS"},   // the leading blank falls on the colon, which stays
      {12, 0, "  12.0 HRS"},
      {999, 9, " 999.9 HRS"},
      {0, 0, "   0.0 HRS"},
      {100, 4, " 100.4 HRS"},
      {9999, 9, "9999.9 HRS"},
  };
  HeadlessPc h;
  BurnInState.ColorMode = DisplayKind::Color;
  DrawTestScreenFrame();
  BurnInState.TimeText.Assign("13:45:07");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    BurnInState.RunningClock.Hours = c.hours;
    BurnInState.RunningClock.Tenths = c.tenths;
    SetColors(4, 2);
    DrawStatusPanel();
    EXPECT_EQ(RunningLine(h), Running(c.reading));
    EXPECT_EQ(h.TextAt(4, 47, 28), "│  SYSTEM TIME: 13:45:07   │");
    for (int column = 48; column <= 71; ++column) {
      EXPECT_EQ(h.CellAt(8, column).foreground, 15);
      EXPECT_EQ(h.CellAt(8, column).background, 0);
    }
    EXPECT_EQ(h.Screen().foreground, 15);
    EXPECT_EQ(h.Screen().background, 0);
  }
  EXPECT_EQ(HoursColumn(5), 64);
  EXPECT_EQ(HoursColumn(10), 63);
  EXPECT_EQ(HoursColumn(100), 62);
}

void PanelThenWait() {
  DrawTestScreenFrame();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();
  ArmTicker();
  for (;;) Checkpoint();
}

TEST_F(StatusPanelTest, TicksMakeTenthsAndHours) {
  struct Case {
    RunningClockCounters start;
    int ticks;
    const char* reading;
    const char* time;
    RunningClockCounters end;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, "   0.0 HRS", "08:00:36", {1, 0, 0}},
      {{0, 0, 0}, 10, "   0.1 HRS", "08:06:00", {0, 1, 0}},
      {{0, 0, 0}, 100, "   1.0 HRS", "09:00:00", {0, 0, 1}},
      {{9, 9, 9}, 1, "  10.0 HRS", "08:00:36", {0, 0, 10}},      // the 1 moves to column 64
      {{9, 9, 99}, 1, " 100.0 HRS", "08:00:36", {0, 0, 100}},    // and to column 63
      {{9, 9, 999}, 1, "1000.0 HRS", "08:00:36", {0, 0, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    HeadlessPc h;
    BurnInState.RunningClock = c.start;
    BurnInState.TestTicks = 0;
    h.Tick(c.ticks);
    h.Run(PanelThenWait);
    EXPECT_EQ(RunningLine(h), Running(c.reading));
    EXPECT_EQ(h.TextAt(4, 63, 8), c.time);
    EXPECT_EQ(BurnInState.TestTicks, c.ticks);
    EXPECT_EQ(BurnInState.RunningClock.TickCount, c.end.TickCount);
    EXPECT_EQ(BurnInState.RunningClock.Tenths, c.end.Tenths);
    EXPECT_EQ(BurnInState.RunningClock.Hours, c.end.Hours);
  }
}

TEST_F(StatusPanelTest, RollOverHappensOnceForOneTick) {
  HeadlessPc h;
  DrawTestScreenFrame();
  BurnInState.RunningClock = {10, 9, 0};  // a tick counted, not yet rolled over
  RefreshStatusPanel();
  EXPECT_EQ(RunningLine(h), Running("   1.0 HRS"));
  // A second refresh without a new tick (the graphics test refreshes every
  // display page after one tick) changes nothing.
  RefreshStatusPanel();
  EXPECT_EQ(RunningLine(h), Running("   1.0 HRS"));
  EXPECT_EQ(BurnInState.RunningClock.TickCount, 0);
  EXPECT_EQ(BurnInState.RunningClock.Tenths, 0);
  EXPECT_EQ(BurnInState.RunningClock.Hours, 1);
}

TEST_F(StatusPanelTest, RefreshKeepsTheCursorAndGivesThePaletteColours) {
  struct Case { DisplayKind kind; int foreground, background, border; };
  const Case cases[] = {
      {DisplayKind::Color, 9, 1, 3},
      {DisplayKind::Monochrome, 15, 0, 0},
  };
  for (const Case& c : cases) {
    HeadlessPc h;
    BurnInState.ColorMode = c.kind;
    BurnInState.Palette = {9, 1, 3};
    BurnInState.TimeText.Assign("08:00:00");
    SetCursor(17, 50);
    SetColors(2, 4);
    RefreshStatusPanel();
    EXPECT_EQ(h.Screen().row, 17);
    EXPECT_EQ(h.Screen().column, 50);
    EXPECT_EQ(h.Screen().foreground, c.foreground);
    EXPECT_EQ(h.Screen().background, c.background);
    EXPECT_EQ(h.Screen().border, c.border);
    // The panel itself is bright white on black.
    EXPECT_EQ(h.CellAt(8, 50).foreground, 15);
    EXPECT_EQ(h.CellAt(4, 65).foreground, 15);
  }
}

void ArmThenWait() {
  ArmTicker();
  for (;;) Checkpoint();
}

// The part of a period a test does not finish is lost: arming starts afresh.
TEST_F(StatusPanelTest, ArmingStartsAFreshPeriod) {
  HeadlessPc h;
  h.Advance(30).Checkpoints(2).Do([](HeadlessPc&) {
    StopTicker();
    ArmTicker();
  });
  h.Advance(30).Checkpoints(3).Do([](HeadlessPc&) { EXPECT_EQ(BurnInState.TestTicks, 0); });
  h.Advance(6).Checkpoints(3);
  h.Run(ArmThenWait);
  EXPECT_EQ(BurnInState.TestTicks, 1);
  StopTicker();
  EXPECT_FALSE(h.TickerOn());
}

}  // namespace

}  // namespace status_panel_test
