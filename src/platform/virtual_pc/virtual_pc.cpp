// The virtual PC built from its parts, and the delivery of events at checkpoints.
#include "platform/virtual_pc/virtual_pc.h"

#include <algorithm>
#include <climits>

#include "platform/console_rules.h"
#include "platform/virtual_pc/host/drives/drive_set.h"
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

struct HandlerScope {
  int& depth;
  explicit HandlerScope(int& d) : depth(d) { ++depth; }
  ~HandlerScope() { --depth; }
};

}  // namespace

VirtualPc::VirtualPc(const MachineOptions& opts, Host& h, MachineParts parts)
    : options(opts),
      host(h),
      memory(std::move(parts.memory)),
      ports(std::move(parts.ports)),
      drives(std::move(parts.drives)) {
  pauseStep = static_cast<std::int64_t>(static_cast<double>(kPauseStepNanos) / opts.timeScale);
  startNanos = h.GetClock().MonotonicNanos();
  if (opts.stopAfterSeconds > 0)
    stopDeadline = startNanos + ScaledNanos(opts.stopAfterSeconds, opts.timeScale);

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
  if (trapDefined && trapEnabled && key.scan == trapScan && state == TrapShiftState(trapShift)) {
    trapDue = true;
    RaiseAttention();
    return;
  }
  if (keyCount == keyBuffer.size()) return;  // a full buffer drops the key
  keyBuffer[(keyHead + keyCount) % keyBuffer.size()] = key;
  ++keyCount;
}

void VirtualPc::ScheduleTicker() {
  // The host wakes the program for the next ticker period or the stop time,
  // whichever comes first.
  host.ScheduleWake(std::min(tickerOn ? tickerDeadline : INT64_MAX, stopDeadline));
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
  if (stopReason != StopReason::None) return;  // the first reason stands
  stopReason = reason;
  stopDue = true;
  stopDeadline = INT64_MAX;
  ScheduleTicker();
  RaiseAttention();
}

double VirtualPc::MachineSeconds() {
  return static_cast<double>(host.GetClock().MonotonicNanos() - startNanos) * options.timeScale /
         static_cast<double>(kNanosPerSecond);
}

void VirtualPc::BeginWayOut() {
  escaping = true;
  // The run failed and its message is on the screen; the way out clears it.
  // The screen as the failure left it is what the technician is shown last.
  if (runFailed && failedScreen == nullptr) failedScreen = std::make_unique<ConsoleModel>(console);
}

void VirtualPc::DeliverStop() {
  HandlerScope scope(handlerDepth_);
  BeginWayOut();
  // The operator's way out: the bound trap handler when the trap is on (a
  // storage test deletes its scratch files in it), else the exit sequence.
  if (trapEnabled && trapHandler != nullptr) trapHandler();
  if (wayOut != nullptr) wayOut();
  // Neither ended the program: end it here, as EndProgram would.
  if (drives) drives->CloseAllQuietly();
  throw ProgramEnd{runFailed ? 1 : 0, {}, runFailed};
}

void VirtualPc::Deliver() {
  // Cleared first: a raise that comes while we deliver is kept for later.
  gAttention.store(0, std::memory_order_relaxed);
  ++checkpoints;
  host.Pump(*this);
  if (__builtin_expect(stopDeadline != INT64_MAX, 0) &&
      host.GetClock().MonotonicNanos() >= stopDeadline)
    RequestStop(StopReason::StopAfter);
  if (handlerDepth_ == 0) {
    if (stopDue) {
      stopDue = false;
      DeliverStop();
    }
    if (trapDue) {
      trapDue = false;
      if (trapEnabled && trapHandler != nullptr) {
        HandlerScope scope(handlerDepth_);
        BeginWayOut();
        trapHandler();
        escaping = false;  // a handler that returned after all
      }
    }
    const std::int64_t now = host.GetClock().MonotonicNanos();
    if (tickerOn && tickerHandler != nullptr && now >= tickerDeadline) {
      // A step that took several periods delays one tick; the periods it
      // covered are not made up in a burst afterwards.
      tickerDeadline += tickerPeriod * ((now - tickerDeadline) / tickerPeriod + 1);
      ScheduleTicker();
      ++tickerFires;
      HandlerScope scope(handlerDepth_);
      tickerHandler();
    }
  }
  const bool tickerDue = tickerOn && tickerHandler != nullptr &&
                         host.GetClock().MonotonicNanos() >= tickerDeadline;
  if (alwaysAttend_ || trapDue || tickerDue || stopDue || MemoryReadsWatched()) RaiseAttention();
}

void VirtualPc::PauseCount() {
  if (pauseStep <= 0) return;
  const std::int64_t now = host.GetClock().MonotonicNanos();
  // A pause that begins (or goes on after a long handler) starts from now:
  // time spent elsewhere is not made up by counting faster.
  if (pauseDeadline < now - kPauseSlackNanos) pauseDeadline = now;
  pauseDeadline += pauseStep;
  if (pauseDeadline - now > kPauseSlackNanos) host.WaitUntil(*this, pauseDeadline);
}

void VirtualPc::Trace(ConsoleOp op, std::array<int, 4> args, std::string_view text) {
  trace.push_back(TraceEntry{op, console.row, console.column, console.foreground,
                             console.background, args, std::string(text),
                             MachineCurrentSegment(), checkpoints});
}
