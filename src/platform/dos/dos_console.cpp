// Console operations of the DOS program: the screen through the BIOS video
// services and the adapter's text memory, keys through the BIOS keyboard
// services, time from the BIOS tick count, and the trap key and the ticker
// delivered at checkpoints. The text rules (control codes, wrap, scroll)
// are the ones every PC of the program shares (platform/text_rules.h).
#include "platform/console.h"

#include "platform/console_rules.h"
#include "platform/dos/dos_pc.h"
#include "platform/machine.h"
#include "platform/number_format.h"
#include "platform/random_sequence.h"
#include "platform/text_rules.h"

std::atomic<std::uint8_t> gAttention{0};

extern "C" {
volatile std::uint32_t gTimerTicks = 0;
volatile std::uint8_t gTrapEnabled = 0;
volatile std::uint8_t gTrapScan = 0;
volatile std::uint8_t gTrapShift = 0;
volatile std::uint8_t gTrapPending = 0;
}

namespace {

// BIOS video modes for the program's modes: 80 x 25 text (colour or
// monochrome card), 640 x 200 two colours, 640 x 200 sixteen colours.
constexpr std::uint8_t kBiosColorText = 0x03;
constexpr std::uint8_t kBiosMonoText = 0x07;
constexpr std::uint8_t kBiosMonoGraphics = 0x06;
constexpr std::uint8_t kBiosColorGraphics = 0x0E;
// Text memory of colour and monochrome cards; a text page is 4 KB.
constexpr std::uint16_t kColorTextSegment = 0xB800;
constexpr std::uint16_t kMonoTextSegment = 0xB000;
constexpr std::uint16_t kTextPageBytes = 0x1000;
// The BIOS tick count at 0040:006C; the timer runs at 1193180 Hz and ticks
// every 65536 of its counts.
constexpr std::uint16_t kBiosSegment = 0x40;
constexpr std::uint16_t kTickCountOffset = 0x6C;
constexpr std::uint64_t kTimerHz = 1193180;
constexpr std::uint64_t kTickUnits = 65536;
// One count of a counted pause, 0.2 ms, in thousandths of a timer count.
constexpr std::uint64_t kPauseStepMilliUnits = 238636;

struct DosScreen {
  Adapter adapter = Adapter::Vga;
  int mode = 0;
  int activePage = 0;
  int visiblePage = 0;
  int row = 1;
  int column = 1;
  bool pendingWrap = false;
  int wrapMarkRow = 0;
  int windowTop = 1;
  int windowBottom = kScreenRows;
  int foreground = 7;
  int background = 0;
  int border = 0;

  bool InGraphics() const { return mode != 0; }
  std::uint16_t Segment() const {
    return adapter == Adapter::Mda ? kMonoTextSegment : kColorTextSegment;
  }
  std::uint16_t Attribute() const {
    return static_cast<std::uint16_t>((foreground & 15) | (background & 7) << 4);
  }
  std::uint16_t CellOffset(int r, int c) const {
    return static_cast<std::uint16_t>(activePage * kTextPageBytes +
                                      ((r - 1) * kScreenColumns + (c - 1)) * 2);
  }
  std::uint16_t Blank() const { return static_cast<std::uint16_t>(32 | Attribute() << 8); }

  void BiosCursor(int r, int c) const {
    Registers regs;
    regs.ax = 0x0200;
    regs.bx = static_cast<std::uint16_t>(activePage << 8);
    regs.dx = static_cast<std::uint16_t>((r - 1) << 8 | (c - 1));
    Service(0x10, regs);
  }

  // What the text rules ask of a screen (text_rules.h): n glyphs on the
  // cursor's row from its column, the cursor left where it was.
  void PutRun(const char* codes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto code = static_cast<std::uint8_t>(codes[i]);
      const int at = column + static_cast<int>(i);
      if (!InGraphics()) {
        FarWriteWord(Segment(), CellOffset(row, at),
                     static_cast<std::uint16_t>(code | Attribute() << 8));
        continue;
      }
      // The BIOS draws the glyph into its 8 x 8 cell, the rest of the cell
      // black. A sixteen-colour cell on another background is filled with
      // it first (a full block), and the glyph laid over it by XOR with
      // foreground XOR background, which leaves the foreground where the
      // glyph has its pixels and the background elsewhere.
      BiosCursor(row, at);
      const int back = background & 15;
      Registers regs;
      regs.cx = 1;
      if (mode == kColorGraphics && back != 0) {
        regs.ax = 0x0900 | 219;
        regs.bx = static_cast<std::uint16_t>(activePage << 8 | back);
        Service(0x10, regs);
        regs.ax = static_cast<std::uint16_t>(0x0900 | code);
        regs.bx = static_cast<std::uint16_t>(activePage << 8 | 0x80 | ((foreground & 15) ^ back));
      } else {
        regs.ax = static_cast<std::uint16_t>(0x0900 | code);
        regs.bx = static_cast<std::uint16_t>(activePage << 8 | (foreground & 15));
      }
      Service(0x10, regs);
    }
  }

