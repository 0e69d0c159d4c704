// Running the program on a virtual PC shown in this terminal: the terminal
// host, the pictures of the screen and the recorders a run is given, put
// together above them all.
#pragma once

#include <functional>
#include <string>

#include "platform/virtual_pc/machine_options.h"
#include "platform/virtual_pc/virtual_pc.h"

// What a run on the terminal is given besides the program's entry.
struct RunHooks {
  // The program's exit sequence, run for a stop asked from outside while no
  // trap is enabled (the menu, between tests).
  EventHandler wayOut = nullptr;
  // Recorders attached once the virtual PC is built.
  std::function<void(VirtualPc& pc)> attach;
  // The program has ended, with that status and message, or by that signal
  // (0: none). It gives what is printed on standard error once the terminal
  // is given back (empty: nothing), and the status the process ends with.
  struct Ending {
    std::string notice;
    int status = 0;
  };
  std::function<Ending(VirtualPc& pc, int status, int signal, const std::string& message)> finished;
};

// Checks that standard input and output are a usable terminal, takes it over,
// runs entry until the program ends, restores the terminal and returns the
// exit status (an unhandled failure's message goes to stderr). After a stop
// asked by a signal it does not return: the process dies of that signal.
// With --display none no terminal is needed or touched: the machine runs
// with its screen shown nowhere, stopped by a signal or --stop-after.
int RunOnTerminal(const MachineOptions& options, void (*entry)(), const RunHooks& hooks = {});

