// Machine operations of the virtual PC: memory, ports, the error trap, the end.
#include "platform/machine.h"

#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/scope_exit.h"
#include "platform/virtual_pc/machine_internal.h"
#include "platform/virtual_pc/memory_bus.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {
constexpr FailureSite kSingleOverflowSite{"StoreSingle", -1, -1, ExpectedFailure::SingleOverflow};

// Real mode reaches 16 x 65535 + 65535; past 1 MB the address wraps, as on
// a PC with the A20 line off. The memory's mapping holds the wrap
// (real_mode_memory.h): the linear address is a place in it as it is.
inline std::size_t Linear(std::int32_t segment, std::uint16_t offset) {
  return static_cast<std::size_t>(segment) * 16 + offset;
}

// One read of the memory, never merged, dropped or moved past another: on
// x86 the one load instruction it is, written out, so that its address is
// the segment's base and the offset in one operand (the compiler keeps a
// volatile load's address apart in an instruction of its own); elsewhere a
// volatile load.
[[gnu::always_inline]] inline std::uint8_t ReadByte(std::uint16_t segment, std::uint16_t offset) {
  const std::uint8_t* at = gBusMemory + (std::size_t{segment} * 16 + offset);
#if defined(__x86_64__) || defined(__i386__)
  std::uint32_t value;
  asm volatile("movzbl %1, %0" : "=r"(value) : "m"(*at));
  return static_cast<std::uint8_t>(value);
#else
  return *static_cast<const volatile std::uint8_t*>(at);
#endif
}

// A read whose segment does not fit: the checkpoint, then the failure
// before any access, until the trap skips the read (a Retry leaves the
// segment as it was).
[[gnu::noinline]] std::uint8_t OverflowingPeekByte(std::int32_t segment) {
  Checkpoint();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseAt(FailureSite{"PeekByte", -1, -1, ExpectedFailure::SegmentOverflow}, kOverflow) ==
        TrapAnswer::SkipStep)
      return 0;
  }
  return 0;
}

// A read whose checkpoint found something to do (the attention flag
// raised): the checkpoint, then the watch of a test. Out of line, and the
// read itself is the fast path's, which this path rejoins: the memory test's
// loop then holds only the plain read and keeps the memory's place in a
// register, reloaded only after a checkpoint that delivered.
[[gnu::noinline]] void AttendRead(std::uint16_t segment, std::uint16_t offset) {
  Checkpoint();
  gBusSegment = segment;
  if (gBusReadWatch != nullptr) gBusReadWatch(segment, offset);
}

}  // namespace

// With nothing due and a segment that fits, a read is the load of the
// attention flag, the segment's store and the volatile load: small enough to
// be inlined into the memory test's loop, which the link-time optimisation
// is told to do (it would not, for a loop of several reads). A segment of
// 16 bits, as the memory test's, drops the first test at compile time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] std::uint8_t PeekByte(std::int32_t segment, std::uint16_t offset) {
  if (__builtin_expect((static_cast<std::uint32_t>(segment) >> 16) != 0, 0))
    return OverflowingPeekByte(segment);
  const auto fits = static_cast<std::uint16_t>(segment);
  if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) AttendRead(fits, offset);
  gBusSegment = fits;
  return ReadByte(fits, offset);
}
#pragma GCC diagnostic pop

void PokeByte(std::int32_t segment, std::uint16_t offset, std::uint8_t value) {
  Checkpoint();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseAt(FailureSite{"PokeByte", -1, -1, ExpectedFailure::SegmentOverflow}, kOverflow) ==
        TrapAnswer::SkipStep)
      return;
  }
  gBusSegment = static_cast<std::uint16_t>(segment);
  static_cast<volatile std::uint8_t*>(gBusMemory)[Linear(segment, offset)] = value;
}

std::uint16_t CurrentSegment() {
  Checkpoint();
  return gBusSegment;
}

