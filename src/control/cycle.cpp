// The burn-in cycle: the lock keys switched off once, then the selected
// tests in the order of the pass table, a clear screen, and again.
#include "control/cycle.h"

#include <array>
#include <cstdint>

#include "control/exit_program.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "equipment/cpu/cpu_arithmetic.h"
#include "equipment/memory/base_memory.h"

namespace {

// The order of one pass. The floppy drive test would come first and the
// video card, hard drive and serial port tests after the base memory test;
// each joins here when it is built. A selected item with no test in
// the table is passed over.
constexpr std::array kPass = {
    PassEntry{EquipmentItem::CpuFunctions, RunCpuTest},
    PassEntry{EquipmentItem::BaseMemory, RunMemoryTest},
};

// Bits of the BIOS keyboard flag byte cleared by AND.
constexpr std::uint8_t kCapsLockOff = 191;  // bit 6
constexpr std::uint8_t kNumLockOff = 223;   // bit 5

}  // namespace

bool BurnInPass() {
  bool tested = false;
  for (const PassEntry& entry : kPass) {
    if (BurnInState.Selected(entry.item)) {
      entry.test();
      tested = true;
    }
  }
  return tested;
}

void RunBurnInCycle() {
  // The Esc trap matches only with an empty shift state, the locks included:
  // with either lock on, Esc could not stop the tests.
  PokeByte(0, kKeyboardFlagByte, PeekByte(0, kKeyboardFlagByte) & kCapsLockOff);
  PokeByte(0, kKeyboardFlagByte, PeekByte(0, kKeyboardFlagByte) & kNumLockOff);
  SetColors(15, 0);
  for (;;) {
    const bool tested = BurnInPass();
    ClearScreen();
    // Only equipment whose test this build lacks was selected: no test opens
    // the Esc trap, so Esc is read from the keyboard, as on the menu.
    if (!tested) {
      const KeyText key = PollKey();
      if (key.View() == "\x1B") ExitProgram();
    }
  }
}
