// The shapes of the graphics modes, the same on every PC the program runs
// on: the circle's aspect and outline, and the span walk of the flood fill.
// A PC supplies its pixels through callables (plot a pixel; tell whether a
// pixel is still open to the fill; paint a span) and keeps them its own way
// (a pixel plane in memory, the adapter through the video services); the
// rules are shared so that the two cannot drift apart pixel for pixel.
#pragma once

#include <cstdint>

// The aspect of the 640 x 200 modes: on a 4:3 screen one pixel is 12/5
// times as tall as it is wide (200 rows over the height, 640 columns over
// 4/3 of it). A circle of radius r therefore reaches r pixels to the left and
// right of its centre and r x 5/12 pixels (rounded to the nearest, a half
// upwards) above and below it, so that it looks round on the screen.
inline constexpr int kAspectNumerator = 5;
inline constexpr int kAspectDenominator = 12;

// The largest radius a circle may have (the PC's whole numbers are 16-bit).
inline constexpr int kMaxRadius = 32767;

// In 32-bit whole numbers, which hold every radius up to kMaxRadius.
constexpr std::int32_t VerticalRadius(std::int32_t radius) {
  return (radius * kAspectNumerator * 2 + kAspectDenominator) / (kAspectDenominator * 2);
}

// A rectangle of screen pixels, corners included: the drawing area a shape
// is clipped to.
struct ShapeArea {
  int left, top, right, bottom;
};

// The outline of the circle of `radius` (0 to kMaxRadius) around (cx, cy),
// in screen pixels; the centre may lie anywhere. plot(x, y) is called for
// every pixel of the outline inside `area` (a pixel may come more than once),
// never for one outside it.
template <typename Plot>
constexpr void DrawCircleOutline(const ShapeArea& area, std::int64_t cx, std::int64_t cy,
                                 std::int32_t radius, Plot&& plot) {
  const std::int64_t rx = radius;
  const std::int64_t ry = VerticalRadius(radius);
  // Nothing of a circle whose box misses the area can show.
  if (cx + rx < area.left || cx - rx > area.right || cy + ry < area.top || cy - ry > area.bottom)
    return;
  const auto clipped = [&](std::int64_t px, std::int64_t py) {
    if (px < area.left || px > area.right || py < area.top || py > area.bottom) return;
    plot(static_cast<int>(px), static_cast<int>(py));
  };
  const auto plot4 = [&](std::int64_t dx, std::int64_t dy) {
    clipped(cx + dx, cy + dy);
    clipped(cx - dx, cy + dy);
    clipped(cx + dx, cy - dy);
    clipped(cx - dx, cy - dy);
  };
  if (ry == 0) {  // radius 0 or 1: a point, or a flat circle three pixels wide
    for (std::int64_t dx = 0; dx <= rx; ++dx) plot4(dx, 0);
    return;
  }

  // The midpoint method on the ellipse ry² x² + rx² y² = rx² ry², in whole
  // numbers (the decision values are four times the ellipse's function at
  // the midpoint). Every step moves one pixel in x, in y or both, so the
  // outline is 8-connected and a 4-connected fill from inside cannot leak.
  const std::int64_t rx2 = rx * rx, ry2 = ry * ry;
  std::int64_t dx = 0, dy = ry;
  // Upper part, where the outline is flatter than 45 degrees: one step in x
  // every time.
  std::int64_t d = 4 * ry2 - 4 * rx2 * ry + rx2;
  while (ry2 * dx < rx2 * dy) {
    plot4(dx, dy);
    if (d < 0) {
      d += 4 * ry2 * (2 * dx + 3);
    } else {
      d += 4 * ry2 * (2 * dx + 3) - 8 * rx2 * (dy - 1);
      --dy;
    }
    ++dx;
  }
  // Steeper part: one step in y every time, down to the horizontal axis.
  d = ry2 * (2 * dx + 1) * (2 * dx + 1) + 4 * rx2 * (dy - 1) * (dy - 1) - 4 * rx2 * ry2;
  while (dy >= 0) {
    plot4(dx, dy);
    if (d > 0) {
      d -= 4 * rx2 * (2 * dy - 3);
    } else {
      d += 8 * ry2 * (dx + 1) - 4 * rx2 * (2 * dy - 3);
      ++dx;
    }
    --dy;
  }
}

// A point from which the fill still has to look for open pixels.
struct FillSeed {
  std::int16_t x, y;
};

// The flood fill's walk over the 4-connected region of open pixels that
// holds the seed (sx, sy), which lies inside `area`: by spans on an explicit
// stack, never recursive. open(x, y), asked only inside the area, tells
// whether a pixel belongs to the region and is not painted yet;
// paint(left, right, y) paints a span of open pixels, after which open is
// false for every one of them. `seeds` keeps the seeds still to look at:
// bool Empty(), FillSeed Pop() (the last one pushed), Push(FillSeed) (a
// stack of bounded size may drop a seed: the fill then stops short, it never
// runs off). Every pixel of the region is painted once and looked at a
// bounded number of times, so the time is linear in the area filled.
template <typename Seeds, typename Open, typename Paint>
constexpr void WalkFillSpans(const ShapeArea& area, int sx, int sy, Seeds& seeds, Open&& open,
                             Paint&& paint) {
  seeds.Push(FillSeed{static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy)});
  while (!seeds.Empty()) {
    const FillSeed seed = seeds.Pop();
    const int y = seed.y;
    if (!open(seed.x, y)) continue;
    // The span of open pixels through the seed, within the area.
    int left = seed.x, right = seed.x;
    while (left > area.left && open(left - 1, y)) --left;
    while (right < area.right && open(right + 1, y)) ++right;
    paint(left, right, y);
    // One seed for every run of open pixels beside the span, above first,
    // then below.
    const int beside[2] = {y - 1, y + 1};
    for (const int next : beside) {
      if (next < area.top || next > area.bottom) continue;
      bool inRun = false;
      for (int x = left; x <= right; ++x) {
        const bool o = open(x, next);
        if (o && !inRun)
          seeds.Push(FillSeed{static_cast<std::int16_t>(x), static_cast<std::int16_t>(next)});
        inRun = o;
      }
    }
  }
}