std::uint8_t InPort(std::uint16_t port) {
  Checkpoint();
  VirtualPc& pc = VirtualPc::Current();
  std::uint8_t value = 0xFF;  // nothing answers on the bus
  for (auto& device : pc.ports)
    if (device->Claims(port)) {
      value = device->In(port);
      break;
    }
  if (__builtin_expect(static_cast<bool>(pc.recorders.port), 0)) pc.recorders.port(port, value, false);
  return value;
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  Checkpoint();
  VirtualPc& pc = VirtualPc::Current();
  if (__builtin_expect(static_cast<bool>(pc.recorders.port), 0)) pc.recorders.port(port, value, true);
  for (auto& device : pc.ports)
    if (device->Claims(port)) {
      device->Out(port, value);
      return;
    }
}

void ArmErrorTrap(ErrorTrapHandler handler) {
  Checkpoint();
  VirtualPc::Current().errors.handler = handler;
}

void DisarmErrorTrap() {
  Checkpoint();
  VirtualPc::Current().errors.handler = nullptr;
}

TrapAnswer RaiseError(ErrorCode code) { return RaiseAt(FailureSite{}, code); }

TrapAnswer RaiseAt(const FailureSite& site, ErrorCode code) {
  VirtualPc& pc = VirtualPc::Current();
  for (auto& listener : pc.recorders.raised) listener(site, code);
  auto report = [&](FailureOutcome outcome) {
    for (auto& listener : pc.recorders.failure) listener(site, code, outcome);
  };
  // A failing step of a way out, of an error handler itself (deleting a
  // copy file that is not there yet) or of the ticker's handler is skipped:
  // the handler goes on as if the step had done its work, and is never
  // entered inside itself.
  if (pc.errors.escaping || pc.errors.handlerDepth > 0 || pc.ticker.running) {
    report(FailureOutcome::SkippedInHandler);
    return TrapAnswer::SkipStep;
  }
  if (pc.errors.handler != nullptr) {
    TrapAnswer answer;
    {
      ++pc.errors.handlerDepth;
      const ScopeExit leave([&pc] { --pc.errors.handlerDepth; });
      try {
        answer = pc.errors.handler(code);
      } catch (const ProgramEnd&) {
        pc.EndWaiting();
        report(FailureOutcome::Ended);
        throw;
      }
    }
    pc.EndWaiting();
    report(answer == TrapAnswer::Retry ? FailureOutcome::Retry : FailureOutcome::SkipStep);
    // Every turn of a retry is a step: the trap key, ticks and a stop are
    // delivered while a handler keeps answering Retry.
    if (answer == TrapAnswer::Retry) Checkpoint();
    return answer;
  }
  report(FailureOutcome::Unhandled);
  // No trap: the message at the cursor, then the end, with a status that
  // says the run failed.
  // The message on a line of its own, as DOS programs leave theirs.
  const std::string_view message = ErrorMessage(code);
  if (pc.console.pendingWrap || pc.console.column != 1) pc.console.NewLine();
  for (char c : message) pc.console.Draw(static_cast<std::uint8_t>(c));
  pc.console.NewLine();
  if (pc.drives) pc.drives->CloseAllQuietly();
  throw ProgramEnd{1, std::string(message), true};
}

void StoreSingle(float& target, double value) {
  Checkpoint();
  while (!FitsSingle(value)) {
    if (RaiseAt(kSingleOverflowSite, kOverflow) == TrapAnswer::SkipStep) return;
  }
  target = static_cast<float>(value);
}

void StoreSegment(std::uint16_t& target, std::int32_t value) {
  Checkpoint();
  while (value < 0 || value > 0xFFFF) {
    if (RaiseAt(FailureSite{"StoreSegment", -1, -1, ExpectedFailure::SegmentOverflow}, kOverflow) ==
        TrapAnswer::SkipStep)
      return;
  }
  target = static_cast<std::uint16_t>(value);
}

// No checkpoint: a report is no step of the program, and a PC without a
// recorder does nothing here at all.
void ReportRun(RunEvent event, int item) {
  for (auto& listener : VirtualPc::Current().recorders.run) listener(event, item);
}

void MarkRunFailed() { VirtualPc::Current().errors.runFailed = true; }

void EndProgram(int status) {
  VirtualPc& pc = VirtualPc::Current();
  if (pc.drives) pc.drives->CloseAllQuietly();
  if (pc.errors.runFailed && status == 0) status = 1;
  throw ProgramEnd{status, {}, pc.errors.runFailed};
}