  void ScrollWindowUp() {
    if (InGraphics()) {
      Registers regs;
      regs.ax = 0x0601;
      regs.bx = static_cast<std::uint16_t>(mode == 8 ? (background & 15) << 8 : 0);
      regs.cx = static_cast<std::uint16_t>((windowTop - 1) << 8);
      regs.dx = static_cast<std::uint16_t>((windowBottom - 1) << 8 | 79);
      Service(0x10, regs);
      return;
    }
    const std::uint16_t segment = Segment();
    for (int r = windowTop; r < windowBottom; ++r)
      for (int c = 1; c <= kScreenColumns; ++c)
        FarWriteWord(segment, CellOffset(r, c), FarReadWord(segment, CellOffset(r + 1, c)));
    for (int c = 1; c <= kScreenColumns; ++c) FarWriteWord(segment, CellOffset(windowBottom, c), Blank());
  }

  void Clear() {
    if (InGraphics()) {
      Registers regs;
      regs.ax = 0x0600;
      regs.bx = static_cast<std::uint16_t>(mode == 8 ? (background & 15) << 8 : 0);
      regs.cx = 0;
      regs.dx = 0x184F;
      Service(0x10, regs);
      row = 1;
    } else {
      const std::uint16_t segment = Segment();
      const std::uint16_t blank = Blank();
      for (int r = windowTop; r <= windowBottom; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) FarWriteWord(segment, CellOffset(r, c), blank);
      row = windowTop;
    }
    column = 1;
    pendingWrap = false;
  }

  // The BIOS shows the cursor where the console has it.
  void ShowCursor() const { BiosCursor(row, column); }
};

DosScreen gScreen;

struct EventState {
  EventHandler trapHandler = nullptr;
  bool trapDefined = false;
  bool inTrap = false;
  std::uint32_t trapEnables = 0;
  EventHandler tickerHandler = nullptr;
  bool tickerOn = false;
  bool inTicker = false;
  std::uint64_t tickerPeriod = 0;    // timer counts
  std::uint64_t tickerDeadline = 0;  // timer counts since start-up
  std::uint64_t pauseDeadline = 0;   // thousandths of a timer count
  std::uint32_t randomState = kRandomStateAtStart;
};
EventState gEvents;

std::uint8_t BiosModeFor(int mode) {
  if (mode == kMonoGraphics) return kBiosMonoGraphics;
  if (mode == kColorGraphics) return kBiosColorGraphics;
  return gScreen.adapter == Adapter::Mda ? kBiosMonoText : kBiosColorText;
}

void SetBiosMode(int mode) {
  Registers regs;
  regs.ax = BiosModeFor(mode);
  Service(0x10, regs);
}

void SelectVisiblePage(int page) {
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(0x0500 | page);
  Service(0x10, regs);
}

void Bell() {
  Registers regs;
  regs.ax = 0x0E07;  // the teletype's bell: a beep, the cursor stays
  Service(0x10, regs);
}

void WriteText(std::string_view text) { TextWrite(gScreen, text, [] { Bell(); }); }

// Timer counts since start-up, at the resolution of the tick.
std::uint64_t TimerCounts() { return static_cast<std::uint64_t>(gTimerTicks) * kTickUnits; }

std::uint32_t BiosTickCount() {
  // Read twice: the timer interrupt may change it between the two halves.
  for (;;) {
    const std::uint32_t low = FarReadWord(kBiosSegment, kTickCountOffset);
    const std::uint32_t high = FarReadWord(kBiosSegment, kTickCountOffset + 2);
    if (FarReadWord(kBiosSegment, kTickCountOffset) == low) return high << 16 | low;
  }
}

double SecondsNow() {
  return static_cast<double>(BiosTickCount()) * static_cast<double>(kTickUnits) /
         static_cast<double>(kTimerHz);
}

}  // namespace

// ---- Start-up and events --------------------------------------------------------

void InitConsole() {
  gScreen.adapter = DetectAdapter();
  gScreen.mode = 0;
  SetBiosMode(0);
  gScreen.row = 1;
  gScreen.column = 1;
  gScreen.foreground = 7;
  gScreen.background = 0;
  gScreen.ShowCursor();
}

int ScreenMode() { return gScreen.mode; }
int ScreenActivePage() { return gScreen.activePage; }
int ScreenBackground() { return gScreen.background; }
int ScreenVisiblePage() { return gScreen.visiblePage; }

