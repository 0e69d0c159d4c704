// The platform exercises: only platform operations, so that the same code
// runs on the virtual PC and in the DOS program.
#include "e2e/dos/exercises.h"

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace {

std::array<ErrorCode, 16> gCodes{};
int gCodeCount = 0;

TrapAnswer Record(ErrorCode code) {
  if (gCodeCount < static_cast<int>(gCodes.size()))
    gCodes[static_cast<std::size_t>(gCodeCount++)] = code;
  return TrapAnswer::SkipStep;
}

void Start(std::string_view title) {
  SetScreen(kTextMode, 1, 0, 0);
  SetColors(15, 1);
  ClearScreen();
  SetCursor(1, 1);
  PutLine(title);
  gCodeCount = 0;
  ArmErrorTrap(Record);
}

void ShowCodes() {
  DisarmErrorTrap();
  SetCursor(20, 1);
  SetColors(14, 4);
  PutText("CODES:");
  for (int i = 0; i < gCodeCount; ++i) PutNumber(gCodes[static_cast<std::size_t>(i)]);
  PutLine("");
  SetColors(15, 0);
}

void ShowItem(const FixedText<kMaxItem>& item) {
  SetColors(0, 7);
  PutText("[");
  PutText(item);
  PutLine("]");
}

}  // namespace

void FileExercise() {
  Start("FILES");
  RunCommand("A:");
  SetCursor(3, 1);
  OpenFile("TESTFILE.ASC", FileMode::Append, 1);
  WriteLine(1, "FIRST,LINE");
  WriteLine(1, "SECOND");
  CloseChannel(1);
  OpenFile("testfile.asc", FileMode::Append, 2);  // adds behind the last line
  WriteLine(2, "THIRD");
  CloseChannel(2);
  CloseChannel(2);  // a closed channel: nothing
  OpenFile("TESTFILE.ASC", FileMode::Input, 1);
  ShowItem(ReadItem(1));
  OpenFile("TESTFILE.ASC", FileMode::Input, 1);  // open: closed first, read again from the start
  for (int i = 0; i < 5; ++i) ShowItem(ReadItem(1));  // four items, then past the end (62)
  CloseChannel(1);
  DeleteFiles("TESTFILE.ASC");
  DeleteFiles("TESTFILE.ASC");  // gone: 53
  SetCursor(10, 1);
  SetColors(15, 1);
  PutLine("IMAGE");
  WriteMemoryImage("TESTFILE.001", 0, 100);
  RunCommand("DEL TESTFILE.*");
  OpenFile("TESTFILE.001", FileMode::Input, 1);  // deleted by the interpreter: 53
  CloseAll();
  SetCursor(12, 1);
  PutLine("DONE");
  ShowCodes();
}

namespace {

bool gTrapped = false;
int gTicks = 0;

void Trapped() { gTrapped = true; }
void Ticked() { ++gTicks; }

void TypeEsc() { TypeKey(27, 0x01); }

// Up to about a second of counted pauses, until the trap or a key.
void WaitForEsc(int row) {
  for (int i = 0; i < 50 && !gTrapped; ++i) {
    CountedPause(100);
    const KeyText key = PollKey();
    if (!key.Empty()) {
      SetCursor(row, 1);
      PutText("KEY");
      PutNumber(static_cast<std::uint8_t>(key.chars[0]), LineEnd::NewLine);
      return;
    }
  }
  SetCursor(row, 1);
  PutLine(gTrapped ? "TRAPPED" : "NOTHING");
}

}  // namespace

void TrapExercise() {
  Start("TRAP");
  DefineTrapKey(0, 0x01);
  BindTrapHandler(Trapped);
  EnableTrapKey();
  gTrapped = false;
  PokeByte(0, kKeyboardFlagByte,
           static_cast<std::uint8_t>(PeekByte(0, kKeyboardFlagByte) | kCapsLock));
  TypeEsc();
  WaitForEsc(3);
  PokeByte(0, kKeyboardFlagByte,
           static_cast<std::uint8_t>(PeekByte(0, kKeyboardFlagByte) & ~(kCapsLock | kNumLock)));
  TypeEsc();
  WaitForEsc(4);
  DisableTrapKey();
  ShowCodes();
}

void TickerExercise() {
  Start("TICKER");
  gTicks = 0;
  BindTicker(Ticked, 1);
  TickerOn();
  for (int i = 0; i < 100 && gTicks < 2; ++i) CountedPause(1000);
  TickerOff();
  SetCursor(3, 1);
  PutText("TICKS");
  PutNumber(gTicks, LineEnd::NewLine);
  ShowCodes();
}

void UnhandledFailureExercise() {
  Start("UNHANDLED");
  DisarmErrorTrap();
  SetCursor(5, 10);
  PutText("BEFORE");
  SetColors(16, 0);  // no such colour: 5, with nothing to take it
  PutLine("NOT REACHED");
}

void PortExercise() {
  Start("PORTS");
  constexpr std::uint16_t kBases[] = {0x3F8, 0x2F8};
  for (std::uint16_t base : kBases) {
    OutPort(static_cast<std::uint16_t>(base + 3), 0x80);  // the divisor latch at base + 0
    OutPort(base, 45);
    PutNumber(InPort(base));
    OutPort(static_cast<std::uint16_t>(base + 3), 0x03);  // eight bits, no parity
    PutNumber(InPort(static_cast<std::uint16_t>(base + 3)), LineEnd::NewLine);
  }
  ShowCodes();
}
