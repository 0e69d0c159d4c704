// Circles, flood fills and the drawing area on the pixel planes of the
// graphics modes.
#include "platform/graphics_model.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kCellPixels = 8;
constexpr int kColumns = 80;
constexpr int kRows = 25;

std::size_t PixelIndex(int x, int y) {
  return static_cast<std::size_t>(y) * kPixelWidth + static_cast<std::size_t>(x);
}

// A pixel of cell (x / 8, y / 8) was drawn: the cell shows its pixels from
// now on, no longer its text.
void DropText(ScreenPage& page, std::size_t cell) {
  if (!page.textDrawn[cell]) return;
  page.textDrawn[cell] = false;
  page.cells[cell].code = 32;
}

// Takes the text of the cells under pixel spans, which come mostly eight to a
// row of cells over the same columns: the columns already done in each row
// of cells are remembered, and a span within them costs nothing.
class TextDropper {
 public:
  explicit TextDropper(ScreenPage& page) : page_(page) {}
  void Span(int left, int right, int y) {
    const int row = y / kCellPixels, first = left / kCellPixels, last = right / kCellPixels;
    Done& done = done_[static_cast<std::size_t>(row)];
    if (first >= done.first && last <= done.last) return;
    const std::size_t base = static_cast<std::size_t>(row * kColumns);
    for (int c = first; c <= last; ++c) DropText(page_, base + static_cast<std::size_t>(c));
    // Kept as one run of columns: joined with the one before when they meet.
    if (first <= done.last + 1 && last >= done.first - 1) {
      done = Done{std::min(first, done.first), std::max(last, done.last)};
    } else {
      done = Done{first, last};
    }
  }

 private:
  struct Done {
    int first = 1, last = -1;  // none
  };
  ScreenPage& page_;
  std::array<Done, kRows> done_{};
};

// A fill paints its region in this value first, which no colour has, so
// that a pixel already filled is told from one that had the fill colour
// before (the region is bounded by the border colour only, and the fill
// must go on through such pixels). The spans painted are kept and given the
// fill colour at the end.
constexpr std::uint8_t kBeingFilled = 0xFF;

// The seeds still to be looked at and the spans painted, kept from fill to
// fill so that a fill allocates nothing once they have grown.
struct FillScratch {
  struct Seed {
    std::int16_t x, y;
  };
  struct Span {
    std::int16_t left, right, y;
  };
  std::vector<Seed> seeds;
  std::vector<Span> spans;
};

FillScratch& Scratch() {
  static FillScratch scratch;
  return scratch;
}

}  // namespace

bool ValidDrawingArea(int x1, int y1, int x2, int y2) {
  const auto onX = [](int x) { return x >= 0 && x < kPixelWidth; };
  const auto onY = [](int y) { return y >= 0 && y < kPixelHeight; };
  return onX(x1) && onX(x2) && onY(y1) && onY(y2) && x1 != x2 && y1 != y2;
}

void SetArea(ConsoleModel& model, int x1, int y1, int x2, int y2) {
  model.area = DrawingArea{true, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                           std::max(y1, y2)};
}

std::uint8_t PixelValue(const ConsoleModel& model, int colour) {
  return static_cast<std::uint8_t>(model.mode == 2 ? colour & 1 : colour & 15);
}

void DrawCircleOn(ConsoleModel& model, int x, int y, int radius, int colour) {
  const DrawingArea& a = model.area;
  ScreenPage& page = model.Active();
  const std::uint8_t value = PixelValue(model, colour);
  const std::int64_t cx = static_cast<std::int64_t>(a.left) + x;
  const std::int64_t cy = static_cast<std::int64_t>(a.top) + y;
  const std::int64_t rx = radius;
  const std::int64_t ry = VerticalRadius(radius);
  ++model.generation;
  // Nothing of a circle whose box misses the area can show.
  if (cx + rx < a.left || cx - rx > a.right || cy + ry < a.top || cy - ry > a.bottom) return;

  const auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px < a.left || px > a.right || py < a.top || py > a.bottom) return;
    page.pixels[PixelIndex(static_cast<int>(px), static_cast<int>(py))] = value;
    DropText(page, static_cast<std::size_t>(py / kCellPixels * kColumns + px / kCellPixels));
  };
  const auto plot4 = [&](std::int64_t dx, std::int64_t dy) {
    plot(cx + dx, cy + dy);
    plot(cx - dx, cy + dy);
    plot(cx + dx, cy - dy);
    plot(cx - dx, cy - dy);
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

void FloodFillOn(ConsoleModel& model, int x, int y, int fill, int border) {
  const DrawingArea& a = model.area;
  const std::int64_t sx = static_cast<std::int64_t>(a.left) + x;
  const std::int64_t sy = static_cast<std::int64_t>(a.top) + y;
  if (sx < a.left || sx > a.right || sy < a.top || sy > a.bottom) return;
  ScreenPage& page = model.Active();
  std::uint8_t* pixels = page.pixels.data();
  const std::uint8_t paint = PixelValue(model, fill);
  const std::uint8_t edge = PixelValue(model, border);
  if (pixels[PixelIndex(static_cast<int>(sx), static_cast<int>(sy))] == edge) return;

  FillScratch& s = Scratch();
  // Open: inside the region and not filled yet.
  const auto open = [&](std::size_t i) { return pixels[i] != edge && pixels[i] != kBeingFilled; };
  s.seeds.clear();
  s.spans.clear();
  s.seeds.push_back({static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy)});
  while (!s.seeds.empty()) {
    const FillScratch::Seed seed = s.seeds.back();
    s.seeds.pop_back();
    const int row = seed.y;
    std::uint8_t* line = pixels + PixelIndex(0, row);
    if (!open(static_cast<std::size_t>(seed.x) + PixelIndex(0, row))) continue;
    // The span of open pixels through the seed, within the area.
    int left = seed.x, right = seed.x;
    while (left > a.left && line[left - 1] != edge && line[left - 1] != kBeingFilled) --left;
    while (right < a.right && line[right + 1] != edge && line[right + 1] != kBeingFilled) ++right;
    std::fill(line + left, line + right + 1, kBeingFilled);
    s.spans.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                       static_cast<std::int16_t>(row)});
    // One seed for every run of open pixels beside the span, above and below.
    for (const int next : {row - 1, row + 1}) {
      if (next < a.top || next > a.bottom) continue;
      const std::uint8_t* beside = pixels + PixelIndex(0, next);
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        const bool o = beside[i] != edge && beside[i] != kBeingFilled;
        if (o && !inRun)
          s.seeds.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(next)});
        inRun = o;
      }
    }
  }
  for (const FillScratch::Span& span : s.spans) {
    std::uint8_t* line = pixels + PixelIndex(0, span.y);
    std::fill(line + span.left, line + span.right + 1, paint);
  }
  TextDropper text(page);
  for (const FillScratch::Span& span : s.spans) text.Span(span.left, span.right, span.y);
  ++model.generation;
}

void ClearDrawingArea(ConsoleModel& model) {
  const DrawingArea& a = model.area;
  ScreenPage& page = model.Active();
  // Text in a graphics mode has the background colour behind it; so does a
  // cleared area (the two-colour mode: off).
  const std::uint8_t value = static_cast<std::uint8_t>(model.mode == 8 ? model.background & 15 : 0);
  TextDropper text(page);
  for (int y = a.top; y <= a.bottom; ++y) {
    std::fill_n(page.pixels.begin() + static_cast<std::ptrdiff_t>(PixelIndex(a.left, y)),
                a.right - a.left + 1, value);
    text.Span(a.left, a.right, y);
  }
  ++model.generation;
}
