/*
 * Checks the code page 437 mapping in both its forms, as code points and as UTF-8 bytes. The
 * expected glyphs are written out twice, once as numbers for selected codes and once as a full
 * text chart. A strict UTF-8 decoder kept here turns the chart into code points, and also decodes
 * the bytes of Cp437ToUtf8 so that they can be compared with Cp437ToUnicode. The tests share no
 * state, so their order does not matter.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

// Everything below is this file's own, kept apart from the test files built with it.
namespace cp437_test {

namespace {

// Decodes one UTF-8 sequence of exactly length bytes; 0xFFFFFFFF when it is
// not a well-formed, shortest-form sequence.
char32_t DecodeUtf8(const char* bytes, std::size_t length) {
  // The cast matters where char is signed: a byte such as 0xE2 would be negative there and pass
  // the test for ASCII below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // Above anything four bytes can encode (at most 0x1FFFFF), so it cannot be mistaken for a
  // decoded glyph.
  constexpr char32_t kBad = 0xFFFFFFFF;
  char32_t c;
  std::size_t expected;
  // The high bits of the lead byte fix the sequence's length. The first byte is read before length
  // is checked, so at least one byte must be readable.
  if (byte(0) < 0x80) {
    c = byte(0);
    expected = 1;
  } else if ((byte(0) & 0xE0) == 0xC0) {
    c = byte(0) & 0x1F;
    expected = 2;
  } else if ((byte(0) & 0xF0) == 0xE0) {
    c = byte(0) & 0x0F;
    expected = 3;
  } else if ((byte(0) & 0xF8) == 0xF0) {
    c = byte(0) & 0x07;
    expected = 4;
  } else {
    return kBad;
  }
  if (length != expected) return kBad;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kBad;
    // Each further byte adds six bits: E2 98 BA starts as 2, becomes 0x98, then 0x263A.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, entry 0 being filler. C1 81 would decode to 0x41, below the 0x80 that two
  // bytes need, and is refused.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length]) return kBad;  // Overlong.
  return c;
}

// Every code point of a UTF-8 text (the test's own literals, well formed).
std::u32string CodePoints(const std::string& text) {
  std::u32string result;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    // Taken from the lead byte alone with no check against the text's end, hence the need for
    // well-formed literals.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    result.push_back(DecodeUtf8(text.data() + i, length));
    i += length;
  }
  return result;
}

TEST(Cp437Test, BlanksAreZeroSpaceAnd255) {
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(32), U' ');
  EXPECT_EQ(Cp437ToUnicode(255), U' ');
}

TEST(Cp437Test, NoTwoCodesFrom1To254ShareAGlyph) {
  std::set<char32_t> seen;
  // 0 and 255 stay out because they show the same blank as 32.
  for (int code = 1; code <= 254; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats U+" << std::hex
                                           << static_cast<std::uint32_t>(glyph);
    if (code != 32) {
      EXPECT_NE(glyph, U' ') << "code " << code;
    }
    // Nothing the terminal would take as a control.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
  }
  EXPECT_EQ(seen.size(), 254u);
}

TEST(Cp437Test, PrintableAsciiIsItself) {
  // Stops at 126 because 127 is a picture, U+2302, not the ASCII control.
  for (int code = 32; code <= 126; ++code) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
  }
}

TEST(Cp437Test, SpotChecks) {
  struct Spot {
    int code;
    char32_t glyph;
  };
  const Spot kSpots[] = {
      {1, 0x263A},   {2, 0x263B},   {3, 0x2665},   {4, 0x2666},   {5, 0x2663},   {6, 0x2660},
      {7, 0x2022},   {8, 0x25D8},   {9, 0x25CB},   {10, 0x25D9},  {11, 0x2642},  {12, 0x2640},
      {13, 0x266A},  {14, 0x266B},  {15, 0x263C},  {16, 0x25BA},  {17, 0x25C4},  {18, 0x2195},
      {19, 0x203C},  {20, 0x00B6},  {21, 0x00A7},  {22, 0x25AC},  {23, 0x21A8},  {24, 0x2191},
      {25, 0x2193},  {26, 0x2192},  {27, 0x2190},  {28, 0x221F},  {29, 0x2194},  {30, 0x25B2},
      {31, 0x25BC},  {127, 0x2302}, {128, 0x00C7}, {129, 0x00FC}, {130, 0x00E9}, {159, 0x0192},
      {177, 0x2592}, {179, 0x2502}, {182, 0x2562}, {186, 0x2551}, {187, 0x2557}, {188, 0x255D},
      {191, 0x2510}, {192, 0x2514}, {196, 0x2500}, {199, 0x255F}, {200, 0x255A}, {201, 0x2554},
      {205, 0x2550}, {217, 0x2518}, {218, 0x250C}, {220, 0x2584}, {223, 0x2580}, {225, 0x00DF},
      {226, 0x0393}, {227, 0x03C0}, {228, 0x03A3}, {229, 0x03C3}, {230, 0x00B5}, {231, 0x03C4},
      {232, 0x03A6}, {233, 0x0398}, {234, 0x03A9}, {235, 0x03B4}, {236, 0x221E}, {237, 0x03C6},
      {238, 0x03B5}, {239, 0x2229}, {240, 0x2261}, {241, 0x00B1}, {242, 0x2265}, {243, 0x2264},
      {244, 0x2320}, {245, 0x2321}, {246, 0x00F7}, {247, 0x2248}, {248, 0x00B0}, {249, 0x2219},
      {250, 0x00B7}, {251, 0x221A}, {252, 0x207F}, {253, 0x00B2}, {254, 0x25A0},
  };
  for (const Spot& s : kSpots) {
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(s.code))),
              static_cast<std::uint32_t>(s.glyph))
        << "code " << s.code;
  }
}

// The whole chart as text, sixteen codes a row, as the PC's manuals print it
// (a second transcription of the facts, written as glyphs instead of numbers).
TEST(Cp437Test, TheChartAsText) {
  // The row is the code's high four bits and the column its low four: row 14, column 1 is 225, ß.
  const char* const kRows[16] = {
      " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",  // 0 shows blank.
      "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
      " !\"#$%&'()*+,-./",
      "0123456789:;<=>?",
      "@ABCDEFGHIJKLMNO",
      "PQRSTUVWXYZ[\\]^_",
      "`abcdefghijklmno",
      "pqrstuvwxyz{|}~⌂",
      "ÇüéâäàåçêëèïîìÄÅ",
      "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
      "áíóúñÑªº¿⌐¬½¼¡«»",
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",
      "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
      "αßΓπΣσµτΦΘΩδ∞φε∩",
      "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",  // 255 shows blank.
  };
  for (int row = 0; row < 16; ++row) {
    const std::u32string glyphs = CodePoints(kRows[row]);
    // An assertion that ends the test, since a short row would make the loop below index past the
    // end of glyphs.
    ASSERT_EQ(glyphs.size(), 16u) << "row " << row;
    for (int column = 0; column < 16; ++column) {
      const int code = row * 16 + column;
      EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(code))),
                static_cast<std::uint32_t>(glyphs[column]))
          << "code " << code;
    }
  }
}

TEST(Cp437Test, Utf8OfEveryCodeDecodesBack) {
  for (int code = 0; code <= 255; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    // Larger than the four bytes a caller must provide and filled with a marker, so that the last
    // loop can detect writes beyond the returned length.
    char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    const std::size_t length = Cp437ToUtf8(c, out);
    const char32_t glyph = Cp437ToUnicode(c);
    if (glyph < 0x80) {
      EXPECT_EQ(length, 1u) << "code " << code;
    } else {
      // No glyph in the chart reaches U+10000, so four bytes would be wrong.
      EXPECT_TRUE(length == 2 || length == 3) << "code " << code << " length " << length;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(DecodeUtf8(out, length)),
              static_cast<std::uint32_t>(glyph))
        << "code " << code;
    for (std::size_t i = length; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "code " << code;
  }
}

TEST(Cp437Test, Utf8Lengths) {
  char out[4];
  EXPECT_EQ(Cp437ToUtf8('A', out), 1u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(Cp437ToUtf8(0, out), 1u);
  EXPECT_EQ(out[0], ' ');
  EXPECT_EQ(Cp437ToUtf8(255, out), 1u);
  EXPECT_EQ(out[0], ' ');
  EXPECT_EQ(Cp437ToUtf8(20, out), 2u);  // ¶ U+00B6
  // The length is passed because out holds no terminating zero.
  EXPECT_EQ(std::string(out, 2), "¶");
  EXPECT_EQ(Cp437ToUtf8(1, out), 3u);  // ☺ U+263A
  EXPECT_EQ(std::string(out, 3), "☺");
  EXPECT_EQ(Cp437ToUtf8(205, out), 3u);  // ═ U+2550
  EXPECT_EQ(std::string(out, 3), "═");
  int ascii = 0;
  int two = 0;
  int three = 0;
  for (int code = 0; code <= 255; ++code) {
    const std::size_t length = Cp437ToUtf8(static_cast<std::uint8_t>(code), out);
    (length == 1 ? ascii : length == 2 ? two : three) += 1;
  }
  // 0, 32 to 126 and 255 are one byte; the accented letters, Greek letters
  // and Latin-1 signs two; the pictures, box drawing and symbols three.
  EXPECT_EQ(ascii, 97);
  EXPECT_EQ(two, 67);
  EXPECT_EQ(three, 92);
}

}  // namespace

}  // namespace cp437_test
