// Files and the command interpreter of the virtual PC (drives come next).
#include "platform/dos_files.h"

#include "platform/machine.h"
#include "platform/virtual_pc.h"

namespace {
// Raises kDiskNotReady again for as long as the trap answers Retry; any other answer returns, and
// the calling operation ends without having done anything.
void Unavailable() {
  Checkpoint();
  while (RaiseError(kDiskNotReady) == TrapAnswer::Retry) {
  }
}
}  // namespace

void AttachFiles(VirtualPc&) {}

void RunCommand(std::string_view) { Checkpoint(); }
void OpenFile(std::string_view, FileMode, int) { Unavailable(); }
void WriteLine(int, std::string_view) { Unavailable(); }
// Once the trap lets go of the error, the caller gets an empty item.
FixedText<kMaxItem> ReadItem(int) {
  Unavailable();
  return {};
}
void CloseChannel(int) { Checkpoint(); }
void CloseAll() { Checkpoint(); }
void DeleteFiles(std::string_view) { Unavailable(); }
void WriteMemoryImage(std::string_view, std::uint16_t, std::uint16_t) { Unavailable(); }
