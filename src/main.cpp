// Entry: read the machine options, open the journal, build the virtual PC,
// start up.
#include <cstdio>
#include <optional>
#include <string>

#include "run/exit_program.h"
#include "control/start_up.h"
#include "platform/virtual_pc/host/drives/folder_check.h"
#include "platform/virtual_pc/host/journal/journal.h"
#include "platform/virtual_pc/host/run_on_terminal.h"
#include "platform/virtual_pc/machine_options.h"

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

  RunHooks hooks;
  hooks.wayOut = ExitProgram;
  std::string why;
  std::optional<JournalFile> file =
      parsed.machine.journal.empty() ? std::nullopt : JournalFile::Open(parsed.machine.journal, why);
  std::optional<Journal> journal;
  if (!parsed.machine.journal.empty()) {
    if (!file) {
      std::fprintf(stderr, "zyntraplex: --journal %s: cannot be opened: %s\n",
                   EscapedForMessage(parsed.machine.journal).c_str(), why.c_str());
      return 2;
    }
    journal.emplace(*file);
    hooks.attach = [&](VirtualPc& pc) { journal->Attach(pc); };
    hooks.finished = [&](VirtualPc&, int status, int signal, const std::string& message) {
      journal->Finish(status, signal, message);
      return journal->Notice();
    };
  }
  return RunOnTerminal(parsed.machine, StartUp, hooks);
}
