// Machine operations of the DOS program: memory as far reads and writes,
// ports as real IN and OUT, the error trap, and the end of the program.
#include "platform/machine.h"

#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"

namespace {

std::uint16_t gCurrentSegment = 0;
ErrorTrapHandler gErrorTrap = nullptr;
int gErrorHandlerDepth = 0;
// A failure the run cannot go on from was met: every end is status 1.
bool gRunFailed = false;

}  // namespace

std::uint8_t PeekByte(std::int32_t segment, std::uint16_t offset) {
  Checkpoint();
  ScriptPeek();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return 0;
  }
  gCurrentSegment = static_cast<std::uint16_t>(segment);
  return FarRead(gCurrentSegment, offset);
}

void PokeByte(std::int32_t segment, std::uint16_t offset, std::uint8_t value) {
  Checkpoint();
  while (segment < 0 || segment > 0xFFFF) {
    if (RaiseError(kOverflow) == TrapAnswer::SkipStep) return;
  }
  gCurrentSegment = static_cast<std::uint16_t>(segment);
  FarWrite(gCurrentSegment, offset, value);
}

std::uint16_t CurrentSegment() {
  Checkpoint();
  return gCurrentSegment;
}

std::uint8_t InPort(std::uint16_t port) {
  Checkpoint();
  std::uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  Checkpoint();
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void ArmErrorTrap(ErrorTrapHandler handler) {
  Checkpoint();
  gErrorTrap = handler;
}

void DisarmErrorTrap() {
  Checkpoint();
  gErrorTrap = nullptr;
}

TrapAnswer RaiseError(ErrorCode code) {
  // A failing step of a way out, or of an error handler itself, is
  // skipped: the handler goes on as if the step had done its work.
  if (InTrapHandler() || gErrorHandlerDepth > 0) return TrapAnswer::SkipStep;
  if (gErrorTrap != nullptr) {
    ++gErrorHandlerDepth;
    const TrapAnswer answer = gErrorTrap(code);
    --gErrorHandlerDepth;
    // Every turn of a retry is a step: Esc and ticks reach a handler that
    // keeps answering Retry.
    if (answer == TrapAnswer::Retry) Checkpoint();
    return answer;
  }
  // No trap: the message on a line of its own, then the end, with a status
  // that says the run failed.
  ShowFailure(ErrorMessage(code));
  CloseChannelsQuietly();
  DosExit(1);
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

// A real PC has no recorder attached: nothing to tell.
void ReportRun(RunEvent, int) {}

// The screen stays as it is after the program on a PC: nothing to keep.
void MarkRunFailed() { gRunFailed = true; }

void EndProgram(int status) {
  CloseChannelsQuietly();
  DosExit(gRunFailed ? 1 : status);
}

void DosExit(int status) {
  ScriptAtExit();
  UnhookInterrupts();
  CheckVectors();
  DosEndProcess(status);
}
