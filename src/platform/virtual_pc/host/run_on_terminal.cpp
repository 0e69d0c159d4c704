// The program's run in the terminal: refuse a terminal that will not do,
// take it, run, and give it back on every way out.
#include "platform/virtual_pc/host/run_on_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/virtual_pc/assembly.h"
#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/pictures/run_pictures.h"
#include "platform/virtual_pc/host/signal_actions.h"
#include "platform/virtual_pc/host/terminal/last_screen.h"
#include "platform/virtual_pc/host/terminal/terminal_host.h"
#include "platform/virtual_pc/host/terminal/terminal_session.h"

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
// With no terminal: only the signals that stop the run; a stop from the
// job control suspends the process as it would any other.
constexpr int kStoppingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
bool gOnTerminal = true;

// Either thread may take a signal: the handler only raises flags and
// writes one byte to the host's wake pipe.
void OnSignal(int signal) { TerminalHost::NoteSignal(signal); }

void SetSignalHandlers(bool ours) {
  if (gOnTerminal) SetSignalAction(kHandledSignals, ours ? OnSignal : SIG_DFL, SA_RESTART);
  else SetSignalAction(kStoppingSignals, ours ? OnSignal : SIG_DFL, SA_RESTART);
}

// A file grown past the process's size limit fails its write (as a full
// disk does, which the drives and the journal answer) instead of killing
// the burn-in.
void IgnoreFileSizeLimitSignal() { SetSignalAction(SIGXFSZ, SIG_IGN); }

}  // namespace

int RunOnTerminal(const MachineOptions& options, void (*entry)(), const RunHooks& hooks) {
  if (const std::string refused = RunPictures::Refusal(options); !refused.empty()) {
    std::fprintf(stderr, "zyntraplex: %s\n", refused.c_str());
    return 2;
  }
  const bool onTerminal = options.display == MachineOptions::Display::Terminal;
  gOnTerminal = onTerminal;
  if (onTerminal) {
    const std::string why = WhyNotATerminal(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                                            std::getenv("TERM"));
    if (!why.empty()) {
      std::fprintf(stderr, "zyntraplex: %s\n", why.c_str());
      return 2;
    }
  }
  const ColorDepth depth =
      DetectColorDepth(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("TERM_PROGRAM"));

  // The program runs on this thread: a stack it overflows leaves the crash
  // handler a stack to run on.
  const terminal_session::SignalStack signalStack;
  // Shown nowhere: no input read, no frame drawn.
  TerminalHost host(depth, onTerminal ? STDIN_FILENO : -1, onTerminal ? STDOUT_FILENO : -1,
                    options.blocks == MachineOptions::Blocks::Sextant);
  // The handlers come first, so that no signal finds the terminal taken and
  // nothing to give it back. One that comes before the terminal is taken is
  // noted and ends the program at its first checkpoint.
  terminal_session::InstallCrashHandlers();
  SetSignalHandlers(true);
  IgnoreFileSizeLimitSignal();
  RunPictures pictures(options);
  if (onTerminal && !terminal_session::Take()) {
    SetSignalHandlers(false);
    terminal_session::RemoveCrashHandlers();
    std::fprintf(stderr, "zyntraplex: the terminal's modes cannot be set\n");
    return 2;
  }

  int status = 0;
  std::string message, notice;
  std::string lastScreen;  // printed once the alternate screen is left
  std::vector<FileLeft> left;  // named once the terminal is given back
  try {
    const std::unique_ptr<VirtualPc> machine = AssembleVirtualPc(options, host);
    VirtualPc& pc = *machine;
    pc.stop.wayOut = hooks.wayOut;
    if (hooks.attach) hooks.attach(pc);
    pictures.Attach(pc, host);
    // Each picture saved is reported to the machine (a journal records it).
    if (ScreenPictures* saved = pictures.Pictures())
      saved->onSaved = [&pc](const std::string& path) { pc.ReportPicture(path); };
    if (!host.Start()) throw ProgramEnd{1, "the terminal host cannot start"};
    try {
      entry();
    } catch (const ProgramEnd& end) {
      status = end.status;
      message = end.message;
      if (end.keepScreen)
        lastScreen = LastScreenText(pc.errors.failedScreen ? *pc.errors.failedScreen : pc.console);
    }
    pictures.Ended(pc);
    left = pc.drives->FilesLeft();
    if (hooks.finished) {
      RunHooks::Ending ending = hooks.finished(pc, status, TerminalHost::EndingSignal(), message);
      notice = std::move(ending.notice);
      status = ending.status;
    }
    host.Stop();
    pictures.Detach(host);
  } catch (const ProgramEnd& end) {
    status = end.status;
    message = end.message;
  } catch (...) {
    host.Stop();
    if (onTerminal) terminal_session::GiveBack();
    throw;
  }

  if (onTerminal) terminal_session::GiveBack();
  SetSignalHandlers(false);
  terminal_session::RemoveCrashHandlers();
  if (!lastScreen.empty()) (void)WriteAll(STDOUT_FILENO, lastScreen);
  if (!message.empty()) std::fprintf(stderr, "zyntraplex: %s\n", message.c_str());
  for (const FileLeft& file : left)
    std::fprintf(stderr, "zyntraplex: left on drive %c: %s (%s): the run could not delete it\n",
                 "ABC"[file.drive], EscapedForMessage(file.name).c_str(),
                 EscapedForMessage(file.hostPath, 4096).c_str());
  pictures.Report();
  // The run's own notice last (the verdict, a journal's lost lines).
  if (!notice.empty()) std::fputs(notice.c_str(), stderr);
  // After the operator's way out, asked by a signal: die of that signal.
  if (const int signal = TerminalHost::EndingSignal()) terminal_session::DieOfSignal(signal);
  return status;
}
