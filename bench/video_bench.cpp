// The video card test's drawing on the headless PC: shapes a second in mode
// 8 as the graphics pattern exercise draws them (circle, fill and the pause's
// 400 counts, the pause taking no host time on the manual clock), the same
// without the pause, and the largest flood fill (the whole window) held
// against a plain scan-line fill of the same pixel array.
#include <benchmark/benchmark.h>

#include <cstdint>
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

// The baseline: the plain scan-line seed fill a careful programmer writes for
// a byte-per-pixel array, on the same pixels and window: spans found left and
// right of a seed, seeds for the runs above and below kept on a reused
// stack, a pixel open while it is neither the border nor the fill colour.
struct Seed {
  int x, y;
};

void PlainScanLineFill(std::uint8_t* pixels, int left, int top, int right, int bottom, int sx,
                       int sy, std::uint8_t fill, std::uint8_t border, std::vector<Seed>& stack) {
  const auto open = [&](int x, int y) {
    const std::uint8_t p = pixels[y * kPixelWidth + x];
    return p != border && p != fill;
  };
  if (!open(sx, sy)) return;
  stack.clear();
  stack.push_back({sx, sy});
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!open(s.x, s.y)) continue;
    int l = s.x, r = s.x;
    while (l > left && open(l - 1, s.y)) --l;
    while (r < right && open(r + 1, s.y)) ++r;
    std::uint8_t* row = pixels + s.y * kPixelWidth;
    for (int x = l; x <= r; ++x) row[x] = fill;
    for (const int y : {s.y - 1, s.y + 1}) {
      if (y < top || y > bottom) continue;
      bool inRun = false;
      for (int x = l; x <= r; ++x) {
        const bool o = open(x, y);
        if (o && !inRun) stack.push_back({x, y});
        inRun = o;
      }
    }
  }
}

void BM_PlainScanLineFillWholeWindow(benchmark::State& state) {
  HeadlessPc h;
  EnterPatternWindow();
  std::vector<std::uint8_t>& pixels = h.Screen().Active().pixels;
  std::vector<Seed> stack;
  stack.reserve(kPixelWidth * kPixelHeight);
  int color = 1;
  for (auto _ : state) {
    PlainScanLineFill(pixels.data(), kWindowLeft, kWindowTop, kWindowRight, kWindowBottom,
                      kWindowLeft, kWindowTop, static_cast<std::uint8_t>(color), kOutline, stack);
    benchmark::ClobberMemory();
    color = color % 14 + 1;
  }
  benchmark::DoNotOptimize(pixels.data());
  state.SetItemsProcessed(state.iterations() * kWindowWidth * kWindowHeight);
}
BENCHMARK(BM_PlainScanLineFillWholeWindow);

}  // namespace

BENCHMARK_MAIN();
