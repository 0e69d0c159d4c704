// RunOnTerminal on a pseudo-terminal, in a child process: on every way out
// (the program's end, a failure, a signal that ends it, a crash, a stack
// overflow) the terminal gets its modes back exactly and the give-back
// sequence comes last; a failure's message goes to stderr after it.
#include "platform/virtual_pc/host/terminal/terminal_host.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/virtual_pc/host/run_on_terminal.h"
#include "platform/virtual_pc/host/terminal/terminal_session.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace terminal_host_test {

namespace {

void EndsWithThree() {
  PutLine("ENDING");
  EndProgram(3);
}

void FailsWithNoTrap() {
  SetCursor(0, 0);  // no such position; no error trap armed
  for (;;) PollKey();
}

void TerminatedWhileWaiting() {
  raise(SIGTERM);
  for (;;) PollKey();
}

// A long step: no checkpoint, so the end the signal asks for never comes.
void IgnoresTheEnd() {
  PutLine("BUSY");
  raise(SIGTERM);
  volatile unsigned spin = 0;
  for (;;) spin = spin + 1;
}

// Two signals: the second ends at once, dying of it.
void TerminatedTwiceInALongStep() {
  PutLine("BUSY");
  raise(SIGTERM);
  raise(SIGINT);
  volatile unsigned spin = 0;
  for (;;) spin = spin + 1;
}

// The way out a stop takes while the trap is enabled: its handler.
void CleanUpAndEnd() {
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, "cleaned up\n", 11);
  EndProgram(0);
}
void TerminatedInATest() {
  DefineTrapKey(0, 1);
  BindTrapHandler(CleanUpAndEnd);
  EnableTrapKey();
  raise(SIGTERM);
  for (;;) PollKey();
}

void Crashes() {
  PutLine("CRASHING");
  raise(SIGSEGV);
  for (;;) PollKey();
}

// Never true: it keeps the recursion from looking endless to the compiler.
volatile bool gStopRecursing = false;

int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (gStopRecursing) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

void OverflowsTheStack() {
  PutLine("OVERFLOWING");
  Recurse(0);
  for (;;) PollKey();
}

void WaitsForEsc() {
  for (;;) {
    const KeyText key = PollKey();
    if (key.View() == std::string_view("\x1b")) EndProgram(7);
  }
}

struct Outcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal that ended it
  std::string screen;  // all the terminal was sent
  std::string errors;  // standard error
  bool modesBack = false;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs entry under RunOnTerminal with a pseudo-terminal as standard input
