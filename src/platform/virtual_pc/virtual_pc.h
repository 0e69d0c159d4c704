// The virtual PC: screen model, memory with the BIOS data area, the port
// bus, the drives, the keyboard buffer, traps and the ticker, built from the
// parts its assembly made (assembly.h). The platform operations
// (console.cpp, machine.cpp, dos_files.cpp) act on the one current
// VirtualPc; the program never sees this header.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory_image.h"
#include "platform/pc_keys.h"
#include "platform/random_sequence.h"
#include "platform/virtual_pc/clock.h"
#include "platform/virtual_pc/console_model.h"
#include "platform/virtual_pc/console_trace.h"
#include "platform/virtual_pc/failure_site.h"
#include "platform/virtual_pc/host.h"
#include "platform/virtual_pc/machine_options.h"
#include "platform/virtual_pc/port_device.h"
#include "platform/virtual_pc/real_mode_memory.h"

class DriveSet;

// How the program ended: thrown by EndProgram, caught only by main and the
// test harness.
struct ProgramEnd {
  int status;
  std::string message;  // the error message of an unhandled failure, else empty
  // The last screen carries a message to read (an unhandled failure, a run
  // marked failed): a host that gives its screen back shows it as text.
  bool keepScreen = false;
};

inline constexpr std::size_t kMemoryBytes = RealModeMemory::kBytes;

// One count of a counted pause lasts this long on the virtual PC (divided by
// --time-scale). The serial test's slow pause, 500 counts between two pairs,
// is then a tenth of a second: ten pairs a second, a sweep of 120 pairs in
// twelve seconds, slow enough to follow by eye. The fast one, 100 counts
// between a sent and a received character, is 20 ms; a graphics shape's 400
// counts are 80 ms, and the hard drive error's 1,000 counts 0.2 s.
inline constexpr std::int64_t kPauseStepNanos = 200'000;
// A pause may run this far ahead of the clock before the host waits, so
// that the host sleeps in a few long waits rather than in one per count.
inline constexpr std::int64_t kPauseSlackNanos = 2'000'000;
inline constexpr std::size_t kKeyBufferSize = 15;  // as the BIOS buffer holds

// Why the machine is asked to stop from outside the program.
enum class StopReason : std::uint8_t { None, Signal, StopAfter };

// What a machine is built from (assembly.h makes them): its memory with the
// BIOS data area filled in, the devices of its port bus, its drives.
struct MachineParts {
  std::unique_ptr<RealModeMemory> memory;
  std::vector<std::unique_ptr<PortDevice>> ports;
  std::unique_ptr<DriveSet> drives;
};

// The BIOS keyboard buffer: the keys the program has not read yet.
struct KeyboardBuffer {
  std::array<KeyEvent, kKeyBufferSize> keys{};
  std::size_t head = 0, count = 0;
  int emptyPolls = 0;  // PollKey found it empty this many times running
};

// The trap key: its definition, its handler, and whether it is enabled and
// has been pressed (its handler due at the next checkpoint).
struct TrapKeyState {
  std::uint8_t shift = 0, scan = 0;
  EventHandler handler = nullptr;
  bool defined = false, enabled = false, due = false;
  std::uint32_t enables = 0;  // EnableTrapKey calls so far
};

struct TickerState {
  EventHandler handler = nullptr;
  std::int64_t period = 0;  // nanoseconds, already scaled
  std::int64_t deadline = 0;
  bool on = false;
  std::uint64_t fires = 0;  // periods delivered since power-up
  // The handler runs: a step that fails in it is skipped, as in an error
  // handler. At the machine's own pace a tick never comes at a moment where
  // its steps could fail (the first comes a period after the ticker is
  // armed, and each test sets its screen within microseconds of arming it);
  // only a time scale that makes a period shorter than a step could.
  bool running = false;
};

// The error trap, and what it may not interrupt.
struct ErrorTrapState {
  ErrorTrapHandler handler = nullptr;
  // A way out is running (the trap key's handler): a step that fails in it
  // is skipped, never handed to the armed trap, so that Esc never stops on a
  // prompt. Set for good: the handler does not return.
  bool escaping = false;
  int handlerDepth = 0;    // an error trap handler is running
  bool waiting = false;    // the handler found no key: it waits at its prompt
  bool runFailed = false;  // MarkRunFailed: the run ends as a failure
  // The screen when a way out began after the run was marked failed (Esc in
  // the hard drive error's pause): the last screen shown on the terminal.
  std::unique_ptr<ConsoleModel> failedScreen;
};

// Counted pauses: one count of `step` nanoseconds (already scaled;
// benchmarks may set 0), against a deadline that runs on from count to
// count so that host wake-up granularity never makes a pause drift.
struct PauseState {
  std::int64_t step = 0;
  std::int64_t deadline = INT64_MIN;
  // Machine nanoseconds the drives' pace still owes, under one count.
  std::int64_t owedDriveNanos = 0;
  // While the host waits: the deadline of the pause's last count. A host
  // may sleep on past the count's deadline up to it when nothing is due
  // sooner; the counts its wait took are then over.
  std::int64_t end = INT64_MIN;
};

// Random numbers; the headless PC may queue values to hand out first.
struct RandomSource {
  std::uint32_t state = kRandomStateAtStart;
  std::vector<float> scripted;
  std::size_t scriptedNext = 0;
};

