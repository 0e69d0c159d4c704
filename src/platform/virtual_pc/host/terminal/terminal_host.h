// Running the program on a virtual PC shown in the terminal: the host that
// brings the terminal's keys in, keeps the ticker's time and shows frames.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual_pc/host/terminal/display.h"
#include "platform/virtual_pc/host/terminal/key_decoder.h"
#include "platform/virtual_pc/host/unique_fd.h"
#include "platform/virtual_pc/machine_options.h"
#include "platform/virtual_pc/virtual_pc.h"

// When the program's wait for a key ends by itself, on the monotonic clock
// (INT64_MAX: only a key, a ticker period, a signal or a resize ends it): at
// the frame that shows what it drew, when one is wanted and the last frame
// was less than a frame's time ago, or at the deadline of a counted pause
// that is still ahead.
std::int64_t IdleDeadline(std::int64_t now, bool frameWanted, std::int64_t lastFrame,
                          std::int64_t pauseDeadline);

// When the program's wait in a counted pause ends by itself, on the
// monotonic clock: at the count's deadline at the soonest, and on from there
// up to the pause's end unless something is due before: the frame that
// shows what it drew (when one is wanted, a frame's time after the last),
// or the next ticker period or stop time (wake).
std::int64_t PauseWaitEnd(std::int64_t countDeadline, std::int64_t pauseEnd, bool frameWanted,
                          std::int64_t lastFrame, std::int64_t wake);

// When the host thread next has something to do by itself: the next frame's
// look at the screen (none while the program waits for a key: it shows its
// own frames then), an Esc's timeout, the end of a signal's grace, the
// ticker's deadline unless already raised for.
std::int64_t HostDeadline(std::int64_t nextFrameRaise, bool programWaits,
                          std::int64_t decoderDeadline, std::int64_t graceEnds,
                          std::int64_t tickerDeadline, std::int64_t raisedForTicker);

// The terminal host. One thread of its own waits on the terminal's input and
// a wake-up pipe (signals, a new ticker deadline) with a timeout for the next
// thing due; it only queues keys and raises the attention flag. Frames are
// rendered and written in the program's thread, inside Pump, and in its
// waits. While the program waits (for a key, in a pause) the host thread
// takes no frame timeout; when the wait ends, a timer of the program's
// brings the frame timeout back a frame's time later, unless the program
// is waiting again by then, so that a program that pauses often never
// wakes the host thread.
class TerminalHost final : public Host {
 public:
  // Frames at most this often: about 60 a second.
  static constexpr std::int64_t kFrameNanos = 16'000'000;
  // How long the program has to take its way out after a signal that ends
  // it; a stop not done by then (a step hanging on a dead disk) ends with the
  // terminal given back and status 1.
  static constexpr std::int64_t kSignalGraceNanos = 2'000'000'000;

  // inputFd -1: no input (benchmarks, --display none); outputFd -1: no
  // frame is drawn (--display none). Nothing is touched until Start.
  // sextants: the graphics modes drawn with sextant blocks too.
  TerminalHost(ColorDepth depth, int inputFd, int outputFd, bool sextants = false);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Starts and stops the host thread.
  bool Start();
  void Stop();

  // A signal arrived (from a handler: async-signal-safe). SIGTERM, SIGHUP and
  // SIGINT ask the machine to stop (a second one ends at once); SIGQUIT ends
  // at once, the terminal given back; SIGTSTP, SIGCONT and SIGWINCH are
  // handled by the host thread.
  static void NoteSignal(int signal);
  // The signal that ended the program, or 0.
  static int EndingSignal();

  // Host.
  Clock& GetClock() override { return clock_; }
  void Pump(VirtualPc& pc) override;
  void Bell() override;
  void ScheduleWake(std::int64_t monotonicNanos) override;
  void Idle(VirtualPc& pc) override;
  void WaitUntil(VirtualPc& pc, std::int64_t monotonicNanos) override;

  // What has been written, for benchmarks.
  std::uint64_t FramesWritten() const { return frames_.load(std::memory_order_relaxed); }
  std::uint64_t BytesWritten() const { return bytes_; }
  // How often each thread woke up, for benchmarks and tests: the host
  // thread's returns from its wait, the program's returns from its waits for
  // a key or in a pause.
  std::uint64_t HostWakeups() const { return hostWakeups_.load(); }
  std::uint64_t ProgramWakeups() const { return programWakeups_.load(std::memory_order_relaxed); }
  // The program waits (for a key, in a pause) and the host thread sleeps
  // until an event.
  bool SleepingUntilAnEvent() const { return programWaits_.load() == kHostSleeps; }

 private:
  void Run();
  void Wake(char code);
  void OnInput(std::int64_t now);
  void Suspend();
  void Continued();
  void Render(VirtualPc& pc, std::int64_t now);
  bool FrameWanted(const VirtualPc& pc) const;
  bool Write(std::string_view data);
  // The program begins and ends a wait (for a key, in a pause).
  void BeginWait();
  void EndWait(std::int64_t now);
  // Wakes the program's wait when something raised the attention flag;
  // taking the lock first means a wait that is about to begin sees it.
  void WakeProgram();

  WallClock clock_;
  const int inputFd_, outputFd_;
  UniqueFd wakeRead_, wakeWrite_;
  // Fires a frame's time after the program's last wait ended (set and
  // cleared by the program's thread): the host thread takes its frame
  // timeout again.
  UniqueFd frameTimer_;
  std::thread thread_;
  bool inputOpen_ = true;

  // Host thread only.
  KeyDecoder decoder_;
  std::vector<KeyEvent> decoded_;
  std::int64_t raisedForTicker_ = INT64_MIN;
  std::int64_t nextFrameRaise_ = 0;
  std::int64_t graceEnds_ = INT64_MAX;

  // Shared between the threads.
  std::mutex keysMutex_;
  std::condition_variable keysArrived_;
  std::deque<KeyEvent> keys_;
  std::atomic<std::int64_t> tickerDeadline_{INT64_MAX};
  std::atomic<bool> sizeChanged_{true};  // the size is to be asked (again)
  std::atomic<bool> repaint_{false};
  std::atomic<bool> quit_{false};  // Stop asked, even if the pipe was full
  // A frame, a suspension and the grace path's give-back never interleave.
  std::timed_mutex writeMutex_;
  std::atomic<bool> closed_{false};  // given back for good: no frame after
  // The program's waits (for a key, in a pause): kBusy, kWaits (the program
  // waits), or kHostSleeps (and the host thread took a wait with no frame
  // timeout: the program's frame timer wakes it a frame's time after the
  // program goes on).
  static constexpr int kBusy = 0, kWaits = 1, kHostSleeps = 2;
  std::atomic<int> programWaits_{kBusy};
  std::atomic<std::uint64_t> hostWakeups_{0};

  // Program thread only.
  TerminalDisplay display_;
  std::string frame_;
  std::int64_t lastFrame_ = INT64_MIN / 2;
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
  bool tooSmall_ = false;
  int rows_ = kScreenRows, columns_ = kScreenColumns;
  bool broken_ = false;  // the terminal went away
  // Counted in the program's thread, read by a test's or a benchmark's
  // other thread as well.
  std::atomic<std::uint64_t> frames_{0}, programWakeups_{0};
  std::uint64_t bytes_ = 0;
  // Keys came since the program last began to wait: the first wait after
  // them shows the screen at once.
  bool freshWait_ = true;
  bool frameTimerSet_ = false;
};
