// The messages that go with the error codes, in the words this system shows
// them to the technician. Shared by every build of the program.
#include <array>

#include "platform/machine.h"

namespace {

struct ErrorEntry {
  ErrorCode code;
  std::string_view message;
};

constexpr std::array kErrorTable = {
    ErrorEntry{kIllegalFunctionCall, "Illegal function call"},
    ErrorEntry{kOverflow, "Overflow"},
    ErrorEntry{kOutOfMemory, "Out of memory"},
    ErrorEntry{kFileNotFound, "File not found"},
    ErrorEntry{kFileAlreadyOpen, "File already open"},
    ErrorEntry{kDeviceIoError, "Device I/O Error"},
    ErrorEntry{kDiskFull, "Disk full"},
    ErrorEntry{kInputPastEnd, "Input past end"},
    ErrorEntry{kPermissionDenied, "Permission denied"},
    ErrorEntry{kDiskNotReady, "Disk not ready"},
    ErrorEntry{kPathFileAccessError, "Path/File access error"},
    ErrorEntry{kPathNotFound, "Path not found"},
};

}  // namespace

std::string_view ErrorMessage(ErrorCode code) {
  for (const ErrorEntry& entry : kErrorTable)
    if (entry.code == code) return entry.message;
  return "Unprintable error";
}
