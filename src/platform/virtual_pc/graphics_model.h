// The graphics operations of the screen model on the pixel plane of the
// active page (modes 2 and 8): the drawing area, circles, flood fills and the
// clearing of the area. The console operations (console.cpp) check the
// arguments and raise the failures before they reach here.
//
// Text drawn in a graphics mode is kept per cell beside the pixels; a cell
// shows its text until a pixel of it is drawn again, and then shows its
// pixels (its code becomes a blank, so that no stale character remains).
#pragma once

#include <cstdint>

#include "platform/virtual_pc/console_model.h"
#include "platform/shape_rules.h"  // the aspect, VerticalRadius, kMaxRadius

// Sets the area from corners given in either order (valid ones only).
void SetArea(ConsoleModel& model, int x1, int y1, int x2, int y2);

// The value a colour leaves in a pixel of the current mode: mode 8 keeps all
// four bits, the two-colour mode one (its low bit: on or off).
std::uint8_t PixelValue(const ConsoleModel& model, int color);

// The outline of the circle around (x, y), relative to the drawing area,
// clipped to it; the centre may lie anywhere.
void DrawCircleOn(ConsoleModel& model, int x, int y, int radius, int color);
// Fills the 4-connected region of pixels not of the border colour that
// holds (x, y), bounded by the border colour and the drawing area. Nothing
// happens when the point lies outside the area or on a pixel of the border
// colour. Iterative (never recursive), by spans on an explicit stack: every
// pixel of the region is painted once and looked at a bounded number of
// times, so the time is linear in the area filled.
void FloodFillOn(ConsoleModel& model, int x, int y, int fill, int border);
// Every pixel of the drawing area in the background colour; the cursor stays.
void ClearDrawingArea(ConsoleModel& model);
