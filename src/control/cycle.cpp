// The burn-in cycle: the lock keys switched off once, then the selected
// tests in the order of the pass table, a clear screen, and again.
#include "control/cycle.h"

#include <array>
#include <cstdint>

#include "run/exit_program.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "equipment/cpu/cpu_arithmetic.h"
#include "equipment/memory/base_memory.h"
#include "equipment/serial/serial_ports.h"
#include "equipment/storage/floppy_drive.h"
#include "equipment/storage/hard_drive.h"
#include "equipment/video/video_card.h"

namespace {

// The order of one pass: the floppy drives first, the hard drive and the
// serial ports after the video card.
constexpr std::array kPass = {
    PassEntry{EquipmentItem::FloppyDrives, RunFloppyTest},
    PassEntry{EquipmentItem::CpuFunctions, RunCpuTest},
    PassEntry{EquipmentItem::BaseMemory, RunMemoryTest},
    PassEntry{EquipmentItem::VideoCard, RunVideoTest},
    PassEntry{EquipmentItem::HardDrive, RunHardDriveTest},
    PassEntry{EquipmentItem::SerialPorts, RunSerialPortTest},
};

// The wait after a pass that opened no Esc trap: a second of the machine's
// time, as 100 looks for a key 10 ms apart (50 counted pauses of 200 us).
constexpr int kWaitLooks = 100;
constexpr int kCountsBetweenLooks = 50;

// Bits of the BIOS keyboard flag byte cleared by AND.
constexpr std::uint8_t kCapsLockOff = 191;  // bit 6
constexpr std::uint8_t kNumLockOff = 223;   // bit 5

}  // namespace

bool BurnInPass() {
  const std::uint32_t enablesBefore = TrapKeyEnables();
  for (const PassEntry& entry : kPass) {
    if (!BurnInState.Selected(entry.item)) continue;
    ReportRun(RunEvent::TestStarts, static_cast<int>(entry.item));
    entry.test();
    ReportRun(RunEvent::TestEnds, static_cast<int>(entry.item));
  }
  ReportRun(RunEvent::PassEnds);
  return TrapKeyEnables() != enablesBefore;
}

void RunBurnInCycle() {
  // The Esc trap matches only with an empty shift state, the locks included:
  // with either lock on, Esc could not stop the tests.
  PokeByte(0, kKeyboardFlagByte, PeekByte(0, kKeyboardFlagByte) & kCapsLockOff);
  PokeByte(0, kKeyboardFlagByte, PeekByte(0, kKeyboardFlagByte) & kNumLockOff);
  SetColors(15, 0);
  for (;;) {
    const bool trapOpened = BurnInPass();
    ClearScreen();
    // No test of the pass opened the Esc trap (its equipment did not answer,
    // or this build lacks its test): the next pass would do the same at once.
    // The cycle waits a second of the machine's time for a key instead, and
    // reads Esc as the menu does; any other key, or the second's end, starts
    // the next pass, so that a run left alone never stops for good.
    if (!trapOpened) {
      for (int look = 0; look < kWaitLooks; ++look) {
        const KeyText key = PollKey();
        if (key.View() == "\x1B") ExitProgram();
        if (!key.Empty()) break;
        CountedPause(kCountsBetweenLooks);
      }
    }
  }
}
