// Placeholder until the terminal display lands.
#include "platform/host/terminal/terminal_host.h"

#include <cstdio>

int RunOnTerminal(const MachineOptions&, void (*)()) {
  std::fputs("zyntraplex: the terminal display is not built yet\n", stderr);
  return 2;
}
