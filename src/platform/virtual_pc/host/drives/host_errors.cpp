// The host's errno values as the program's error codes. The recovery of the
// storage tests acts on 61 (disk full) and 70 (refused write) and treats the
// rest alike, so the table keeps those two exact and gives every other
// trouble the nearest DOS meaning.
#include "platform/virtual_pc/host/drives/host_errors.h"

#include <array>
#include <cerrno>

namespace {

struct HostErrorEntry {
  int err;
  ErrorCode code;
};

// A file call on a folder that is there.
constexpr std::array kFileErrors = {
    // No room: the folder's file system or the user's quota is full.
    HostErrorEntry{ENOSPC, kDiskFull},
    HostErrorEntry{EDQUOT, kDiskFull},
    HostErrorEntry{EFBIG, kDiskFull},
    // A refused write: read-only folder or file system, as a protected diskette.
    HostErrorEntry{EACCES, kPermissionDenied},
    HostErrorEntry{EPERM, kPermissionDenied},
    HostErrorEntry{EROFS, kPermissionDenied},
    HostErrorEntry{ETXTBSY, kPermissionDenied},
    HostErrorEntry{ENOENT, kFileNotFound},
    // The name is taken by something that is no file of the drive: a
    // symbolic link (never followed), a folder, a device or a pipe.
    HostErrorEntry{ELOOP, kPathFileAccessError},
    HostErrorEntry{EISDIR, kPathFileAccessError},
    HostErrorEntry{ENXIO, kPathFileAccessError},
    HostErrorEntry{EEXIST, kPathFileAccessError},
    HostErrorEntry{ENOTDIR, kPathFileAccessError},
    HostErrorEntry{ENAMETOOLONG, kPathFileAccessError},
    HostErrorEntry{EINVAL, kPathFileAccessError},
    HostErrorEntry{EBUSY, kPathFileAccessError},
    HostErrorEntry{EMFILE, kPathFileAccessError},
    HostErrorEntry{ENFILE, kPathFileAccessError},
    // The medium went away under an open file: an unmounted stick.
    HostErrorEntry{ENOMEDIUM, kDiskNotReady},
    HostErrorEntry{ENODEV, kDiskNotReady},
    HostErrorEntry{ESTALE, kDiskNotReady},
    HostErrorEntry{ENOTCONN, kDiskNotReady},
};

}  // namespace

ErrorCode CodeForHostError(int err, HostPlace place) {
  if (place == HostPlace::Folder) {
    // A missing, unreadable or vanished folder is a drive with no diskette in
    // it; only a fault of the device itself says more.
    return err == EIO ? kDeviceIoError : kDiskNotReady;
  }
  for (const HostErrorEntry& entry : kFileErrors)
    if (entry.err == err) return entry.code;
  return kDeviceIoError;  // EIO and whatever else the device reports
}
