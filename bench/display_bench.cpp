// The terminal display's cost: bytes and time of a frame after one changed
// cell and after a whole changed screen, of a whole mode-8 screen of text and
// filled circles (every cell matched to its block symbol) and of the frame
// after one more circle, the frame rate under a screen that
// changes without pause, and the program's own steps with the terminal host
// against a host that shows nothing. The last two are close; compare them
// with --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
// so that a busy machine weighs on both alike.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "run/frame.h"
#include "control/menu.h"
#include "platform/virtual_pc/assembly.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/terminal/display.h"
#include "platform/virtual_pc/host/terminal/terminal_host.h"

namespace {

// Every frame benchmark runs at the three colour depths a terminal may have.
void AtEveryColorDepth(benchmark::internal::Benchmark* b) {
  b->ArgName("depth");
  for (ColorDepth depth : {ColorDepth::TrueColor, ColorDepth::Xterm256, ColorDepth::Ansi16})
    b->Arg(static_cast<int>(depth));
}

void ReportBytesPerFrame(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

// ---- Frames from the model --------------------------------------------------------

void BM_FrameAfterOneChangedCell(benchmark::State& state) {
  HeadlessPc headless;
  DrawMenuScreen();
  ConsoleModel& model = headless.Screen();
  TerminalDisplay display(static_cast<ColorDepth>(state.range(0)));
  std::string frame;
  display.Frame(model, frame);
  std::size_t bytes = 0;
  std::uint8_t code = 'A';
  for (auto _ : state) {
    // The status panel's way: one cell of new text in the middle of the box.
    model.pages[0].cells[ConsoleModel::Index(12, 40)].code = code;
    code = code == 'A' ? 'B' : 'A';
    ++model.generation;
    frame.clear();
    display.Frame(model, frame);
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  ReportBytesPerFrame(state, bytes);
}
BENCHMARK(BM_FrameAfterOneChangedCell)
    ->Apply(AtEveryColorDepth);

void BM_FrameAfterWholeScreenChanged(benchmark::State& state) {
  HeadlessPc headless;
  DrawMenuScreen();
  ConsoleModel& model = headless.Screen();
  // The menu and the same screen with every cell's character and colours
  // changed, shown in turn.
  const auto menu = model.pages[0].cells;
  auto other = menu;
  for (Cell& cell : other) {
    cell.code = static_cast<std::uint8_t>(cell.code == 'X' ? 'Y' : 'X');
    cell.foreground = static_cast<std::uint8_t>((cell.foreground + 5) & 15);
    cell.background = static_cast<std::uint8_t>((cell.background + 3) & 7);
  }
  TerminalDisplay display(static_cast<ColorDepth>(state.range(0)));
  std::string frame;
  display.Frame(model, frame);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    model.pages[0].cells = flip ? menu : other;
    flip = !flip;
    ++model.generation;
    frame.clear();
    display.Frame(model, frame);
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  ReportBytesPerFrame(state, bytes);
}
BENCHMARK(BM_FrameAfterWholeScreenChanged)
    ->Apply(AtEveryColorDepth);

// ---- Frames of a graphics screen -------------------------------------------------

// The pixel window in which the video test draws its circles.
constexpr int kWindowLeft = 90, kWindowTop = 105, kWindowRight = 545, kWindowBottom = 157;

// A filled circle of radius r (in pixel columns; rows are 2.4 times as tall
// in the 640 x 200 modes) in colour c, clipped to the window, drawn straight
// into the plane as the graphics operations would leave it.
void FillCircle(ConsoleModel& model, int cx, int cy, int r, std::uint8_t c) {
  ScreenPage& page = model.Active();
  for (int y = kWindowTop; y <= kWindowBottom; ++y)
    for (int x = kWindowLeft; x <= kWindowRight; ++x) {
      const double dx = x - cx, dy = (y - cy) * 2.4;
      if (dx * dx + dy * dy > static_cast<double>(r) * r)
        continue;
      page.pixels[static_cast<std::size_t>(y * kPixelWidth + x)] = c;
      page.textDrawn[ConsoleModel::Index(y / 8 + 1, x / 8 + 1)] = false;
    }
  ++model.generation;
}

// A small generator of our own, so that every run draws the same circles.
struct Lcg {
  std::uint32_t state = 12345;
  int Below(int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  }
};

void DrawCircleOn(ConsoleModel& model, Lcg& random) {
  FillCircle(model, kWindowLeft + random.Below(456), kWindowTop + random.Below(53),
             4 + random.Below(60), static_cast<std::uint8_t>(random.Below(16)));
}

// The video test's page screen in mode 8 (the frame's colour failures
// skipped, as the test's trap does) with forty circles in the window.
void DrawGraphicsScreen(ConsoleModel& model, Lcg& random) {
  SetScreen(kColorGraphics);
  ArmErrorTrap([](ErrorCode) { return TrapAnswer::SkipStep; });
  DrawTestScreenFrame();
  DisarmErrorTrap();
  SetCursor(kMessageRow, kMessageColumn);
  PutText("  WINDOW PAGE: ");
  PutNumber(0, LineEnd::NewLine);
  for (int i = 0; i < 40; ++i) DrawCircleOn(model, random);
}

void BM_Mode8WholeFrame(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  Lcg random;
  DrawGraphicsScreen(model, random);
  TerminalDisplay display(static_cast<ColorDepth>(state.range(0)));
  std::string frame;
  std::size_t bytes = 0;
  for (auto _ : state) {
    display.Invalidate();
    frame.clear();
    display.Frame(model, frame);
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  ReportBytesPerFrame(state, bytes);
}
BENCHMARK(BM_Mode8WholeFrame)
    ->Apply(AtEveryColorDepth);

// The video test's pace: one more circle between two frames.
void BM_Mode8FrameAfterOneCircle(benchmark::State& state) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  Lcg random;
  DrawGraphicsScreen(model, random);
  TerminalDisplay display(static_cast<ColorDepth>(state.range(0)));
  std::string frame;
  display.Frame(model, frame);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawCircleOn(model, random);
    state.ResumeTiming();
    frame.clear();
    display.Frame(model, frame);
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  ReportBytesPerFrame(state, bytes);
}
BENCHMARK(BM_Mode8FrameAfterOneCircle)
    ->ArgName("depth")
    ->Arg(static_cast<int>(ColorDepth::TrueColor))
    ->Arg(static_cast<int>(ColorDepth::Ansi16));

// ---- The program's steps under a host -------------------------------------------

// A host that shows nothing: the program's steps at their own speed.
class SilentHost final : public Host {
 public:
  Clock& GetClock() override { return clock_; }
  void Pump(VirtualPc&) override {}

 private:
  WallClock clock_;
};

// The program's kind of work: lines of text that scroll the screen, each
// one a few platform operations.
void WriteLines(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    SetColors(n & 15, (n >> 4) & 7);
    PutLine("BURN-IN PASS 0001  MEMORY BASE  SEGMENT 9000  PATTERN 55AA  OK");
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PutLineSilentHost(benchmark::State& state) {
  SilentHost host;
  const auto pc = AssembleVirtualPc(MachineOptions{}, host);
  WriteLines(state);
}
BENCHMARK(BM_PutLineSilentHost)->MinTime(0.5);

// The terminal host with its thread running, writing its frames to
// /dev/null: frames at its pace, as in a real run.
void BM_PutLineTerminalHost(benchmark::State& state) {
  const int out = open("/dev/null", O_WRONLY);
  TerminalHost host(static_cast<ColorDepth>(state.range(0)), -1, out);
  {
    const auto pc = AssembleVirtualPc(MachineOptions{}, host);
    host.Start();
    const auto start = std::chrono::steady_clock::now();
    WriteLines(state);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host.Stop();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(host.FramesWritten()) / seconds);
    state.counters["bytes_per_frame"] = benchmark::Counter(
        host.FramesWritten() == 0
            ? 0.0
            : static_cast<double>(host.BytesWritten()) / static_cast<double>(host.FramesWritten()));
  }
  close(out);
}
BENCHMARK(BM_PutLineTerminalHost)
    ->ArgName("depth")
    ->Arg(static_cast<int>(ColorDepth::TrueColor))
    ->Arg(static_cast<int>(ColorDepth::Ansi16))
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
