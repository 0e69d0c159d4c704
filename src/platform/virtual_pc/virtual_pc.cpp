// Assembly of the virtual PC and the delivery of events at checkpoints.
#include "platform/virtual_pc/virtual_pc.h"

#include <algorithm>
#include <climits>

#include "platform/virtual_pc/machine_internal.h"
#include "platform/virtual_pc/host/serial/serial_port.h"

std::atomic<std::uint8_t> gAttention{0};
VirtualPc* VirtualPc::current_ = nullptr;

void DeliverDue() {
  if (VirtualPc::HasCurrent()) {
    VirtualPc::Current().Deliver();
  } else {
    gAttention.store(0, std::memory_order_relaxed);
  }
}

std::uint8_t TrapShiftState(std::uint8_t state) {
  if (state & (kLeftShift | kRightShift)) state |= kLeftShift | kRightShift;
  return static_cast<std::uint8_t>(state & ~(kScrollLock | kInsert));
}

namespace {

// The BIOS equipment word: bit 0 diskette drives present, bits 4-5 the
// initial video mode (2 = 80 x 25 colour, 3 = monochrome), bits 6-7 the
// number of diskette drives minus one, bits 9-11 the number of serial ports.
std::uint16_t EquipmentWord(const MachineOptions& options) {
  std::uint16_t word = 0;
  if (options.floppies > 0) {
    word |= 0x0001;
    word |= static_cast<std::uint16_t>(((options.floppies - 1) & 3) << 6);
  }
  word |= static_cast<std::uint16_t>((options.adapter == Adapter::Mda ? 3 : 2) << 4);
  const int serial = (options.com1.Present() ? 1 : 0) + (options.com2.Present() ? 1 : 0);
  word |= static_cast<std::uint16_t>(serial << 9);
  return word;
}

struct HandlerScope {
  int& depth;
  explicit HandlerScope(int& d) : depth(d) { ++depth; }
  ~HandlerScope() { --depth; }
};

}  // namespace

VirtualPc::VirtualPc(const MachineOptions& opts, Host& h)
    : options(opts), host(h), memory(std::make_unique<std::array<std::uint8_t, kMemoryBytes>>()) {
  memory->fill(0);
  auto& mem = *memory;
  // Serial port base addresses at 0040:0000, in the order the BIOS found them.
  std::size_t slot = 0x400;
  for (auto [port, base] : {std::pair{opts.com1, kCom1Base}, std::pair{opts.com2, kCom2Base}}) {
    if (!port.Present()) continue;
    mem[slot] = static_cast<std::uint8_t>(base & 0xFF);
    mem[slot + 1] = static_cast<std::uint8_t>(base >> 8);
    slot += 2;
  }
  const std::uint16_t equipment = EquipmentWord(opts);
  mem[kEquipmentByte] = static_cast<std::uint8_t>(equipment & 0xFF);
  mem[kEquipmentByte + 1] = static_cast<std::uint8_t>(equipment >> 8);
  mem[kKeyboardFlagByte] = kNumLock;  // Num Lock on at power-up, as most PCs start

  ports.push_back(MakeSerialPort(kCom1Base, opts.com1));
  ports.push_back(MakeSerialPort(kCom2Base, opts.com2));

  pauseStep = static_cast<std::int64_t>(static_cast<double>(kPauseStepNanos) / opts.timeScale);
  startNanos = h.GetClock().MonotonicNanos();
  if (opts.stopAfterSeconds > 0)
    stopDeadline = startNanos + ScaledNanos(opts.stopAfterSeconds, opts.timeScale);

  console.adapter = opts.adapter;
  console.EnterMode(0);
  console.foreground = 7;
  console.background = 0;

  current_ = this;
  BindMachineMemory(mem.data());
  AttachFiles(*this);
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
  if (files) files->CloseAllQuietly();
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
