// Entry: read the machine options, open the journal, build the virtual PC,
// start up.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "run/exit_program.h"
#include "control/start_up.h"
#include "platform/virtual_pc/host/drives/folder_check.h"
#include "platform/virtual_pc/host/journal/journal.h"
#include "platform/virtual_pc/host/report/metrics.h"
#include "platform/virtual_pc/host/report/run_tally.h"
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
  if (!parsed.machine.journal.empty() && !file) {
    std::fprintf(stderr, "zyntraplex: --journal %s: cannot be opened: %s\n",
                 EscapedForMessage(parsed.machine.journal).c_str(), why.c_str());
    return 2;
  }
  std::unique_ptr<MetricsFile> metrics;
  if (!parsed.machine.metrics.empty()) {
    metrics = MetricsFile::Open(parsed.machine.metrics, why);
    if (!metrics) {
      std::fprintf(stderr, "zyntraplex: --metrics %s: %s\n",
                   EscapedForMessage(parsed.machine.metrics, 4096).c_str(), why.c_str());
      return 2;
    }
  }
  // The run's figures: the verdict at the end, the journal's summary and
  // the metrics all read them here.
  RunTally tally;
  std::optional<Journal> journal;
  if (file) journal.emplace(*file, Rfc3339Now, &tally);
  hooks.attach = [&](VirtualPc& pc) {
    tally.Attach(pc);
    if (journal) journal->Attach(pc);
    if (metrics) metrics->Attach(pc, tally);
  };
  hooks.finished = [&](VirtualPc& pc, int status, int signal, const std::string& message) {
    tally.Finish(status, signal);
    // The end of --stop-after with anything unexpected seen has a status
    // of its own; Esc keeps 0, and a signal still ends the process by it.
    if (signal == 0 && status == 0 && pc.stop.reason == StopReason::StopAfter && tally.FoundUnexpected())
      status = kStatusFoundUnexpected;
    tally.SetStatus(status);
    RunHooks::Ending ending;
    ending.status = status;
    if (journal) journal->Finish(status, signal, message);
    // Its failure is in the notice below.
    if (metrics) (void)metrics->Write(signal != 0 ? 128 + signal : status);
    ending.notice = tally.VerdictText();
    if (journal && !journal->Notice().empty()) ending.notice += "zyntraplex: " + journal->Notice() + "\n";
    if (metrics && metrics->Failed() > 0)
      ending.notice += "zyntraplex: the metrics file was not written " + std::to_string(metrics->Failed()) +
                       " time" + (metrics->Failed() == 1 ? "" : "s") + ": " + metrics->LastError() + "\n";
    return ending;
  };
  return RunOnTerminal(parsed.machine, StartUp, hooks);
}
