// The graphics pattern exercise: the page screens on every page of mode 8,
// then pass after pass over the pages, ten drawing turns each, with a ticker
// handler of its own that keeps the status panel current on every page.
#include "equipment/video/graphics_pattern.h"

#include "run/burn_in_state.h"
#include "run/status_panel.h"
#include "equipment/video/page_screen.h"
#include "equipment/video/video_state.h"
#include "platform/console.h"

namespace {

constexpr int kTurnsPerPage = 10;
// A turn clears the shown page's window when a random number below 60 is
// below 2: one turn in 30.
constexpr int kClearDraws = 60, kClearBelow = 2;

// Circle centres and radii, relative to the window's corner: most centres
// fall outside the 456 x 53 window, and only the arcs that cross it show.
constexpr int kCentreYs = 190, kCentreXs = 630, kRadii = 310, kFillColors = 16;
constexpr int kOutline = 15;
constexpr int kShapePauseCounts = 400;

}  // namespace

void DrawShapes() {
  // Drawn in the order y, x, radius, fill colour.
  const int circleY = RandomBelow(kCentreYs);
  const int circleX = RandomBelow(kCentreXs);
  const int radius = RandomBelow(kRadii);
  DrawCircle(circleX, circleY, radius, kOutline);
  const int fillColor = RandomBelow(kFillColors);
  FloodFill(circleX, circleY, fillColor, kOutline);
  CountedPause(kShapePauseCounts);
}

void VideoTick() {
  BurnInState.RunningClock.TickCount = BurnInState.RunningClock.TickCount + 1;
  BurnInState.TestTicks = BurnInState.TestTicks + 1;
  BurnInState.TimeText = TimeOfDay();
  // Only the first refresh can roll the clock over; the later ones redraw.
  for (int page = 0; page <= VideoState.LastPage; ++page) {
    SetScreen(VideoState.VideoMode, 0, page, VideoState.PageIndex);
    RefreshStatusPanel();
  }
}

void RunGraphicsPattern() {
  BurnInState.TimeText = TimeOfDay();
  // The colour calls of the frame and the pictogram carry a border and fail
  // in this mode after taking their colours; the page probe's trap skips
  // them, so the page screens have the colours of text mode.
  for (int page = 0; page <= VideoState.LastPage; ++page) {
    VideoState.PageIndex = page;
    SetScreen(kColorGraphics, 0, page, 0);
    DrawPageScreen();
  }
  BindTicker(VideoTick, TickSeconds);
  TickerOn();

  while (BurnInState.TestTicks < kVideoTickLimit) {
    // A pass (ten turns for each page) once begun is finished.
    for (int page = 0; page <= VideoState.LastPage; ++page) {
      VideoState.PageIndex = page;
      for (int turn = 1; turn <= kTurnsPerPage; ++turn) {
        SetDrawingArea(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom);
        // Shown and written.
        SetScreen(kColorGraphics, 0, VideoState.PageIndex, VideoState.PageIndex);
        if (RandomBelow(kClearDraws) < kClearBelow) ClearScreen();
        DrawShapes();
        // The next page, wrapping to 0 after the last, written while this
        // one stays on view.
        int nextPage = VideoState.PageIndex + 1;
        if (nextPage > VideoState.LastPage) nextPage = 0;
        SetScreen(kColorGraphics, 0, nextPage, VideoState.PageIndex);
        DrawShapes();
      }
    }
  }
}
