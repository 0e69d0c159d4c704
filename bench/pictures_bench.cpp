// Pictures of the screen: the time to draw the menu and a mode-8 page into a
// 640 x 400 picture with the host's console fonts, and to encode it as PNG
// (bytes per picture reported). The fonts are read once, before timing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "control/menu.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/pictures/console_fonts.h"
#include "platform/virtual_pc/host/pictures/png_file.h"
#include "platform/virtual_pc/host/pictures/screen_picture.h"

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

void BM_PictureOfScreen(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  if (state.range(0) == 0) DrawMenuScreen();
  else FillModeEight(model);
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
  ConsoleModel& model = headless.Screen();
  if (state.range(0) == 0) DrawMenuScreen();
  else FillModeEight(model);
  ConsoleFonts fonts;
  const ColorPicture picture = PictureOfScreen(model, fonts);
  char name[] = "/tmp/zx-pictures-bench-XXXXXX";
  const int fd = mkstemp(name);
  unlink(name);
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

}  // namespace

BENCHMARK_MAIN();
