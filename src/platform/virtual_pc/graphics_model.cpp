// Circles, flood fills and the drawing area on the pixel planes of the
// graphics modes.
#include "platform/virtual_pc/graphics_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// A span painted on row y, from which row y + dy is still to be looked at
// over the columns left to right.
struct FillSegment {
  std::int16_t y, left, right, dy;
};

// The segments still to be looked at and the spans painted, kept from fill to
// fill so that a fill allocates nothing once they have grown.
struct FillScratch {
  struct Span {
    std::int16_t left, right, y;
  };
  std::vector<FillSegment> segments;
  std::vector<Span> spans;
};

FillScratch& Scratch() {
  static FillScratch scratch;
  return scratch;
}

// Eight pixels at a time: a pixel's value is a colour (0 to 15) or
// kBeingFilled, whose high bit no colour has, so a word of eight tells its
// closed pixels (the border colour, or filled already) by their high bits.
constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;
static_assert((kBeingFilled & 0x80) != 0);

std::uint64_t Word(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of every closed pixel of the word (edges: the border colour
// in every byte). Exact for each byte: a byte is the border colour where
// its XOR with it is zero.
std::uint64_t ClosedBytes(std::uint64_t word, std::uint64_t edges) {
  const std::uint64_t v = word ^ edges;
  const std::uint64_t nonzero = ((v & ~kHighBits) + ~kHighBits) | v;
  return (~nonzero & kHighBits) | (word & kHighBits);
}

// The 4-connected region of open pixels (neither of the border colour nor
// filled yet) that holds (sx, sy), painted in kBeingFilled span by span and
// each span noted. The same region as the shared span walk's (shape_rules.h),
// which the DOS program takes for the adapter's pixels; here, over a plane
// in memory, every row beside a span is looked at once (the row it came
// from only where it reaches past the span it came from), eight pixels at a
// time.
class SpanFill {
 public:
  SpanFill(std::uint8_t* pixels, const DrawingArea& area, std::uint8_t edge, FillScratch& scratch)
      : pixels_(pixels), area_(area), edge_(edge), edges_(edge * kEachByte), s_(scratch) {}

  void From(int sx, int sy) {
    s_.segments.clear();
    s_.spans.clear();
    const std::uint8_t* line = Row(sy);
    const int left = LeftEnd(line, sx), right = RightEnd(line, sx);
    Paint(left, right, sy);
    Push(sy, left, right, -1);
    Push(sy, left, right, 1);
    while (!s_.segments.empty()) {
      const FillSegment segment = s_.segments.back();
      s_.segments.pop_back();
      Look(segment);
    }
  }

 private:
  std::uint8_t* Row(int y) const { return pixels_ + PixelIndex(0, y); }
  bool Open(std::uint8_t p) const { return p != edge_ && p != kBeingFilled; }
  // The last open pixel of the run from the open pixel at x, rightwards
  // within the area.
  int RightEnd(const std::uint8_t* line, int x) const {
    int at = x + 1;
    for (; at + 8 <= area_.right + 1; at += 8)
      if (const std::uint64_t closed = ClosedBytes(Word(line + at), edges_))
        return at + std::countr_zero(closed) / 8 - 1;
    for (; at <= area_.right; ++at)
      if (!Open(line[at])) return at - 1;
    return area_.right;
  }
  // Leftwards likewise.
  int LeftEnd(const std::uint8_t* line, int x) const {
    int at = x - 1;
    for (; at - 7 >= area_.left; at -= 8)
      if (const std::uint64_t closed = ClosedBytes(Word(line + at - 7), edges_))
        return at - 7 + (63 - std::countl_zero(closed)) / 8 + 1;
    for (; at >= area_.left; --at)
      if (!Open(line[at])) return at + 1;
    return area_.left;
  }
  // The first open pixel from x to last, else last + 1.
  int NextOpen(const std::uint8_t* line, int x, int last) const {
    for (; x + 8 <= last + 1; x += 8)
      if (const std::uint64_t open = ~ClosedBytes(Word(line + x), edges_) & kHighBits)
        return x + std::countr_zero(open) / 8;
    for (; x <= last; ++x)
      if (Open(line[x])) return x;
    return last + 1;
  }
  void Paint(int left, int right, int y) {
    std::uint8_t* line = Row(y);
    std::fill(line + left, line + right + 1, kBeingFilled);
    s_.spans.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                        static_cast<std::int16_t>(y)});
  }
  void Push(int y, int left, int right, int dy) {
    const int next = y + dy;
    if (next < area_.top || next > area_.bottom) return;
    s_.segments.push_back({static_cast<std::int16_t>(y), static_cast<std::int16_t>(left),
                           static_cast<std::int16_t>(right), static_cast<std::int16_t>(dy)});
  }
  // Row segment.y + dy over the segment's columns: every run of open pixels
  // touching them, stretched as far as it goes, painted; from each, the row
  // after it onwards, and the row before where the run reaches past the
  // segment.
  void Look(const FillSegment& segment) {
    const int y = segment.y + segment.dy;
    const std::uint8_t* line = Row(y);
    for (int x = NextOpen(line, segment.left, segment.right); x <= segment.right;
         x = NextOpen(line, x, segment.right)) {
      const int left = x == segment.left ? LeftEnd(line, x) : x;
      const int right = RightEnd(line, x);
      Paint(left, right, y);
      Push(y, left, right, segment.dy);
      if (left < segment.left - 1) Push(y, left, segment.left - 2, -segment.dy);
      if (right > segment.right + 1) Push(y, segment.right + 2, right, -segment.dy);
      x = right + 2;
    }
  }

  std::uint8_t* pixels_;
  const DrawingArea& area_;
  std::uint8_t edge_;
  std::uint64_t edges_;
  FillScratch& s_;
};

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
  SpanFill(pixels, a, edge, s).From(static_cast<int>(sx), static_cast<int>(sy));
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
