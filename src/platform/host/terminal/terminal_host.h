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

#include "platform/host/terminal/display.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/machine_options.h"
#include "platform/virtual_pc.h"

// Checks that standard input and output are a usable terminal, takes it over,
// runs entry until the program ends, restores the terminal and returns the
// exit status (an unhandled failure's message goes to stderr).
int RunOnTerminal(const MachineOptions& options, void (*entry)());

// The terminal host. One thread of its own waits on the terminal's input and
// a wake-up pipe (signals, a new ticker deadline) with a timeout for the next
// thing due; it only queues keys and raises the attention flag. Frames are
// rendered and written in the program's thread, inside Pump.
class TerminalHost final : public Host {
 public:
  // Frames at most this often: about 60 a second.
  static constexpr std::int64_t kFrameNanos = 16'000'000;
  // How long the program has to end itself after a signal that ends it.
  static constexpr std::int64_t kSignalGraceNanos = 1'000'000'000;

  // inputFd -1: no input (benchmarks). Nothing is touched until Start.
  TerminalHost(ColorDepth depth, int inputFd, int outputFd);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Starts and stops the host thread.
  bool Start();
  void Stop();

  // A signal arrived (from a handler: async-signal-safe). SIGTERM, SIGHUP,
  // SIGINT and SIGQUIT end the program; SIGTSTP, SIGCONT and SIGWINCH are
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

  // Run in the program's thread at the start of every Pump that does not
  // end the program (the picture signal's request is served there).
  std::function<void(VirtualPc&)> onPump;

  // What has been written, for benchmarks.
  std::uint64_t FramesWritten() const { return frames_; }
  std::uint64_t BytesWritten() const { return bytes_; }

 private:
  void Run();
  void Wake(char code);
  void OnInput(std::int64_t now);
  void Suspend();
  void Continued();
  void Render(VirtualPc& pc, std::int64_t now);
  bool Write(std::string_view data);

  WallClock clock_;
  const int inputFd_, outputFd_;
  int wakeRead_ = -1, wakeWrite_ = -1;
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

  // Program thread only.
  TerminalDisplay display_;
  std::string frame_;
  std::int64_t lastFrame_ = INT64_MIN / 2;
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
  bool tooSmall_ = false;
  int rows_ = kDisplayRows, columns_ = kDisplayColumns;
  bool broken_ = false;  // the terminal went away
  std::uint64_t frames_ = 0, bytes_ = 0;
};
