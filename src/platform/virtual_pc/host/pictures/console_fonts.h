// The glyphs of the pictures: 8 x 16 console fonts read at run time from the
// host (gzip'd PSF files with a Unicode table), never a font of our own.
// No one font holds every glyph of code page 437, so each glyph comes from
// the first font, in a fixed order, that has it; a glyph no font has is
// drawn as the fallback box. A missing or unreadable font is passed over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Sixteen rows of eight pixels, the leftmost the top bit.
using Glyph16 = std::array<std::uint8_t, 16>;

// Where the host keeps its console fonts.
inline constexpr const char* kConsoleFontFolder = "/usr/share/consolefonts";

// The fonts tried first, in this order (the VGA-shaped ones, then those that
// have the few glyphs the VGA ones lack); every other 8 x 16 font of the
// folder follows in the order of its name.
inline constexpr const char* kPreferredFonts[] = {
    "FullGreek-VGA16.psf.gz", "Uni2-VGA16.psf.gz", "Lat15-VGA16.psf.gz",
    "Lat15-Fixed16.psf.gz",   "Ethiopian-Fixed16.psf.gz",
};

// The fallback: an outlined box, so that a missing glyph shows as missing.
inline constexpr Glyph16 kFallbackGlyph = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                           0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

// One font's 8 x 16 glyphs by the Unicode characters its table gives them.
struct PsfFont {
  std::unordered_map<char32_t, Glyph16> glyphs;
};

// Reads a PSF file (version 1 or 2, gzip'd or plain). False (font left
// empty) for a file that cannot be read, is no PSF, has no Unicode table,
// or whose glyphs are not 8 x 16.
bool ReadPsfFont(const std::string& path, PsfFont& font);

class ConsoleFonts {
 public:
  explicit ConsoleFonts(std::string folder = kConsoleFontFolder) : folder_(std::move(folder)) {}

  // The glyph of a code page 437 code. The fonts are read at the first call,
  // only as many of them as it takes to find every glyph of the code page.
  const Glyph16& Glyph(std::uint8_t code);
  // The font files read, in the order they were tried.
  const std::vector<std::string>& FontsRead() { Load(); return read_; }

 private:
  void Load();

  std::string folder_;
  bool loaded_ = false;
  std::array<Glyph16, 256> glyphs_{};
  std::vector<std::string> read_;
};
