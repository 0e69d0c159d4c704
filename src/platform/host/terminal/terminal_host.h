// Running the program on a virtual PC shown in the terminal.
#pragma once

#include "platform/machine_options.h"

// Checks that standard input and output are a usable terminal, takes it over,
// runs entry until the program ends, restores the terminal and returns the
// exit status (an unhandled failure's message goes to stderr).
int RunOnTerminal(const MachineOptions& options, void (*entry)());
