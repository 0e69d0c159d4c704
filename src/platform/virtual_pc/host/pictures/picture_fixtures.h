// Small fixtures for the picture tests: console fonts of a few glyphs made
// by the test itself (PSF version 1 or 2, gzip'd with zlib), a temporary
// folder, and a PNG read back with libpng.
#pragma once

#include <png.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "platform/virtual_pc/host/pictures/console_fonts.h"
#include "platform/virtual_pc/host/terminal/colors.h"

namespace picture_fixtures {

struct FixtureGlyph {
  char32_t character;
  Glyph16 rows;
};

// A glyph unlike any other: the rows are the number given and its index.
inline Glyph16 Pattern(std::uint8_t seed) {
  Glyph16 g{};
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(seed * 17 + i * 29 + 1);
  return g;
}

inline void WriteGz(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void PutUtf8(std::vector<std::uint8_t>& out, char32_t c) {
  char bytes[4];
  const std::size_t n = EncodeUtf8(c, bytes);
  out.insert(out.end(), bytes, bytes + n);
}

// PSF version 2, glyphs of width x height (8 x 16 unless a test wants
// another size), each with its one character in the table.
inline void WritePsf2(const std::string& path, const std::vector<FixtureGlyph>& glyphs,
                      std::uint32_t height = 16) {
  std::vector<std::uint8_t> out;
  Put32(out, 0x864AB572u);
  Put32(out, 0);
  Put32(out, 32);
  Put32(out, 1);  // a Unicode table
  Put32(out, static_cast<std::uint32_t>(glyphs.size()));
  Put32(out, height);
  Put32(out, height);
  Put32(out, 8);
  for (const FixtureGlyph& g : glyphs)
    for (std::uint32_t y = 0; y < height; ++y) out.push_back(g.rows[y % 16]);
  for (const FixtureGlyph& g : glyphs) {
    PutUtf8(out, g.character);
    out.push_back(0xFE);  // a sequence after it is no character of its own
    PutUtf8(out, U'Q');
    PutUtf8(out, U'\u0301');
    out.push_back(0xFF);
  }
  WriteGz(path, out);
}

// PSF version 1: 256 glyphs of 8 x 16, the first ones given, the table with
// each given glyph's character and every other entry empty.
inline void WritePsf1(const std::string& path, const std::vector<FixtureGlyph>& glyphs) {
  std::vector<std::uint8_t> out = {0x36, 0x04, 0x02, 16};
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t y = 0; y < 16; ++y) out.push_back(i < glyphs.size() ? glyphs[i].rows[y] : 0);
  for (std::size_t i = 0; i < 256; ++i) {
    if (i < glyphs.size()) {
      out.push_back(static_cast<std::uint8_t>(glyphs[i].character & 0xFF));
      out.push_back(static_cast<std::uint8_t>(glyphs[i].character >> 8));
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
  }
  WriteGz(path, out);
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    char name[] = "/tmp/zx-pictures-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TemporaryFolder() {
    const std::string command = "rm -rf '" + path_ + "'";
    [[maybe_unused]] const int status = system(command.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A PNG read back as RGB.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Decoded ReadPng(const std::string& path) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return d;
  }
  d.ok = true;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  return d;
}

}  // namespace picture_fixtures
