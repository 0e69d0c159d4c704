// The block symbol a terminal cell shows for the 8 x 8 pixels of a graphics
// cell: two of the pixels' own colours and the quadrant or sextant pattern
// that, of all such patterns, shows those pixels with the least error.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlockSymbol {
  char32_t glyph;  // a space, a quadrant or half block, or a sextant
  std::uint8_t foreground, background;
  bool operator==(const BlockSymbol&) const = default;
};

// pixels: 8 rows of 8 colour numbers (0 to 15), rows stride apart. In the
// two-colour mode (twoColour) a pixel is off (black) or on (bright white).
//
// The colours are always two colours that the pixels have (one, when they all
// have the same: a space in that background), never a mix, so the cell keeps
// the exact colours of the adapter. The patterns are the 16 quadrants (2 x 2)
// and the 64 sextants (2 x 3); a sextant row covers 8/3 pixel rows, so the
// third and sixth pixel rows count partly to two of them. The error is the
// squared distance, in RGB, between each pixel's colour and the colour its
// part of the pattern shows. For each pair of colours the pattern gives
// the ink (the colour with fewer pixels in the cell) every part of which it
// covers a quarter or more, and a cell whose pixels differ never shows as
// one colour: a line one pixel wide (a circle's outline) stays in sight,
// thickened to the parts it crosses. Of the pairs, the pattern with the
// least error wins. Ties go to the lower pair of colours and, within
// a pair, to the quadrant (half blocks are glyphs every terminal font has),
// so the same pixels always give the same symbol. The top left part of the pattern
// is always the background.
// sextants false: the quadrants (and half blocks) alone, the block symbols
// every terminal font has.
BlockSymbol MatchBlockSymbol(const std::uint8_t* pixels, std::size_t stride,
                             bool twoColor = false, bool sextants = true);

// The glyph of a quadrant pattern: bit 0 upper left, 1 upper right, 2 lower
// left, 3 lower right set where the foreground shows.
char32_t QuadrantGlyph(unsigned mask);
// The glyph of a sextant pattern: bits 0 to 5 for the parts left and right
// of the top, middle and bottom rows, set where the foreground shows.
char32_t SextantGlyph(unsigned mask);
