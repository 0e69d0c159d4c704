// The terminal display's cost: bytes and time of a frame after one changed
// cell and after a whole changed screen, of a whole mode-8 screen of text and
// filled circles (every cell matched to its block symbol) and of the frame
// after one more circle, the frame rate under a screen that changes without
// pause, the program's own steps with the terminal host against a host that
// shows nothing, and every test's bytes against the least that shows the same
// screens (BM_TestBytesAgainstTheLeast, "of_least": ours over the least).
// The steps with the terminal host and without are close; compare them with
// --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true so
// that a busy machine weighs on both alike.
// Baseline: careful, as the least is a reference encoder's shortest moves and pen changes, checked in an emulator.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "run/frame.h"
#include "control/menu.h"
#include "equipment/cpu/cpu_arithmetic.h"
#include "equipment/memory/base_memory.h"
#include "equipment/serial/serial_ports.h"
#include "equipment/storage/floppy_drive.h"
#include "equipment/storage/hard_drive.h"
#include "equipment/video/video_card.h"
#include "platform/machine.h"
#include "platform/utf8.h"
#include "platform/virtual_pc/screen_colors.h"
#include "platform/virtual_pc/host/terminal/terminal_session.h"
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

// ---- Every test's bytes against the least that shows the same screens ----------------

// The least that produces the same screens is what this reference encoder
// writes: the careful encoder for the same terminal, given the screen the
// terminal shows and the one it is to show. It sends the changed cells in
// reading order in the same frame marks and the same colour parameters; to
// reach the next cell it takes the shortest of every move a terminal
// offers (a column on the row, a step right or left, a carriage return
// and line feed, a line down and a column, the full position) or of
// writing the unchanged cells in between over again, pen changes
// included, and it changes only the pen's parts that differ. Both
// streams are played into an emulator of their own (libvterm), and each
// emulator must show the display's screen after every frame.
class ReferenceEncoder {
 public:
  explicit ReferenceEncoder(ColorDepth depth) : depth_(depth) {}
  // The terminal shows `shown`, cursor and pen not known.
  void Start(const std::array<TerminalCell, kScreenCells>& shown) {
    screen_ = shown;
    row_ = 0;
    fg_ = bg_ = ul_ = -1;
  }
  void Frame(const std::array<TerminalCell, kScreenCells>& target, std::string& out) {
    const std::size_t start = out.size();
    out += "\x1b[?2026h";
    for (int at = 0; at < kScreenCells; ++at) {
      if (target[static_cast<std::size_t>(at)] == screen_[static_cast<std::size_t>(at)]) continue;
      Reach(at / kScreenColumns + 1, at % kScreenColumns + 1, out);
      Put(target[static_cast<std::size_t>(at)], out);
    }
    if (out.size() == start + 8) {
      out.resize(start);
      return;
    }
    out += "\x1b[?2026l";
  }

