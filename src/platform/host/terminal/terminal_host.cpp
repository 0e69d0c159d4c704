// The terminal host: its thread (input, ticker wake-ups, frame pacing,
// signals) and the program thread's side (keys in, frames out).
#include "platform/host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/checkpoint.h"
#include "platform/host/terminal/terminal_session.h"

namespace {

// Reached from signal handlers, so plain lock-free atomics.
std::atomic<int> gWakeFd{-1};
std::atomic<int> gEndingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kQuit = 'q';
constexpr char kWake = 'w';  // the ticker's deadline moved
// Every other code on the wake pipe is the number of the signal that came.

// Keys waiting for the program beyond this are dropped, as a PC's keyboard
// buffer drops what it cannot hold.
constexpr std::size_t kKeyQueueLimit = 256;

constexpr auto kIdleWait = std::chrono::milliseconds(2);
// How long the grace path waits for a frame being written to finish.
constexpr auto kWriteWait = std::chrono::milliseconds(200);

bool EndsTheProgram(int signal) {
  return signal == SIGTERM || signal == SIGHUP || signal == SIGINT || signal == SIGQUIT;
}

}  // namespace

TerminalHost::TerminalHost(ColorDepth depth, int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd), display_(depth) {}

TerminalHost::~TerminalHost() { Stop(); }

void TerminalHost::NoteSignal(int signal) {
  const int saved = errno;
  if (EndsTheProgram(signal)) {
    int none = 0;
    gEndingSignal.compare_exchange_strong(none, signal);
    VirtualPc::RaiseAttention();
  }
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const char code = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = write(fd, &code, 1);
  }
  errno = saved;
}

int TerminalHost::EndingSignal() { return gEndingSignal.load(); }

bool TerminalHost::Start() {
  // Not blocking: the signal handler writes to it, and a full pipe must not
  // stop the handler. A byte lost to a full pipe is one among thousands the
  // host thread has still to read, so it wakes all the same; the end of the
  // program and Stop are kept in flags as well. Not inherited by children.
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  quit_.store(false);
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  gWakeFd.store(wakeWrite_);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TerminalHost::Stop() {
  if (!thread_.joinable()) return;
  quit_.store(true);
  Wake(kQuit);
  thread_.join();
  gWakeFd.store(-1);
  close(wakeRead_);
  close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
}

void TerminalHost::Wake(char code) {
  if (wakeWrite_ < 0) return;
  [[maybe_unused]] const ssize_t n = write(wakeWrite_, &code, 1);
}

// ---- The host thread -----------------------------------------------------------

void TerminalHost::Run() {
  // A crash on this thread still gives the terminal back.
  const terminal_session::SignalStack signalStack;
  pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {inputFd_, POLLIN, 0}};
  for (;;) {
    std::int64_t now = clock_.MonotonicNanos();
    std::int64_t next = std::min({nextFrameRaise_, decoder_.Deadline(), graceEnds_});
    const std::int64_t ticker = tickerDeadline_.load();
    if (ticker != raisedForTicker_) next = std::min(next, ticker);
    const std::int64_t wait = std::max<std::int64_t>(0, next - now);
    const timespec timeout{static_cast<time_t>(wait / kNanosPerSecond),
                           static_cast<long>(wait % kNanosPerSecond)};
    const nfds_t count = inputFd_ >= 0 && inputOpen_ ? 2 : 1;
    fds[0].revents = fds[1].revents = 0;
    ppoll(fds, count, &timeout, nullptr);
    now = clock_.MonotonicNanos();

    if (quit_.load()) return;
    if (fds[0].revents & POLLIN) {
      char codes[64];
      const ssize_t n = read(wakeRead_, codes, sizeof codes);
      for (ssize_t i = 0; i < n; ++i) {
        const int code = codes[i];
        if (code == kQuit) return;
        if (code == SIGTSTP) Suspend();
        if (code == SIGCONT) Continued();
        if (code == SIGWINCH) {
          sizeChanged_.store(true);
          VirtualPc::RaiseAttention();
        }
      }
    }
    // Noted by the handler, whether or not its byte reached the pipe (it
    // may have come before the host started).
    if (gEndingSignal.load() != 0 && graceEnds_ == INT64_MAX) graceEnds_ = now + kSignalGraceNanos;
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) OnInput(now);
    decoder_.Expire(now, decoded_);
    if (!decoded_.empty()) {
      const bool signals = terminal_session::KeyboardSignals();
      {
        std::lock_guard lock(keysMutex_);
        for (const KeyEvent& key : decoded_) {
          if (const int signal = signals ? KeyboardSignal(key) : 0) {
            // As the line discipline does: to the terminal's foreground group.
            const pid_t group = tcgetpgrp(inputFd_);
            kill(group > 0 ? -group : getpid(), signal);
            continue;
          }
          if (keys_.size() < kKeyQueueLimit) keys_.push_back(key);
        }
      }
      decoded_.clear();
      VirtualPc::RaiseAttention();
      keysArrived_.notify_one();
    }
    const std::int64_t due = tickerDeadline_.load();
    if (due != raisedForTicker_ && now >= due) {
      raisedForTicker_ = due;
      VirtualPc::RaiseAttention();
      keysArrived_.notify_one();
    }
    if (now >= nextFrameRaise_) {
      // The program's steps change the screen without asking: look at it
      // at the frame rate.
      VirtualPc::RaiseAttention();
      nextFrameRaise_ = now + kFrameNanos;
    }
    if (now >= graceEnds_) {
      // The program did not end itself in time: give the terminal back here.
      // No frame is written after it (closed_, and the write lock kept to
      // the end); one being written is waited for, but not for long, so that
      // a terminal that takes no output cannot keep the process.
      closed_.store(true);
      [[maybe_unused]] const bool locked = writeMutex_.try_lock_for(kWriteWait);
      terminal_session::GiveBack();
      _exit(128 + gEndingSignal.load());
    }
  }
}

