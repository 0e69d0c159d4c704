// Whole files: an unnamed file linked into the folder, or a hidden name
// linked (or, where links are refused, renamed without replacing) to the
// final one.
#include "platform/virtual_pc/host/pictures/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int kTemporaryTries = 100;

std::string TemporaryName(std::mt19937_64& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".zyntraplex-new-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

WholeFile::WholeFile(int folderFd, bool preferUnnamed) : folderFd_(folderFd) {
  if (preferUnnamed) {
    fd_.Reset(openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (fd_.Valid()) return;
    // A file system without unnamed files says so in one of these ways; any
    // other failure (a folder gone, no room) is the folder's own.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      error_ = std::strerror(errno);
      return;
    }
  }
  kind_ = Kind::Temporary;
  std::mt19937_64 random(std::random_device{}());
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string name = TemporaryName(random);
    fd_.Reset(openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0644));
    if (!fd_.Valid() && errno == EEXIST) continue;
    if (!fd_.Valid()) {
      error_ = std::strerror(errno);
      return;
    }
    temporary_ = name;
    return;
  }
  error_ = "no free temporary name";
}

WholeFile::~WholeFile() {
  if (!temporary_.empty()) unlinkat(folderFd_, temporary_.c_str(), 0);
}

bool WholeFile::Publish(const std::string& name) {
  taken_ = false;
  if (!fd_.Valid()) return false;
  int result;
  if (kind_ == Kind::Unnamed) {
    // The unnamed file's own entry in /proc names it for the link.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.Get());
    result = linkat(AT_FDCWD, self, folderFd_, name.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    result = linkat(folderFd_, temporary_.c_str(), folderFd_, name.c_str(), 0);
    if (result != 0 && errno != EEXIST) {
      // A file system without links (a FAT stick) may still rename without
      // replacing.
      result = renameat2(folderFd_, temporary_.c_str(), folderFd_, name.c_str(), RENAME_NOREPLACE);
      if (result == 0) temporary_.clear();
    } else if (result == 0) {
      unlinkat(folderFd_, temporary_.c_str(), 0);
      temporary_.clear();
    }
  }
  if (result == 0) return true;
  taken_ = errno == EEXIST;
  error_ = std::strerror(errno);
  return false;
}
