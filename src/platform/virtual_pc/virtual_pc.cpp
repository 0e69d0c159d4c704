// The virtual PC built from its parts, and the delivery of events at checkpoints.
#include "platform/virtual_pc/virtual_pc.h"

#include <algorithm>
#include <climits>

#include "platform/console_rules.h"
#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/scope_exit.h"
#include "platform/virtual_pc/host/serial/read_back_watch.h"
#include "platform/virtual_pc/memory_bus.h"

std::atomic<std::uint8_t> gAttention{0};
VirtualPc* VirtualPc::current_ = nullptr;

void DeliverDue() {
  if (VirtualPc::HasCurrent()) {
    VirtualPc::Current().Deliver();
  } else {
    gAttention.store(0, std::memory_order_relaxed);
  }
}

namespace {

// One handler more under way until the guard's scope ends.
auto HandlerScope(int& depth) {
  ++depth;
  return ScopeExit([&depth] { --depth; });
}

}  // namespace

VirtualPc::VirtualPc(const MachineOptions& opts, Host& h, MachineParts parts)
    : options(opts),
      host(h),
      memory(std::move(parts.memory)),
      ports(std::move(parts.ports)),
      drives(std::move(parts.drives)) {
  pause.step = static_cast<std::int64_t>(static_cast<double>(kPauseStepNanos) / opts.timeScale);
  stop.startNanos = h.GetClock().MonotonicNanos();
  if (opts.stopAfterSeconds > 0)
    stop.deadline = stop.startNanos + ScaledNanos(opts.stopAfterSeconds, opts.timeScale);

  console.adapter = opts.adapter;
  console.EnterMode(0);
  console.foreground = 7;
  console.background = 0;

  current_ = this;
  BindMachineMemory(memory->data());
  gAttention.store(1, std::memory_order_relaxed);  // let the host pump once
  ScheduleTicker();
}

VirtualPc::~VirtualPc() {
  if (current_ == this) {
    current_ = nullptr;
    BindMachineMemory(nullptr);
  }
}

void VirtualPc::PressKey(const KeyEvent& key) {
  std::uint8_t& flags = (*memory)[kKeyboardFlagByte];
  switch (key.scan) {
    case kScanCapsLock: flags ^= kCapsLock; return;
    case kScanNumLock: flags ^= kNumLock; return;
    case kScanScrollLock: flags ^= kScrollLock; return;
    default: break;
  }
  const auto state = TrapShiftState(static_cast<std::uint8_t>((key.held & 0x0F) | (flags & 0xF0)));
  if (trap.defined && trap.enabled && key.scan == trap.scan && state == TrapShiftState(trap.shift)) {
    trap.due = true;
    RaiseAttention();
    return;
  }
  if (keyboard.count == keyboard.keys.size()) return;  // a full buffer drops the key
  keyboard.keys[(keyboard.head + keyboard.count) % keyboard.keys.size()] = key;
  ++keyboard.count;
}

void VirtualPc::ScheduleTicker() {
  // The host wakes the program for the next ticker period or the stop time,
  // whichever comes first.
  host.ScheduleWake(std::min(ticker.on ? ticker.deadline : INT64_MAX, stop.deadline));
}

std::int64_t ScaledNanos(double seconds, double timeScale) {
  // Saturated: a period so long that it overflows a count never comes.
  const double nanos = seconds * static_cast<double>(kNanosPerSecond) / timeScale;
  constexpr double kNever = static_cast<double>(INT64_MAX / 4);
  if (!(nanos < kNever)) return INT64_MAX / 4;
  if (nanos < 1) return nanos > 0 ? 1 : 0;
  return static_cast<std::int64_t>(nanos);
}

void VirtualPc::RequestStop(StopReason reason) {
  if (stop.reason != StopReason::None) return;  // the first reason stands
  stop.reason = reason;
  stop.due = true;
  stop.deadline = INT64_MAX;
  ScheduleTicker();
  RaiseAttention();
}

double VirtualPc::MachineSeconds() {
  return static_cast<double>(host.GetClock().MonotonicNanos() - stop.startNanos) * options.timeScale /
         static_cast<double>(kNanosPerSecond);
}

void VirtualPc::BeginWayOut() {
  errors.escaping = true;
  // The run failed and its message is on the screen; the way out clears it.
  // The screen as the failure left it is what the technician is shown last.
  if (errors.runFailed && errors.failedScreen == nullptr) errors.failedScreen = std::make_unique<ConsoleModel>(console);
}

