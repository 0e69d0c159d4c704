// The Esc trap and the exit sequence every way out of the program ends in.
#pragma once

// Scan code 1 with an empty shift state, bound to ExitProgram, not enabled.
void DefineEscTrap();
[[noreturn]] void ExitProgram();
