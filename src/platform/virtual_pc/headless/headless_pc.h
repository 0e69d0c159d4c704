// The headless virtual PC: the same machine with scripted keys, the manual
// clock, seeded random numbers, a trace of console operations and the screen
// as text and colour grids, so that a test can say "press 3, then 7, let 25
// ticks pass, and the screen reads ...".
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual_pc/virtual_pc.h"

// How a headless run ended.
struct RunResult {
  bool ended = false;       // the program ended itself
  int status = -1;          // its exit status
  std::string message;      // an unhandled failure's message
  bool keepScreen = false;  // the end leaves its last screen to be read
  bool scriptDone = false;  // the script ran out and the run was stopped
  bool outOfBudget = false; // more checkpoints than the run may take
};

class HeadlessPc final : public Host {
 public:
  explicit HeadlessPc(MachineOptions options = {});
  ~HeadlessPc() override;

  VirtualPc& pc() { return *pc_; }
  ManualClock& clock() { return clock_; }

  // ---- The script: steps taken at checkpoints of the run, one a checkpoint.
  HeadlessPc& Press(char c);  // the key of the US layout that types c
  HeadlessPc& Press(KeyEvent key);
  HeadlessPc& PressEsc(std::uint8_t held = 0);
  // Waits until the ticker is on, then moves the clock to its deadline, so
  // that one period falls due at that checkpoint; count times.
  HeadlessPc& Tick(int count = 1);
  HeadlessPc& Advance(double seconds);
  // Lets n checkpoints pass.
  HeadlessPc& Checkpoints(std::uint64_t n);
  HeadlessPc& WaitFor(std::function<bool(VirtualPc&)> condition);
  HeadlessPc& Do(std::function<void(VirtualPc&)> action);
  // Never done: the run goes on until the program ends (or the budget).
  HeadlessPc& UntilEnd();
  // Values NextRandom hands out before its own sequence.
  void QueueRandom(std::vector<float> values);
  // Gives the PC a display card that no adapter option names: so many pages
  // in modes 0, 2 and 8 (0 where it lacks the mode). The screen starts again
  // in text mode.
  void UseCardWithPages(int textPages, int monoPages, int colourPages);

  // Runs entry until the program ends, or the script has run out (stopped at
  // the next checkpoint), or more than budget checkpoints passed.
  RunResult Run(void (*entry)(), std::uint64_t budget = 50'000'000);

  // ---- The visible page.
  std::vector<std::string> Text() const;  // 25 rows of 80 glyphs (UTF-8)
  std::string TextRow(int row) const;
  std::string TextAt(int row, int column, int length) const;
  std::vector<std::string> Foreground() const;  // 25 rows of 80 hex digits
  std::vector<std::string> Background() const;
  Cell CellAt(int row, int column) const;

  void StartTrace() { pc_->tracing = true; pc_->trace.clear(); }
  // Every PeekByte from now on, as (segment, offset), until the PC goes.
  void RecordReads();
  const std::vector<std::pair<std::uint16_t, std::uint16_t>>& Reads() const;
  const std::vector<TraceEntry>& Trace() const { return pc_->trace; }
  int Beeps() const { return beeps_; }
  // How often the program gave the host its idle turn (a PollKey that keeps
  // finding the buffer empty).
  int Idles() const { return idles_; }

  // Host.
  Clock& GetClock() override { return clock_; }
  void Pump(VirtualPc& pc) override;
  void Bell() override { ++beeps_; }
  void Idle(VirtualPc&) override { ++idles_; }
  // The manual clock moves on to the deadline: a pause takes its time on the
  // virtual PC's clock and none on the host's.
  void WaitUntil(VirtualPc& pc, std::int64_t monotonicNanos) override;

 private:
  struct Step {
    std::function<bool(HeadlessPc&)> run;  // true when done
  };
  HeadlessPc& Add(std::function<bool(HeadlessPc&)> run);

  ManualClock clock_;
  // Drive folders the options left out: made for this PC in the temporary
  // directory and removed with it, so that no test writes into $HOME.
  std::vector<std::string> temporaryDrives_;
  std::unique_ptr<VirtualPc> pc_;
  std::deque<Step> script_;
  bool running_ = false;
  bool pumping_ = false;
  std::uint64_t budget_ = 0;
  std::uint64_t waitCount_ = 0;
  int beeps_ = 0;
  int idles_ = 0;
};

// Thrown out of a checkpoint to stop a headless run; only Run catches it.
struct ScriptStop {
  bool outOfBudget;
};

// The glyph of a code page 437 code as UTF-8.
std::string GlyphText(std::uint8_t code);