// The trace of console operations, kept while on.
struct ConsoleTrace {
  bool on = false;
  std::vector<TraceEntry> entries;
};

// Stopping from outside: a signal, or the --stop-after time. At the next
// checkpoint where no handler runs, the bound trap handler runs as for the
// trap key when the trap is enabled; otherwise (the menu, the gap between two
// tests) wayOut, the program's exit sequence. Program thread only: hosts
// call RequestStop from Pump.
struct StopState {
  EventHandler wayOut = nullptr;
  StopReason reason = StopReason::None;
  bool due = false;
  std::int64_t deadline = INT64_MAX;  // monotonic; INT64_MAX when none
  std::int64_t startNanos = 0;        // monotonic, at power-up
};

// Recorders (the journal): none by default, so that a machine without one
// pays nothing but a test of an empty function.
struct Recorders {
  // Every failure as it is raised, before any handler runs; and the same
  // failure again once its outcome is known (a handler's own failures, and
  // a wait at its prompt, come between the two).
  std::vector<std::function<void(const FailureSite& site, ErrorCode code)>> raised;
  std::vector<std::function<void(const FailureSite& site, ErrorCode code, FailureOutcome outcome)>>
      failure;
  // Every write and read of a port, after it; only while set (the serial
  // watch below sets it).
  std::function<void(std::uint16_t port, std::uint8_t value, bool isWrite)> port;
  // A byte written to a serial port that came back changed.
  std::vector<std::function<void(const SerialChange& change)>> serialChanged;
  // An error handler began waiting for a key (its prompt), or the wait
  // ended (the handler returned, or the program is ending).
  std::vector<std::function<void(bool begins)>> waiting;
  // Every picture of the screen saved to a file, after it is written.
  std::vector<std::function<void(const std::string& file)>> pictures;
  // What the run reports (ReportRun), in the order added.
  std::vector<std::function<void(RunEvent event, int item)>> run;
  // Data a drive's check found changed.
  std::vector<std::function<void(const DriveCorruption& corruption)>> corruption;
};

class SerialReadBackWatch;

class VirtualPc {
 public:
  // The machine from its parts, plugged into the host: from now on the
  // machine the platform operations act on.
  VirtualPc(const MachineOptions& options, Host& host, MachineParts parts);
  ~VirtualPc();
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;

  // The PC the platform operations act on.
  static VirtualPc& Current() { return *current_; }
  static bool HasCurrent() { return current_ != nullptr; }

  // A key reaches the machine: lock keys switch their BIOS bits, a key that
  // matches the enabled trap is taken and its handler made due, any other
  // key goes to the keyboard buffer (dropped when it is full).
  void PressKey(const KeyEvent& key);
  // Raise the attention flag from anywhere (threads, signal handlers).
  static void RaiseAttention() { gAttention.store(1, std::memory_order_relaxed); }
  // Keep every checkpoint on the slow path (the headless PC's scripts count them).
  void SetAlwaysAttend(bool on) { alwaysAttend_ = on; if (on) RaiseAttention(); }

  // The slow path of a checkpoint.
  void Deliver();
  // The host wakes the program for the next ticker period or the stop time.
  void ScheduleTicker();
  // A way out begins (the trap key's handler, a stop).
  void BeginWayOut();
  // One count of a counted pause, with `further` counts of the same pause
  // still to come: gives how many of those the host's wait took (they are
  // over; the next checkpoint is that of the count the clock is in).
  int PauseCount(int further = 0);
  void Trace(ConsoleOp op, std::array<int, 4> args = {}, std::string_view text = {});
  void RequestStop(StopReason reason);
  bool StopRequested() const { return stop.reason != StopReason::None; }
  // Seconds of the virtual PC's own time since power-up (periods times
  // --time-scale).
  double MachineSeconds();
  void ReportPicture(const std::string& file) {
    for (auto& listener : recorders.pictures) listener(file);
  }
  // Listens to the bytes the serial ports give back changed: the first
  // listener sets the machine's watch of the ports' traffic, which then
  // sees every port write and read (serial_changes.h).
  void ListenSerialChanges(std::function<void(const SerialChange& change)> listener);
  // The error handler's wait at its prompt ends (it returned, or the
  // program is ending): told once.
  void EndWaiting() {
    if (!errors.waiting) return;
    errors.waiting = false;
    for (auto& listener : recorders.waiting) listener(false);
  }

  // The parts, open to the platform operations and the hosts.
  const MachineOptions options;
  Host& host;
  ConsoleModel console;
  std::unique_ptr<RealModeMemory> memory;
  std::vector<std::unique_ptr<PortDevice>> ports;
  std::unique_ptr<DriveSet> drives;
  KeyboardBuffer keyboard;
  TrapKeyState trap;
  TickerState ticker;
  ErrorTrapState errors;
  PauseState pause;
  RandomSource random;
  ConsoleTrace trace;
  StopState stop;
  Recorders recorders;
  std::shared_ptr<SerialReadBackWatch> serialWatch;  // while something listens
  std::uint64_t checkpoints = 0;  // slow-path checkpoints, for scripts

 private:
  void DeliverStop();
  static VirtualPc* current_;
  bool alwaysAttend_ = false;
  int handlerDepth_ = 0;  // an event handler is running
};

// Seconds of the virtual PC as host nanoseconds at that time scale, at least
// 1 for a period above 0, saturated far below the end of a 64-bit count.
std::int64_t ScaledNanos(double seconds, double timeScale);

