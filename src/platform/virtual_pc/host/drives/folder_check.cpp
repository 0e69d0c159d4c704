// The start-up look at the drive folders the options name (followed through
// links, as the drives follow them).
#include "platform/virtual_pc/host/drives/folder_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr char kLetters[] = {'A', 'B', 'C'};
constexpr std::size_t kHardDisk = 2;
}  // namespace

std::string RefusedDriveFolder(const MachineOptions& options) {
  for (std::size_t i = 0; i < options.drives.size(); ++i) {
    const std::string& folder = options.drives[i].folder;
    if (folder.empty()) continue;  // the default folder is made when missing
    // The folder as the line names it: whole, its control characters escaped.
    const std::string given =
        std::string("--drive-dir ") + kLetters[i] + "=" + EscapedForMessage(folder, kWholeText);
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return given + ": not a folder";
      continue;
    }
    const int err = errno;
    if (err == ENOTDIR) return given + ": not a folder";
    if (i != kHardDisk) continue;  // no diskette in the drive
    if (err == ENOENT) return given + ": the hard disk's folder does not exist";
    return given + ": the hard disk's folder cannot be reached (" + std::strerror(err) + ")";
  }
  return {};
}
