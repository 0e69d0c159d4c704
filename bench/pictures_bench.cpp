// Pictures of the screen: the time to draw the menu and a mode-8 page into a
// 640 x 400 picture with the host's console fonts, and to encode it as PNG
// (bytes per picture reported), each also against the plain program for the
// same picture in one run ("of_plain": our speed as a share of its). The
// fonts are read once, before timing.
// Baseline: careful, as it blits each glyph row as one 8-byte word from lookups and hands libpng packed rows.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/menu.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/pictures/console_fonts.h"
#include "platform/virtual_pc/host/pictures/png_file.h"
#include "platform/virtual_pc/host/pictures/screen_picture.h"
#include "platform/virtual_pc/monitor_look.h"
#include "platform/virtual_pc/screen_colors.h"

namespace {

void FillModeEight(ConsoleModel& model) {
  SetScreen(kColorGraphics);
  auto& pixels = model.Active().pixels;
  for (int y = 0; y < kPixelHeight; ++y)
    for (int x = 0; x < kPixelWidth; ++x)
      pixels[static_cast<std::size_t>(y * kPixelWidth + x)] =
          static_cast<std::uint8_t>(((x / 40) + (y / 25)) % 16);
  SetCursor(12, 31);
  PutText("  WINDOW PAGE:  0 ");
}

// The screen each benchmark takes: the menu (argument 0) or the
// sixteen-colour graphics mode filled (1).
ConsoleModel& DrawScreen(HeadlessPc& headless, const benchmark::State& state) {
  ConsoleModel& model = headless.Screen();
  if (state.range(0) == 0) DrawMenuScreen();
  else FillModeEight(model);
  return model;
}

// A file in the temporary directory that no name leads to.
int UnnamedTemporaryFile() {
  char name[] = "/tmp/zx-pictures-bench-XXXXXX";
  const int fd = mkstemp(name);
  unlink(name);
  return fd;
}

void BM_PictureOfScreen(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = DrawScreen(headless, state);
  ConsoleFonts fonts;
  fonts.Glyph('A');
  for (auto _ : state) {
    ColorPicture picture = PictureOfScreen(model, fonts);
    benchmark::DoNotOptimize(picture.colors.data());
  }
}
BENCHMARK(BM_PictureOfScreen)->ArgName("mode8")->Arg(0)->Arg(1);

void BM_EncodePng(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = DrawScreen(headless, state);
  ConsoleFonts fonts;
  const ColorPicture picture = PictureOfScreen(model, fonts);
  const int fd = UnnamedTemporaryFile();
  std::string error;
  for (auto _ : state) {
    if (ftruncate(fd, 0) != 0) state.SkipWithError("ftruncate");
    lseek(fd, 0, SEEK_SET);
    if (!WritePng(fd, picture, error)) state.SkipWithError(error.c_str());
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(lseek(fd, 0, SEEK_CUR)));
  close(fd);
}
BENCHMARK(BM_EncodePng)->ArgName("mode8")->Arg(0)->Arg(1);

// ---- Against the plain program ------------------------------------------------------

// The plain program's picture: the glyphs of the 256 codes taken from the
// fonts once, each glyph row made 8 pixels at once from a table of byte
// masks (foreground where the bit is set), the graphics rows doubled with a
// copy.
class PlainPicture {
 public:
  explicit PlainPicture(ConsoleFonts& fonts) {
    for (int code = 0; code < 256; ++code) glyphs_[static_cast<std::size_t>(code)] = fonts.Glyph(static_cast<std::uint8_t>(code));
    for (int bits = 0; bits < 256; ++bits) {
      std::uint64_t mask = 0;
      for (int x = 0; x < 8; ++x)
        if ((bits & (0x80 >> x)) != 0) mask |= std::uint64_t{0xFF} << (8 * x);
      masks_[static_cast<std::size_t>(bits)] = mask;
    }
  }
  void Draw(const ConsoleModel& model, std::vector<std::uint8_t>& out) const {
    out.resize(static_cast<std::size_t>(kPictureWidth * kPictureHeight));
    const ScreenPage& page = model.Visible();
    if (model.InGraphics()) {
      for (int y = 0; y < kPixelHeight; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(2 * y * kPictureWidth);
        const std::uint8_t* from = page.pixels.data() + static_cast<std::size_t>(y * kPixelWidth);
        for (int x = 0; x < kPixelWidth; ++x) row[x] = from[x] & 15;
        std::memcpy(row + kPictureWidth, row, kPictureWidth);
      }
    }
    for (int at = 0; at < kScreenCells; ++at) {
      if (model.InGraphics() && !page.textDrawn[static_cast<std::size_t>(at)]) continue;
      const Cell& cell = page.cells[static_cast<std::size_t>(at)];
      const CellLook look = model.InGraphics() ? CellLook{static_cast<std::uint8_t>(cell.foreground & 15),
                                                          static_cast<std::uint8_t>(cell.background & 15), false}
                                               : MonitorLook(model.adapter, cell);
      const std::uint64_t fg = look.foreground * 0x0101010101010101ull, bg = look.background * 0x0101010101010101ull;
      const Glyph16& glyph = glyphs_[cell.code];
      std::uint8_t* cellAt = out.data() + static_cast<std::size_t>((at / kScreenColumns) * 16 * kPictureWidth +
                                                                   (at % kScreenColumns) * 8);
      for (int y = 0; y < 16; ++y) {
        const std::uint8_t bits = look.underline && y == 14 ? 0xFF : glyph[static_cast<std::size_t>(y)];
        const std::uint64_t mask = masks_[bits];
        const std::uint64_t row = (fg & mask) | (bg & ~mask);
        std::memcpy(cellAt + static_cast<std::size_t>(y * kPictureWidth), &row, sizeof row);
      }
    }
  }

