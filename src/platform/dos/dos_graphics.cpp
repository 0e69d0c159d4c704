// Graphics operations of the DOS program in modes 2 and 8 (BIOS 06h and
// 0Eh): pixels through the BIOS video services, the drawing area kept here.
// Text drawn in these modes is pixels in video memory like any other, so a
// cell's text is gone where a pixel of it is drawn again.
#include "platform/console.h"
#include "platform/console_rules.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"
#include "platform/machine.h"
#include "platform/shape_rules.h"

namespace {

// The drawing area in screen pixels, corners included; the whole screen
// when none is set.
struct Area {
  bool set = false;
  ShapeArea box{0, 0, kPixelWidth - 1, kPixelHeight - 1};
};
Area gArea;

bool InGraphics() { return ScreenMode() != kTextMode; }

// The value a colour leaves in a pixel: the two-colour mode keeps its low bit.
std::uint8_t PixelValue(int color) {
  return static_cast<std::uint8_t>(ScreenMode() == kColorGraphics ? color & 15 : color & 1);
}

void WritePixel(int x, int y, std::uint8_t value) {
  VideoWritePixel(ScreenActivePage(), x, y, value);
}

std::uint8_t ReadPixel(int x, int y) { return VideoReadPixel(ScreenActivePage(), x, y); }

bool InArea(int x, int y) {
  return x >= gArea.box.left && x <= gArea.box.right && y >= gArea.box.top && y <= gArea.box.bottom;
}

// ---- Flood fill: the shared span walk, pixels marked in a bitmap here as
// they are filled, so that the fill goes on through pixels that had its
// colour before (video memory holds no value beside the colours to mark
// them with).

std::uint8_t gFilled[kPixelWidth / 8 * kPixelHeight];  // one bit a pixel

// The seeds on a stack of fixed size: a full stack drops seeds, and the fill
// then stops short, it never runs off.
struct Seeds {
  bool Empty() const { return top == 0; }
  FillSeed Pop() { return stack[--top]; }
  void Push(FillSeed seed) {
    if (top < sizeof stack / sizeof stack[0]) stack[top++] = seed;
  }
  FillSeed stack[1024] = {};
  std::size_t top = 0;
};
Seeds gSeeds;

bool Filled(int x, int y) { return (gFilled[(y * kPixelWidth + x) >> 3] >> (x & 7) & 1) != 0; }
void MarkFilled(int x, int y) {
  gFilled[(y * kPixelWidth + x) >> 3] |= static_cast<std::uint8_t>(1 << (x & 7));
}

}  // namespace

void ForgetDrawingArea() { gArea = Area{}; }

bool ClearDrawingArea() {
  if (!gArea.set) return false;
  const std::uint8_t value = PixelValue(ScreenBackground());
  for (int y = gArea.box.top; y <= gArea.box.bottom; ++y)
    for (int x = gArea.box.left; x <= gArea.box.right; ++x) WritePixel(x, y, value);
  return true;
}

void SetDrawingArea(int x1, int y1, int x2, int y2) {
  Checkpoint();
  while (!(InGraphics() && ValidDrawingArea(x1, y1, x2, y2))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gArea.set = true;
  gArea.box.left = x1 < x2 ? x1 : x2;
  gArea.box.right = x1 < x2 ? x2 : x1;
  gArea.box.top = y1 < y2 ? y1 : y2;
  gArea.box.bottom = y1 < y2 ? y2 : y1;
}

void DrawCircle(int x, int y, int radius, int color) {
  Checkpoint();
  while (!(InGraphics() && ValidColor(color) && ValidRadius(radius))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  const std::uint8_t value = PixelValue(color);
  DrawCircleOutline(gArea.box, static_cast<std::int64_t>(gArea.box.left) + x,
                    static_cast<std::int64_t>(gArea.box.top) + y, radius,
                    [&](int px, int py) { WritePixel(px, py, value); });
}

void FloodFill(int x, int y, int fillColor, int borderColor) {
  Checkpoint();
  while (!(InGraphics() && ValidColor(fillColor) && ValidColor(borderColor))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  const std::uint8_t fill = PixelValue(fillColor), border = PixelValue(borderColor);
  const int sx = gArea.box.left + x, sy = gArea.box.top + y;
  if (!InArea(sx, sy) || ReadPixel(sx, sy) == border) return;
  for (auto& byte : gFilled) byte = 0;
  gSeeds.top = 0;
  WalkFillSpans(
      gArea.box, sx, sy, gSeeds,
      // Open: not filled yet and not of the border colour.
      [&](int px, int py) { return !Filled(px, py) && ReadPixel(px, py) != border; },
      [&](int left, int right, int py) {
        for (int px = left; px <= right; ++px) {
          WritePixel(px, py, fill);
          MarkFilled(px, py);
        }
      });
}