void TerminalHost::OnInput(std::int64_t now) {
  char bytes[4096];
  const ssize_t n = read(inputFd_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), now, decoded_);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal is gone: as a hang-up.
    inputOpen_ = false;
    NoteSignal(SIGHUP);
  }
}

void TerminalHost::Suspend() {
  std::lock_guard lock(writeMutex_);
  terminal_session::GiveBack();
  // Stop as the default action does; the process goes on here on SIGCONT.
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  terminal_session::Retake();
  repaint_.store(true);
  VirtualPc::RaiseAttention();
}

void TerminalHost::Continued() {
  // After a stop the shell may have had the terminal: take it again and
  // paint everything.
  std::lock_guard lock(writeMutex_);
  terminal_session::Retake();
  repaint_.store(true);
  VirtualPc::RaiseAttention();
}

// ---- The program thread ---------------------------------------------------------

void TerminalHost::Pump(VirtualPc& pc) {
  if (const int signal = gEndingSignal.load()) {
    if (pc.files) pc.files->CloseAllQuietly();
    throw ProgramEnd{128 + signal, {}};
  }
  if (onPump) onPump(pc);
  {
    std::lock_guard lock(keysMutex_);
    while (!keys_.empty()) {
      pc.PressKey(keys_.front());
      keys_.pop_front();
    }
  }
  const std::int64_t now = clock_.MonotonicNanos();
  if (now - lastFrame_ >= kFrameNanos) Render(pc, now);
}

void TerminalHost::Render(VirtualPc& pc, std::int64_t now) {
  bool full = repaint_.exchange(false);
  if (sizeChanged_.exchange(false)) {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
    }
    full = true;
  }
  if (full) display_.Invalidate();
  if (rows_ < kDisplayRows || columns_ < kDisplayColumns) {
    // The program goes on underneath; the notice stays until the terminal
    // is large enough again.
    if (!tooSmall_ || full) {
      frame_.clear();
      display_.SizeNotice(rows_, columns_, frame_);
      Write(frame_);
      lastFrame_ = now;
    }
    tooSmall_ = true;
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    display_.Invalidate();
  }
  if (display_.Valid() && pc.console.generation == shownGeneration_) return;
  frame_.clear();
  display_.Frame(pc.console, frame_);
  shownGeneration_ = pc.console.generation;
  if (frame_.empty()) return;
  Write(frame_);
  ++frames_;
  lastFrame_ = now;
}

bool TerminalHost::Write(std::string_view data) {
  std::lock_guard lock(writeMutex_);
  if (broken_ || closed_.load()) return false;
  if (!WriteAll(outputFd_, data)) {
    broken_ = true;
    return false;
  }
  bytes_ += data.size();
  return true;
}

void TerminalHost::Bell() { Write("\a"); }

void TerminalHost::ScheduleWake(std::int64_t monotonicNanos) {
  if (tickerDeadline_.exchange(monotonicNanos) != monotonicNanos) Wake(kWake);
}

void TerminalHost::WaitUntil(VirtualPc&, std::int64_t monotonicNanos) {
  const std::int64_t wait = monotonicNanos - clock_.MonotonicNanos();
  if (wait <= 0) return;
  std::unique_lock lock(keysMutex_);
  keysArrived_.wait_for(lock, std::chrono::nanoseconds(wait), [this] {
    return !keys_.empty() || gAttention.load(std::memory_order_relaxed) != 0;
  });
}

void TerminalHost::Idle(VirtualPc&) {
  std::unique_lock lock(keysMutex_);
  keysArrived_.wait_for(lock, kIdleWait, [this] {
    return !keys_.empty() || gAttention.load(std::memory_order_relaxed) != 0;
  });
}
