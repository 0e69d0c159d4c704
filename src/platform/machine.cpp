// Machine operations of the virtual PC: memory, ports, the error trap, the end.
#include "platform/machine.h"

#include "platform/machine_internal.h"
#include "platform/virtual_pc.h"

namespace {
// Kept apart from the VirtualPc so that a memory access is a load or two.
std::uint8_t* gMemory = nullptr;
std::uint16_t gCurrentSegment = 0;
ReadWatch gReadWatch = nullptr;

// Real mode reaches 16 x 65535 + 65535; past 1 MB the address wraps, as on
// a PC with the A20 line off.
inline std::size_t Linear(std::int32_t segment, std::uint16_t offset) {
  return (static_cast<std::size_t>(segment) * 16 + offset) & (kMemoryBytes - 1);
}
}  // namespace

void BindMachineMemory(std::uint8_t* memory) {
  gMemory = memory;
  gCurrentSegment = 0;
}

std::uint16_t MachineCurrentSegment() { return gCurrentSegment; }

void WatchMemoryReads(ReadWatch watch) { gReadWatch = watch; }

std::uint8_t PeekByte(std::int32_t segment, std::uint16_t offset) {
  Checkpoint();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return 0;
  }
  gCurrentSegment = static_cast<std::uint16_t>(segment);
  if (__builtin_expect(gReadWatch != nullptr, 0)) gReadWatch(gCurrentSegment, offset);
  return static_cast<volatile std::uint8_t*>(gMemory)[Linear(segment, offset)];
}

void PokeByte(std::int32_t segment, std::uint16_t offset, std::uint8_t value) {
  Checkpoint();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return;
  }
  gCurrentSegment = static_cast<std::uint16_t>(segment);
  static_cast<volatile std::uint8_t*>(gMemory)[Linear(segment, offset)] = value;
}

std::uint16_t CurrentSegment() {
  Checkpoint();
  return gCurrentSegment;
}

std::uint8_t InPort(std::uint16_t port) {
  Checkpoint();
  for (auto& device : VirtualPc::Current().ports)
    if (device->Claims(port)) return device->In(port);
  return 0xFF;  // nothing answers on the bus
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  Checkpoint();
  for (auto& device : VirtualPc::Current().ports)
    if (device->Claims(port)) {
      device->Out(port, value);
      return;
    }
}

void ArmErrorTrap(ErrorTrapHandler handler) {
  Checkpoint();
  VirtualPc::Current().errorTrap = handler;
}

void DisarmErrorTrap() {
  Checkpoint();
  VirtualPc::Current().errorTrap = nullptr;
}

TrapAnswer RaiseError(ErrorCode code) {
  VirtualPc& pc = VirtualPc::Current();
  // A failing step of a way out, or of an error handler itself (deleting a
  // copy file that is not there yet), is skipped: the handler goes on as if
  // the step had done its work, and is never entered inside itself.
  if (pc.escaping || pc.errorHandlerDepth > 0) return TrapAnswer::SkipStep;
  if (pc.errorTrap != nullptr) {
    ++pc.errorHandlerDepth;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{pc.errorHandlerDepth};
    return pc.errorTrap(code);
  }
  // No trap: the message at the cursor, then the end, with a status that
  // says the run failed.
  // The message on a line of its own, as DOS programs leave theirs.
  const std::string_view message = ErrorMessage(code);
  if (pc.console.pendingWrap || pc.console.column != 1) pc.console.NewLine();
  for (char c : message) pc.console.Draw(static_cast<std::uint8_t>(c));
  pc.console.NewLine();
  if (pc.files) pc.files->CloseAllQuietly();
  throw ProgramEnd{1, std::string(message), true};
}

void StoreSingle(float& target, double value) {
  Checkpoint();
  while (!FitsSingle(value)) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return;
  }
  target = static_cast<float>(value);
}

void StoreSegment(std::uint16_t& target, std::int32_t value) {
  Checkpoint();
  while (value < 0 || value > 0xFFFF) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return;
  }
  target = static_cast<std::uint16_t>(value);
}

// No checkpoint: a report is no step of the program, and a PC without a
// recorder does nothing here at all.
void ReportRun(RunEvent event, int item) {
  for (auto& listener : VirtualPc::Current().runListeners) listener(event, item);
}

void MarkRunFailed() { VirtualPc::Current().runFailed = true; }

void EndProgram(int status) {
  VirtualPc& pc = VirtualPc::Current();
  if (pc.files) pc.files->CloseAllQuietly();
  if (pc.runFailed && status == 0) status = 1;
  throw ProgramEnd{status, {}, pc.runFailed};
}
