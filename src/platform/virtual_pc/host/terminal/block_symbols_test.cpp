// The block symbol matcher against small pixel fixtures: exact halves and
// quadrants, a pattern only a sextant shows, three colours, a lone pixel.
#include "platform/virtual_pc/host/terminal/block_symbols.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

// Everything below is this file's own, kept apart from the test files built with it.
namespace block_symbols_test {

namespace {

// Eight rows of eight hex digits, one colour a pixel.
using Fixture = std::array<std::string_view, 8>;

// Draws a fixture into a tightly packed 8 x 8 array and runs the matcher on it. The sextants
// argument keeps its default of true, so each fixture is matched against quadrants and sextants
// together.
BlockSymbol Match(const Fixture& rows, bool twoColor = false) {
  std::uint8_t pixels[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const char d = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      // Relies on '9' sorting before 'A' in the character set: 'E' becomes 'E' - 'A' + 10 = 14.
      // Fixtures write their hex digits in upper case.
      pixels[y][x] = static_cast<std::uint8_t>(d <= '9' ? d - '0' : d - 'A' + 10);
    }
  return MatchBlockSymbol(&pixels[0][0], 8, twoColor);
}

TEST(BlockSymbols, PixelFixturesGiveTheirSymbolInTheirOwnColours) {
  struct Case {
    const char* what;
    Fixture pixels;
    BlockSymbol want;
  };
  // The top third: pixel row 2 gives a third of itself to the middle sextants, so colour 9 has 4
  // of their 32 shares, under a quarter, and they stay 0. Mask 60 remains, glyph 1FB39h. The lone
  // pixel has 3 of 32 shares, too few to take its part, so the matcher flips the cheapest one: a
  // sextant, with error 29 against a quadrant's 45. The one-pixel line has exactly a quarter of
  // each left part, which is just enough, and as the top left colour it becomes the background.
  const Case cases[] = {
      {"one colour: a space in it",
       {"44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444",
        "44444444"},
       {U' ', 4, 4}},
      {"upper and lower half: the top left is the background",
       {"44444444", "44444444", "44444444", "44444444", "22222222", "22222222", "22222222",
        "22222222"},
       {U'\u2584', 2, 4}},
      {"left and right half",
       {"1111EEEE", "1111EEEE", "1111EEEE", "1111EEEE", "1111EEEE", "1111EEEE", "1111EEEE",
        "1111EEEE"},
       {U'\u2590', 14, 1}},
      {"three quadrants lit",
       {"0000FFFF", "0000FFFF", "0000FFFF", "0000FFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF",
        "FFFFFFFF"},
       {U'\u259F', 15, 0}},
      {"diagonal quadrants",
       {"33335555", "33335555", "33335555", "33335555", "55553333", "55553333", "55553333",
        "55553333"},
       {U'\u259E', 5, 3}},
      {"the top third: a sextant fits, no quadrant does",
       {"99999999", "99999999", "99999999", "00000000", "00000000", "00000000", "00000000",
        "00000000"},
       {U'\U0001FB39', 0, 9}},
      {"three colours: equal errors go to the lower pair",
       {"44444444", "44444444", "44444444", "44444444", "2222AAAA", "2222AAAA", "2222AAAA",
        "2222AAAA"},
       {U'\u2584', 2, 4}},
      {"a lone pixel still shows, as the smallest part that holds it",
       {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111",
        "1111111F"},
       {U'\U0001FB1E', 15, 1}},
      {"a line one pixel wide: the half it runs in",
       {"000F0000", "000F0000", "000F0000", "000F0000", "000F0000", "000F0000", "000F0000",
        "000F0000"},
       {U'\u2590', 0, 15}},
      {"a diagonal line: the two corners it crosses most",
       {"F0000000", "0F000000", "00F00000", "000F0000", "0000F000", "00000F00", "000000F0",
        "0000000F"},
       {U'\U0001FB1C', 0, 15}},
      {"an arc: a quarter of a part is enough",
       {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "FF000000",
        "00FFFFFF"},
       {U'\U0001FB2D', 15, 0}},
  };
  // A mismatch does not stop the loop, so the text in what tells which fixtures failed.
  for (const Case& c : cases) EXPECT_EQ(Match(c.pixels), c.want) << c.what;
}

TEST(BlockSymbols, TwoColourPixelsAreBlackOrBrightWhite) {
  const Fixture upperLit = {"11111111", "11111111", "11111111", "11111111",
                            "00000000", "00000000", "00000000", "00000000"};
  // The lit half holds the top left part, so 15 is the background and the glyph draws the black
  // lower half.
  EXPECT_EQ(Match(upperLit, true), (BlockSymbol{U'\u2584', 0, 15}));
  // Colours 3 and 5 both count as lit, so the lower half is solid 15 and not a pattern of two
  // colours.
  const Fixture anyColorIsLit = {"00000000", "00000000", "00000000", "00000000",
                                  "35353535", "35353535", "35353535", "35353535"};
  EXPECT_EQ(Match(anyColorIsLit, true), (BlockSymbol{U'\u2584', 15, 0}));
}

// A set drops duplicates, so it reaches full size only if no two masks share a glyph.
TEST(BlockSymbols, EveryPatternHasItsOwnGlyph) {
  std::set<char32_t> quadrants, sextants;
  for (unsigned m = 0; m < 16; ++m) quadrants.insert(QuadrantGlyph(m));
  for (unsigned m = 0; m < 64; ++m) sextants.insert(SextantGlyph(m));
  EXPECT_EQ(quadrants.size(), 16u);
  EXPECT_EQ(sextants.size(), 64u);
  // The masks lie on both sides of the gaps at 21 and 42, where the code point offset drops by one
  // more: 20 gives 13h and 22 gives 14h, with nothing skipped between them.
  struct Case {
    unsigned mask;
    char32_t glyph;
  };
  // The sextants' names number their parts 1 to 6: mask bit n - 1.
  for (const Case& c : {Case{1, U'\U0001FB00'}, Case{20, U'\U0001FB13'}, Case{22, U'\U0001FB14'},
                        Case{43, U'\U0001FB28'}, Case{62, U'\U0001FB3B'}, Case{21, U'\u258C'},
                        Case{42, U'\u2590'}, Case{63, U'\u2588'}, Case{0, U' '}})
    EXPECT_EQ(SextantGlyph(c.mask), c.glyph) << c.mask;
  EXPECT_EQ(QuadrantGlyph(3), U'\u2580');
  // Mask 9 is bits 0 and 3, the upper left and lower right quadrants.
  EXPECT_EQ(QuadrantGlyph(9), U'\u259A');
}

}  // namespace

}  // namespace block_symbols_test
