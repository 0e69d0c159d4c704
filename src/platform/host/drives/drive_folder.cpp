// The drive folder's listing and cluster count. The listing is read again
// whenever the folder's stamp (device, inode, change times) is not the one
// our own last change left, so that files the operator adds or removes
// between steps count, and then only our own writes move the count.
#include "platform/host/drives/drive_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/drives/default_folder.h"
#include "platform/host/drives/host_errors.h"

namespace {
constexpr std::int64_t Nanos(const struct timespec& t) {
  // The cast comes first so that the product is formed in 64 bits: 2 s and 5 ns give
  // 2,000,000,005.
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

DriveFolder::Stamp DriveFolder::StampOf(const struct stat& st) {
  return Stamp{st.st_dev, st.st_ino, Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

ErrorCode OpenDriveFile(int folder, const std::string& hostName, FileAccess access, UniqueFd& file,
                        std::uint64_t& bytes) {
  constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int flags = kAlways | O_RDONLY;
  if (access == FileAccess::Append) flags = kAlways | O_WRONLY | O_APPEND | O_CREAT;
  // There is no O_TRUNC, because the checks below may still refuse the file and its contents must
  // survive that. An existing file therefore comes back with its old contents and size.
  if (access == FileAccess::Create) flags = kAlways | O_WRONLY | O_CREAT;
  UniqueFd opened(::openat(folder, hostName.c_str(), flags, 0666));
  if (!opened.Valid()) return CodeForHostError(errno, HostPlace::File);
  struct stat st{};
  // The open descriptor is examined, not the name, so what is checked is what was opened even if
  // the name changes meanwhile.
  if (::fstat(opened.Get(), &st) != 0) return CodeForHostError(errno, HostPlace::File);
  if (!S_ISREG(st.st_mode)) return kPathFileAccessError;
  // A hard link planted in the folder would carry the writes elsewhere.
  if (access != FileAccess::Read && st.st_nlink > 1) return kPathFileAccessError;
  bytes = static_cast<std::uint64_t>(st.st_size);
  file = std::move(opened);
  return 0;
}

ErrorCode DriveFolder::Enter(UniqueFd& folder) {
  // Only a Rescan within this call sets it again, which tells Confirm whether the listing is this
  // operation's own.
  fresh_ = false;
  if (config_.folder.empty()) return kDiskNotReady;
  // The folder itself is not followed through a link either: a link planted
  // where the drive should be would carry its files elsewhere.
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(config_.folder.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT && config_.makeWhenMissing && MakeFolders(config_.folder))
    fd = ::open(config_.folder.c_str(), kFlags);
  if (fd < 0) {
    listed_ = false;
    return CodeForHostError(errno, HostPlace::Folder);
  }
  folder.Reset(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    listed_ = false;
    return CodeForHostError(errno, HostPlace::Folder);
  }
  const Stamp stamp = StampOf(st);
  // A folder's times move when entries come, go or are renamed, not when a file grows; sizes we
  // write reach the count through Record.
  if (listed_ && stamp == stamp_) return 0;
  return Rescan(fd, stamp);
}

ErrorCode DriveFolder::Confirm(int folder) {
  if (fresh_) return 0;
  struct stat st{};
  if (::fstat(folder, &st) != 0) return CodeForHostError(errno, HostPlace::Folder);
  // Reads even when the stamp equals stamp_, since a change can fall within the resolution of the
  // host's file times.
  return Rescan(folder, StampOf(st));
}

// To be called after the change, with Record or Removed keeping the entries in step: the next
// Enter sees a matching stamp and does not read the folder.
void DriveFolder::Touched(int folder) {
  struct stat st{};
  if (::fstat(folder, &st) == 0) {
    stamp_ = StampOf(st);
  } else {
    listed_ = false;
  }
}

ErrorCode DriveFolder::Rescan(int folder, const Stamp& stamp) {
  // The stamp is taken before reading: a change while we read shows as a
  // different stamp at the next Enter.
  listed_ = false;
  entries_.clear();
  usedClusters_ = 0;
  // closedir closes the descriptor given to fdopendir, so a duplicate is used and the caller's
  // stays open. Both share one read position; after a full pass fresh_ keeps Confirm from reading
  // on from the end.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return CodeForHostError(errno, HostPlace::Folder);
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    // Saved because close may overwrite errno.
    const int err = errno;
    ::close(copy);
    return CodeForHostError(err, HostPlace::Folder);
  }
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  for (;;) {
    // readdir returns null both at the end and on a fault; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (found == nullptr) {
      if (errno != 0) return CodeForHostError(errno, HostPlace::Folder);
      break;
    }
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(folder, found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the folder was read
      return CodeForHostError(errno, HostPlace::Folder);
    }
    // Links, folders and devices are listed with 0 bytes: they take no clusters, but TakenByOther
    // must find their names.
    Entry entry{std::string(name), ParseDosName(name), S_ISREG(st.st_mode),
                S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0};
    usedClusters_ += ClustersFor(entry.bytes);
    entries_.push_back(std::move(entry));
  }
  if (config_.capacity) {
    capacityClusters_ = *config_.capacity / kClusterBytes;
  } else {
    // The host's free space, and what the drive's files already take of it.
    struct statvfs vfs{};
    if (::fstatvfs(folder, &vfs) != 0) return CodeForHostError(errno, HostPlace::Folder);
    // Used clusters are added because RoomToGrow subtracts them again: 100 free and 20 used make
    // 120, and after 5 more are written 95 remain.
    capacityClusters_ =
        static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize / kClusterBytes + usedClusters_;
  }
  stamp_ = stamp;
  // Reached only after a complete pass; an earlier return leaves listed_ false, so the next Enter
  // discards the partial entries.
  listed_ = true;
  fresh_ = true;
  hint_ = 0;
  return 0;
}

// Several host names may parse to one DOS name; without an exact spelling the first listed wins.
// The pointer leads into entries_, so it does not outlast a Record, Removed or rescan that changes
// the list.
const DriveFolder::Entry* DriveFolder::FindFile(const DosName& name,
                                                std::string_view spelled) const {
  const Entry* first = nullptr;
  for (const Entry& entry : entries_) {
    if (!entry.regular || entry.dosName != name) continue;
    if (entry.hostName == spelled) return &entry;
    if (first == nullptr) first = &entry;
  }
  return first;
}

bool DriveFolder::TakenByOther(const DosName& name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return !e.regular && e.dosName == name; });
}

