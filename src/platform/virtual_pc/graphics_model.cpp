// Circles, flood fills and the drawing area on the pixel planes of the
// graphics modes.
#include "platform/virtual_pc/graphics_model.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kCellPixels = 8;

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
    const std::size_t base = static_cast<std::size_t>(row * kScreenColumns);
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
  std::array<Done, kScreenRows> done_{};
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
  // The fill's seed stack, as the span walk (shape_rules.h) uses it.
  struct Seeds {
    bool Empty() const { return stack.empty(); }
    FillSeed Pop() {
      const FillSeed seed = stack.back();
      stack.pop_back();
      return seed;
    }
    void Push(FillSeed seed) { stack.push_back(seed); }
    std::vector<FillSeed> stack;
  };
  struct Span {
    std::int16_t left, right, y;
  };
  Seeds seeds;
  std::vector<Span> spans;
};

FillScratch& Scratch() {
  static FillScratch scratch;
  return scratch;
}

}  // namespace

void SetArea(ConsoleModel& model, int x1, int y1, int x2, int y2) {
  model.area = DrawingArea{true, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                           std::max(y1, y2)};
}

std::uint8_t PixelValue(const ConsoleModel& model, int color) {
  return static_cast<std::uint8_t>(model.mode == 2 ? color & 1 : color & 15);
}

void DrawCircleOn(ConsoleModel& model, int x, int y, int radius, int color) {
  const DrawingArea& a = model.area;
  ScreenPage& page = model.Active();
  const std::uint8_t value = PixelValue(model, color);
  ++model.generation;
  DrawCircleOutline(ShapeArea{a.left, a.top, a.right, a.bottom},
                    static_cast<std::int64_t>(a.left) + x, static_cast<std::int64_t>(a.top) + y,
                    radius, [&](int px, int py) {
                      page.pixels[PixelIndex(px, py)] = value;
                      DropText(page, static_cast<std::size_t>(py / kCellPixels * kScreenColumns +
                                                              px / kCellPixels));
                    });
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
  s.seeds.stack.clear();
  s.spans.clear();
  WalkFillSpans(
      ShapeArea{a.left, a.top, a.right, a.bottom}, static_cast<int>(sx), static_cast<int>(sy),
      s.seeds,
      // Open: inside the region and not filled yet.
      [&](int px, int py) {
        const std::uint8_t p = pixels[PixelIndex(px, py)];
        return p != edge && p != kBeingFilled;
      },
      [&](int left, int right, int row) {
        std::uint8_t* line = pixels + PixelIndex(0, row);
        std::fill(line + left, line + right + 1, kBeingFilled);
        s.spans.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                           static_cast<std::int16_t>(row)});
      });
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
  const std::uint8_t value = model.BackgroundPixel();
  TextDropper text(page);
  for (int y = a.top; y <= a.bottom; ++y) {
    std::fill_n(page.pixels.begin() + static_cast<std::ptrdiff_t>(PixelIndex(a.left, y)),
                a.right - a.left + 1, value);
    text.Span(a.left, a.right, y);
  }
  ++model.generation;
}
