// Raw mode, the alternate screen and their undoing.
#include "platform/virtual_pc/host/terminal/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/virtual_pc/host/signal_actions.h"

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// Kept in plain globals so that a signal handler can reach them.
struct termios gSaved;
std::atomic<bool> gTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool SetRaw() {
  struct termios raw = gSaved;
  // Raw input as cfmakeraw sets it, except ISIG: the keyboard's Ctrl+C,
  // Ctrl+\ and Ctrl+Z keep their meaning, as a terminal user expects.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(kInput, TCSANOW, &raw) == 0;
}

void OnCrash(int signal) {
  const int saved = errno;
  terminal_session::GiveBackFromSignal();
  // Die of the signal itself: the default action, delivered when this
  // handler returns (the signal is blocked until then).
  SetSignalAction(signal, SIG_DFL);
  raise(signal);
  errno = saved;
}

}  // namespace

std::string WhyNotATerminal(bool inputIsTerminal, bool outputIsTerminal, const char* term) {
  if (!inputIsTerminal) return "standard input is not a terminal";
  if (!outputIsTerminal) return "standard output is not a terminal";
  if (term == nullptr || *term == '\0') return "TERM is not set: the terminal's kind is unknown";
  if (std::strcmp(term, "dumb") == 0) return "TERM is dumb: the terminal cannot place the cursor";
  return {};
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace terminal_session {

bool Take() {
  if (tcgetattr(kInput, &gSaved) != 0) return false;
  if (!SetRaw()) return false;
  gTaken.store(true);
  WriteAll(kOutput, kTakeSequence);
  return true;
}

void Retake() {
  SetRaw();
  // Given back before the stop: the kitty flags were popped, push them
  // again; still taken (a stop that was not ours): set them in place.
  const bool wasTaken = gTaken.exchange(true);
  WriteAll(kOutput, wasTaken ? kRetakeSequence : kTakeSequence);
}

void GiveBack() {
  // Marked as given back only once it is: a signal that comes meanwhile
  // gives it back again (the sequence twice does no harm), rather than
  // finding nothing to do and leaving the terminal raw.
  if (!gTaken.load()) return;
  WriteAll(kOutput, kGiveBackSequence);
  tcsetattr(kInput, TCSADRAIN, &gSaved);
  gTaken.store(false);
}

void DieOfSignal(int signal) {
  SetSignalAction(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void GiveBackFromSignal() {
  // fcntl, write and tcsetattr are async-signal-safe; the atomic is
  // lock-free. Nothing here waits on the terminal: a terminal that takes no
  // output (a dead link) gets what it takes, the modes come back at once,
  // and the process can still end. The output's flags are shared with the
  // shell, so they are put back as they were.
  if (!gTaken.load()) return;
  const int flags = fcntl(kOutput, F_GETFL);
  if (flags >= 0) fcntl(kOutput, F_SETFL, flags | O_NONBLOCK);
  const char* p = kGiveBackSequence.data();
  std::size_t left = kGiveBackSequence.size();
  while (left > 0) {
    const ssize_t n = write(kOutput, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (flags >= 0) fcntl(kOutput, F_SETFL, flags);
  tcsetattr(kInput, TCSANOW, &gSaved);
  gTaken.store(false);
}

bool KeyboardSignals() { return gTaken.load() && (gSaved.c_lflag & ISIG) != 0; }

void InstallCrashHandlers() {
  SetSignalAction(kCrashSignals, OnCrash, SA_RESETHAND | SA_ONSTACK);
}

void RemoveCrashHandlers() { SetSignalAction(kCrashSignals, SIG_DFL); }

SignalStack::SignalStack() : memory_(new char[kBytes]) {
  stack_t ours{};
  ours.ss_sp = memory_.get();
  ours.ss_size = kBytes;
  installed_ = sigaltstack(&ours, &previous_) == 0;
}

SignalStack::~SignalStack() {
  // The previous one back (SS_DISABLE in it if there was none).
  if (installed_) sigaltstack(&previous_, nullptr);
}

}  // namespace terminal_session
