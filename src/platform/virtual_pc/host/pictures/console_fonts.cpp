// Reading PSF console fonts (zlib reads them gzip'd or plain) and choosing
// each glyph of the code page from the first font that has it.
#include "platform/virtual_pc/host/pictures/console_fonts.h"

#include <dirent.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

// No console font comes near this; a larger file is no font of ours.
constexpr std::size_t kMostBytes = 4u << 20;

bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t buffer[16384];
  bool ok = true;
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kMostBytes) {
      ok = false;
      break;
    }
  }
  gzclose(file);
  return ok;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

Glyph16 GlyphAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  Glyph16 glyph{};
  std::memcpy(glyph.data(), bytes.data() + at, glyph.size());
  return glyph;
}

// Version 1: 256 or 512 glyphs of 8 x height; the table has 16-bit values,
// FFFE starting a sequence of several characters (passed over) and FFFF
// ending a glyph's entry.
bool ReadPsf1(const std::vector<std::uint8_t>& bytes, PsfFont& font) {
  if (bytes.size() < 4) return false;
  const std::uint8_t mode = bytes[2], height = bytes[3];
  const std::size_t count = (mode & 1) ? 512 : 256;
  if (height != 16 || (mode & 2) == 0) return false;
  const std::size_t table = 4 + count * 16;
  if (bytes.size() < table) return false;
  std::size_t glyph = 0;
  bool sequence = false;
  for (std::size_t at = table; at + 1 < bytes.size() && glyph < count; at += 2) {
    const unsigned value = bytes[at] | static_cast<unsigned>(bytes[at + 1]) << 8;
    if (value == 0xFFFF) {
      ++glyph;
      sequence = false;
    } else if (value == 0xFFFE) {
      sequence = true;
    } else if (!sequence) {
      font.glyphs.try_emplace(static_cast<char32_t>(value), GlyphAt(bytes, 4 + glyph * 16));
    }
  }
  return true;
}

// Version 2: a header with the glyphs' count, size and place; the table has
// UTF-8 characters, FE starting a sequence and FF ending a glyph's entry.
bool ReadPsf2(const std::vector<std::uint8_t>& bytes, PsfFont& font) {
  if (bytes.size() < 32) return false;
  const std::uint32_t headerSize = Le32(&bytes[8]), flags = Le32(&bytes[12]);
  const std::uint32_t count = Le32(&bytes[16]), charSize = Le32(&bytes[20]);
  const std::uint32_t height = Le32(&bytes[24]), width = Le32(&bytes[28]);
  if (width != 8 || height != 16 || charSize != 16 || (flags & 1) == 0) return false;
  if (headerSize < 32 || count == 0 || count > 65536) return false;
  const std::size_t table = static_cast<std::size_t>(headerSize) + std::size_t{count} * 16;
  if (bytes.size() < table) return false;
  std::size_t glyph = 0;
  bool sequence = false;
  for (std::size_t at = table; at < bytes.size() && glyph < count;) {
    const std::uint8_t b = bytes[at];
    if (b == 0xFF) {
      ++glyph;
      sequence = false;
      ++at;
    } else if (b == 0xFE) {
      sequence = true;
      ++at;
    } else {
      const Utf8Char c =
          DecodeUtf8(reinterpret_cast<const char*>(bytes.data() + at), bytes.size() - at);
      // No character: the rest of the table is not to be trusted.
      if (c.kind != Utf8Char::Kind::Whole) return !font.glyphs.empty();
      if (!sequence) font.glyphs.try_emplace(c.value, GlyphAt(bytes, headerSize + glyph * 16));
      at += c.length;
    }
  }
  return true;
}

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

bool ReadPsfFont(const std::string& path, PsfFont& font) {
  font.glyphs.clear();
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(path, bytes)) return false;
  bool ok = false;
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) ok = ReadPsf1(bytes, font);
  else if (bytes.size() >= 4 && Le32(bytes.data()) == 0x864AB572u) ok = ReadPsf2(bytes, font);
  if (!ok) font.glyphs.clear();
  return ok && !font.glyphs.empty();
}

void ConsoleFonts::Load() {
  if (loaded_) return;
  loaded_ = true;
  std::array<bool, 256> found{};
  std::size_t missing = 256;
  // The blank codes need no font.
  for (int code = 0; code < 256; ++code) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(code)) == U' ') {
      glyphs_[static_cast<std::size_t>(code)] = Glyph16{};
      found[static_cast<std::size_t>(code)] = true;
      --missing;
    } else {
      glyphs_[static_cast<std::size_t>(code)] = kFallbackGlyph;
    }
  }

  std::vector<std::string> order;
  for (const char* name : kPreferredFonts) order.emplace_back(name);
  std::vector<std::string> others;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (EndsWith(name, ".psf.gz") || EndsWith(name, ".psf")) others.push_back(name);
    }
    closedir(dir);
  }
  std::sort(others.begin(), others.end());
  for (const std::string& name : others)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);

  PsfFont font;
  for (const std::string& name : order) {
    if (missing == 0) break;
    if (!ReadPsfFont(folder_ + "/" + name, font)) continue;
    read_.push_back(name);
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::size_t>(code);
      if (found[c]) continue;
      const auto hit = font.glyphs.find(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
      if (hit == font.glyphs.end()) continue;
      glyphs_[c] = hit->second;
      found[c] = true;
      --missing;
    }
  }
}

const Glyph16& ConsoleFonts::Glyph(std::uint8_t code) {
  Load();
  return glyphs_[code];
}
