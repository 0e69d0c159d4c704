// Console operations of the virtual PC over its screen model, keyboard
// buffer, clock and ticker. Each begins with a checkpoint; a failing one
// raises its error code and, on Retry, checks again.
#include "platform/console.h"

#include <bit>

#include "platform/virtual_pc/graphics_model.h"
#include "platform/console_rules.h"
#include "platform/machine.h"
#include "platform/virtual_pc/machine_internal.h"
#include "platform/number_format.h"
#include "platform/random_sequence.h"
#include "platform/text_rules.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

VirtualPc& Pc() { return VirtualPc::Current(); }
ConsoleModel& Model() { return VirtualPc::Current().console; }

void TraceOp(ConsoleOp op, std::array<int, 4> args = {}, std::string_view text = {}) {
  VirtualPc& pc = Pc();
  if (pc.trace.on) pc.Trace(op, args, text);
}

// The text rules' way through a text, with its control codes and wraps.
[[gnu::noinline]] void WriteTextByRules(ConsoleModel& m, std::string_view text) {
  TextWrite(m, text, [] { Pc().host.Bell(); });
}

// The commonest write (a mark, a frame's corner, a field of the status
// panel): text mode, no wrap pending, glyphs only, ending before the last
// column. The text rules draw it as one run and move the cursor on by its
// length, then for a line to the next row (TextNewLine); so does this,
// without their turns, every field read before the cells are stored. False,
// with nothing drawn, for any other write.
template <bool kNewLine>
[[gnu::always_inline]] inline bool WriteOneRun(ConsoleModel& m, std::string_view text) {
  const std::size_t n = text.size();
  const int row = m.row, column = m.column;
  if (n == 0 || m.InGraphics() || m.pendingWrap ||
      n >= static_cast<std::size_t>(kScreenColumns + 1 - column))
    return false;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32 && kActingCodes[code]) return false;  // every code that acts is below 32
  }
  const bool scrolls = kNewLine && row == m.windowBottom;
  m.PutTextRun(text.data(), n, row, column);
  if (!kNewLine) {
    m.column = column + static_cast<int>(n);
  } else {
    m.column = 1;
    if (scrolls) {
      m.ScrollWindowUp();
    } else if (row < kScreenRows) {
      m.row = row + 1;
    }
  }
  return true;
}

void WriteText(std::string_view text) {
  ConsoleModel& m = Model();
  if (!WriteOneRun<false>(m, text)) WriteTextByRules(m, text);
}

// A position off the screen: the failure, until the trap skips the step.
[[gnu::noinline, gnu::cold]] bool SkipsBadPosition(int row, int column) {
  while (!ValidPosition(row, column)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return true;
  }
  return false;
}

// The operations the program calls at every step of its loops (the
// memory test's marks, the status panel) are inlined into them by the
// link-time optimisation, as PeekByte is: their common case inline, the
// rest (the trace, a failure, the text rules' turns) out of line here.
[[gnu::noinline]] void PlaceCursorTraced(int row, int column) {
  TraceOp(ConsoleOp::SetCursor, {row, column});
  if (!ValidPosition(row, column) && SkipsBadPosition(row, column)) return;
  TextPlaceCursor(Model(), row, column);
}

[[gnu::noinline]] void PutTextTraced(std::string_view text) {
  TraceOp(ConsoleOp::PutText, {}, text);
  WriteText(text);
}

[[gnu::noinline]] void PutLineTraced(std::string_view text) {
  TraceOp(ConsoleOp::PutLine, {}, text);
  WriteText(text);
  Model().NewLine();
}

}  // namespace

void SetScreen(int mode, int colorSwitch, int activePage, int visiblePage) {
  Checkpoint();
  TraceOp(ConsoleOp::SetScreen, {mode, colorSwitch, activePage, visiblePage});
  ConsoleModel& m = Model();
  for (;;) {
    const int pages = m.PagesIn(mode);
    const bool fits = pages > 0 && activePage >= 0 && activePage < pages && visiblePage >= 0 &&
                      visiblePage < pages;
    if (fits) break;
    // How the program learns what the adapter offers: a mode or a page it
    // lacks.
    if (RaiseAt(FailureSite{"SetScreen", -1, -1, ExpectedFailure::AdapterProbe},
                kIllegalFunctionCall) == TrapAnswer::SkipStep)
      return;
  }
  if (mode != m.mode) {
    m.EnterMode(mode);
    m.windowTop = 1;
    m.windowBottom = kScreenRows;
  }
  if (colorSwitch != kKeepColorSwitch) m.colorSwitch = colorSwitch;
  if (m.visiblePage != visiblePage) ++m.layoutGeneration;
  m.activePage = activePage;
  m.visiblePage = visiblePage;
  ++m.generation;
}

