// Entry: read the machine options, build the virtual PC, start up.
#include <cstdio>
#include <string>

#include "control/start_up.h"
#include "platform/host/drives/folder_check.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/machine_options.h"

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseMachineOptions(argc, argv);
  switch (parsed.outcome) {
    case OptionsOutcome::Help:
      std::fputs(MachineOptionsHelp().c_str(), stdout);
      return 0;
    case OptionsOutcome::Version:
      std::printf("zyntraplex %s\n", ZX_VERSION);
      return 0;
    case OptionsOutcome::Error:
      std::fprintf(stderr, "zyntraplex: %s\n", parsed.error.c_str());
      return 2;
    case OptionsOutcome::Run:
      break;
  }
  if (const std::string refused = RefusedDriveFolder(parsed.machine); !refused.empty()) {
    std::fprintf(stderr, "zyntraplex: %s\n", refused.c_str());
    return 2;
  }
  return RunOnTerminal(parsed.machine, StartUp);
}
