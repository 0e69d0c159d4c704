// The shared shapes on a plain grid of their own, apart from either PC: the
// clipping of the circle outline and the span walk with a seed stack that
// grows and with one that drops seeds.
#include "platform/shape_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

// Everything below is this file's own, kept apart from the test files built with it.
namespace shape_rules_test {

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels Outline(const ShapeArea& area, int cx, int cy, int radius) {
  Pixels drawn;
  DrawCircleOutline(area, cx, cy, radius, [&](int x, int y) { drawn.insert({x, y}); });
  return drawn;
}

TEST(ShapeRules, ACircleIsItsUnclippedOutlineWithinTheArea) {
  const ShapeArea everywhere{-1000, -1000, 1000, 1000};
  struct Case {
    ShapeArea area;
    int cx, cy, radius;
  };
  const Case cases[] = {
      {{0, 0, 639, 199}, 320, 100, 150},  // wholly inside
      {{10, 10, 40, 30}, 12, 12, 20},     // cut on two sides
      {{10, 10, 40, 30}, 25, 20, 200},    // the box holds the area: nothing of it shows
      {{10, 10, 40, 30}, 100, 100, 5},    // the box misses the area
      {{0, 0, 639, 199}, -3, 50, 1},      // a flat circle at the edge
  };
  for (const Case& c : cases) {
    Pixels expected;
    for (const auto& [x, y] : Outline(everywhere, c.cx, c.cy, c.radius))
      if (x >= c.area.left && x <= c.area.right && y >= c.area.top && y <= c.area.bottom)
        expected.insert({x, y});
    EXPECT_EQ(Outline(c.area, c.cx, c.cy, c.radius), expected) << c.cx << "," << c.cy << " r "
                                                                << c.radius;
  }
}

// A seed stack that keeps at most `limit` seeds and drops the rest.
struct LimitedSeeds {
  bool Empty() const { return seeds.empty(); }
  FillSeed Pop() {
    const FillSeed s = seeds.back();
    seeds.pop_back();
    return s;
  }
  void Push(FillSeed s) {
    if (seeds.size() < limit) seeds.push_back(s);
  }
  std::size_t limit;
  std::vector<FillSeed> seeds;
};

// Fills the grid ('#' border, '.' open) from (sx, sy), painting '*'; fails
// the test if a span is painted over a pixel that was not open.
std::vector<std::string> Fill(std::vector<std::string> grid, int sx, int sy, std::size_t limit) {
  const ShapeArea area{0, 0, static_cast<int>(grid[0].size()) - 1,
                       static_cast<int>(grid.size()) - 1};
  LimitedSeeds seeds{limit, {}};
  WalkFillSpans(
      area, sx, sy, seeds, [&](int x, int y) { return grid[y][x] == '.'; },
      [&](int left, int right, int y) {
        for (int x = left; x <= right; ++x) {
          EXPECT_EQ(grid[y][x], '.') << x << "," << y;
          grid[y][x] = '*';
        }
      });
  return grid;
}

TEST(ShapeRules, TheSpanWalkFillsTheRegionOrStopsShortWithinIt) {
  // A comb: every tooth is a run beside the top row's span, each a seed.
  const std::vector<std::string> comb = {
      ".........",
      ".#.#.#.#.",
      ".#.#.#.#.",
      "#########",
      ".........",
  };
  EXPECT_EQ(Fill(comb, 0, 0, 1000), (std::vector<std::string>{
                                        "*********",
                                        "*#*#*#*#*",
                                        "*#*#*#*#*",
                                        "#########",
                                        ".........",
                                    }));
  // Room for one seed: the first tooth's seed is kept, the other teeth's
  // are dropped and stay open; nothing beyond the region is reached.
  EXPECT_EQ(Fill(comb, 0, 0, 1), (std::vector<std::string>{
                                     "*********",
                                     "*#.#.#.#.",
                                     "*#.#.#.#.",
                                     "#########",
                                     ".........",
                                 }));
}

}  // namespace

}  // namespace shape_rules_test