 private:
  std::array<Glyph16, 256> glyphs_{};
  std::array<std::uint64_t, 256> masks_{};
};

// The plain program's PNG: the rows packed two pixels a byte, handed to
// libpng with the same header and palette, written through a stdio stream.
bool PlainPng(FILE* file, const std::vector<std::uint8_t>& colors, std::vector<png_byte>& rows) {
  constexpr std::size_t kRowBytes = kPictureWidth / 2;
  rows.resize(kRowBytes * kPictureHeight);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<png_byte>((colors[2 * i] & 15) << 4 | (colors[2 * i + 1] & 15));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kPictureWidth, kPictureHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = png_color{CgaRgb(c).r, CgaRgb(c).g, CgaRgb(c).b};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < kPictureHeight; ++y) png_write_row(png, rows.data() + static_cast<std::size_t>(y) * kRowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fflush(file) == 0;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PictureAgainstPlain(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = DrawScreen(headless, state);
  ConsoleFonts fonts;
  const PlainPicture plain(fonts);
  std::vector<std::uint8_t> plainColors;
  plain.Draw(model, plainColors);
  const ColorPicture ours = PictureOfScreen(model, fonts);
  if (ours.colors != plainColors) state.SkipWithError("the plain picture differs");
  constexpr int kPictures = 20;
  double program = 0, baseline = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      ColorPicture picture = PictureOfScreen(model, fonts);
      benchmark::DoNotOptimize(picture.colors.data());
    }
    program += Since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      plain.Draw(model, plainColors);
      benchmark::DoNotOptimize(plainColors.data());
    }
    baseline += Since(start);
  }
  state.counters["of_plain"] = baseline / program;
}
BENCHMARK(BM_PictureAgainstPlain)->ArgName("mode8")->Arg(0)->Arg(1);

void BM_PngAgainstPlain(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = DrawScreen(headless, state);
  ConsoleFonts fonts;
  const ColorPicture picture = PictureOfScreen(model, fonts);
  const int fd = UnnamedTemporaryFile();
  FILE* file = fdopen(dup(fd), "wb");
  std::vector<png_byte> rows;
  std::string error;
  constexpr int kPictures = 5;
  double program = 0, baseline = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0 || !WritePng(fd, picture, error))
        state.SkipWithError("the program's PNG");
    }
    program += Since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPictures; ++i) {
      if (ftruncate(fd, 0) != 0 || fseek(file, 0, SEEK_SET) != 0 || !PlainPng(file, picture.colors, rows))
        state.SkipWithError("the plain PNG");
    }
    baseline += Since(start);
  }
  state.counters["of_plain"] = baseline / program;
  fclose(file);
  close(fd);
}
BENCHMARK(BM_PngAgainstPlain)->ArgName("mode8")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
