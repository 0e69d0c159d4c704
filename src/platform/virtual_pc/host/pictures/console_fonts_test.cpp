// Console fonts: both PSF versions read, each glyph from the first font in
// the order that has it, the fallback box for the rest, and no failure for
// a missing folder, a damaged file or a font of another size.
#include "platform/virtual_pc/host/pictures/console_fonts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/virtual_pc/host/pictures/picture_fixtures.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace console_fonts_test {

namespace {

using namespace picture_fixtures;

constexpr std::uint8_t kSmiley = 1, kHeart = 3, kHouse = 127, kShade = 176;

TEST(ConsoleFonts, BothVersionsAreReadWithTheirUnicodeTables) {
  TemporaryFolder folder;
  WritePsf2(folder.path() + "/two.psf.gz", {{U'A', Pattern(1)}, {U'\u263A', Pattern(2)}});
  WritePsf1(folder.path() + "/one.psf.gz", {{U'B', Pattern(3)}, {U'\u2591', Pattern(4)}});
  PsfFont two, one;
  ASSERT_TRUE(ReadPsfFont(folder.path() + "/two.psf.gz", two));
  ASSERT_TRUE(ReadPsfFont(folder.path() + "/one.psf.gz", one));
  EXPECT_EQ(two.glyphs.at(U'A'), Pattern(1));
  EXPECT_EQ(two.glyphs.at(U'\u263A'), Pattern(2));
  EXPECT_EQ(two.glyphs.count(U'Q'), 0u) << "a sequence's first character is no glyph of its own";
  EXPECT_EQ(one.glyphs.at(U'B'), Pattern(3));
  EXPECT_EQ(one.glyphs.at(U'\u2591'), Pattern(4));
  EXPECT_EQ(one.glyphs.size(), 2u);
}

TEST(ConsoleFonts, BadFilesAreNoFonts) {
  TemporaryFolder folder;
  const std::string dir = folder.path();
  std::ofstream(dir + "/garbage.psf") << "not a font at all";
  WritePsf2(dir + "/small.psf.gz", {{U'A', Pattern(1)}}, 14);
  WriteGz(dir + "/cut.psf.gz", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0});
  WriteGz(dir + "/cut1.psf.gz", {0x36, 0x04, 0x02, 16, 0xAA});
  PsfFont font;
  for (const char* name : {"garbage.psf", "small.psf.gz", "cut.psf.gz", "cut1.psf.gz", "absent.psf.gz"}) {
    EXPECT_FALSE(ReadPsfFont(dir + "/" + name, font)) << name;
    EXPECT_TRUE(font.glyphs.empty()) << name;
  }
}

TEST(ConsoleFonts, EachGlyphComesFromTheFirstFontThatHasItElseTheFallback) {
  TemporaryFolder folder;
  const std::string dir = folder.path();
  // A preferred font comes before one whose name sorts first.
  WritePsf2(dir + "/" + kPreferredFonts[1], {{U'A', Pattern(10)}, {U'\u2665', Pattern(11)}});
  WritePsf2(dir + "/Aaa-Test16.psf.gz",
            {{U'A', Pattern(20)}, {U'\u263A', Pattern(21)}, {U'\u2665', Pattern(22)}});
  WritePsf1(dir + "/Zzz-Test16.psf.gz", {{U'\u2302', Pattern(30)}, {U'A', Pattern(31)}});
  std::ofstream(dir + "/Bbb-Broken.psf.gz") << "damaged";
  ConsoleFonts fonts(dir);
  struct Case {
    std::uint8_t code;
    Glyph16 want;
  };
  for (const Case& c : {Case{'A', Pattern(10)}, Case{kHeart, Pattern(11)},
                        Case{kSmiley, Pattern(21)}, Case{kHouse, Pattern(30)},
                        Case{kShade, kFallbackGlyph}, Case{'B', kFallbackGlyph},
                        Case{' ', Glyph16{}}, Case{0, Glyph16{}}, Case{255, Glyph16{}}})
    EXPECT_EQ(fonts.Glyph(c.code), c.want) << int(c.code);
  EXPECT_EQ(fonts.FontsRead(),
            (std::vector<std::string>{kPreferredFonts[1], "Aaa-Test16.psf.gz", "Zzz-Test16.psf.gz"}));
}

TEST(ConsoleFonts, NoFontsAtAllLeaveFallbackGlyphs) {
  ConsoleFonts fonts("/nonexistent/consolefonts");
  EXPECT_EQ(fonts.Glyph('A'), kFallbackGlyph);
  EXPECT_EQ(fonts.Glyph(' '), Glyph16{});
  EXPECT_TRUE(fonts.FontsRead().empty());
}

}  // namespace

namespace {

// On a host with Debian's console fonts (CI installs them), the fonts tried
// first find every glyph of the code page, and only a few fonts are read.
TEST(ConsoleFonts, TheHostsConsoleFontsHoldEveryGlyphOfTheCodePage) {
  PsfFont first;
  if (!ReadPsfFont(std::string(kConsoleFontFolder) + "/" + kPreferredFonts[0], first))
    GTEST_SKIP() << "no console fonts on this host";
  ConsoleFonts fonts;
  for (int code = 0; code < 256; ++code)
    EXPECT_NE(fonts.Glyph(static_cast<std::uint8_t>(code)), kFallbackGlyph) << "code " << code;
  EXPECT_LE(fonts.FontsRead().size(), std::size(kPreferredFonts));
  EXPECT_NE(fonts.Glyph('A'), Glyph16{});
}

}  // namespace

}  // namespace console_fonts_test