 private:
  static void Decimal(int value, std::string& out) { out += std::to_string(value); }
  std::string Pen(const TerminalCell& c) const {
    const bool fg = c.foreground != fg_, bg = c.background != bg_, ul = c.underline != (ul_ == 1);
    if (!fg && !bg && !ul) return {};
    std::string sgr = "\x1b[";
    char parameters[kColorParametersRoom];
    if (ul) sgr += c.underline ? "4" : "24";
    if (fg) {
      if (ul) sgr += ';';
      sgr.append(parameters, ColorParameters(depth_, c.foreground, false, parameters));
    }
    if (bg) {
      if (ul || fg) sgr += ';';
      sgr.append(parameters, ColorParameters(depth_, c.background, true, parameters));
    }
    return sgr + 'm';
  }
  void Put(const TerminalCell& c, std::string& out) {
    out += Pen(c);
    fg_ = c.foreground;
    bg_ = c.background;
    ul_ = c.underline ? 1 : 0;
    char glyph[4];
    out.append(glyph, EncodeUtf8(c.glyph, glyph));
    screen_[static_cast<std::size_t>(Index0(row_, column_))] = c;
    // No wrap at the right edge (the terminal is set so): the cursor stays
    // in the last column.
    if (column_ < kScreenColumns) ++column_;
  }
  static int Index0(int row, int column) { return (row - 1) * kScreenColumns + column - 1; }
  // The shortest escape from the cursor to (row, column).
  std::string Move(int row, int column) const {
    std::string best = "\x1b[";
    Decimal(row, best);
    if (column != 1) {
      best += ';';
      Decimal(column, best);
    }
    best += 'H';
    if (row_ == 0) return best;
    const auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    const auto columnOnRow = [&](int from) {
      // From column `from` of the row to `column`.
      if (from == column) return std::string();
      std::string m = "\x1b[";
      Decimal(column, m);
      m += 'G';
      std::string step = "\x1b[";
      if (column > from) {
        if (column - from > 1) Decimal(column - from, step);
        step += 'C';
      } else {
        if (from - column > 1) Decimal(from - column, step);
        step += 'D';
      }
      if (step.size() < m.size()) m = step;
      if (column == 1 && m.size() > 1) m = "\r";
      return m;
    };
    if (row == row_) consider(columnOnRow(column_));
    if (row > row_) {
      // Down by line feeds (never from the last row: it would scroll), or
      // by a step down, then along the row.
      std::string down = "\x1b[";
      if (row - row_ > 1) Decimal(row - row_, down);
      down += 'B';
      if (row - row_ <= 2) down = std::string(static_cast<std::size_t>(row - row_), '\n');
      consider(down + columnOnRow(column_));
      if (column == 1) consider("\r" + down);
    }
    if (row < row_) {
      std::string up = "\x1b[";
      if (row_ - row > 1) Decimal(row_ - row, up);
      up += 'A';
      consider(up + columnOnRow(column_));
    }
    return best;
  }
  // The unchanged cells from the cursor up to (row, column), written again.
  bool Overwrite(int row, int column, std::string& bytes) const {
    if (row_ != row || column_ > column) return false;
    ReferenceEncoder copy = *this;
    for (int c = column_; c < column; ++c) copy.Put(screen_[static_cast<std::size_t>(Index0(row, c))], bytes);
    return true;
  }
  void Reach(int row, int column, std::string& out) {
    if (row_ == row && column_ == column) return;
    const std::string move = Move(row, column);
    std::string over;
    if (Overwrite(row, column, over) && over.size() < move.size()) {
      // Written again, the pen left as the last of them has it.
      for (int c = column_; c < column; ++c) Put(screen_[static_cast<std::size_t>(Index0(row, c))], out);
      return;
    }
    out += move;
    row_ = row;
    column_ = column;
  }

  ColorDepth depth_;
  std::array<TerminalCell, kScreenCells> screen_{};
  int row_ = 0, column_ = 0;  // 0: not known
  int fg_ = -1, bg_ = -1, ul_ = -1;
};

// An 80 x 25 emulator fed with bytes, asked what it shows.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kScreenRows, kScreenColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Feed(kTakeSequence);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Whether every cell shows the target's glyph, colours and underline.
  bool Shows(const std::array<TerminalCell, kScreenCells>& target, ColorDepth depth) const {
    for (int at = 0; at < kScreenCells; ++at) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{at / kScreenColumns, at % kScreenColumns}, &cell);
      const TerminalCell& want = target[static_cast<std::size_t>(at)];
      const char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (glyph != want.glyph || (cell.attrs.underline != 0) != want.underline ||
          !SameColor(cell.fg, want.foreground, depth) || !SameColor(cell.bg, want.background, depth))
        return false;
    }
    return true;
  }

 private:
  static bool SameColor(const VTermColor& have, int cga, ColorDepth depth) {
    if (depth == ColorDepth::TrueColor) {
      const Rgb want = CgaRgb(cga);
      return VTERM_COLOR_IS_RGB(&have) && have.rgb.red == want.r && have.rgb.green == want.g &&
             have.rgb.blue == want.b;
    }
    const int want = depth == ColorDepth::Xterm256 ? CgaXterm256(cga) : CgaAnsi(cga);
    return VTERM_COLOR_IS_INDEXED(&have) && have.indexed.idx == want;
  }
  VTerm* vt_;
  VTermScreen* screen_;
};

std::array<TerminalCell, kScreenCells> ShownScreen(const ConsoleModel& model) {
  std::array<TerminalCell, kScreenCells> cells{};
  for (int at = 0; at < kScreenCells; ++at)
    cells[static_cast<std::size_t>(at)] = ShownCell(model, at / kScreenColumns + 1, at % kScreenColumns + 1);
  return cells;
}

