// One drive of the virtual PC: a host folder, the listing of its files as DOS
// names, and the count of 512-byte clusters they take against the drive's
// capacity. The folder is opened afresh by every operation, so that a stick
// that is pulled or put back is seen at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drives/dos_name.h"
#include "platform/host/drives/unique_fd.h"
#include "platform/machine.h"

inline constexpr std::uint64_t kClusterBytes = 512;
constexpr std::uint64_t ClustersFor(std::uint64_t bytes) {
  return bytes / kClusterBytes + (bytes % kClusterBytes != 0 ? 1 : 0);
}

struct DriveConfig {
  std::string folder;              // the host folder; empty: none (never ready)
  bool makeWhenMissing = false;    // a default folder, made on first use
  std::optional<std::uint64_t> capacity;  // bytes; empty: the host's free space
  bool writeProtected = false;
};

// How a file of a drive is opened.
enum class FileAccess : unsigned char { Read, Append, Create };

// Opens a file of the folder by its host name: never through a symbolic
// link, never waiting on a pipe, and only a plain file (which, to be
// written, must have no second name). 0 and the file with its size, or the
// code; a refused thing is left as it was.
ErrorCode OpenDriveFile(int folder, const std::string& hostName, FileAccess access, UniqueFd& file,
                        std::uint64_t& bytes);

class DriveFolder {
 public:
  struct Entry {
    std::string hostName;
    std::optional<DosName> dosName;  // none: the host name is no DOS name
    bool regular = false;            // links, folders, devices are no files of the drive
    std::uint64_t bytes = 0;
  };

  explicit DriveFolder(DriveConfig config) : config_(std::move(config)) {}

  bool WriteProtected() const { return config_.writeProtected; }
  const std::string& Folder() const { return config_.folder; }

  // Opens the folder for one operation and brings the listing up to date:
  // 0, or 71 when the drive has no folder (no diskette) and 57 on a fault.
  ErrorCode Enter(UniqueFd& folder);
  // Rereads the listing unless this operation's Enter just read it; for a
  // name that the listing lacks, before the program is told it is missing.
  ErrorCode Confirm(int folder);
  // Our own operation added or removed an entry: the folder's new stamp is
  // ours, not a change from outside.
  void Touched(int folder);
  // The listing may be stale; the next Enter reads it again.
  void Forget() { listed_ = false; }

  // The regular file with that DOS name, its exact spelling preferred.
  const Entry* FindFile(const DosName& name, std::string_view spelled) const;
  // Something other than a file (a link, a folder) holds that DOS name.
  bool TakenByOther(const DosName& name) const;
  // The host names of the regular files a pattern matches.
  std::vector<std::string> MatchingFiles(const DosName& pattern) const;

  // A file of the drive now holds that many bytes (added when new).
  void Record(std::string_view hostName, std::uint64_t bytes);
  void Removed(std::string_view hostName);
  // How many bytes a file that now holds `bytes` may still grow by.
  std::uint64_t RoomToGrow(std::uint64_t bytes) const;

  // Writes data onto a file of the drive that holds `bytes`; `bytes` and
  // the count follow what was written, all of it or the part before the
  // host refused (then its code comes back). The caller has asked
  // RoomToGrow first.
  ErrorCode Write(int fd, std::string_view hostName, std::uint64_t& bytes, const char* data,
                  std::size_t length);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const struct stat& st);
  ErrorCode Rescan(int folder, const Stamp& stamp);
  Entry* FindHost(std::string_view hostName);

  DriveConfig config_;
  bool listed_ = false;
  bool fresh_ = false;  // the listing was read by this operation's Enter
  Stamp stamp_{};
  std::vector<Entry> entries_;
  std::size_t hint_ = 0;  // the entry the last Record found
  std::uint64_t usedClusters_ = 0;
  std::uint64_t capacityClusters_ = 0;
};
