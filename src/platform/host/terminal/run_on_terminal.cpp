// The program's run in the terminal: refuse a terminal that will not do,
// take it, run, and give it back on every way out.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/host/pictures/picture_signal.h"
#include "platform/host/pictures/screen_pictures.h"
#include "platform/host/terminal/terminal_host.h"
#include "platform/host/terminal/terminal_session.h"

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// Either thread may take a signal: the handler only raises flags and
// writes one byte to the host's wake pipe.
void OnSignal(int signal) { TerminalHost::NoteSignal(signal); }

void SetSignalHandlers(bool ours) {
  struct sigaction action {};
  action.sa_handler = ours ? OnSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kHandledSignals) sigaction(s, &action, nullptr);
}

// The names of the pictures taken, and of those that could not be.
void ReportPictures(const ScreenPictures* pictures) {
  if (pictures == nullptr) return;
  for (const std::string& path : pictures->Saved())
    std::fprintf(stderr, "zyntraplex: picture saved: %s\n", path.c_str());
  for (const std::string& failure : pictures->Failures())
    std::fprintf(stderr, "zyntraplex: picture not saved: %s\n", failure.c_str());
}

}  // namespace

int RunOnTerminal(const MachineOptions& options, void (*entry)()) {
  // A picture folder that cannot take pictures is refused before anything
  // else is touched.
  if (!options.screenshots.empty()) {
    const std::string wrong = ScreenPictures::CheckFolder(options.screenshots);
    if (!wrong.empty()) {
      std::fprintf(stderr, "zyntraplex: --screenshots %s: %s\n", options.screenshots.c_str(),
                   wrong.c_str());
      return 2;
    }
  }
  const std::string why = WhyNotATerminal(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                                          std::getenv("TERM"));
  if (!why.empty()) {
    std::fprintf(stderr, "zyntraplex: %s\n", why.c_str());
    return 2;
  }
  const ColorDepth depth =
      DetectColorDepth(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("TERM_PROGRAM"));

  // The program runs on this thread: a stack it overflows leaves the crash
  // handler a stack to run on.
  const terminal_session::SignalStack signalStack;
  TerminalHost host(depth, STDIN_FILENO, STDOUT_FILENO);
  // The handlers come first, so that no signal finds the terminal taken and
  // nothing to give it back. One that comes before the terminal is taken is
  // noted and ends the program at its first checkpoint.
  terminal_session::InstallCrashHandlers();
  SetSignalHandlers(true);
  std::unique_ptr<ScreenPictures> pictures;
  if (!options.screenshots.empty()) pictures = std::make_unique<ScreenPictures>(options.screenshots);
  ListenForPictureSignal(pictures != nullptr);
  if (!terminal_session::Take()) {
    StopListeningForPictureSignal();
    SetSignalHandlers(false);
    terminal_session::RemoveCrashHandlers();
    std::fprintf(stderr, "zyntraplex: the terminal's modes cannot be set\n");
    return 2;
  }

  int status = 0;
  std::string message;
  try {
    VirtualPc pc(options, host);
    // Pictures: on the signal, at the next checkpoint; when the run begins
    // to stop, before the exit clears the screen; and at an end that did not
    // pass through the exit (a failure, a signal), of the screen as it was left.
    bool stopPictureTaken = false;
    if (pictures) {
      pc.runListeners.push_back([&](RunEvent event, int) {
        if (event != RunEvent::Stopping || stopPictureTaken) return;
        stopPictureTaken = true;
        pictures->Take(pc.console);
      });
      host.onPump = [&](VirtualPc& machine) {
        if (PictureAsked()) pictures->Take(machine.console);
      };
    }
    if (!host.Start()) throw ProgramEnd{1, "the terminal host cannot start"};
    try {
      entry();
    } catch (const ProgramEnd& end) {
      status = end.status;
      message = end.message;
      if (pictures && !stopPictureTaken) pictures->Take(pc.console);
    }
    host.Stop();
    host.onPump = nullptr;
  } catch (const ProgramEnd& end) {
    status = end.status;
    message = end.message;
  } catch (...) {
    host.Stop();
    terminal_session::GiveBack();
    throw;
  }

  terminal_session::GiveBack();
  StopListeningForPictureSignal();
  SetSignalHandlers(false);
  terminal_session::RemoveCrashHandlers();
  if (!message.empty()) std::fprintf(stderr, "zyntraplex: %s\n", message.c_str());
  ReportPictures(pictures.get());
  return status;
}
