// The graphics pattern exercise in mode 8: the page screen on every page,
// then the pages shown in turn while random circles, each flood-filled in a
// random colour, are drawn into the pattern window of the shown page and of
// the page after it.
#pragma once

// Runs from the drawing of the page screens to the end of the time bound.
void RunGraphicsPattern();

// One random circle with its fill on the active page, then the pause of
// 400 counts.
void DrawShapes();
// The ticker handler of this exercise: one tick counted, the status panel
// refreshed on every page. Leaves page LastPage active.
void VideoTick();

// The pattern window of mode 8, in pixels, corners included (456 x 53): the
// drawing area while the exercise draws.
inline constexpr int kWindowLeft = 90, kWindowTop = 105;
inline constexpr int kWindowRight = 545, kWindowBottom = 157;
