// Exercises of the platform operations that both PCs run, each drawing what
// it saw on the screen, so that the DOS program in the emulator and the
// virtual PC can be compared cell for cell. The DOS program's test build
// runs one when its script names it (X FILES, X PORTS).
#pragma once

// Drive A: made current through the command interpreter, a file written,
// appended to, read back item by item and deleted; the failures met on the
// way (reading past the end, deleting what is gone) shown by code.
void FileExercise();
// The divisor latch of each serial port written and read back, and its
// line control register.
void PortExercise();
