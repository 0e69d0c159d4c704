// The terminal display's cost: bytes and time of a frame after one changed
// cell and after a whole changed screen, the frame rate under a screen that
// changes without pause, and the program's own steps with the terminal host
// against a host that shows nothing. The last two are close; compare them
// with --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true
// so that a busy machine weighs on both alike.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "control/menu.h"
#include "platform/host/headless_pc.h"
#include "platform/host/terminal/display.h"
#include "platform/host/terminal/terminal_host.h"

namespace {

// ---- Frames from the model --------------------------------------------------------

void BM_FrameAfterOneChangedCell(benchmark::State& state) {
  HeadlessPc headless;
  DrawMenuScreen();
  ConsoleModel& model = headless.pc().console;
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
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameAfterOneChangedCell)
    ->ArgName("depth")
    ->Arg(static_cast<int>(ColorDepth::TrueColor))
    ->Arg(static_cast<int>(ColorDepth::Xterm256))
    ->Arg(static_cast<int>(ColorDepth::Ansi16));

void BM_FrameAfterWholeScreenChanged(benchmark::State& state) {
  HeadlessPc headless;
  DrawMenuScreen();
  ConsoleModel& model = headless.pc().console;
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
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameAfterWholeScreenChanged)
    ->ArgName("depth")
    ->Arg(static_cast<int>(ColorDepth::TrueColor))
    ->Arg(static_cast<int>(ColorDepth::Xterm256))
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
  VirtualPc pc(MachineOptions{}, host);
  WriteLines(state);
}
BENCHMARK(BM_PutLineSilentHost)->MinTime(0.5);

// The terminal host with its thread running, writing its frames to
// /dev/null: frames at its pace, as in a real run.
void BM_PutLineTerminalHost(benchmark::State& state) {
  const int out = open("/dev/null", O_WRONLY);
  TerminalHost host(static_cast<ColorDepth>(state.range(0)), -1, out);
  {
    VirtualPc pc(MachineOptions{}, host);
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
