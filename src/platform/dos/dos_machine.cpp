// Machine operations of the DOS program: memory as far reads and writes,
// ports as real IN and OUT, the error trap; the PC taken over at start-up
// and given back at every end of the program.
#include "platform/machine.h"

#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_services.h"

extern "C" {
std::uint8_t gKeyboardIntercept = 1;
std::uint8_t gVectorsLeft[6] = {};
std::uint8_t gVectorsLeftCount = 0;
}

namespace {

// The PC was taken over, with DOS's break checking as the program found it.
bool gTakenOver = false;
bool gBreakWasOn = false;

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

// ---- Taking the PC over and giving it back ------------------------------------

void TakeOverPc() {
  NoteVectors();
  // DOS looks for Ctrl+C only at console calls (which the program makes
  // none of while it runs): with BREAK ON it would print "^C" over the
  // screen at a file call.
  gBreakWasOn = DosBreakChecking();
  SetDosBreakChecking(false);
  std::uint8_t features = BiosFeatureByte1();
  ScriptBiosFeatures(features);
  gKeyboardIntercept = (features & kFeatureKeyboardIntercept) != 0 ? 1 : 0;
  HookInterrupts();
  gTakenOver = true;
}

namespace {

// Every way out's first steps: the vectors back, break checking as it was,
// the keys typed during the run and the break flag gone, so that none
// reaches DOS's prompt.
void GivePcBack() {
  if (!gTakenOver) return;
  gTakenOver = false;
  ScriptBeforeGivingBack();
  UnhookInterrupts();
  SetDosBreakChecking(gBreakWasOn);
  EmptyKeyboardBuffer();
  FarWrite(kBiosSegment, kBreakFlagOffset,
           static_cast<std::uint8_t>(FarRead(kBiosSegment, kBreakFlagOffset) & ~kBreakFlag));
}

// A vector another program took over after ours stays chained through our
// handler, which is gone with the program: the technician is told.
void TellVectorsLeft() {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < gVectorsLeftCount; ++i) {
    const std::uint8_t number = gVectorsLeft[i];
    const char digits[2] = {kHex[number >> 4], kHex[number & 15]};
    DosPrint("ZYNTRAPLEX: interrupt ");
    DosPrint(std::string_view(digits, 2));
    DosPrint("h was taken over by another program while it ran, and its handler stays"
             " chained there: restart the PC before running other programs.\r\n");
  }
}

[[noreturn]] void EndProcess(int status) {
  TellVectorsLeft();
  CheckVectors();
  DosEndProcess(status);
}

}  // namespace

void DosExit(int status) {
  ScriptAtExit();
  GivePcBack();
  LeaveScreenReadable(false);
  EndProcess(status);
}

extern "C" void EndOnFault(int fault) {
  GivePcBack();
  LeaveScreenReadable(true);
  DosPrint(fault == 0 ? "\r\nDivision by zero\r\n"
                      : "\r\nDevice error that DOS lets the program neither fail nor ignore\r\n");
  ScriptAtExit();
  EndProcess(1);
}