// and output; type is written to the terminal once the program drew.
// first, if given, runs in the child before it.
Outcome RunOnPty(void (*entry)(), std::string_view type = {}, void (*first)() = nullptr) {
  Outcome outcome;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return outcome;
  termios before{};
  tcgetattr(slave, &before);
  int errors[2];
  if (pipe(errors) != 0) return outcome;
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    close(errors[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    if (first) first();
    _exit(RunOnTerminal(MachineOptions{}, entry));
  }
  close(errors[1]);
  // Drain both, so the child never blocks on a full buffer, until the child
  // ends: its pidfd becomes readable then. Where there is none, each poll's
  // timeout bounds the wait for the next look; the whole run is bounded too.
  const int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  int errorsFd = errors[0];  // -1 once it hangs up: poll skips it
  bool typed = type.empty();
  int status = 0;
  bool done = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < end) {
    pollfd fds[3] = {{master, POLLIN, 0}, {errorsFd, POLLIN, 0}, {childFd, POLLIN, 0}};
    poll(fds, 3, 10);
    if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN)) errorsFd = -1;
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) outcome.screen.append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = read(errors[0], buffer, sizeof buffer);
      if (n > 0) outcome.errors.append(buffer, static_cast<std::size_t>(n));
    }
    if (!typed && outcome.screen.find("\x1b[?2026l") != std::string::npos) {
      [[maybe_unused]] const ssize_t n = write(master, type.data(), type.size());
      typed = true;
    }
    done = waitpid(child, &status, WNOHANG) == child;
  }
  if (childFd >= 0) close(childFd);
  if (!done) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the program did not end";
  }
  // What is still on its way.
  for (char buffer[4096];;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.screen.append(buffer, static_cast<std::size_t>(n));
  }
  for (char buffer[4096]; ;) {
    const ssize_t n = read(errors[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.errors.append(buffer, static_cast<std::size_t>(n));
  }
  termios after{};
  tcgetattr(slave, &after);
  outcome.modesBack = SameModes(before, after);
  outcome.exited = WIFEXITED(status);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  close(master);
  close(slave);
  close(errors[0]);
  return outcome;
}

// The give-back sequence, then only `after` (the last screen as text, for
// an end that keeps it).
bool EndsWithGiveBack(const std::string& screen, const std::string& after = "") {
  const std::string tail = std::string(kGiveBackSequence) + after;
  return screen.size() >= tail.size() &&
         screen.compare(screen.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TerminalHost, EveryWayOutGivesTheTerminalBackExactly) {
  struct Case {
    const char* what;
    void (*entry)();
    bool exited;
    int status;
    const char* errors;
    const char* lastScreen = "";  // printed after the terminal is given back
  };
  const Case cases[] = {
      {"the program's end", EndsWithThree, true, 3, ""},
      {"a failure with no trap", FailsWithNoTrap, true, 1, "zyntraplex: Illegal function call\n",
       "Illegal function call\r\n"},
      // A signal's stop: the way out, then death by that signal.
      {"SIGTERM", TerminatedWhileWaiting, false, SIGTERM, ""},
      {"SIGTERM with the trap enabled", TerminatedInATest, false, SIGTERM, "cleaned up\n"},
      {"a second signal in a long step", TerminatedTwiceInALongStep, false, SIGINT, ""},
      // A stop not done within its grace: the terminal back, status 1.
      {"SIGTERM in a step that outlasts its grace", IgnoresTheEnd, true, 1, ""},
      {"a crash", Crashes, false, SIGSEGV, ""},
      {"a stack overflow", OverflowsTheStack, false, SIGSEGV, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunOnPty(c.entry);
    EXPECT_EQ(o.exited, c.exited);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_TRUE(o.modesBack) << "termios not restored";
    EXPECT_EQ(o.screen.rfind(kTakeSequence, 0), 0u) << "the terminal was not taken first";
    EXPECT_TRUE(EndsWithGiveBack(o.screen, c.lastScreen)) << "the give-back sequence is not last";
  }
}

TEST(TerminalHost, ASignalBeforeTheTerminalIsTakenStillEndsTheProgramCleanly) {
  // As the handler does for a SIGTERM that comes before the host started:
  // noted with no wake-up pipe to write to yet.
  const Outcome o = RunOnPty(WaitsForEsc, {}, [] { TerminalHost::NoteSignal(SIGTERM); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGTERM);
  EXPECT_TRUE(o.modesBack);
  EXPECT_TRUE(EndsWithGiveBack(o.screen));
}

// A file the run wrote and left on its drive is named on standard error
// once the terminal is back; one it deleted is not.
std::string gStateHome;

void LeavesAFile() {
  OpenFile("LEFT.ASC", FileMode::Append, 1);
  WriteLine(1, "LEFT");
  CloseChannel(1);
  OpenFile("GONE.ASC", FileMode::Append, 1);
  WriteLine(1, "GONE");
  CloseChannel(1);
  DeleteFiles("GONE.ASC");
  EndProgram(0);
}

TEST(TerminalHost, AFileTheRunWroteAndLeftIsNamedOnceTheTerminalIsBack) {
  char home[] = "/tmp/zx-state-home.XXXXXX";
  ASSERT_NE(::mkdtemp(home), nullptr);
  gStateHome = home;
  const Outcome o = RunOnPty(LeavesAFile, {}, [] { setenv("XDG_STATE_HOME", gStateHome.c_str(), 1); });
  const std::string c = gStateHome + "/zyntraplex/drives/C";
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.errors, "zyntraplex: left on drive C: LEFT.ASC (" + c +
                          "/LEFT.ASC): the run could not delete it\n");
  EXPECT_TRUE(EndsWithGiveBack(o.screen));
  EXPECT_EQ(std::system(("rm -rf '" + gStateHome + "'").c_str()), 0);
}

TEST(TerminalHost, KeysFromTheTerminalReachTheProgram) {
  // A lone Esc, after sequences that must not end the program.
  const Outcome o = RunOnPty(WaitsForEsc, "\x1b[A\x1b[1;5P\x1b[99;3u\x1b");
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 7);
  EXPECT_TRUE(o.modesBack);
}

TEST(TerminalHost, CtrlCInKittysFormInterruptsAsTheTerminalWould) {
  // To the terminal's process group, as its own Ctrl+C: the program takes
  // its way out and dies of SIGINT, so that a shell loop around it stops.
  const Outcome o = RunOnPty(WaitsForEsc, "\x1b[99;5u");
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.status, SIGINT);
  EXPECT_TRUE(o.modesBack);
}

}  // namespace

}  // namespace terminal_host_test
