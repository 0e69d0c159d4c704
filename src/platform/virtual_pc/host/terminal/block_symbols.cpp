// Matching 8 x 8 pixels to a two-colour block symbol: a histogram of the
// colours of each part of the two patterns, the cost of each part in each
// colour, then every pair of the colours present.
#include "platform/virtual_pc/host/terminal/block_symbols.h"

#include <array>
#include <cstdint>
#include <limits>

#include "platform/virtual_pc/host/terminal/colors.h"

namespace {

// How much of each pixel row falls into each sextant row, in thirds of a
// pixel row (8 pixel rows make 24 thirds, 8 to a sextant row).
constexpr int kSextantShare[8][3] = {{3, 0, 0}, {3, 0, 0}, {2, 1, 0}, {0, 3, 0},
                                     {0, 3, 0}, {0, 1, 2}, {0, 0, 3}, {0, 0, 3}};

// Quadrant patterns to glyphs (bit 0 upper left, 1 upper right, 2 lower
// left, 3 lower right).
constexpr char32_t kQuadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

// Squared RGB distances between the sixteen colours.
using Distances = std::array<std::array<std::int32_t, 16>, 16>;
const Distances& ColorDistances() {
  static const Distances table = [] {
    Distances d{};
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 16; ++b) {
        const Rgb x = CgaRgb(a), y = CgaRgb(b);
        const int dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
        d[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = dr * dr + dg * dg + db * db;
      }
    return d;
  }();
  return table;
}

struct Choice {
  std::int64_t cost = std::numeric_limits<std::int64_t>::max();
  bool sextant = false;
  unsigned mask = 0;  // parts shown in colour b
  int a = 0, b = 0;
};

// A part shows the ink (of a pair, the colour with fewer pixels in the
// cell) when its error in the ink is at most this many times its error in
// the other colour: for two colours, when a quarter of the part is ink. A
// strict majority would let a line one pixel wide (a circle's outline)
// vanish from every cell it crosses.
constexpr std::int64_t kInkWeight = 3;

// The pattern of parts for colours a and b that shows both, and its error:
// each part takes the ink or the other colour by the rule above, and if that
// leaves one colour everywhere, the part that costs least to give the other
// colour takes it.
template <std::size_t Parts>
void TryPair(const std::array<std::array<std::int64_t, 16>, Parts>& cost, int a, int b,
             bool inkIsB, bool sextant, Choice& best) {
  std::int64_t total = 0;
  unsigned mask = 0;
  std::int64_t cheapestFlip = std::numeric_limits<std::int64_t>::max();
  std::size_t flip = 0;
  for (std::size_t r = 0; r < Parts; ++r) {
    const std::int64_t ca = cost[r][static_cast<std::size_t>(a)];
    const std::int64_t cb = cost[r][static_cast<std::size_t>(b)];
    const bool takesB = inkIsB ? cb <= kInkWeight * ca : kInkWeight * cb < ca;
    if (takesB) {
      total += cb;
      mask |= 1u << r;
    } else {
      total += ca;
    }
    const std::int64_t penalty = takesB ? ca - cb : cb - ca;
    if (penalty < cheapestFlip) {
      cheapestFlip = penalty;
      flip = r;
    }
  }
  const unsigned all = (1u << Parts) - 1;
  if (mask == 0 || mask == all) {
    mask ^= 1u << flip;
    total += cheapestFlip;
  }
  if (total < best.cost) best = Choice{total, sextant, mask, a, b};
}

}  // namespace

char32_t QuadrantGlyph(unsigned mask) { return kQuadrants[mask & 15]; }

char32_t SextantGlyph(unsigned mask) {
  mask &= 63;
  // The sextant block holds every pattern but the four that other blocks
  // have: none, all, the left column and the right column.
  if (mask == 0) return U' ';
  if (mask == 63) return U'\u2588';
  if (mask == 21) return U'\u258C';
  if (mask == 42) return U'\u2590';
  return static_cast<char32_t>(0x1FB00 + mask - 1 - (mask > 21 ? 1 : 0) - (mask > 42 ? 1 : 0));
}

BlockSymbol MatchBlockSymbol(const std::uint8_t* pixels, std::size_t stride, bool twoColor,
                             bool sextants) {
  // Most cells of a screen are one colour: found without a histogram.
  {
    const std::uint8_t first = pixels[0];
    bool same = true;
    for (int y = 0; y < 8 && same; ++y) {
      const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < 8; ++x) same = same && line[x] == first;
    }
    if (same) {
      const auto c = static_cast<std::uint8_t>(twoColor ? (first != 0 ? 15 : 0) : first & 15);
      return BlockSymbol{U' ', c, c};
    }
  }
  std::array<std::array<std::int32_t, 16>, 4> quadrant{};
  std::array<std::array<std::int32_t, 16>, 6> sextant{};
  unsigned present = 0;
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < 8; ++x) {
      const std::size_t c = twoColor ? (line[x] != 0 ? 15 : 0) : (line[x] & 15);
      present |= 1u << c;
      const std::size_t side = static_cast<std::size_t>(x / 4);
      quadrant[static_cast<std::size_t>(y / 4) * 2 + side][c] += 3;
      for (std::size_t r = 0; r < 3; ++r)
        if (const int share = kSextantShare[y][r]) sextant[r * 2 + side][c] += share;
    }
  }
  int colors[16];
  int count = 0;
  for (int c = 0; c < 16; ++c)
    if (present & (1u << c)) colors[count++] = c;
  if (count == 1) {
    const auto c = static_cast<std::uint8_t>(colors[0]);
    return BlockSymbol{U' ', c, c};
  }

  // The cost of showing each part in each colour present.
  const Distances& distance = ColorDistances();
  std::array<std::array<std::int64_t, 16>, 4> quadrantCost{};
  std::array<std::array<std::int64_t, 16>, 6> sextantCost{};
  const auto fill = [&](const auto& histogram, auto& cost) {
    for (std::size_t r = 0; r < histogram.size(); ++r)
      for (int i = 0; i < count; ++i) {
        const auto to = static_cast<std::size_t>(colors[i]);
        std::int64_t sum = 0;
        for (int j = 0; j < count; ++j) {
          const auto from = static_cast<std::size_t>(colors[j]);
          sum += static_cast<std::int64_t>(histogram[r][from]) * distance[from][to];
        }
        cost[r][to] = sum;
      }
  };
  fill(quadrant, quadrantCost);
  if (sextants) fill(sextant, sextantCost);

  // How much of the cell each colour covers, for the ink of each pair.
  std::array<std::int32_t, 16> cover{};
  for (const auto& part : quadrant)
    for (std::size_t c = 0; c < 16; ++c) cover[c] += part[c];

  Choice best;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const bool inkIsB = cover[static_cast<std::size_t>(colors[j])] <=
                          cover[static_cast<std::size_t>(colors[i])];
      TryPair(quadrantCost, colors[i], colors[j], inkIsB, false, best);
      if (sextants) TryPair(sextantCost, colors[i], colors[j], inkIsB, true, best);
    }

  // The top left part is the background.
  const unsigned all = best.sextant ? 63u : 15u;
  unsigned mask = best.mask;
  int foreground = best.b, background = best.a;
  if (mask & 1u) {
    mask = ~mask & all;
    foreground = best.a;
    background = best.b;
  }
  if (mask == 0) {
    const auto c = static_cast<std::uint8_t>(background);
    return BlockSymbol{U' ', c, c};
  }
  return BlockSymbol{best.sextant ? SextantGlyph(mask) : QuadrantGlyph(mask),
                     static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
}
