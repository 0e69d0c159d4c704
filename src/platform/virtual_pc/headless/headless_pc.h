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

#include "platform/virtual_pc/host/drives/drive_set.h"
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
  HeadlessPc& WaitFor(std::function<bool(HeadlessPc&)> condition);
  HeadlessPc& Do(std::function<void(HeadlessPc&)> action);
  // Never done: the run goes on until the program ends (or the budget).
  HeadlessPc& UntilEnd();
  // Values NextRandom hands out before its own sequence.
  void QueueRandom(std::vector<float> values);
  // Gives the PC a display card that no adapter option names: so many pages
  // in modes 0, 2 and 8 (0 where it lacks the mode). The screen starts again
  // in text mode.
  void UseCardWithPages(int textPages, int monoPages, int colorPages);

  // Runs entry until the program ends, or the script has run out (stopped at
  // the next checkpoint), or more than budget checkpoints passed.
  RunResult Run(void (*entry)(), std::uint64_t budget = 50'000'000);

  // ---- What the machine holds, for a test to look at (and, where a test
  // sets the machine up, to change).
  // The screen model: every page, the mode, cursor and colours.
  const ConsoleModel& Screen() const;
  // The screen as a way out found it after the run was marked failed.
  const ConsoleModel* FailedScreen() const;
  // The 1 MB of memory, by linear address, and the keyboard flag byte.
  std::uint8_t& MemoryAt(std::size_t linear);
  std::uint8_t* Memory();
  std::uint8_t& KeyboardFlags();
  const MachineOptions& Options() const;
  DriveSet& Drives();
  // The events: the ticker, the trap key, the keyboard buffer.
  bool TickerOn() const;
  std::int64_t TickerDeadline() const;
  bool TrapDefined() const;
  std::uint8_t TrapScan() const;
  std::uint8_t TrapShift() const;
  bool TrapEnabled() const;
  EventHandler TrapHandler() const;
  std::uint32_t TrapEnables() const;
  std::size_t KeysWaiting() const;
  int EmptyPolls() const;
  // The error trap and the ways out.
  ErrorTrapHandler ErrorTrap() const;
  bool Escaping() const;
  StopReason StopAsked() const;
  // The counted pauses' deadline and the random generator's state.
  std::int64_t PauseDeadline() const;
  std::uint32_t RandomState() const;
  // The same screen model, for a test that draws on it itself.
  ConsoleModel& Screen();
  // The key the keyboard buffer hands out next (while KeysWaiting()).
  KeyEvent NextKey() const;
  // The run was marked failed (MarkRunFailed).
  bool RunFailed() const;
  // A recorder listens to the failures.
  bool RecordsFailures() const;
  // A recorder listens to the port bus.
  bool RecordsPorts() const;

  // ---- The machine's controls a test uses.
  // The program's exit sequence, for a stop asked while no trap is enabled.
  void SetWayOut(EventHandler wayOut);
  // Binds the trap key's handler in place of the program's.
  void SetTrapHandler(EventHandler handler);
  // Counted pauses take no time on the clock (a run of many pauses).
  void PausesTakeNoTime();
  // A stop asked from outside (a signal), at the next checkpoint.
  void RequestStop(StopReason reason);
  // A device of the port bus (0: COM1's place, 1: COM2's), and another
  // plugged in its place.
  PortDevice& Port(std::size_t slot);
  void PlugPort(std::size_t slot, std::unique_ptr<PortDevice> device);
  // Data a drive's check found changed, as it is found.
  void OnCorruption(std::function<void(const DriveCorruption& corruption)> listener);
  // Listens to what the run reports (ReportRun).
  void OnRun(std::function<void(RunEvent event, int item)> listener);
  // A key reaches the machine at once, outside the script.
  void KeyArrives(const KeyEvent& key);

  // ---- The visible page.
  std::vector<std::string> Text() const;  // 25 rows of 80 glyphs (UTF-8)
  std::string TextRow(int row) const;
  std::string TextAt(int row, int column, int length) const;
  std::vector<std::string> Foreground() const;  // 25 rows of 80 hex digits
  std::vector<std::string> Background() const;
  Cell CellAt(int row, int column) const;

  void StartTrace() { pc_->trace.on = true; pc_->trace.entries.clear(); }
  // Every PeekByte from now on, as (segment, offset), until the PC goes.
  void RecordReads();
  const std::vector<std::pair<std::uint16_t, std::uint16_t>>& Reads() const;
  const std::vector<TraceEntry>& Trace() const { return pc_->trace.entries; }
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
