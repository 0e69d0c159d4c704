// The video card test's drawing on the headless PC: shapes a second in mode
// 8 as the graphics pattern exercise draws them (circle, fill and the pause's
// 400 counts, the pause taking no host time on the manual clock), the same
// without the pause, and the flood fill of the whole window (and round the
// pattern's circles) held against a careful span fill of the same pixels.
// Baseline: careful, as each row beside a span is looked at once, runs are scanned eight pixels a word, spans memset.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "run/burn_in_state.h"
#include "equipment/video/graphics_pattern.h"
#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

namespace {

constexpr int kWindowWidth = kWindowRight - kWindowLeft + 1;
constexpr int kWindowHeight = kWindowBottom - kWindowTop + 1;
constexpr int kOutline = 15;

// Mode 8 with the pattern window as the drawing area, as a turn has it.
void EnterPatternWindow() {
  Checkpoint();
  SetScreen(kColorGraphics);
  SetDrawingArea(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom);
}

void BM_ShapesWithTheirPause(benchmark::State& state) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  EnterPatternWindow();
  for (auto _ : state) DrawShapes();
  state.SetItemsProcessed(state.iterations());  // shapes
}
BENCHMARK(BM_ShapesWithTheirPause);

void BM_ShapesWithoutThePause(benchmark::State& state) {
  HeadlessPc h;
  EnterPatternWindow();
  for (auto _ : state) {
    // The numbers DrawShapes draws, in its order.
    const int y = static_cast<int>(static_cast<double>(NextRandom()) * 190);
    const int x = static_cast<int>(static_cast<double>(NextRandom()) * 630);
    const int radius = static_cast<int>(static_cast<double>(NextRandom()) * 310);
    DrawCircle(x, y, radius, kOutline);
    FloodFill(x, y, static_cast<int>(static_cast<double>(NextRandom()) * 16), kOutline);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapesWithoutThePause);

// Each fill covers the whole window, in a colour other than the one before.
void BM_FloodFillWholeWindow(benchmark::State& state) {
  HeadlessPc h;
  EnterPatternWindow();
  int color = 1;
  for (auto _ : state) {
    FloodFill(0, 0, color, kOutline);
    color = color % 14 + 1;
  }
  benchmark::DoNotOptimize(h.Screen().Active().pixels.data());
  state.SetItemsProcessed(state.iterations() * kWindowWidth * kWindowHeight);  // pixels
}
BENCHMARK(BM_FloodFillWholeWindow);

// The baseline: the span fill a careful programmer writes for a
// byte-per-pixel array with the same region rule (the 4-connected pixels
// not of the border colour, through pixels that have the fill colour
// already): spans painted in a mark no colour has, each row beside a span
// looked at once (the row it came from only where the new span reaches
// past it), runs scanned eight pixels at a time, the segments kept on a
// reused stack, and the spans given the fill colour at the end.
struct Segment {
  int y, left, right, dy;
};
struct Span {
  int y, left, right;
};

class CarefulFill {
 public:
  CarefulFill(std::uint8_t* pixels, int top, int left, int bottom, int right, std::uint8_t border,
              std::vector<Segment>& stack, std::vector<Span>& spans)
      : pixels_(pixels), top_(top), left_(left), bottom_(bottom), right_(right), border_(border),
        borders_(border * 0x0101010101010101ull), stack_(stack), spans_(spans) {}

  void Fill(int sx, int sy, std::uint8_t fill) {
    std::uint8_t* row = pixels_ + sy * kPixelWidth;
    if (!Open(row[sx])) return;
    stack_.clear();
    spans_.clear();
    const int l = LeftEnd(row, sx), r = RightEnd(row, sx);
    Paint(sy, l, r);
    Push(sy, l, r, -1);
    Push(sy, l, r, 1);
    while (!stack_.empty()) {
      const Segment s = stack_.back();
      stack_.pop_back();
      const int y = s.y + s.dy;
      row = pixels_ + y * kPixelWidth;
      for (int x = NextOpen(row, s.left, s.right); x <= s.right; x = NextOpen(row, x, s.right)) {
        const int a = x == s.left ? LeftEnd(row, x) : x;
        const int b = RightEnd(row, x);
        Paint(y, a, b);
        Push(y, a, b, s.dy);
        if (a < s.left - 1) Push(y, a, s.left - 2, -s.dy);
        if (b > s.right + 1) Push(y, s.right + 2, b, -s.dy);
        x = b + 2;
      }
    }
    for (const Span& span : spans_)
      std::memset(pixels_ + span.y * kPixelWidth + span.left, fill,
                  static_cast<std::size_t>(span.right - span.left + 1));
  }

 private:
  static constexpr std::uint8_t kMark = 0xFF;  // its high bit no colour has
  static constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  bool Open(std::uint8_t p) const { return p != border_ && p != kMark; }
  // The high bits of the word's closed pixels (the border colour or the mark).
  std::uint64_t Closed(const std::uint8_t* at) const {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const std::uint64_t v = w ^ borders_;
    return (~(((v & ~kHigh) + ~kHigh) | v) & kHigh) | (w & kHigh);
  }
  int RightEnd(const std::uint8_t* row, int x) const {
    int at = x + 1;
    for (; at + 8 <= right_ + 1; at += 8)
      if (const std::uint64_t c = Closed(row + at)) return at + std::countr_zero(c) / 8 - 1;
    for (; at <= right_; ++at)
      if (!Open(row[at])) return at - 1;
    return right_;
  }
  int LeftEnd(const std::uint8_t* row, int x) const {
    int at = x - 1;
    for (; at - 7 >= left_; at -= 8)
      if (const std::uint64_t c = Closed(row + at - 7)) return at - 7 + (63 - std::countl_zero(c)) / 8 + 1;
    for (; at >= left_; --at)
      if (!Open(row[at])) return at + 1;
    return left_;
  }
  int NextOpen(const std::uint8_t* row, int x, int last) const {
    for (; x + 8 <= last + 1; x += 8)
      if (const std::uint64_t o = ~Closed(row + x) & kHigh) return x + std::countr_zero(o) / 8;
    for (; x <= last; ++x)
      if (Open(row[x])) return x;
    return last + 1;
  }
  void Paint(int y, int a, int b) {
    std::memset(pixels_ + y * kPixelWidth + a, kMark, static_cast<std::size_t>(b - a + 1));
    spans_.push_back({y, a, b});
  }
  void Push(int y, int a, int b, int dy) {
    if (y + dy >= top_ && y + dy <= bottom_) stack_.push_back({y, a, b, dy});
  }

  std::uint8_t* pixels_;
  int top_, left_, bottom_, right_;
  std::uint8_t border_;
  std::uint64_t borders_;
  std::vector<Segment>& stack_;
  std::vector<Span>& spans_;
};

void CarefulSpanFill(std::uint8_t* pixels, int top, int leftEdge, int bottom, int rightEdge, int sx,
                     int sy, std::uint8_t fill, std::uint8_t border, std::vector<Segment>& stack,
                     std::vector<Span>& spans) {
  CarefulFill(pixels, top, leftEdge, bottom, rightEdge, border, stack, spans).Fill(sx, sy, fill);
}

void BM_CarefulSpanFillWholeWindow(benchmark::State& state) {
  HeadlessPc h;
  EnterPatternWindow();
  std::vector<std::uint8_t>& pixels = h.Screen().Active().pixels;
  std::vector<Segment> stack;
  std::vector<Span> spans;
  int color = 1;
  for (auto _ : state) {
    CarefulSpanFill(pixels.data(), kWindowTop, kWindowLeft, kWindowBottom, kWindowRight, kWindowLeft,
                    kWindowTop, static_cast<std::uint8_t>(color), kOutline, stack, spans);
    benchmark::ClobberMemory();
    color = color % 14 + 1;
  }
  benchmark::DoNotOptimize(pixels.data());
  state.SetItemsProcessed(state.iterations() * kWindowWidth * kWindowHeight);
}
BENCHMARK(BM_CarefulSpanFillWholeWindow);

// The program's FloodFill and the careful fill taking turns in one run, on
// the whole window and on the window with the pattern's circles drawn in
// it (regions of every shape): "of_careful" is the fill's speed as a share
// of the careful fill's (1: as fast). "of_shape" puts the fill beside a
// shape's whole time at the machine's pace (its circle, fill and the
// pause's 400 counts of 200 us): the share of the pattern's pace a fill
// takes.
[[gnu::noinline]] double ProgramFillSeconds(int fills, int& color) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < fills; ++i) {
    FloodFill(0, 0, color, kOutline);
    color = color % 14 + 1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[gnu::noinline]] double CarefulFillSeconds(std::uint8_t* pixels, int fills, int& color,
                                            std::vector<Segment>& stack, std::vector<Span>& spans) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < fills; ++i) {
    CarefulSpanFill(pixels, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight, kWindowLeft, kWindowTop,
                    static_cast<std::uint8_t>(color), kOutline, stack, spans);
    benchmark::ClobberMemory();
    color = color % 14 + 1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FloodFillAgainstCarefulFill(benchmark::State& state) {
  const bool circles = state.range(0) != 0;
  HeadlessPc h;
  EnterPatternWindow();
  if (circles) {
    // The pattern's outlines in the window, so that the fill from its corner
    // winds round them.
    for (int i = 0; i < 40; ++i) {
      const int y = static_cast<int>(static_cast<double>(NextRandom()) * 190);
      const int x = static_cast<int>(static_cast<double>(NextRandom()) * 630);
      const int radius = static_cast<int>(static_cast<double>(NextRandom()) * 310);
      DrawCircle(x, y, radius, kOutline);
    }
  }
  std::vector<std::uint8_t>& pixels = h.Screen().Active().pixels;
  std::vector<Segment> stack;
  std::vector<Span> spans;
  constexpr int kFills = 64;
  int programColor = 1, carefulColor = 1;
  double program = 0, careful = 0;
  for (auto _ : state) {
    program += ProgramFillSeconds(kFills, programColor);
    careful += CarefulFillSeconds(pixels.data(), kFills, carefulColor, stack, spans);
  }
  const double fills = static_cast<double>(state.iterations()) * kFills;
  state.counters["of_careful"] = careful / program;
  state.counters["fill_us"] = program * 1e6 / fills;
  state.counters["careful_fill_us"] = careful * 1e6 / fills;
  state.counters["of_shape"] = (program / fills) / (400 * 200e-6);
}
BENCHMARK(BM_FloodFillAgainstCarefulFill)->ArgName("circles")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
