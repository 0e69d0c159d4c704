// The terminal as the program borrows it: whether it is usable, raw mode and
// the alternate screen taken on start, and everything put back as it was on
// every way out, crash signals included (with async-signal-safe calls only).
#pragma once

#include <signal.h>

#include <memory>
#include <string>
#include <string_view>

// What the terminal is sent on taking it: the alternate screen, no cursor, no
// wrap at the right edge, and keys reported with their modifiers (kitty's
// "disambiguate" flag, xterm's modifyOtherKeys); and on giving it back, all
// of that undone.
inline constexpr std::string_view kTakeSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[>1u\x1b[>4;1m\x1b[0m\x1b[2J";
// Taking it again after a stop: the same modes, but kitty's flags set in
// place ("CSI = 1 ; 1 u") rather than pushed, so that however often it is
// retaken, the one pop on giving back leaves the shell's flags as they were.
inline constexpr std::string_view kRetakeSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[=1;1u\x1b[>4;1m\x1b[0m\x1b[2J";
inline constexpr std::string_view kGiveBackSequence =
    "\x1b[?2026l\x1b[<u\x1b[>4m\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Why the program cannot run here (standard input or output not a terminal,
// TERM dumb or unset), or empty when it can. Pure: the facts are given in.
std::string WhyNotATerminal(bool inputIsTerminal, bool outputIsTerminal, const char* term);

// Writes all of data to fd, riding out interruptions; false when the
// terminal is gone.
bool WriteAll(int fd, std::string_view data);

// The one terminal of the process (standard input and output).
namespace terminal_session {

// Saves the terminal's modes, sets raw input (signals from the keyboard
// kept, so Ctrl+C still ends the program), and sends kTakeSequence.
bool Take();
// Raw mode and the retake sequence, after a stop (the saved modes kept).
void Retake();
// Sends kGiveBackSequence and puts the saved modes back; safe to call twice.
void GiveBack();
// The same with async-signal-safe calls only, for signal handlers.
void GiveBackFromSignal();
// Dies of the signal, as a program that does not catch it would: its
// default action restored and the signal unblocked and raised again, so a
// shell or a script loop sees the run was interrupted; a signal whose default
// is to go on ends with 128 + its number all the same. Async-signal-safe.
[[noreturn]] void DieOfSignal(int signal);
// Whether the keyboard's Ctrl+C, Ctrl+\\ and Ctrl+Z send signals (the
// terminal's own setting, kept in raw mode).
bool KeyboardSignals();

// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): give the terminal
// back, then die of the signal as if nothing had caught it. The handlers run
// on the thread's alternate signal stack where it has one, so that a stack
// overflow still reaches them.
void InstallCrashHandlers();
void RemoveCrashHandlers();

// A stack of its own for the signal handlers of the thread that makes it,
// while it lives; the thread's previous one comes back after. Made and ended
// on the same thread.
class SignalStack {
 public:
  // Large enough for the handlers and whatever the C library's calls use.
  static constexpr std::size_t kBytes = 64 * 1024;
  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  std::unique_ptr<char[]> memory_;
  stack_t previous_{};
  bool installed_ = false;
};

}  // namespace terminal_session
