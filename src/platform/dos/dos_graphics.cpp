// Graphics operations of the DOS program in modes 2 and 8 (BIOS 06h and
// 0Eh): pixels through the BIOS video services, the drawing area kept here.
// Text drawn in these modes is pixels in video memory like any other, so a
// cell's text is gone where a pixel of it is drawn again.
#include "platform/console.h"
#include "platform/dos/dos_pc.h"
#include "platform/machine.h"

namespace {

constexpr int kWidth = 640, kHeight = 200;
constexpr int kMaxRadius = 32767;

// The drawing area in screen pixels, corners included; the whole screen
// when none is set.
struct Area {
  bool set = false;
  int left = 0, top = 0, right = kWidth - 1, bottom = kHeight - 1;
};
Area gArea;

bool InGraphics() { return ScreenMode() != kTextMode; }
bool ValidColor(int c) { return c >= 0 && c <= 15; }

// The value a colour leaves in a pixel: the two-colour mode keeps its low bit.
std::uint8_t PixelValue(int colour) {
  return static_cast<std::uint8_t>(ScreenMode() == kColorGraphics ? colour & 15 : colour & 1);
}

void WritePixel(int x, int y, std::uint8_t value) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(0x0C00 | value);
  regs.bx = static_cast<std::uint16_t>(ScreenActivePage() << 8);
  regs.cx = static_cast<std::uint16_t>(x);
  regs.dx = static_cast<std::uint16_t>(y);
  Service(0x10, regs);
}

std::uint8_t ReadPixel(int x, int y) {
  Registers regs;
  regs.ax = 0x0D00;
  regs.bx = static_cast<std::uint16_t>(ScreenActivePage() << 8);
  regs.cx = static_cast<std::uint16_t>(x);
  regs.dx = static_cast<std::uint16_t>(y);
  return static_cast<std::uint8_t>(Service(0x10, regs).ax & 0xFF);
}

bool InArea(int x, int y) {
  return x >= gArea.left && x <= gArea.right && y >= gArea.top && y <= gArea.bottom;
}

// The aspect of the 640 x 200 modes: a pixel is 12/5 times as tall as it is
// wide, so a circle reaches radius x 5/12 pixels (rounded, a half upwards)
// above and below its centre.
int VerticalRadius(int radius) {
  return static_cast<int>((static_cast<std::int32_t>(radius) * 10 + 12) / 24);
}

// ---- Flood fill: spans on an explicit stack, pixels marked as they are
// filled, so that the fill goes on through pixels that had its colour before.

std::uint8_t gFilled[kWidth / 8 * kHeight];  // one bit a pixel
struct Seed {
  std::int16_t x, y;
};
Seed gSeeds[1024];

bool Filled(int x, int y) { return (gFilled[(y * kWidth + x) >> 3] >> (x & 7) & 1) != 0; }
void MarkFilled(int x, int y) {
  gFilled[(y * kWidth + x) >> 3] |= static_cast<std::uint8_t>(1 << (x & 7));
}

}  // namespace

void ForgetDrawingArea() { gArea = Area{}; }

bool ClearDrawingArea() {
  if (!gArea.set) return false;
  const std::uint8_t value = PixelValue(ScreenBackground());
  for (int y = gArea.top; y <= gArea.bottom; ++y)
    for (int x = gArea.left; x <= gArea.right; ++x) WritePixel(x, y, value);
  return true;
}

void SetDrawingArea(int x1, int y1, int x2, int y2) {
  Checkpoint();
  const auto onScreen = [](int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; };
  while (!(InGraphics() && onScreen(x1, y1) && onScreen(x2, y2) && x1 != x2 && y1 != y2)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gArea.set = true;
  gArea.left = x1 < x2 ? x1 : x2;
  gArea.right = x1 < x2 ? x2 : x1;
  gArea.top = y1 < y2 ? y1 : y2;
  gArea.bottom = y1 < y2 ? y2 : y1;
}

void DrawCircle(int x, int y, int radius, int colour) {
  Checkpoint();
  while (!(InGraphics() && ValidColor(colour) && radius >= 0 && radius <= kMaxRadius)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  const std::uint8_t value = PixelValue(colour);
  const std::int64_t cx = static_cast<std::int64_t>(gArea.left) + x;
  const std::int64_t cy = static_cast<std::int64_t>(gArea.top) + y;
  const std::int64_t rx = radius, ry = VerticalRadius(radius);
  if (cx + rx < gArea.left || cx - rx > gArea.right || cy + ry < gArea.top ||
      cy - ry > gArea.bottom)
    return;
  const auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px < gArea.left || px > gArea.right || py < gArea.top || py > gArea.bottom) return;
    WritePixel(static_cast<int>(px), static_cast<int>(py), value);
  };
  const auto plot4 = [&](std::int64_t dx, std::int64_t dy) {
    plot(cx + dx, cy + dy);
    plot(cx - dx, cy + dy);
    plot(cx + dx, cy - dy);
    plot(cx - dx, cy - dy);
  };
  if (ry == 0) {  // a point, or a flat circle three pixels wide
    for (std::int64_t dx = 0; dx <= rx; ++dx) plot4(dx, 0);
    return;
  }
  // The midpoint method on the ellipse ry² x² + rx² y² = rx² ry², in whole
  // numbers (four times the ellipse's function at the midpoint): each step
  // moves one pixel, so the outline is 8-connected and a fill from inside
  // does not leak.
  const std::int64_t rx2 = rx * rx, ry2 = ry * ry;
  std::int64_t dx = 0, dy = ry;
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

void FloodFill(int x, int y, int fillColour, int borderColour) {
  Checkpoint();
  while (!(InGraphics() && ValidColor(fillColour) && ValidColor(borderColour))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  const std::uint8_t fill = PixelValue(fillColour), border = PixelValue(borderColour);
  const int sx = gArea.left + x, sy = gArea.top + y;
  if (!InArea(sx, sy) || ReadPixel(sx, sy) == border) return;
  for (auto& byte : gFilled) byte = 0;
  const auto open = [&](int px, int py) {
    return InArea(px, py) && !Filled(px, py) && ReadPixel(px, py) != border;
  };
  std::size_t top = 0;
  gSeeds[top++] = Seed{static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy)};
  while (top > 0) {
    const Seed seed = gSeeds[--top];
    if (!open(seed.x, seed.y)) continue;
    int left = seed.x, right = seed.x;
    while (open(left - 1, seed.y)) --left;
    while (open(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) {
      WritePixel(px, seed.y, fill);
      MarkFilled(px, seed.y);
    }
    // One seed for each run of open pixels above and below the span. A
    // full stack drops seeds: the fill then stops short, it never runs off.
    for (int ny : {seed.y - 1, seed.y + 1}) {
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun && top < sizeof gSeeds / sizeof gSeeds[0])
          gSeeds[top++] = Seed{static_cast<std::int16_t>(px), static_cast<std::int16_t>(ny)};
        inRun = o;
      }
    }
  }
}
