// The drive folder's listing and cluster count. The listing is read again
// when the folder's stamp (device, inode, change times) has moved since it
// was read, so that files the operator adds or removes count; between reads
// only our own writes move the count.
#include "platform/virtual_pc/host/drives/drive_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/virtual_pc/host/drives/default_folder.h"
#include "platform/virtual_pc/host/drives/host_errors.h"

namespace {
constexpr std::int64_t Nanos(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The folder's entries, read through a descriptor of their own (the
// folder's is only a place to open files in).
class FolderEntries {
 public:
  FolderEntries() = default;
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;
  ~FolderEntries() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  // 0 or the errno of the failure.
  int Open(int folder) {
    UniqueFd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy.Valid()) return errno;
    dir_ = ::fdopendir(copy.Get());
    if (dir_ == nullptr) return errno;
    (void)copy.Release();  // the folder's stream owns it now, and closes it
    return 0;
  }
  // The next name other than "." and "..", or null at the end; err is the
  // errno of a failure, else 0.
  const char* Next(int& err) {
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir_);
      if (found == nullptr) {
        err = errno;
        return nullptr;
      }
      const std::string_view name = found->d_name;
      if (name != "." && name != "..") return found->d_name;
    }
  }

 private:
  DIR* dir_ = nullptr;
};
}  // namespace