struct TestRun {
  const char* name;
  void (*entry)();
  Adapter adapter;
  int frames;  // ten seconds of frames, fewer for a test whose steps are file work
};

void RunMemory() { RunMemoryTest(); }
void RunCpu() { RunCpuTest(); }
void RunSerial() { RunSerialPortTest(); }
void RunVideo() {
  DefineEscTrap();
  RunVideoTest();
}
void RunFloppy() {
  BurnInState.FloppyChoice = 1;  // drive A:
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunFloppyTest();
}
void RunHardDrive() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunHardDriveTest();
}

const TestRun kTestRuns[] = {
    {"memory", RunMemory, Adapter::Vga, 600},
    {"cpu", RunCpu, Adapter::Vga, 600},
    {"serial", RunSerial, Adapter::Vga, 600},
    {"video_pages", RunVideo, Adapter::Cga, 600},
    {"graphics_pattern", RunVideo, Adapter::Vga, 600},
    {"floppy", RunFloppy, Adapter::Vga, 600},
    {"hard_drive", RunHardDrive, Adapter::Vga, 60},
};

// Frames as the terminal host takes them: one a frame's time of the
// machine's clock; where the clock stands still (a test that computes
// without pausing), one after so many checkpoints, the clock moved on by a
// frame's time; and the last screen of a test that ends.
constexpr std::int64_t kFrameNanos = TerminalHost::kFrameNanos;
constexpr std::uint64_t kCheckpointsAFrame = 5'000;

void BM_TestBytesAgainstTheLeast(benchmark::State& state) {
  const TestRun& run = kTestRuns[state.range(0)];
  state.SetLabel(run.name);
  constexpr ColorDepth kDepth = ColorDepth::TrueColor;
  std::uint64_t ours = 0, least = 0, frames = 0;
  bool oursWrong = false, referenceWrong = false;
  for (auto _ : state) {
    BurnInState = BurnInStateRecord{};
    MachineOptions options;
    options.adapter = run.adapter;
    HeadlessPc h(options);
    // The terminal shows the menu, as it does when a test begins.
    DrawMenuScreen();
    TerminalDisplay display(kDepth);
    ReferenceEncoder reference(kDepth);
    Emulator ourTerminal, referenceTerminal;
    std::string frame;
    display.Frame(h.Screen(), frame);
    ourTerminal.Feed(frame);
    referenceTerminal.Feed(frame);
    reference.Start(ShownScreen(h.Screen()));
    std::int64_t lastFrame = h.clock().MonotonicNanos();
    std::uint64_t lastCheckpoint = h.pc().checkpoints;
    int taken = 0;
    const auto take = [&](HeadlessPc& pc) {
      const auto target = ShownScreen(pc.Screen());
      frame.clear();
      display.Frame(pc.Screen(), frame);
      ourTerminal.Feed(frame);
      ours += frame.size();
      frame.clear();
      reference.Frame(target, frame);
      referenceTerminal.Feed(frame);
      least += frame.size();
      if (!ourTerminal.Shows(target, kDepth)) oursWrong = true;
      if (!referenceTerminal.Shows(target, kDepth)) referenceWrong = true;
      ++frames;
    };
    h.WaitFor([&](HeadlessPc& pc) {
      if (pc.clock().MonotonicNanos() - lastFrame < kFrameNanos) {
        if (pc.pc().checkpoints - lastCheckpoint < kCheckpointsAFrame) return false;
        pc.clock().Advance(kFrameNanos);
      }
      lastFrame = pc.clock().MonotonicNanos();
      lastCheckpoint = pc.pc().checkpoints;
      take(pc);
      return ++taken == run.frames;
    });
    const RunResult result = h.Run(run.entry, 2'000'000'000);
    // A test that ended by itself: its last screen, as the host shows it.
    if (!result.scriptDone) take(h);
  }
  state.counters["of_least"] = least == 0 ? 0.0 : static_cast<double>(ours) / static_cast<double>(least);
  state.counters["bytes"] = static_cast<double>(ours);
  state.counters["least_bytes"] = static_cast<double>(least);
  state.counters["frames"] = static_cast<double>(frames);
  if (oursWrong) state.SkipWithError("the display's emulator does not show its screen");
  if (referenceWrong) state.SkipWithError("the reference's emulator does not show the screen");
}
BENCHMARK(BM_TestBytesAgainstTheLeast)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
