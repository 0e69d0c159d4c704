// The terminal host: its thread (input, ticker wake-ups, frame pacing,
// signals) and the program thread's side (keys in, frames out).
#include "platform/virtual_pc/host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/checkpoint.h"
#include "platform/virtual_pc/host/signal_actions.h"
#include "platform/virtual_pc/host/signal_wake.h"
#include "platform/virtual_pc/host/terminal/terminal_session.h"

namespace {

// Reached from signal handlers, so a plain lock-free atomic.
std::atomic<int> gEndingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kQuit = 'q';
constexpr char kWake = 'w';  // the ticker's deadline moved
// Every other code on the wake pipe is the number of the signal that came.

// Keys waiting for the program beyond this are dropped, as a PC's keyboard
// buffer drops what it cannot hold.
constexpr std::size_t kKeyQueueLimit = 256;

// How long the grace path waits for a frame being written to finish.
constexpr auto kWriteWait = std::chrono::milliseconds(200);

bool EndsTheProgram(int signal) {
  return signal == SIGTERM || signal == SIGHUP || signal == SIGINT || signal == SIGQUIT;
}

}  // namespace

std::int64_t IdleDeadline(std::int64_t now, bool frameWanted, std::int64_t lastFrame,
                          std::int64_t pauseDeadline) {
  std::int64_t deadline = INT64_MAX;
  if (frameWanted) deadline = lastFrame + TerminalHost::kFrameNanos;
  if (pauseDeadline > now) deadline = std::min(deadline, pauseDeadline);
  return deadline;
}

std::int64_t PauseWaitEnd(std::int64_t countDeadline, std::int64_t pauseEnd, bool frameWanted,
                          std::int64_t lastFrame, std::int64_t wake) {
  std::int64_t end = std::min(pauseEnd, wake);
  if (frameWanted) end = std::min(end, lastFrame + TerminalHost::kFrameNanos);
  return std::max(end, countDeadline);
}

std::int64_t HostDeadline(std::int64_t nextFrameRaise, bool programWaits,
                          std::int64_t decoderDeadline, std::int64_t graceEnds,
                          std::int64_t tickerDeadline, std::int64_t raisedForTicker) {
  std::int64_t next = std::min(decoderDeadline, graceEnds);
  if (!programWaits) next = std::min(next, nextFrameRaise);
  if (tickerDeadline != raisedForTicker) next = std::min(next, tickerDeadline);
  return next;
}

TerminalHost::TerminalHost(ColorDepth depth, int inputFd, int outputFd, bool sextants)
    : inputFd_(inputFd), outputFd_(outputFd), display_(depth, sextants) {}

TerminalHost::~TerminalHost() { Stop(); }

namespace {

// Dies of the signal at once, the terminal given back first: SIGQUIT, and a
// second signal while the first one's stop is under way. Async-signal-safe.
[[noreturn]] void DieAtOnce(int signal) {
  terminal_session::GiveBackFromSignal();
  terminal_session::DieOfSignal(signal);
}

// A signal that asks the program to stop: the first is noted for the
// program's thread, which takes the operator's way out; SIGQUIT and a second
// one end at once. A hang-up comes more than once (from the terminal, from
// the shell passing it on to its jobs, from the input running dry): a
// further SIGHUP is no reason to cut the way out short.
void NoteEndingSignal(int signal) {
  if (signal == SIGQUIT) DieAtOnce(signal);
  int none = 0;
  if (!gEndingSignal.compare_exchange_strong(none, signal) && signal != SIGHUP) DieAtOnce(signal);
  VirtualPc::RaiseAttention();
}

}  // namespace