void VisibleText(std::uint16_t& segment, std::uint16_t& offset) {
  segment = gScreen.Segment();
  offset = static_cast<std::uint16_t>(gScreen.visiblePage * kTextPageBytes);
}

bool InTrapHandler() { return gEvents.inTrap; }

void DeliverConsoleEvents() {
  if (gTrapPending != 0) {
    gTrapPending = 0;
    if (gEvents.trapHandler != nullptr && !gEvents.inTrap) {
      gEvents.inTrap = true;
      gEvents.trapHandler();
      gEvents.inTrap = false;
    }
  }
  if (gEvents.tickerOn && !gEvents.inTicker && gEvents.tickerHandler != nullptr &&
      TimerCounts() >= gEvents.tickerDeadline) {
    gEvents.tickerDeadline += gEvents.tickerPeriod;
    // A ticker held up for more than a period does not fire twice in a row.
    if (gEvents.tickerDeadline <= TimerCounts())
      gEvents.tickerDeadline = TimerCounts() + gEvents.tickerPeriod;
    gEvents.inTicker = true;
    gEvents.tickerHandler();
    gEvents.inTicker = false;
  }
}

void DeliverDue() {
  gAttention.store(0, std::memory_order_relaxed);
  DeliverConsoleEvents();
}

void ShowFailure(std::string_view message) {
  if (gScreen.pendingWrap || gScreen.column != 1) TextNewLine(gScreen);
  for (char c : message) TextDraw(gScreen, static_cast<std::uint8_t>(c));
  TextNewLine(gScreen);
  gScreen.ShowCursor();
}

void HandConsoleOver() { gScreen.ShowCursor(); }

void TakeConsoleBack() {
  // The child wrote at the BIOS cursor of the active page: the console goes
  // on from where it stopped.
  Registers regs;
  regs.ax = 0x0300;
  regs.bx = static_cast<std::uint16_t>(gScreen.activePage << 8);
  regs = Service(0x10, regs);
  gScreen.row = (regs.dx >> 8) + 1;
  gScreen.column = (regs.dx & 0xFF) + 1;
  if (gScreen.row > kScreenRows) gScreen.row = kScreenRows;
  if (gScreen.column > kScreenColumns) gScreen.column = kScreenColumns;
  gScreen.pendingWrap = false;
}

// ---- Screen ---------------------------------------------------------------------

