// The program's entry: the display probe, the run state, the Esc trap, and
// the hand-over to the equipment menu, which never returns.
#pragma once

[[noreturn]] void StartUp();
// Tries the 640 x 200 two-colour mode under an error trap: a display that
// lacks it is monochrome.
void DisplayProbe();
