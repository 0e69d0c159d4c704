// The equipment selection menu: the title screen and the key loop that
// toggles the six items, asks which floppy drives to use, and starts the
// burn-in cycle or ends the program.
#pragma once

#include "platform/console.h"

void DrawMenuScreen();
// The menu's key text to empty, no floppy drive chosen, nothing selected.
void ResetMenu();
[[noreturn]] void MenuKeyLoop();
// One turn of the loop: handles the key just read. Returns normally unless
// the key starts the cycle or ends the program.
void HandleMenuKey(KeyText key);
