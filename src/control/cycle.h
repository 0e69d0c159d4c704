// The endless burn-in cycle that item 7 of the menu starts, and the shape
// every test keeps with it.
//
// A test is one operation without arguments or result (a TestStep). In the
// order its own description gives, it opens: enables the Esc trap (binding
// its own Esc handler first when it has files to clean up), arms an error
// trap where it expects failures, sets TestTicks to 0 and arms the ticker,
// puts the display in text mode on page 0 and clears it, draws the test
// screen frame, its pictogram and the status panel (TimeText read just
// before), sets its Palette and writes its title and message. It runs a
// fixed amount of work or until TestTicks reaches its bound, the clock tick
// coming between any two of its steps. It closes: stops the ticker, disarms
// the error trap, disables the Esc trap, and returns. Between two tests
// neither the ticker nor the Esc trap is active.
#pragma once

#include "run/burn_in_state.h"

using TestStep = void (*)();

// One place in a pass: the item whose selection runs the test, and the test.
struct PassEntry {
  EquipmentItem item;
  TestStep test;
};

// Caps Lock and Num Lock off, then pass after pass of the selected tests,
// each pass ending in a clear screen. Never returns: the program ends from
// inside a test, through the Esc trap.
[[noreturn]] void RunBurnInCycle();
// One pass without its closing screen clear (for the cycle and its checks).
// Returns whether any test of the pass enabled the Esc trap.
bool BurnInPass();