// The names are copies, so a caller can go through them while Removed changes the listing.
std::vector<std::string> DriveFolder::MatchingFiles(const DosName& pattern) const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_)
    if (entry.regular && entry.dosName && Matches(pattern, *entry.dosName))
      names.push_back(entry.hostName);
  return names;
}

DriveFolder::Entry* DriveFolder::FindHost(std::string_view hostName) {
  // Repeated writes to one file skip the search. The hint is checked for range and name, so a
  // stale one costs only a search.
  if (hint_ < entries_.size() && entries_[hint_].hostName == hostName) return &entries_[hint_];
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].hostName == hostName) {
      hint_ = i;
      return &entries_[i];
    }
  }
  return nullptr;
}

void DriveFolder::Record(std::string_view hostName, std::uint64_t bytes) {
  Entry* entry = FindHost(hostName);
  if (entry == nullptr) {
    entries_.push_back(Entry{std::string(hostName), ParseDosName(hostName), true, 0});
    hint_ = entries_.size() - 1;
    entry = &entries_.back();
  }
  // The old size is taken out before the new one goes in: growing from 500 to 600 bytes replaces 1
  // cluster with 2. A new entry starts at 0 bytes and takes nothing out.
  usedClusters_ = usedClusters_ - ClustersFor(entry->bytes) + ClustersFor(bytes);
  entry->regular = true;
  entry->bytes = bytes;
}

void DriveFolder::Removed(std::string_view hostName) {
  Entry* entry = FindHost(hostName);
  if (entry == nullptr) return;
  usedClusters_ -= ClustersFor(entry->bytes);
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  hint_ = 0;
}

std::uint64_t DriveFolder::RoomToGrow(std::uint64_t bytes) const {
  // Use can exceed the capacity, and the unsigned difference would then wrap to a huge free space.
  const std::uint64_t freeClusters =
      capacityClusters_ > usedClusters_ ? capacityClusters_ - usedClusters_ : 0;
  // The rest of the file's last cluster is its own already.
  const std::uint64_t slack = ClustersFor(bytes) * kClusterBytes - bytes;
  // With 3 clusters free, a file of 700 bytes holds 2 clusters, so its slack is 324 and it may
  // grow by 1536 + 324 = 1860 bytes.
  return freeClusters * kClusterBytes + slack;
}

ErrorCode DriveFolder::Write(int fd, std::string_view hostName, std::uint64_t& bytes,
                             const char* data, std::size_t length) {
  ErrorCode code = 0;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = CodeForHostError(errno, HostPlace::File);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Done after a failure too: the bytes that arrived before it are in the file and must count.
  bytes += done;
  Record(hostName, bytes);
  return code;
}
