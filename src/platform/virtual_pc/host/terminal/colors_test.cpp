// The colour table in all three forms, and colour detection from the
// environment.
#include "platform/virtual_pc/host/terminal/colors.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

// Everything below is this file's own, kept apart from the test files built with it.
namespace colors_test {

namespace {

struct Expected {
  Rgb rgb;
  int xterm, ansi;
};

// The sixteen CGA colours as the adapter shows them, the nearest xterm-256
// colour, and the ANSI colour of the same meaning (red and blue swapped).
constexpr std::array<Expected, 16> kTable = {{
    {{0x00, 0x00, 0x00}, 16, 0},   {{0x00, 0x00, 0xAA}, 19, 4},   {{0x00, 0xAA, 0x00}, 34, 2},
    {{0x00, 0xAA, 0xAA}, 37, 6},   {{0xAA, 0x00, 0x00}, 124, 1},  {{0xAA, 0x00, 0xAA}, 127, 5},
    {{0xAA, 0x55, 0x00}, 130, 3},  {{0xAA, 0xAA, 0xAA}, 248, 7},  {{0x55, 0x55, 0x55}, 240, 8},
    {{0x55, 0x55, 0xFF}, 63, 12},  {{0x55, 0xFF, 0x55}, 83, 10},  {{0x55, 0xFF, 0xFF}, 87, 14},
    {{0xFF, 0x55, 0x55}, 203, 9},  {{0xFF, 0x55, 0xFF}, 207, 13}, {{0xFF, 0xFF, 0x55}, 227, 11},
    {{0xFF, 0xFF, 0xFF}, 231, 15},
}};

TEST(Colors, EveryColourInEveryForm) {
  for (int c = 0; c < 16; ++c) {
    const Expected& e = kTable[static_cast<std::size_t>(c)];
    EXPECT_EQ(CgaRgb(c), e.rgb) << "colour " << c;
    EXPECT_EQ(CgaXterm256(c), e.xterm) << "colour " << c;
    EXPECT_EQ(CgaAnsi(c), e.ansi) << "colour " << c;
  }
}

// The xterm palette itself: the 6 x 6 x 6 cube from 16 and the greys from 232.
Rgb XtermRgb(int index) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {static_cast<std::uint8_t>(kLevels[i / 36]), static_cast<std::uint8_t>(kLevels[i / 6 % 6]),
          static_cast<std::uint8_t>(kLevels[i % 6])};
}

TEST(Colors, Xterm256IndexIsTheNearestOutsideTheUserColours) {
  for (int c = 0; c < 16; ++c) {
    const Rgb want = CgaRgb(c);
    int best = -1;
    long bestDistance = 0;
    for (int index = 16; index < 256; ++index) {
      const Rgb have = XtermRgb(index);
      const long dr = have.r - want.r, dg = have.g - want.g, db = have.b - want.b;
      const long distance = dr * dr + dg * dg + db * db;
      if (best < 0 || distance < bestDistance) best = index, bestDistance = distance;
    }
    EXPECT_EQ(CgaXterm256(c), best) << "colour " << c;
  }
}

std::string Parameters(ColorDepth depth, int color, bool background) {
  char out[20];
  return std::string(out, ColorParameters(depth, color, background, out));
}

TEST(Colors, SgrParametersForEachDepth) {
  struct Case {
    ColorDepth depth;
    int color;
    bool background;
    const char* want;
  };
  const Case cases[] = {
      {ColorDepth::TrueColor, 6, false, "38;2;170;85;0"},
      {ColorDepth::TrueColor, 15, true, "48;2;255;255;255"},
      {ColorDepth::TrueColor, 0, true, "48;2;0;0;0"},
      {ColorDepth::Xterm256, 1, false, "38;5;19"},
      {ColorDepth::Xterm256, 7, true, "48;5;248"},
      {ColorDepth::Ansi16, 1, false, "34"},   // CGA blue is ANSI 4
      {ColorDepth::Ansi16, 4, true, "41"},    // CGA red is ANSI 1
      {ColorDepth::Ansi16, 6, false, "33"},   // brown shows as ANSI yellow
      {ColorDepth::Ansi16, 9, false, "94"},   // bright blue
      {ColorDepth::Ansi16, 12, true, "101"},  // bright red
      {ColorDepth::Ansi16, 15, false, "97"},
      {ColorDepth::Ansi16, 8, true, "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parameters(c.depth, c.color, c.background), c.want) << "colour " << c.color;
}

TEST(Colors, DepthFromTheEnvironment) {
  struct Case {
    const char *term, *colorTerm, *termProgram;
    ColorDepth want;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", nullptr, ColorDepth::TrueColor},
      {"xterm", "24bit", nullptr, ColorDepth::TrueColor},
      {"screen", "truecolor", "tmux", ColorDepth::TrueColor},
      {"xterm-256color", nullptr, nullptr, ColorDepth::Xterm256},
      {"tmux-256color", "", "tmux", ColorDepth::Xterm256},
      {"xterm-256color", "yes", nullptr, ColorDepth::Xterm256},
      {"xterm-256color", nullptr, "iTerm.app", ColorDepth::TrueColor},
      {"xterm-256color", nullptr, "Apple_Terminal", ColorDepth::Xterm256},
      {"xterm", nullptr, "iTerm.app", ColorDepth::Ansi16},  // TERM says less
      {"xterm", nullptr, nullptr, ColorDepth::Ansi16},
      {"linux", nullptr, nullptr, ColorDepth::Ansi16},
      {"screen", nullptr, "tmux", ColorDepth::Ansi16},
      {nullptr, nullptr, nullptr, ColorDepth::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectColorDepth(c.term, c.colorTerm, c.termProgram), c.want)
        << (c.term ? c.term : "(no TERM)") << " / " << (c.colorTerm ? c.colorTerm : "(none)");
  }
}

}  // namespace

}  // namespace colors_test