void SetScreen(int mode, int colorSwitch, int activePage, int visiblePage) {
  Checkpoint();
  (void)colorSwitch;  // colour is always on for the text modes used here
  for (;;) {
    const int pages = PagesFor(gScreen.adapter, mode);
    const bool fits = pages > 0 && activePage >= 0 && activePage < pages && visiblePage >= 0 &&
                      visiblePage < pages;
    if (fits) break;
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  if (mode != gScreen.mode) {
    ForgetDrawingArea();
    SetBiosMode(mode);
    gScreen.mode = mode;
    gScreen.windowTop = 1;
    gScreen.windowBottom = kScreenRows;
    gScreen.row = 1;
    gScreen.column = 1;
    gScreen.pendingWrap = false;
    if (mode == kColorGraphics) {
      gScreen.foreground = 15;
      gScreen.background = 0;
    }
  }
  gScreen.activePage = activePage;
  if (gScreen.visiblePage != visiblePage || visiblePage != 0) SelectVisiblePage(visiblePage);
  gScreen.visiblePage = visiblePage;
  gScreen.ShowCursor();
}

void SetTextWindow(int topRow, int bottomRow) {
  Checkpoint();
  while (!ValidTextWindow(topRow, bottomRow)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gScreen.windowTop = topRow;
  gScreen.windowBottom = bottomRow;
  gScreen.row = topRow;
  gScreen.column = 1;
  gScreen.pendingWrap = false;
  gScreen.ShowCursor();
}

void ClearScreen() {
  Checkpoint();
  if (gScreen.InGraphics() && ClearDrawingArea()) return;  // the cursor stays
  gScreen.Clear();
  gScreen.ShowCursor();
}

void SetCursor(int row, int column) {
  Checkpoint();
  while (!ValidPosition(row, column)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  TextPlaceCursor(gScreen, row, column);
  gScreen.ShowCursor();
}

int CursorRow() {
  Checkpoint();
  TextReadCursor(gScreen);
  return gScreen.row;
}

int CursorColumn() {
  Checkpoint();
  TextReadCursor(gScreen);
  return gScreen.column;
}

void SetColors(int foreground, int background) {
  Checkpoint();
  while (!(ValidColor(foreground) && ValidColor(background))) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gScreen.foreground = foreground;
  gScreen.background = background;
}

void SetColors(int foreground, int background, int border) {
  Checkpoint();
  for (;;) {
    if (ValidColor(foreground) && ValidColor(background) && ValidColor(border)) {
      gScreen.foreground = foreground;
      gScreen.background = background;
      // The graphics modes have no border: the colours are taken, then the
      // call fails.
      if (!gScreen.InGraphics()) {
        gScreen.border = border;
        Registers regs;
        regs.ax = 0x0B00;
        regs.bx = static_cast<std::uint16_t>(border);
        Service(0x10, regs);
        return;
      }
    }
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
}

void PutText(std::string_view text) {
  Checkpoint();
  WriteText(text);
  gScreen.ShowCursor();
  ScriptAfterWrite();
}

void PutLine(std::string_view text) {
  Checkpoint();
  WriteText(text);
  TextNewLine(gScreen);
  gScreen.ShowCursor();
  ScriptAfterWrite();
}

void PutNumber(double number, LineEnd end) {
  Checkpoint();
  while (!FitsSingle(number)) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return;
  }
  char digits[kNumberTextMax];
  const std::size_t length = FormatNumber(static_cast<float>(number), digits);
  WriteText(std::string_view(digits, length));
  if (end == LineEnd::NewLine) TextNewLine(gScreen);
  gScreen.ShowCursor();
}

void Beep() {
  Checkpoint();
  Bell();
}

// ---- Keyboard -------------------------------------------------------------------

KeyText PollKey() {
  Checkpoint();
  Registers regs;
  regs.ax = 0x0100;
  regs = Service(0x16, regs);
  if ((regs.flags & 0x40) != 0) {  // ZF: nothing waiting
    if (ScriptEndsAtKey()) EndProgram(0);
    return KeyText{};
  }
  regs = Registers{};
  regs = Service(0x16, regs);
  return KeyText::Of(static_cast<std::uint8_t>(regs.ax & 0xFF),
                     static_cast<std::uint8_t>(regs.ax >> 8));
}

// ---- Clock and random numbers -----------------------------------------------------

FixedText<8> TimeOfDay() {
  Checkpoint();
  return TimeOfDayText(static_cast<std::int32_t>(SecondsNow()));
}

float SecondsSinceMidnight() {
  Checkpoint();
  return static_cast<float>(SecondsNow());
}

float NextRandom() {
  Checkpoint();
  float value;
  if (ScriptRandom(value)) return value;
  return NextRandomValue(gEvents.randomState);
}

void SeedRandom(float seed) {
  Checkpoint();
  gEvents.randomState = RandomStateFor(seed);
}

// ---- Events -----------------------------------------------------------------------

void DefineTrapKey(std::uint8_t shiftState, std::uint8_t scanCode) {
  Checkpoint();
  gTrapShift = TrapShiftState(shiftState);
  gTrapScan = scanCode;
  gEvents.trapDefined = true;
}

void BindTrapHandler(EventHandler handler) {
  Checkpoint();
  gEvents.trapHandler = handler;
}

void EnableTrapKey() {
  Checkpoint();
  gTrapEnabled = gEvents.trapDefined ? 1 : 0;
  ++gEvents.trapEnables;
}

void DisableTrapKey() {
  Checkpoint();
  gTrapEnabled = 0;
}

std::uint32_t TrapKeyEnables() {
  Checkpoint();
  return gEvents.trapEnables;
}

void BindTicker(EventHandler handler, int periodSeconds) {
  Checkpoint();
  while (periodSeconds <= 0) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return;
  }
  gEvents.tickerHandler = handler;
  gEvents.tickerPeriod = static_cast<std::uint64_t>(periodSeconds) * kTimerHz;
  gEvents.tickerDeadline = TimerCounts() + gEvents.tickerPeriod;
}

void TickerOn() {
  Checkpoint();
  gEvents.tickerOn = true;
}

void TickerOff() {
  Checkpoint();
  gEvents.tickerOn = false;
}

// ---- Counted pauses -----------------------------------------------------------------

void CountedPause(int counts) {
  ScriptPause();
  for (int count = 1; count <= counts; ++count) {
    Checkpoint();
    // The clock moves in ticks of about 55 ms: the counts run ahead of it
    // by at most one tick and then wait, so a pause keeps its length on
    // average, whatever the processor's speed.
    const std::uint64_t now = TimerCounts() * 1000;
    if (gEvents.pauseDeadline + kTickUnits * 1000 < now) gEvents.pauseDeadline = now;
    gEvents.pauseDeadline += kPauseStepMilliUnits;
    while (gEvents.pauseDeadline > TimerCounts() * 1000 + kTickUnits * 1000) {
      asm volatile("sti\n\thlt");
      Checkpoint();
    }
  }
}
