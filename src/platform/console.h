// Console services: screen, keyboard, clock, random numbers, and the two kinds
// of event that interrupt the program's work (the trap key and the ticker).
// Positions are 1-based (rows 1 to 25, columns 1 to 80); characters are code
// page 437 codes; colours are the sixteen text colours 0 to 15.
//
// Every operation here begins with a checkpoint, where due event handlers run.
// A failing operation hands its error code to the armed error trap (machine.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/checkpoint.h"
#include "platform/text.h"

// ---- Screen ---------------------------------------------------------------

// Display modes as the program names them.
inline constexpr int kTextMode = 0;       // 80 x 25 text
inline constexpr int kMonoGraphics = 2;   // 640 x 200, two colours
inline constexpr int kColorGraphics = 8;  // 640 x 200, sixteen colours (BIOS mode 0Eh)

// The text screen, and the pixels of the graphics modes.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;
inline constexpr int kPixelWidth = 640;
inline constexpr int kPixelHeight = 200;

// Omitted colour switch: keep what is in force.
inline constexpr int kKeepColorSwitch = -1;

// Mode, colour switch, active page, visible page. Omitted pages are 0.
// A mode or page the adapter lacks fails with 5 and changes nothing.
void SetScreen(int mode, int colorSwitch = kKeepColorSwitch, int activePage = 0,
               int visiblePage = 0);
void SetTextWindow(int topRow, int bottomRow);
// Text mode: blanks the text window in the current colours, the cursor to
// column 1 of its top row. Graphics: the whole screen, cursor home; with a
// drawing area set only the area, in the background colour, cursor kept.
void ClearScreen();
void SetCursor(int row, int column);
int CursorRow();
int CursorColumn();
void SetColors(int foreground, int background);
void SetColors(int foreground, int background, int border);
void PutText(std::string_view text);
void PutLine(std::string_view text);

enum class LineEnd : std::uint8_t { Stay, NewLine };
// Writes a number in the program's number format (sign or blank, at most seven
// significant digits, one trailing blank). A value that does not fit in single
// precision fails with 6 and writes nothing.
void PutNumber(double number, LineEnd end = LineEnd::Stay);
void Beep();

// ---- Graphics (modes 2 and 8) ----------------------------------------------
//
// Pixels are counted from 0, x from the left (0 to 639) and y from the top
// (0 to 199). Text drawn in these modes stays per cell: the drawing area
// neither clips nor moves it, and a cell shows its text until a pixel of it
// is drawn again.

// Pixel corners, both included, in either order. Afterwards drawing
// coordinates count from the area's top left corner and all drawing is
// clipped to it, until the next change of mode (a change of pages keeps it).
// A corner off the screen, x1 = x2, y1 = y2, or a text mode fail with 5.
void SetDrawingArea(int x1, int y1, int x2, int y2);
// The outline of a circle around (x, y), clipped to the drawing area; the
// centre may lie anywhere. The radius counts pixels across; up and down the
// circle reaches radius x 5/12 pixels (rounded), the shape of the 640 x 200
// pixels, so that it looks round. A text mode, a colour outside 0 to 15 or
// a radius outside 0 to 32767 fail with 5.
void DrawCircle(int x, int y, int radius, int color);
// Fills the region that holds (x, y), bounded by pixels of the border colour
// and by the drawing area. A point outside the area, or on a pixel of the
// border colour, fills nothing and raises no failure. A text mode or a
// colour outside 0 to 15 fail with 5.
void FloodFill(int x, int y, int fillColor, int borderColor);

// ---- Keyboard ---------------------------------------------------------------

// What PollKey gives: empty, one character, or code 0 and the scan code of an
// extended key.
struct KeyText {
  char chars[2] = {0, 0};
  std::uint8_t length = 0;
  constexpr std::string_view View() const { return std::string_view(chars, length); }
  constexpr operator std::string_view() const { return View(); }
  constexpr bool Empty() const { return length == 0; }
  // The text of a key the keyboard gave: its character, or code 0 and the
  // scan code when it has none (an extended key).
  static constexpr KeyText Of(std::uint8_t ascii, std::uint8_t scan) {
    KeyText key;
    if (ascii != 0) {
      key.chars[0] = static_cast<char>(ascii);
      key.length = 1;
    } else {
      key.chars[1] = static_cast<char>(scan);
      key.length = 2;
    }
    return key;
  }
};

KeyText PollKey();

// ---- Clock and random numbers ---------------------------------------------

// "HH:MM:SS", 24-hour.
FixedText<8> TimeOfDay();
// Seconds since midnight at the resolution of the PC clock tick (about 1/18.2 s).
float SecondsSinceMidnight();
// Uniform in [0, 1).
float NextRandom();
void SeedRandom(float seed);

// ---- Events ---------------------------------------------------------------

using EventHandler = void (*)();

// Shift-state bits as the BIOS keyboard flag byte holds them.
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kScrollLock = 0x10;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
inline constexpr std::uint8_t kInsert = 0x80;

// The trap key: compared with every key pressed. The scan code must be equal
// and the shift state (Shift, Ctrl, Alt, Num Lock, Caps Lock) exactly the
// defined one. While enabled, a matching key is taken out of the input and
// its handler runs at the next checkpoint.
void DefineTrapKey(std::uint8_t shiftState, std::uint8_t scanCode);
void BindTrapHandler(EventHandler handler);
void EnableTrapKey();
void DisableTrapKey();
// How often the trap key has been enabled since the program started: the
// cycle compares it before and after a pass to learn whether any test opened
// the Esc trap.
std::uint32_t TrapKeyEnables();

// The ticker: binding sets the handler and period and starts the count
// afresh; while on, the handler becomes due every period.
void BindTicker(EventHandler handler, int periodSeconds);
void TickerOn();
void TickerOff();

// ---- Counted pauses ---------------------------------------------------------

// "Count from 1 to counts and do nothing else": every count begins with a
// checkpoint (so the ticker and the trap key act during the pause) and lasts
// one pause step of the machine, so that a pause looks the same on every PC.
void CountedPause(int counts);
