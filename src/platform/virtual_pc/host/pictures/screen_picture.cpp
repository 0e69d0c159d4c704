// Drawing the visible page into a picture.
#include "platform/virtual_pc/host/pictures/screen_picture.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/virtual_pc/monitor_look.h"

namespace {

// The glyph row a monitor's underline takes in a 16-row cell.
constexpr int kUnderlineRow = 14;

// The bytes of a glyph row's eight pixels that its set bits (the left one
// high) make foreground: 0xFF where set.
constexpr std::array<std::uint64_t, 256> kGlyphMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits)
    for (int x = 0; x < 8; ++x)
      if ((bits & (0x80 >> x)) != 0) masks[static_cast<std::size_t>(bits)] |= std::uint64_t{0xFF} << (8 * x);
  return masks;
}();

// A glyph's sixteen rows, each row's eight pixels stored at once.
void DrawGlyph(ColorPicture& picture, int row, int column, const Glyph16& glyph,
               std::uint8_t foreground, std::uint8_t background, bool underline) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  const std::uint64_t fg = foreground * kEachByte, bg = background * kEachByte;
  const int left = (column - 1) * 8, top = (row - 1) * 16;
  for (int y = 0; y < 16; ++y) {
    const std::uint8_t bits = underline && y == kUnderlineRow ? 0xFF : glyph[static_cast<std::size_t>(y)];
    const std::uint64_t mask = kGlyphMasks[bits];
    const std::uint64_t pixels = (fg & mask) | (bg & ~mask);
    std::memcpy(&picture.At(left, top + y), &pixels, sizeof pixels);
  }
}

}  // namespace

ColorPicture PictureOfScreen(const ConsoleModel& model, ConsoleFonts& fonts) {
  ColorPicture picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.colors.assign(static_cast<std::size_t>(kPictureWidth * kPictureHeight), 0);
  if (model.pages.empty()) return picture;
  const ScreenPage& page = model.Visible();

  if (!model.InGraphics()) {
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = page.cells[ConsoleModel::Index(row, column)];
        const CellLook look = MonitorLook(model.adapter, cell);
        DrawGlyph(picture, row, column, fonts.Glyph(cell.code), look.foreground, look.background,
                  look.underline);
      }
    return picture;
  }

  const bool twoColor = model.mode == 2;
  if (page.pixels.size() >= static_cast<std::size_t>(kPixelWidth * kPixelHeight)) {
    for (int y = 0; y < kPixelHeight; ++y) {
      const std::uint8_t* from = page.pixels.data() + static_cast<std::size_t>(y * kPixelWidth);
      std::uint8_t* row = &picture.At(0, 2 * y);
      for (int x = 0; x < kPixelWidth; ++x) {
        const std::uint8_t p = from[x];
        row[x] = twoColor ? (p != 0 ? 15 : 0) : p & 15;
      }
      // Every row twice.
      std::memcpy(&picture.At(0, 2 * y + 1), row, kPixelWidth);
    }
  }
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t at = ConsoleModel::Index(row, column);
      if (!page.textDrawn[at]) continue;
      const Cell& cell = page.cells[at];
      // The two-colour mode draws its text bright white on black.
      DrawGlyph(picture, row, column, fonts.Glyph(cell.code),
                twoColor ? 15 : cell.foreground & 15, twoColor ? 0 : cell.background & 15,
                false);
    }
  return picture;
}