DriveFolder::Stamp DriveFolder::StampOf(const struct stat& st) {
  return Stamp{st.st_dev, st.st_ino, Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

ErrorCode DriveFolder::Enter(FolderHandle& folder) {
  fresh_ = false;
  if (config_.folder.empty()) return kDiskNotReady;
  const std::int64_t now = clock_.MonotonicNanos();
  const bool checkDue = !listed_ || now - checkedAt_ >= kListingAgeNanos;
  if (kept_.Valid() && !checkDue) {
    folder.fd = kept_.Get();
    return 0;
  }
  // The folder's path is the operator's own (or ours, for a default one):
  // it is followed, links included, to the folder it names. Only what is
  // inside the folder is never followed through a link. O_PATH: it is only
  // a place to open files in (reading it takes a descriptor of its own),
  // and costs the least to open.
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  kept_.Reset();
  UniqueFd opened(::open(config_.folder.c_str(), kFlags));
  if (!opened.Valid() && errno == ENOENT && config_.makeWhenMissing &&
      MakeFolders(config_.folder))
    opened.Reset(::open(config_.folder.c_str(), kFlags));
  if (!opened.Valid()) {
    listed_ = false;
    return CodeForHostError(errno, HostPlace::Folder);
  }
  if (config_.fixed || openFiles_ > 0) {
    kept_ = std::move(opened);
    folder.fd = kept_.Get();
  } else {
    folder.owned = std::move(opened);
    folder.fd = folder.owned.Get();
  }
  if (!checkDue) return 0;
  struct stat st{};
  if (::fstat(folder.fd, &st) != 0) {
    listed_ = false;
    return CodeForHostError(errno, HostPlace::Folder);
  }
  checkedAt_ = now;
  if (listed_ && StampOf(st) == stamp_) return 0;
  // The same folder, only its times moved, and by the watch every change of
  // its names was the drive's own: the listing is right as it is.
  const Stamp seen = StampOf(st);
  if (listed_ && seen.device == stamp_.device && seen.inode == stamp_.inode && watch_.Active() &&
      !ChangedByOthers()) {
    stamp_ = seen;
    return 0;
  }
  return Rescan(folder.fd);
}

ErrorCode DriveFolder::CheckWritable(int folder) const {
  if (config_.writeProtected) return kPermissionDenied;
  if (::faccessat(folder, ".", W_OK, AT_EACCESS) == 0) return 0;
  if (errno == EACCES || errno == EROFS || errno == EPERM) return kPermissionDenied;
  return CodeForHostError(errno, HostPlace::Folder);
}

ErrorCode DriveFolder::Confirm(int folder) { return fresh_ ? 0 : Rescan(folder); }

ErrorCode DriveFolder::ConfirmNames(int folder, bool& watched) {
  watched = false;
  if (!fresh_ && watch_.Active() && !ChangedByOthers()) {
    watched = watch_.Active();
    if (watched) return 0;
  }
  return Confirm(folder);
}

bool DriveFolder::Recount() {
  FolderHandle folder;
  if (Enter(folder) != 0) return false;
  return Confirm(folder.Get()) == 0;
}

bool DriveFolder::ChangedByOthers() {
  const bool seen = changedByOthers_;
  changedByOthers_ = false;
  return watch_.ChangedByOthers([this](std::string_view hostName) {
           if (hostName == keptName_) keptForReading_.Reset();
           return listing_.ByHost(hostName) != nullptr;
         }) ||
         seen;
}

void DriveFolder::KeepOpenForReading(std::string_view hostName, UniqueFd file) {
  keptForReading_.Reset();
  if (!watch_.Active()) return;  // nothing would say when to let it go
  if (!config_.fixed && openFiles_ == 0) return;  // the stick is not held
  keptForReading_ = std::move(file);
  keptName_.assign(hostName);
}

UniqueFd DriveFolder::TakeKeptForReading(std::string_view hostName) {
  if (!keptForReading_.Valid() || keptName_ != hostName || !watch_.Active()) {
    keptForReading_.Reset();
    return {};
  }
  // Every word since the last look: an event on the name (a removal, a
  // file or anything else put in its place) closes the kept file; others'
  // changes to other names are left for the listing's next look.
  bool touched = false;
  changedByOthers_ |= watch_.ChangedByOthers([&](std::string_view name) {
    touched |= name == hostName;
    return listing_.ByHost(name) != nullptr;
  });
  UniqueFd kept = std::move(keptForReading_);
  if (touched || !watch_.Active()) return {};
  return kept;
}

ErrorCode DriveFolder::SyncFolder(int folder) const {
  if (!config_.sync) return 0;
  // The folder's own descriptor is only a place (O_PATH): a readable one
  // is opened to be synced.
  UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.Valid()) return CodeForHostError(errno, HostPlace::Folder);
  if (::fsync(readable.Get()) != 0) return CodeForHostError(errno, HostPlace::File);
  return 0;
}

ErrorCode DriveFolder::Recheck(int folder, const DosName& name) {
  if (fresh_) return 0;
  // What held the name (a folder, a link) may have gone since.
  if (listing_.TakenByOther(name)) return Rescan(folder);
  if (watch_.Active()) return ChangedByOthers() ? Rescan(folder) : 0;
  FolderEntries entries;
  if (const int err = entries.Open(folder); err != 0)
    return CodeForHostError(err, HostPlace::Folder);
  for (;;) {
    int err = 0;
    const char* found = entries.Next(err);
    if (found == nullptr) return err != 0 ? CodeForHostError(err, HostPlace::Folder) : 0;
    if (ParseDosName(found) == name) return Rescan(folder);
  }
}

ErrorCode DriveFolder::Rescan(int folder) {
  // The stamp is taken before reading: a change while we read shows as a
  // different stamp at the next comparison.
  struct stat self{};
  if (::fstat(folder, &self) != 0) return CodeForHostError(errno, HostPlace::Folder);
  // Watched from before the read: a change while we read shows as word.
  // Without a watch (the host gives none) the drive reads the folder's
  // names itself when it must know them (Recheck).
  (void)watch_.Start(folder);
  keptForReading_.Reset();
  changedByOthers_ = false;
  FolderEntries entries;
  if (const int err = entries.Open(folder); err != 0)
    return CodeForHostError(err, HostPlace::Folder);
  // Read into a new listing: the old one stays whole until this succeeds.
  Listing listing;
  std::uint64_t used = 0;
  for (;;) {
    int err = 0;
    const char* found = entries.Next(err);
    if (found == nullptr) {
      if (err != 0) return CodeForHostError(err, HostPlace::Folder);
      break;
    }
    const std::string_view name = found;
    struct stat st{};
    if (::fstatat(folder, found, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the folder was read
      return CodeForHostError(errno, HostPlace::Folder);
    }
    const bool regular = S_ISREG(st.st_mode);
    const std::uint64_t bytes = regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    used += ClustersFor(bytes);
    listing.Add(ListedEntry{std::string(name), ParseDosName(name), regular, bytes});
  }
  std::uint64_t capacity = 0;
  if (config_.capacity) {
    capacity = *config_.capacity / kClusterBytes;
  } else {
    // The host's free space, and what the drive's files already take of it.
    struct statvfs vfs{};
    if (::fstatvfs(folder, &vfs) != 0) return CodeForHostError(errno, HostPlace::Folder);
    capacity = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize / kClusterBytes + used;
  }
  listing_ = std::move(listing);
  usedClusters_ = used;
  capacityClusters_ = capacity;
  stamp_ = StampOf(self);
  checkedAt_ = clock_.MonotonicNanos();
  listed_ = true;
  fresh_ = true;
  return 0;
}

void DriveFolder::Record(std::string_view hostName, std::uint64_t bytes) {
  // Cut back (to the last whole line): what it held is no longer known.
  if (bytes < written_.KnownBytes(hostName)) written_.Forget(hostName);
  Entry* entry = listing_.ByHost(hostName);
  if (entry == nullptr)
    entry = &listing_.Add(Entry{std::string(hostName), ParseDosName(hostName), true, 0});
  usedClusters_ = usedClusters_ - ClustersFor(entry->bytes) + ClustersFor(bytes);
  entry->regular = true;
  entry->bytes = bytes;
}

void DriveFolder::Removed(std::string_view hostName) {
  written_.Forget(hostName);
  if (hostName == keptName_) keptForReading_.Reset();
  if (const auto it = wroteTo_.find(hostName); it != wroteTo_.end()) wroteTo_.erase(it);
  const Entry* entry = listing_.ByHost(hostName);
  if (entry == nullptr) return;
  usedClusters_ -= ClustersFor(entry->bytes);
  listing_.Remove(hostName);
}

std::vector<std::string> DriveFolder::FilesLeft() const {
  std::vector<std::string> left;
  if (wroteTo_.empty()) return left;
  const UniqueFd folder(::open(config_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return left;  // the folder itself is gone, and its files with it
  for (const std::string& name : wroteTo_) {
    struct stat st{};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      left.push_back(name);
  }
  return left;
}

std::uint64_t DriveFolder::RoomToGrow(std::uint64_t bytes) const {
  const std::uint64_t freeClusters =
      capacityClusters_ > usedClusters_ ? capacityClusters_ - usedClusters_ : 0;
  // The rest of the file's last cluster is its own already.
  const std::uint64_t slack = ClustersFor(bytes) * kClusterBytes - bytes;
  return freeClusters * kClusterBytes + slack;
}

void DriveFolder::CheckRead(std::string_view hostName, std::uint64_t offset, const char* data,
                            std::size_t n) {
  if (const auto mismatch = written_.Check(hostName, offset, data, n); mismatch && onMismatch)
    onMismatch(hostName, *mismatch);
}

void DriveFolder::CheckEnd(std::string_view hostName, std::uint64_t end) {
  if (const auto mismatch = written_.CheckEnd(hostName, end); mismatch && onMismatch)
    onMismatch(hostName, *mismatch);
}

std::int64_t DriveFolder::TakeOwedNanos(bool failed) {
  std::uint64_t bytes = moved_;
  moved_ = 0;
  const std::uint64_t rate = config_.bytesPerSecond;
  if (rate == 0) return 0;
  if (failed && bytes < kClusterBytes) bytes = kClusterBytes;
  if (bytes == 0) return 0;
  // In whole nanoseconds, the remainder carried, so that many small moves
  // take as long as one large one.
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(bytes) * kNanosPerSecond + owedRemainder_;
  owedRemainder_ = static_cast<std::uint64_t>(scaled % rate);
  return static_cast<std::int64_t>(scaled / rate);
}

ErrorCode DriveFolder::Write(int fd, std::string_view hostName, std::uint64_t& bytes,
                             const char* data, std::size_t length) {
  // One piece (a channel's buffer): plain write(2), the cheaper call.
  ErrorCode code = 0;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = CodeForHostError(errno, HostPlace::File);
      break;
    }
    written_.Wrote(hostName, bytes, data + done, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
    bytes += static_cast<std::uint64_t>(n);
    Moved(static_cast<std::uint64_t>(n));
  }
  // Durable before the step is over, as every write of a synced drive.
  if (done > 0 && config_.sync && ::fdatasync(fd) != 0 && code == 0)
    code = CodeForHostError(errno, HostPlace::File);
  if (done > 0) ++hostWrites_;
  Record(hostName, bytes);
  return code;
}

ErrorCode DriveFolder::Write(int fd, std::string_view hostName, std::uint64_t& bytes,
                             std::span<const std::string_view> pieces) {
  constexpr std::size_t kMostPieces = 8;
  iovec parts[kMostPieces];
  std::size_t count = 0;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (count == kMostPieces) return kDeviceIoError;  // never asked of it
    parts[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
  }
  ErrorCode code = 0;
  std::size_t first = 0;
  const std::uint64_t at = bytes;
  while (first < count) {
    const ssize_t n = ::writev(fd, parts + first, static_cast<int>(count - first));
    if (n < 0) {
      if (errno == EINTR) continue;
      code = CodeForHostError(errno, HostPlace::File);
      break;
    }
    bytes += static_cast<std::uint64_t>(n);
    Moved(static_cast<std::uint64_t>(n));
    // Past the pieces written whole, into the one written in part.
    for (auto left = static_cast<std::size_t>(n); left > 0 && first < count;) {
      if (left >= parts[first].iov_len) {
        left -= parts[first++].iov_len;
      } else {
        parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
        parts[first].iov_len -= left;
        left = 0;
      }
    }
  }
  // What was written, in order, when all of it was.
  if (code == 0) {
    std::uint64_t offset = at;
    for (std::string_view piece : pieces) {
      written_.Wrote(hostName, offset, piece.data(), piece.size());
      offset += piece.size();
    }
  } else {
    written_.Forget(hostName);
  }
  // Durable before the step is over: the data and what it takes to find it.
  if (code == 0 && config_.sync && count > 0 && ::fdatasync(fd) != 0)
    code = CodeForHostError(errno, HostPlace::File);
  if (bytes > at) ++hostWrites_;
  Record(hostName, bytes);
  return code;
}
