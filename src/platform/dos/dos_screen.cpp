// The DOS program's screen: the BIOS video services and the adapter's text
// memory, on the text rules every PC of the program shares (control codes,
// wrap, scroll: platform/text_rules.h).
#include "platform/console.h"

#include "platform/console_rules.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"
#include "platform/machine.h"
#include "platform/number_format.h"
#include "platform/text_rules.h"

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
// A glyph drawn in a graphics mode: the full block, and the colour's bit
// that lays it over what is there by XOR.
constexpr std::uint8_t kFullBlock = 219;
constexpr int kXorColor = 0x80;

struct DosScreen {
  Adapter adapter = Adapter::Vga;
  int egaMemoryKb = kFullEgaMemoryKb;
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
  // The colour a graphics mode's scroll fills with: the background in
  // sixteen colours, black in two.
  int GraphicsBlank() const { return mode == kColorGraphics ? background & 15 : 0; }

  void BiosCursor(int r, int c) const { VideoSetCursor(activePage, r - 1, c - 1); }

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
      if (mode == kColorGraphics && back != 0) {
        VideoWriteCharacter(activePage, kFullBlock, back);
        VideoWriteCharacter(activePage, code, kXorColor | ((foreground & 15) ^ back));
      } else {
        VideoWriteCharacter(activePage, code, foreground & 15);
      }
    }
  }

  void ScrollWindowUp() {
    if (InGraphics()) {
      VideoScrollUp(1, GraphicsBlank(), windowTop - 1, 0, windowBottom - 1, kScreenColumns - 1);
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
      VideoScrollUp(0, GraphicsBlank(), 0, 0, kScreenRows - 1, kScreenColumns - 1);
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

std::uint8_t BiosModeFor(int mode) {
  if (mode == kMonoGraphics) return kBiosMonoGraphics;
  if (mode == kColorGraphics) return kBiosColorGraphics;
  return gScreen.adapter == Adapter::Mda ? kBiosMonoText : kBiosColorText;
}

void SetBiosMode(int mode) { VideoSetMode(BiosModeFor(mode)); }

void WriteText(std::string_view text) { TextWrite(gScreen, text, [] { VideoBell(); }); }

}  // namespace

// ---- Start-up ----------------------------------------------------------------------

void InitConsole() {
  const DisplayCard card = DetectDisplayCard();
  gScreen.adapter = card.adapter;
  gScreen.egaMemoryKb = card.egaMemoryKb;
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

void LeaveScreenReadable(bool always) {
  if (!always && !gScreen.InGraphics() && gScreen.visiblePage == 0) return;
  ForgetDrawingArea();
  SetBiosMode(kTextMode);
  gScreen.mode = kTextMode;
  gScreen.activePage = 0;
  gScreen.visiblePage = 0;
  gScreen.windowTop = 1;
  gScreen.windowBottom = kScreenRows;
  gScreen.row = 1;
  gScreen.column = 1;
  gScreen.pendingWrap = false;
  gScreen.foreground = 7;
  gScreen.background = 0;
}

void ShowFailure(std::string_view message) {
  // On the text screen DOS gets back, so that the end keeps it.
  LeaveScreenReadable(false);
  if (gScreen.pendingWrap || gScreen.column != 1) TextNewLine(gScreen);
  for (char c : message) TextDraw(gScreen, static_cast<std::uint8_t>(c));
  TextNewLine(gScreen);
  gScreen.ShowCursor();
}

void HandConsoleOver() { gScreen.ShowCursor(); }

void TakeConsoleBack() {
  // The child wrote at the BIOS cursor of the active page: the console goes
  // on from where it stopped.
  const BiosCursor cursor = VideoReadCursor(gScreen.activePage);
  gScreen.row = cursor.row + 1;
  gScreen.column = cursor.column + 1;
  if (gScreen.row > kScreenRows) gScreen.row = kScreenRows;
  if (gScreen.column > kScreenColumns) gScreen.column = kScreenColumns;
  gScreen.pendingWrap = false;
}

// ---- Screen ---------------------------------------------------------------------

void SetScreen(int mode, int colorSwitch, int activePage, int visiblePage) {
  Checkpoint();
  (void)colorSwitch;  // colour is always on for the text modes used here
  for (;;) {
    const int pages = PagesFor(gScreen.adapter, mode, gScreen.egaMemoryKb);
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
  if (gScreen.visiblePage != visiblePage || visiblePage != 0) VideoSelectPage(visiblePage);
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
        VideoSetBorder(border);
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
  VideoBell();
}

