// The serial port test. Every port is set up with the divisor-latch access
// bit of line control on, and the test never clears it: each write and read
// at base+0 reaches the divisor latch's low byte, so nothing is sent on the
// line and a working port gives back every byte unchanged. The probe relies
// on that, and the sweeps show it pair by pair. There is no verdict: a byte
// that comes back changed is shown as it came back, control codes acting as
// the console makes them act.
#include "equipment/serial/serial_ports.h"

#include <array>
#include <string_view>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "run/frame.h"
#include "run/pictograms.h"
#include "run/status_panel.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

// ---- The ports ------------------------------------------------------------------
// The standard bases of the first two serial ports of a PC.
constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;
// Register offsets of the 8250 family.
constexpr std::uint16_t kData = 0;  // the divisor latch's low byte while DLAB is on
constexpr std::uint16_t kDivisorHigh = 1, kLineControl = 3, kModemControl = 4;

// The set-up, in this order: DLAB on with every other line-control bit off,
// the divisor for 1200 bit/s (96), all modem outputs off, and the divisor's
// high byte once more.
struct PortWrite {
  std::uint16_t offset;
  std::uint8_t value;
};
constexpr std::array<PortWrite, 5> kSetUp = {{
    {kLineControl, 0x80}, {kData, 0x60}, {kDivisorHigh, 0x00}, {kModemControl, 0x00},
    {kDivisorHigh, 0x00}}};
constexpr std::uint8_t kProbeByte = 45;

// ---- The screen, in the order it is drawn ------------------------------------
constexpr int kTitleRow = 6, kTitleColumn = 15;
constexpr std::string_view kTitle = "  SERIAL PORT TEST ";
// The field is one column wider than the progress field: 24 pairs a row,
// the last received character in column 64.
constexpr int kFieldTop = 15, kFieldBottom = 19, kFieldLeft = 17, kFieldRight = 64;
constexpr std::uint8_t kShade = 177;
constexpr std::uint8_t kBlank = 32;
constexpr PaletteColors kFieldColors{11, 11, 0};  // light cyan on cyan
constexpr PaletteColors kBright{15, 11, 0};       // bright white on cyan
constexpr PaletteColors kDark{0, 11, 0};          // black on cyan

// One phase: its port, its message, the colours of the sent and the received
// character, and its pause between the two or after the pair (in counts).
// The COM2 phase starts its own count of ticks and fills the field afresh.
struct Phase {
  std::uint16_t base;
  std::string_view message;  // at the MessageArea
  PaletteColors sent, received;
  int pauseBetween, pauseAfter;
  bool opensAfresh;
};
constexpr std::array<Phase, 2> kPhases = {{
    {kCom1, "   TESTING COM1  ", kBright, kDark, 100, 0, false},
    {kCom2, "   TESTING COM2  ", kDark, kBright, 0, 500, true},
}};

std::array<bool, 2> PortPresent{};

void WriteCell(int row, int column, const PaletteColors& colors, std::uint8_t code) {
  SetCursor(row, column);
  BurnInState.Palette = colors;
  ApplyPalette();
  PutLine(CharText(code));
}

void FillField() {
  BurnInState.Palette = kFieldColors;
  ApplyPalette();
  for (int row = kFieldTop; row <= kFieldBottom; ++row) {
    for (int column = kFieldLeft; column <= kFieldRight; ++column) {
      SetCursor(row, column);
      PutLine(CharText(kShade));
    }
  }
}

// The colours are applied cell by cell, so that a tick in between leaves
// the next blank cyan.
void ClearField() {
  for (int row = kFieldTop; row <= kFieldBottom; ++row) {
    for (int column = kFieldLeft; column <= kFieldRight; ++column) {
      BurnInState.Palette = kFieldColors;
      ApplyPalette();
      SetCursor(row, column);
      PutLine(CharText(kBlank));
    }
  }
}

void TearDown() {
  StopTicker();
  DisableTrapKey();
  DisarmErrorTrap();
  SetColors(15, 0);
}

}  // namespace

void SetUpSerialPort(std::uint16_t base) {
  for (const PortWrite& write : kSetUp) OutPort(static_cast<std::uint16_t>(base + write.offset), write.value);
}

bool ProbeSerialPort(std::uint16_t base) {
  SetUpSerialPort(base);
  OutPort(base + kData, kProbeByte);
  return InPort(base + kData) == kProbeByte;
}

void SerialSweep(SerialPhase which, int& ch) {
  const Phase& phase = kPhases[static_cast<std::size_t>(which)];
  for (int row = kFieldTop; row <= kFieldBottom; ++row) {
    for (int column = kFieldLeft; column < kFieldRight; column += 2) {
      OutPort(phase.base + kData, static_cast<std::uint8_t>(ch));
      const std::uint8_t rx = InPort(phase.base + kData);
      WriteCell(row, column, phase.sent, static_cast<std::uint8_t>(ch));
      CountedPause(phase.pauseBetween);
      WriteCell(row, column + 1, phase.received, rx);
      CountedPause(phase.pauseAfter);
      ch = NextSerialCode(ch);
    }
  }
}

void RunSerialPortTest() {
  // Both ports are probed before anything is drawn.
  PortPresent[0] = ProbeSerialPort(kCom1);
  PortPresent[1] = ProbeSerialPort(kCom2);
  if (!PortPresent[0] && !PortPresent[1]) {
    TearDown();
    return;
  }

  BurnInState.TestTicks = 0;
  BindTrapHandler(ExitProgram);
  EnableTrapKey();
  ArmTicker();
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  SetTextWindow(1, 25);
  DrawTestScreenFrame();
  ChipPictogram();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();
  SetCursor(kTitleRow, kTitleColumn);
  PutLine(kTitle);
  FillField();

  for (std::size_t p = 0; p < kPhases.size(); ++p) {
    if (!PortPresent[p]) continue;
    const Phase& phase = kPhases[p];
    if (phase.opensAfresh) {
      BurnInState.TestTicks = 0;
      FillField();
    }
    SetColors(15, 0);
    SetCursor(kMessageRow, kMessageColumn);
    PutLine(phase.message);
    SetUpSerialPort(phase.base);
    int ch = kFirstSerialCode;
    // The bound is looked at only between sweeps: a sweep and its clear
    // always complete.
    while (BurnInState.TestTicks < kSerialTestTicks) {
      SerialSweep(static_cast<SerialPhase>(p), ch);
      ClearField();
    }
  }

  TearDown();
}