void TerminalHost::NoteSignal(int signal) {
  if (EndsTheProgram(signal)) NoteEndingSignal(signal);
  WakeForSignal(signal);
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
  // The first frame waits until the program waits for a key (it then shows
  // the whole screen it drew) or a frame's time has passed.
  lastFrame_ = clock_.MonotonicNanos();
  nextFrameRaise_ = lastFrame_ + kFrameNanos;
  wakeRead_.Reset(fds[0]);
  wakeWrite_.Reset(fds[1]);
  // Without it (a host that refuses one), the end of a wait wakes the host
  // thread at once instead.
  frameTimer_.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  frameTimerSet_ = false;
  SetSignalWakeFd(wakeWrite_.Get());
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TerminalHost::Stop() {
  if (!thread_.joinable()) return;
  quit_.store(true);
  Wake(kQuit);
  thread_.join();
  SetSignalWakeFd(-1);
  wakeRead_.Reset();
  wakeWrite_.Reset();
  frameTimer_.Reset();
}

void TerminalHost::Wake(char code) {
  if (!wakeWrite_.Valid()) return;
  [[maybe_unused]] const ssize_t n = write(wakeWrite_.Get(), &code, 1);
}

// ---- The host thread -----------------------------------------------------------

void TerminalHost::Run() {
  // A crash on this thread still gives the terminal back.
  const terminal_session::SignalStack signalStack;
  pollfd fds[3] = {{wakeRead_.Get(), POLLIN, 0}, {frameTimer_.Get(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
  for (;;) {
    std::int64_t now = clock_.MonotonicNanos();
    // While the program waits for a key, no frame timeout: it shows its own.
    int waits = kWaits;
    const bool programWaits = programWaits_.compare_exchange_strong(waits, kHostSleeps) ||
                              waits == kHostSleeps;
    const std::int64_t next = HostDeadline(nextFrameRaise_, programWaits, decoder_.Deadline(),
                                           graceEnds_, tickerDeadline_.load(), raisedForTicker_);
    const std::int64_t wait = std::max<std::int64_t>(0, next - now);
    const timespec timeout{static_cast<time_t>(wait / kNanosPerSecond),
                           static_cast<long>(wait % kNanosPerSecond)};
    // A descriptor below 0 is left out of the wait.
    fds[2].fd = inputFd_ >= 0 && inputOpen_ ? inputFd_ : -1;
    fds[0].revents = fds[1].revents = fds[2].revents = 0;
    ppoll(fds, 3, next == INT64_MAX ? nullptr : &timeout, nullptr);
    hostWakeups_.fetch_add(1, std::memory_order_relaxed);
    now = clock_.MonotonicNanos();

    if (quit_.load()) return;
    if (fds[0].revents & POLLIN) {
      char codes[64];
      const ssize_t n = read(wakeRead_.Get(), codes, sizeof codes);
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
    if (fds[1].revents & POLLIN) {
      // The program's last wait ended a frame's time ago: the frame timeout
      // is taken again from this turn on (the program is busy).
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t n = read(frameTimer_.Get(), &expirations, sizeof expirations);
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) OnInput(now);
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
    }
    const std::int64_t due = tickerDeadline_.load();
    if (due != raisedForTicker_ && now >= due) {
      raisedForTicker_ = due;
      VirtualPc::RaiseAttention();
    }
    if (now >= nextFrameRaise_) {
      // The program's steps change the screen without asking: look at it
      // at the frame rate, unless it waits for a key and shows it itself.
      if (programWaits_.load() == kBusy) VirtualPc::RaiseAttention();
      nextFrameRaise_ = now + kFrameNanos;
    }
    // Keys, a ticker period, a signal, a resize: a waiting program wakes.
    if (gAttention.load(std::memory_order_relaxed) != 0) WakeProgram();
    if (now >= graceEnds_) {
      // The program did not end itself in time: give the terminal back here.
      // No frame is written after it (closed_, and the write lock kept to
      // the end); one being written is waited for, but not for long, so that
      // a terminal that takes no output cannot keep the process.
      closed_.store(true);
      [[maybe_unused]] const bool locked = writeMutex_.try_lock_for(kWriteWait);
      terminal_session::GiveBackFromSignal();  // waits on nothing
      _exit(1);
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
  struct sigaction ours {};
  SetSignalAction(SIGTSTP, SIG_DFL, 0, &ours);
  raise(SIGTSTP);
  RestoreSignalAction(SIGTSTP, ours);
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
  if (gEndingSignal.load() != 0) pc.RequestStop(StopReason::Signal);
  for (auto& listener : onPump) listener(pc);
  {
    std::lock_guard lock(keysMutex_);
    while (!keys_.empty()) {
      pc.PressKey(keys_.front());
      keys_.pop_front();
      freshWait_ = true;
    }
  }
  const std::int64_t now = clock_.MonotonicNanos();
  if (now - lastFrame_ >= kFrameNanos) Render(pc, now);
}

void TerminalHost::Render(VirtualPc& pc, std::int64_t now) {
  if (outputFd_ < 0) {  // shown nowhere
    lastFrame_ = now;
    return;
  }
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
  if (rows_ < kScreenRows || columns_ < kScreenColumns) {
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
  frames_.fetch_add(1, std::memory_order_relaxed);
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

void TerminalHost::WakeProgram() {
  { std::lock_guard lock(keysMutex_); }
  keysArrived_.notify_one();
}

bool TerminalHost::FrameWanted(const VirtualPc& pc) const {
  if (outputFd_ < 0 || broken_ || closed_.load()) return false;
  if (sizeChanged_.load() || repaint_.load()) return true;
  if (tooSmall_) return false;
  return !display_.Valid() || pc.console.generation != shownGeneration_;
}

void TerminalHost::BeginWait() {
  // The timer of the last wait's end would wake the host thread only to
  // find the program waiting again.
  if (frameTimerSet_) {
    const itimerspec off{};
    timerfd_settime(frameTimer_.Get(), 0, &off, nullptr);
    frameTimerSet_ = false;
  }
  programWaits_.store(kWaits);
}

void TerminalHost::EndWait(std::int64_t now) {
  programWakeups_.fetch_add(1, std::memory_order_relaxed);
  // The host thread may be asleep with no frame timeout: it looks at the
  // screen at the frame rate again from a frame's time on, when the
  // program may have drawn without waiting.
  if (programWaits_.exchange(kBusy) != kHostSleeps) return;
  if (!frameTimer_.Valid()) {
    Wake(kWake);
    return;
  }
  const std::int64_t at = now + kFrameNanos;
  const itimerspec when{{0, 0}, {static_cast<time_t>(at / kNanosPerSecond),
                                 static_cast<long>(at % kNanosPerSecond)}};
  if (timerfd_settime(frameTimer_.Get(), TFD_TIMER_ABSTIME, &when, nullptr) == 0) {
    frameTimerSet_ = true;
  } else {
    Wake(kWake);
  }
}

// A counted pause ahead of the clock: what the program drew is shown when
// a frame is due, and the program sleeps until the count's deadline, or on
// up to the pause's end while nothing is due sooner (a frame to show, the
// ticker's period, the stop time); a key, a signal or a resize wake it at
// once (the host thread raises the attention flag for each).
void TerminalHost::WaitUntil(VirtualPc& pc, std::int64_t monotonicNanos) {
  std::int64_t now = clock_.MonotonicNanos();
  if (monotonicNanos <= now) return;
  if (FrameWanted(pc) && now - lastFrame_ >= kFrameNanos) Render(pc, now);
  const std::int64_t wake = tickerDeadline_.load();
  const std::int64_t until = PauseWaitEnd(monotonicNanos, pc.pause.end, FrameWanted(pc), lastFrame_, wake);
  BeginWait();
  {
    std::unique_lock lock(keysMutex_);
    keysArrived_.wait_for(lock, std::chrono::nanoseconds(until - now), [this] {
      return !keys_.empty() || gAttention.load(std::memory_order_relaxed) != 0;
    });
  }
  now = clock_.MonotonicNanos();
  EndWait(now);
  // A ticker period or the stop time reached in the sleep: delivered at the
  // next checkpoint, as the host thread would have it.
  if (now >= wake) VirtualPc::RaiseAttention();
  if (FrameWanted(pc) && now - lastFrame_ >= kFrameNanos) Render(pc, now);
}

// PollKey keeps finding no key: show what the program drew, then wait until
// a key, a ticker period, a signal or a resize wakes the program (the host
// thread raises the attention flag for each), or until a frame or a pause is
// due. With nothing happening the program and the host thread both sleep.
void TerminalHost::Idle(VirtualPc& pc) {
  if (!thread_.joinable()) return;  // no host thread: nothing would wake the wait
  std::int64_t now = clock_.MonotonicNanos();
  if (freshWait_) {
    // The first wait after keys: the screen as the program left it, at once.
    freshWait_ = false;
    if (FrameWanted(pc)) Render(pc, now);
  }
  const std::int64_t deadline = IdleDeadline(now, FrameWanted(pc), lastFrame_, pc.pause.deadline);
  if (deadline <= now) {
    Render(pc, now);
    return;
  }
  BeginWait();
  {
    std::unique_lock lock(keysMutex_);
    const auto woken = [this] {
      return !keys_.empty() || gAttention.load(std::memory_order_relaxed) != 0;
    };
    if (deadline == INT64_MAX) {
      keysArrived_.wait(lock, woken);
    } else {
      keysArrived_.wait_for(lock, std::chrono::nanoseconds(deadline - now), woken);
    }
  }
  now = clock_.MonotonicNanos();
  EndWait(now);
  if (FrameWanted(pc) && now - lastFrame_ >= kFrameNanos) Render(pc, now);
}