void SetTextWindow(int topRow, int bottomRow) {
  Checkpoint();
  TraceOp(ConsoleOp::SetTextWindow, {topRow, bottomRow});
  while (!ValidTextWindow(topRow, bottomRow)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  ConsoleModel& m = Model();
  m.windowTop = topRow;
  m.windowBottom = bottomRow;
  m.row = topRow;
  m.column = 1;
  m.pendingWrap = false;
}

void ClearScreen() {
  Checkpoint();
  TraceOp(ConsoleOp::ClearScreen);
  Model().Clear();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void SetCursor(int row, int column) {
  Checkpoint();
  VirtualPc& pc = Pc();
  // One test for both: no trace, and a position on the screen.
  const bool plain = !pc.trace.on & ValidPosition(row, column);
  if (__builtin_expect(!plain, 0)) {
    PlaceCursorTraced(row, column);
    return;
  }
  TextPlaceCursor(pc.console, row, column);
}
#pragma GCC diagnostic pop

int CursorRow() {
  Checkpoint();
  ConsoleModel& m = Model();
  TextReadCursor(m);
  return m.row;
}

int CursorColumn() {
  Checkpoint();
  ConsoleModel& m = Model();
  TextReadCursor(m);
  return m.column;
}

void SetColors(int foreground, int background) {
  Checkpoint();
  TraceOp(ConsoleOp::SetColors, {foreground, background, -1});
  while (!(ValidColor(foreground) && ValidColor(background))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  ConsoleModel& m = Model();
  m.foreground = foreground;
  m.background = background;
}

void SetColors(int foreground, int background, int border) {
  Checkpoint();
  TraceOp(ConsoleOp::SetColors, {foreground, background, border});
  for (;;) {
    if (ValidColor(foreground) && ValidColor(background) && ValidColor(border)) {
      ConsoleModel& m = Model();
      m.foreground = foreground;
      m.background = background;
      // The graphics modes have no border: the colours are taken, then the
      // call fails.
      if (!m.InGraphics()) {
        m.border = border;
        ++m.generation;
        return;
      }
      if (RaiseAt(FailureSite{"SetColors", -1, -1, ExpectedFailure::Border},
                  kIllegalFunctionCall) == TrapAnswer::SkipStep)
        return;
      continue;
    }
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void PutText(std::string_view text) {
  Checkpoint();
  VirtualPc& pc = Pc();
  if (__builtin_expect(pc.trace.on, 0) || !WriteOneRun<false>(pc.console, text)) PutTextTraced(text);
}

[[gnu::always_inline]] void PutLine(std::string_view text) {
  Checkpoint();
  VirtualPc& pc = Pc();
  if (__builtin_expect(pc.trace.on, 0) || !WriteOneRun<true>(pc.console, text)) PutLineTraced(text);
}
#pragma GCC diagnostic pop

void PutNumber(double number, LineEnd end) {
  Checkpoint();
  while (!FitsSingle(number)) {
    if (RaiseAt(FailureSite{"PutNumber", -1, -1, ExpectedFailure::SingleOverflow}, kOverflow) ==
        TrapAnswer::SkipStep)
      return;
  }
  char digits[kNumberTextMax];
  const std::size_t length = FormatNumber(static_cast<float>(number), digits);
  const std::string_view text(digits, length);
  TraceOp(ConsoleOp::PutNumber, {end == LineEnd::NewLine ? 1 : 0}, text);
  WriteText(text);
  if (end == LineEnd::NewLine) Model().NewLine();
}

void Beep() {
  Checkpoint();
  TraceOp(ConsoleOp::Beep);
  Pc().host.Bell();
}

void SetDrawingArea(int x1, int y1, int x2, int y2) {
  Checkpoint();
  TraceOp(ConsoleOp::SetDrawingArea, {x1, y1, x2, y2});
  while (!(Model().InGraphics() && ValidDrawingArea(x1, y1, x2, y2))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  SetArea(Model(), x1, y1, x2, y2);
}

void DrawCircle(int x, int y, int radius, int color) {
  Checkpoint();
  TraceOp(ConsoleOp::DrawCircle, {x, y, radius, color});
  while (!(Model().InGraphics() && ValidColor(color) && ValidRadius(radius))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  DrawCircleOn(Model(), x, y, radius, color);
}

void FloodFill(int x, int y, int fillColor, int borderColor) {
  Checkpoint();
  TraceOp(ConsoleOp::FloodFill, {x, y, fillColor, borderColor});
  while (!(Model().InGraphics() && ValidColor(fillColor) && ValidColor(borderColor))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  FloodFillOn(Model(), x, y, fillColor, borderColor);
}

KeyText PollKey() {
  Checkpoint();
  VirtualPc& pc = Pc();
  if (pc.keyboard.count == 0) {
    // An error handler that finds no key waits at its prompt for the
    // operator: told once, until the handler returns.
    if (__builtin_expect(pc.errors.handlerDepth > 0 && !pc.errors.waiting && !pc.errors.escaping, 0)) {
      pc.errors.waiting = true;
      for (auto& listener : pc.recorders.waiting) listener(true);
    }
    // A program that polls in a tight loop should not spin a host core.
    if (++pc.keyboard.emptyPolls >= 64) {
      pc.keyboard.emptyPolls = 0;
      pc.host.Idle(pc);
    }
    return KeyText{};
  }
  pc.keyboard.emptyPolls = 0;
  const KeyEvent event = pc.keyboard.keys[pc.keyboard.head];
  pc.keyboard.head = (pc.keyboard.head + 1) % pc.keyboard.keys.size();
  --pc.keyboard.count;
  return KeyText::Of(event.ascii, event.scan);
}

FixedText<8> TimeOfDay() {
  Checkpoint();
  return TimeOfDayText(
      static_cast<std::int32_t>(Pc().host.GetClock().NanosSinceMidnight() / kNanosPerSecond));
}

float SecondsSinceMidnight() {
  Checkpoint();
  // The PC clock ticks 1193180 / 65536 times a second (about 18.2).
  const std::int64_t nanos = Pc().host.GetClock().NanosSinceMidnight();
  const auto ticks = static_cast<std::int64_t>(static_cast<__int128>(nanos) * 1193180 /
                                               (static_cast<__int128>(65536) * kNanosPerSecond));
  return static_cast<float>(static_cast<double>(ticks) * 65536.0 / 1193180.0);
}

float NextRandom() {
  Checkpoint();
  VirtualPc& pc = Pc();
  if (pc.random.scriptedNext < pc.random.scripted.size())
    return pc.random.scripted[pc.random.scriptedNext++];
  return NextRandomValue(pc.random.state);
}

void SeedRandom(float seed) {
  Checkpoint();
  Pc().random.state = RandomStateFor(seed);
}

void DefineTrapKey(std::uint8_t shiftState, std::uint8_t scanCode) {
  Checkpoint();
  VirtualPc& pc = Pc();
  pc.trap.shift = shiftState;
  pc.trap.scan = scanCode;
  pc.trap.defined = true;
}

void BindTrapHandler(EventHandler handler) {
  Checkpoint();
  Pc().trap.handler = handler;
}

void EnableTrapKey() {
  Checkpoint();
  VirtualPc& pc = Pc();
  pc.trap.enabled = true;
  ++pc.trap.enables;
}

void DisableTrapKey() {
  Checkpoint();
  Pc().trap.enabled = false;
}

std::uint32_t TrapKeyEnables() {
  Checkpoint();
  return Pc().trap.enables;
}

void BindTicker(EventHandler handler, int periodSeconds) {
  Checkpoint();
  while (periodSeconds <= 0) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  VirtualPc& pc = Pc();
  pc.ticker.handler = handler;
  pc.ticker.period = ScaledNanos(periodSeconds, pc.options.timeScale);
  pc.ticker.deadline = pc.host.GetClock().MonotonicNanos() + pc.ticker.period;
  pc.ScheduleTicker();
}

void TickerOn() {
  Checkpoint();
  VirtualPc& pc = Pc();
  pc.ticker.on = true;
  pc.ScheduleTicker();
}

void TickerOff() {
  Checkpoint();
  VirtualPc& pc = Pc();
  pc.ticker.on = false;
  pc.ScheduleTicker();
}

void CountedPause(int counts) {
  // Every count is a checkpoint in effect, those a host's wait took
  // included: what came due while the host slept is delivered at the
  // checkpoint of the count it fell in.
  // A program that pauses between its looks for a key does not spin: its
  // looks are counted afresh, so that no idle wait (which only a key, a
  // frame or the ticker would end) comes between them.
  Pc().keyboard.emptyPolls = 0;
  for (int count = 1; count <= counts; ++count) {
    Checkpoint();
    count += Pc().PauseCount(counts - count);
  }
}
