// The journal's file on the host.
#include "platform/virtual_pc/host/journal/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<JournalFile> JournalFile::Open(const std::string& path, std::string& error) {
  // Not blocking, so that a FIFO planted at the name cannot hold the start;
  // the regular-file check below refuses it.
  UniqueFd fd(::open(path.c_str(),
                     O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (!fd.Valid()) {
    error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "is not a regular file";
    return std::nullopt;
  }
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  JournalFile file(std::move(fd), static_cast<std::uint64_t>(st.st_size));
  // A journal an earlier run left cut off in a line (killed in the middle
  // of a write, or its tail lost with the power): this run's lines start on
  // a line of their own. What was there is kept as it is.
  char last = '\n';
  if (st.st_size > 0 && ::pread(file.fd_.Get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
    (void)file.Append("\n");
  return file;
}

bool JournalFile::Append(std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_.Get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastError_ = n < 0 ? std::strerror(errno) : "nothing written";
      // Part of the line went in: cut it off, so that the file still ends
      // in a whole line.
      if (done > 0 && ::ftruncate(fd_.Get(), static_cast<off_t>(size_)) != 0) size_ += done;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
  return true;
}
