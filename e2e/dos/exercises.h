// Exercises of the platform operations that both PCs run, each drawing what
// it saw on the screen, so that the DOS program in the emulator and the
// virtual PC can be compared cell for cell. The DOS program's test build
// runs one when its script names it (X FILES, X PORTS, X TRAP, X TICKER).
#pragma once

#include <cstdint>

// Drive A: made current through the command interpreter, a file written,
// appended to, read back item by item (its channel opened again while it
// is open, which reads it again from the start) and deleted; the failures
// met on the way (reading past the end, deleting what is gone) shown by
// code.
void FileExercise();
// The divisor latch of each serial port written and read back, and its
// line control register.
void PortExercise();
// The Esc trap on the real shift state: Esc typed with Caps Lock on reaches
// the keyboard buffer; typed again with the locks off it is trapped.
void TrapExercise();
// The ticker with a period of one second, waited for in counted pauses:
// the timer interrupt's count reaches the handler twice.
void TickerExercise();

// A failing step with no error trap armed: the program ends with the
// code's message on a line of its own and status 1.
void UnhandledFailureExercise();

// A key typed as the keyboard would, with nothing held; each side of the
// test provides it: on the virtual PC the key arrives at its keyboard; in
// the DOS program it takes the BIOS keyboard interrupt's way, the
// keyboard intercept first (which takes a trapped key out) and then the
// keyboard buffer.
void TypeKey(std::uint8_t ascii, std::uint8_t scan);