void VirtualPc::DeliverStop() {
  const auto scope = HandlerScope(handlerDepth_);
  BeginWayOut();
  // The operator's way out: the bound trap handler when the trap is on (a
  // storage test deletes its scratch files in it), else the exit sequence.
  if (trap.enabled && trap.handler != nullptr) trap.handler();
  if (stop.wayOut != nullptr) stop.wayOut();
  // Neither ended the program: end it here, as EndProgram would.
  if (drives) drives->CloseAllQuietly();
  throw ProgramEnd{errors.runFailed ? 1 : 0, {}, errors.runFailed};
}

void VirtualPc::ListenSerialChanges(std::function<void(const SerialChange& change)> listener) {
  recorders.serialChanged.push_back(std::move(listener));
  if (serialWatch) return;
  serialWatch = std::make_shared<SerialReadBackWatch>(options.com1, options.com2);
  recorders.port = [this, watch = serialWatch](std::uint16_t port, std::uint8_t value, bool isWrite) {
    const auto changed = watch->Saw(port, value, isWrite);
    if (!changed) return;
    const SerialChange change{changed->com, changed->sent, changed->received};
    for (auto& l : recorders.serialChanged) l(change);
  };
}

void VirtualPc::Deliver() {
  // Cleared first: a raise that comes while we deliver is kept for later.
  gAttention.store(0, std::memory_order_relaxed);
  ++checkpoints;
  host.Pump(*this);
  if (__builtin_expect(stop.deadline != INT64_MAX, 0) &&
      host.GetClock().MonotonicNanos() >= stop.deadline)
    RequestStop(StopReason::StopAfter);
  if (handlerDepth_ == 0) {
    if (stop.due) {
      stop.due = false;
      DeliverStop();
    }
    if (trap.due) {
      trap.due = false;
      if (trap.enabled && trap.handler != nullptr) {
        const auto scope = HandlerScope(handlerDepth_);
        BeginWayOut();
        trap.handler();
        errors.escaping = false;  // a handler that returned after all
      }
    }
    const std::int64_t now = host.GetClock().MonotonicNanos();
    if (ticker.on && ticker.handler != nullptr && now >= ticker.deadline) {
      // A step that took several periods delays one tick; the periods it
      // covered are not made up in a burst afterwards.
      ticker.deadline += ticker.period * ((now - ticker.deadline) / ticker.period + 1);
      ScheduleTicker();
      ++ticker.fires;
      const auto scope = HandlerScope(handlerDepth_);
      ticker.running = true;
      const ScopeExit done([this] { ticker.running = false; });
      ticker.handler();
    }
  }
  const bool tickerDue = ticker.on && ticker.handler != nullptr &&
                         host.GetClock().MonotonicNanos() >= ticker.deadline;
  if (alwaysAttend_ || trap.due || tickerDue || stop.due || MemoryReadsWatched()) RaiseAttention();
}

int VirtualPc::PauseCount(int further) {
  if (pause.step <= 0) return 0;
  const std::int64_t now = host.GetClock().MonotonicNanos();
  // A pause that begins (or goes on after a long handler) starts from now:
  // time spent elsewhere is not made up by counting faster.
  if (pause.deadline < now - kPauseSlackNanos) pause.deadline = now;
  pause.deadline += pause.step;
  if (pause.deadline - now <= kPauseSlackNanos) return 0;
  pause.end = pause.deadline + static_cast<std::int64_t>(std::max(further, 0)) * pause.step;
  host.WaitUntil(*this, pause.deadline);
  // Every count whose end the clock has passed was over in the wait: what
  // came due in it is delivered at the checkpoint of the count it fell in.
  const std::int64_t after = host.GetClock().MonotonicNanos();
  if (after - pause.deadline < pause.step) return 0;
  const std::int64_t over = std::min<std::int64_t>(further, (after - pause.deadline) / pause.step);
  pause.deadline += over * pause.step;
  return static_cast<int>(over);
}

void VirtualPc::Trace(ConsoleOp op, std::array<int, 4> args, std::string_view text) {
  trace.entries.push_back(TraceEntry{op, console.row, console.column, console.foreground,
                             console.background, args, std::string(text),
                             MachineCurrentSegment(), checkpoints});
}
