// Files and the command interpreter of the virtual PC: each operation begins
// with a checkpoint, runs its step on the drive set (host/drives/) and hands
// a failure to the error trap; Retry runs that one step again, with whatever
// the handler changed in between.
#include "platform/dos_files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/drives/interpreter.h"
#include "platform/machine.h"
#include "platform/virtual_pc/machine_internal.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

DriveSet& Drives() { return *VirtualPc::Current().drives; }

// The time the drives took for what the step moved, waited out as counted
// pauses on the machine's clock (each count a checkpoint: ticks and the trap
// key are delivered while a long write is under way), after the step and
// before its failure is raised. A way out does not wait for the drives.
void TakeDriveTime(bool failed) {
  VirtualPc& pc = VirtualPc::Current();
  const std::int64_t nanos = Drives().TakeOwedNanos(failed);
  if (nanos <= 0 || pc.errors.escaping) return;
  pc.pause.owedDriveNanos += nanos;
  const std::int64_t counts = pc.pause.owedDriveNanos / kPauseStepNanos;
  pc.pause.owedDriveNanos -= counts * kPauseStepNanos;
  // As a counted pause: each count a checkpoint, those a host's wait took
  // over at once.
  for (std::int64_t count = 1; count <= counts; ++count) {
    Checkpoint();
    count += pc.PauseCount(static_cast<int>(std::min<std::int64_t>(counts - count, INT32_MAX)));
  }
}

// Runs the step until it succeeds or the trap answers SkipStep. A failure
// names the operation and the current drive. True when it was done.
template <typename Step>
bool UntilDoneOrSkipped(const char* operation, Step step) {
  for (;;) {
    const ErrorCode code = step();
    TakeDriveTime(code != 0);
    if (code == 0) return true;
    if (RaiseAt(FailureSite{operation, Drives().CurrentDrive(), -1, ExpectedFailure::None}, code) ==
        TrapAnswer::SkipStep)
      return false;
  }
}

}  // namespace

void RunCommand(std::string_view commandText) {
  Checkpoint();
  // The interpreter always starts on the virtual PC: nothing here raises.
  VirtualPc& pc = VirtualPc::Current();
  RunCommandLine(Drives(), pc.console, commandText);
  TakeDriveTime(false);
}

void OpenFile(std::string_view name, FileMode mode, int channel) {
  Checkpoint();
  if (UntilDoneOrSkipped("OpenFile", [&] { return Drives().Open(name, mode, channel); })) return;
  // Skipped inside an error handler (not on a way out): the channel makes
  // the open at its next use, so that the handler's meaning holds once the
  // fault is put right (drive_set.h).
  const VirtualPc& pc = VirtualPc::Current();
  if (pc.errors.handlerDepth > 0 && !pc.errors.escaping) Drives().OpenAtNextUse(name, mode, channel);
}

void WriteLine(int channel, std::string_view text) {
  Checkpoint();
  UntilDoneOrSkipped("WriteLine", [&] { return Drives().WriteLine(channel, text); });
}

FixedText<kMaxItem> ReadItem(int channel) {
  FixedText<kMaxItem> item;
  ReadItem(channel, item);
  return item;
}

void ReadItem(int channel, FixedText<kMaxItem>& item) {
  Checkpoint();
  UntilDoneOrSkipped("ReadItem", [&] { return Drives().ReadItem(channel, item); });
}

void CloseChannel(int channel) {
  Checkpoint();
  UntilDoneOrSkipped("CloseChannel", [&] { return Drives().Close(channel); });
}

void CloseAll() {
  Checkpoint();
  UntilDoneOrSkipped("CloseAll", [&] { return Drives().CloseAll(); });
}

void DeleteFiles(std::string_view name) {
  Checkpoint();
  UntilDoneOrSkipped("DeleteFiles", [&] { return Drives().Delete(name); });
}

void WriteMemoryImage(std::string_view name, std::uint16_t offset, std::uint16_t length) {
  Checkpoint();
  const std::uint8_t* memory = VirtualPc::Current().memory->data();
  // The segment is read at every try: a handler that peeked elsewhere before
  // its Retry has changed it.
  UntilDoneOrSkipped("WriteMemoryImage", [&] {
    return Drives().WriteMemoryImage(name, memory, CurrentSegment(), offset, length);
  });
}
