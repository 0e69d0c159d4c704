// The safe opening of a drive's files: every open is relative to the
// folder's descriptor, refuses links and never waits, and looks at what it
// opened before the file is taken.
#include "platform/virtual_pc/host/drives/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/virtual_pc/host/drives/host_errors.h"

namespace {

// The C library's fstat asks the kernel for the status of an empty path
// relative to the descriptor, which the kernel first copies in and looks
// at; on x86-64 the plain call takes the descriptor alone, with the same
// structure. Every file a step opens is looked at once, so it counts.
int StatusOf(int fd, struct stat& st) {
#if defined(__x86_64__) && defined(SYS_fstat)
  return static_cast<int>(::syscall(SYS_fstat, fd, &st));
#else
  return ::fstat(fd, &st);
#endif
}

}  // namespace

ErrorCode OpenDriveFile(int folder, const std::string& hostName, FileAccess access, bool listed,
                        UniqueFd& file, std::uint64_t& bytes, bool* made) {
  if (made != nullptr) *made = false;
  constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int flags = kAlways | O_RDONLY;
  if (access == FileAccess::Append) flags = kAlways | O_WRONLY | O_APPEND | O_CREAT;
  if (access == FileAccess::Create) flags = kAlways | O_WRONLY | O_CREAT;
  if (!listed && access != FileAccess::Read) {
    // Made here and now, it is a plain empty file with one name: nothing to
    // check. Anything of that name (a link included) makes it fail instead.
    UniqueFd fresh(::openat(folder, hostName.c_str(), flags | O_EXCL, 0666));
    if (fresh.Valid()) {
      bytes = 0;
      file = std::move(fresh);
      if (made != nullptr) *made = true;
      return 0;
    }
    if (errno == ENOENT) return kDiskNotReady;
    if (errno != EEXIST) return CodeForHostError(errno, HostPlace::File);
  }
  UniqueFd opened(::openat(folder, hostName.c_str(), flags, 0666));
  if (!opened.Valid()) {
    // Nothing to make a file in: the folder went away under the step.
    if (errno == ENOENT && access != FileAccess::Read) return kDiskNotReady;
    return CodeForHostError(errno, HostPlace::File);
  }
  struct stat st{};
  if (StatusOf(opened.Get(), st) != 0) return CodeForHostError(errno, HostPlace::File);
  if (!S_ISREG(st.st_mode)) return kPathFileAccessError;
  // A hard link planted in the folder would carry the writes elsewhere.
  if (access != FileAccess::Read && st.st_nlink > 1) return kPathFileAccessError;
  bytes = static_cast<std::uint64_t>(st.st_size);
  file = std::move(opened);
  return 0;
}

ErrorCode OpenDriveFileToRead(int folder, const std::string& hostName, UniqueFd& file,
                              std::span<char> buffer, std::size_t& got, bool fromTheDisk,
                              bool* readFailed) {
  // What took the name since the listing was read: a symbolic link,
  // O_NOFOLLOW refuses before anything opens; a pipe or a stream device,
  // O_NONBLOCK opens without waiting for a writer; sockets do not open at
  // all (ENXIO). Whatever opened is looked at before a byte is read, and
  // only a plain file is taken: a pipe keeps what a writer put in it, a
  // folder or a device node gives nothing to the program's files. (What a
  // device's driver does when the node is opened, it does: only its
  // administrator can have put one there.)
  UniqueFd opened(::openat(folder, hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!opened.Valid()) return CodeForHostError(errno, HostPlace::File);
  struct stat st{};
  if (StatusOf(opened.Get(), st) != 0) return CodeForHostError(errno, HostPlace::File);
  if (!S_ISREG(st.st_mode)) return kPathFileAccessError;
  // The cached pages dropped, so that the read reaches the disk (they are
  // clean: what the drive writes is synced before the step is over).
  if (fromTheDisk) (void)::posix_fadvise(opened.Get(), 0, 0, POSIX_FADV_DONTNEED);
  for (;;) {
    const ssize_t n = ::pread(opened.Get(), buffer.data(), buffer.size(), 0);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      if (readFailed != nullptr) *readFailed = false;
      file = std::move(opened);
      return 0;
    }
    if (errno != EINTR) break;
  }
  // A read that fails on a plain file is left to the channel's next read,
  // which meets it again.
  got = 0;
  if (readFailed != nullptr) *readFailed = true;
  file = std::move(opened);
  return 0;
}
