// The file steps of the virtual PC on its drive folders. Names never leave
// the drive folder: only 8.3 DOS names are taken, every file is opened
// relative to the folder's descriptor with O_NOFOLLOW, and a name held by a
// link, a folder or a device is refused (75) without touching it.
#include "platform/virtual_pc/host/drives/drive_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/memory_image.h"
#include "platform/virtual_pc/host/drives/default_folder.h"
#include "platform/virtual_pc/host/drives/host_errors.h"
#include "platform/virtual_pc/host/drives/safe_open.h"

namespace {

constexpr char kLetters[kDriveLetters] = {'A', 'B', 'C'};

// Opens a file of the drive to be written: the file the listing has, under
// its own spelling, else (once the drive has made sure that no file of
// another case has come since) a new one under the program's spelling;
// made tells which. A file made for appending has its name made durable
// here (with sync); a memory image's comes after its bytes.
ErrorCode OpenForWriting(DriveFolder& drive, int folder, const DosName& dosName,
                         std::string_view name, const DriveFolder::Entry* entry,
                         FileAccess access, std::string& hostName, UniqueFd& file,
                         std::uint64_t& bytes, bool& made) {
  made = false;
  if (entry == nullptr) {
    if (const ErrorCode code = drive.Recheck(folder, dosName); code != 0) return code;
    entry = drive.FindFile(dosName, name);
  }
  if (entry == nullptr && drive.TakenByOther(dosName)) return kPathFileAccessError;
  hostName = entry != nullptr ? entry->hostName : std::string(name);
  if (const ErrorCode code =
          OpenDriveFile(folder, hostName, access, entry != nullptr, file, bytes, &made);
      code != 0) {
    drive.Forget();
    return code;
  }
  if (made && access == FileAccess::Append) {
    drive.Record(hostName, 0);
    drive.Began(hostName);
    if (const ErrorCode code = drive.SyncFolder(folder); code != 0) return code;
  }
  if (!made && access == FileAccess::Append) drive.Continues(hostName, bytes);
  drive.Wrote(hostName);
  return 0;
}

}  // namespace

DriveSet::DriveSet(const MachineOptions& options, const DriveEnvironment& environment,
                   Clock& clock)
    : oneFloppy_(options.floppies == 1) {
  for (int i = 0; i < kDriveLetters; ++i) {
    const DriveOptions& given = options.drives[static_cast<std::size_t>(i)];
    DriveConfig config;
    config.makeWhenMissing = given.folder.empty();
    config.folder = given.folder.empty()
                        ? DefaultDriveFolder(kLetters[i], environment.xdgStateHome, environment.home)
                        : given.folder;
    config.capacity = given.size;
    if (!config.capacity && i < 2) config.capacity = kDisketteBytes;
    config.writeProtected = given.writeProtected;
    config.sync = given.sync;
    config.bytesPerSecond = given.speed.value_or(i < 2 ? kDisketteBytesPerSecond : 0);
    config.verify = given.verify;
    config.fixed = i == 2;
    folders_.push_back(std::make_unique<DriveFolder>(std::move(config), clock));
    folders_.back()->onMismatch = [this, i](std::string_view hostName, const DataMismatch& m) {
      if (onCorruption)
        onCorruption(DriveCorruption{i, std::string(hostName), m.offset, m.length, m.expected,
                                     m.found, m.shortFile});
    };
  }
}

DriveSet::~DriveSet() { CloseAllQuietly(); }

std::vector<FileLeft> DriveSet::FilesLeft() const {
  std::vector<FileLeft> left;
  for (int drive = 0; drive < kDriveLetters; ++drive) {
    if (oneFloppy_ && drive == 1) continue;
    const DriveFolder& folder = FolderOf(drive);
    for (std::string& name : folder.FilesLeft())
      left.push_back(FileLeft{drive, name, folder.Folder() + "/" + name});
  }
  return left;
}

void DriveSet::CloseAllQuietly() {
  for (Channel& channel : channels_) channel.CloseQuietly();
}

DriveFolder& DriveSet::FolderOf(int drive) {
  // One diskette drive answers to A: and B: alike, with A's folder.
  if (oneFloppy_ && drive == 1) drive = 0;
  return *folders_[static_cast<std::size_t>(drive)];
}

const DriveFolder& DriveSet::FolderOf(int drive) const {
  return const_cast<DriveSet*>(this)->FolderOf(drive);
}

Channel* DriveSet::ChannelAt(int channel) {
  if (channel < 1 || channel > kChannels) return nullptr;
  return &channels_[static_cast<std::size_t>(channel - 1)];
}

bool DriveSet::AlreadyOpen(const DriveFolder& drive, const DosName& name, FileMode mode) const {
  for (const Channel& other : channels_) {
    if (other.Holds(drive, name) && (mode == FileMode::Append || other.Mode() == FileMode::Append))
      return true;
  }
  return false;
}

std::int64_t DriveSet::TakeOwedNanos(bool failed) {
  std::int64_t nanos = 0;
  for (int drive = 0; drive < kDriveLetters; ++drive) {
    // One diskette drive answers to both letters with one folder.
    if (oneFloppy_ && drive == 1) continue;
    nanos += FolderOf(drive).TakeOwedNanos(failed && &FolderOf(drive) == &FolderOf(current_));
  }
  return nanos;
}

bool DriveSet::NeedsDiskette(int drive) const {
  return oneFloppy_ && drive < 2 && drive != floppyHolds_;
}

void DriveSet::Select(int drive) {
  if (drive < 2) floppyHolds_ = drive;
  current_ = drive;
}

void DriveSet::OpenAtNextUse(std::string_view name, FileMode mode, int number) {
  if (ChannelAt(number) == nullptr || ChannelAt(number)->IsOpen()) return;
  later_[static_cast<std::size_t>(number - 1)] = LaterOpen{std::string(name), mode, current_};
}

bool DriveSet::OpensAtNextUse(int number) const {
  return number >= 1 && number <= kChannels && later_[static_cast<std::size_t>(number - 1)];
}

ErrorCode DriveSet::OpenLeftForUse(int number) {
  if (!OpensAtNextUse(number)) return 0;
  const LaterOpen later = *later_[static_cast<std::size_t>(number - 1)];
  // On the drive that was current when it was asked for, as it would have
  // been made then.
  const int current = current_;
  current_ = later.drive;
  const ErrorCode code = Open(later.name, later.mode, number);
  current_ = current;
  if (code != 0) later_[static_cast<std::size_t>(number - 1)] = later;
  return code;
}

ErrorCode DriveSet::Open(std::string_view name, FileMode mode, int number) {
  Channel* channel = ChannelAt(number);
  if (channel == nullptr) return kIllegalFunctionCall;
  later_[static_cast<std::size_t>(number - 1)].reset();
  // A channel opened again is closed first, with what it had buffered.
  if (const ErrorCode code = channel->Close(); code != 0) return code;
  const auto dosName = ParseDosName(name);
  if (!dosName) return kPathFileAccessError;
  DriveFolder& drive = FolderOf(current_);
  // (This channel was closed above.) The other channel's count of the
  // file's bytes would go wrong behind its back.
  if (AlreadyOpen(drive, *dosName, mode)) return kFileAlreadyOpen;
  FolderHandle folder;
  if (const ErrorCode code = drive.Enter(folder); code != 0) return code;
  const DriveFolder::Entry* entry = drive.FindFile(*dosName, name);

  if (mode == FileMode::Input) {
    if (entry == nullptr) {
      if (const ErrorCode code = drive.Confirm(folder.Get()); code != 0) return code;
      entry = drive.FindFile(*dosName, name);
    }
    if (entry == nullptr) {
      // The retry, once the operator has put the right diskette in, looks
      // at the folder the drive's name gives then, not at one kept.
      drive.Forget();
      return drive.TakenByOther(*dosName) ? kPathFileAccessError : kFileNotFound;
    }
    if (const ErrorCode code = channel->OpenToRead(folder.Get(), drive, *dosName, entry->hostName);
        code != 0) {
      drive.Forget();
      return code;
    }
    return 0;
  }

  if (const ErrorCode code = drive.CheckWritable(folder.Get()); code != 0) return code;
  std::string hostName;
  UniqueFd file;
  std::uint64_t bytes = 0;
  bool made = false;
  if (const ErrorCode code = OpenForWriting(drive, folder.Get(), *dosName, name, entry,
                                            FileAccess::Append, hostName, file, bytes, made);
      code != 0)
    return code;
  drive.Record(hostName, bytes);
  channel->Open(std::move(file), mode, drive, *dosName, std::move(hostName), bytes);
  return 0;
}

ErrorCode DriveSet::WriteLine(int number, std::string_view text) {
  Channel* channel = ChannelAt(number);
  if (channel == nullptr) return kIllegalFunctionCall;
  if (const ErrorCode code = OpenLeftForUse(number); code != 0) return code;
  return channel->WriteLine(text);
}

ErrorCode DriveSet::ReadItem(int number, FixedText<kMaxItem>& item) {
  Channel* channel = ChannelAt(number);
  item.Clear();
  if (channel == nullptr) return kIllegalFunctionCall;
  if (const ErrorCode code = OpenLeftForUse(number); code != 0) return code;
  return channel->ReadItem(item);
}

ErrorCode DriveSet::Close(int number) {
  Channel* channel = ChannelAt(number);
  if (channel == nullptr) return kIllegalFunctionCall;
  later_[static_cast<std::size_t>(number - 1)].reset();
  return channel->Close();
}

ErrorCode DriveSet::CloseAll() {
  // Every channel is tried; the first failure is the one told.
  for (auto& later : later_) later.reset();
  ErrorCode first = 0;
  for (Channel& channel : channels_) {
    const ErrorCode code = channel.Close();
    if (first == 0) first = code;
  }
  return first;
}

ErrorCode DriveSet::Delete(std::string_view name) {
  const auto pattern = ParseDosPattern(name);
  return pattern ? Delete(*pattern) : kPathFileAccessError;
}

ErrorCode DriveSet::Delete(const DosName& pattern) {
  DriveFolder& drive = FolderOf(current_);
  FolderHandle folder;
  if (const ErrorCode code = drive.Enter(folder); code != 0) return code;
  // Deleting goes by the folder as it is now, not as it was a moment ago.
  bool watched = false;
  if (const ErrorCode code = drive.ConfirmNames(folder.Get(), watched); code != 0) return code;
  const std::vector<std::string> names = drive.MatchingFiles(pattern);
  if (names.empty()) return kFileNotFound;
  if (const ErrorCode code = drive.CheckWritable(folder.Get()); code != 0) return code;
  int deleted = 0;
  ErrorCode failure = 0;
  for (const std::string& hostName : names) {
    // A memory image is read back whole before it goes, and checked.
    if (drive.ReadsBack(hostName)) ReadBack(drive, folder.Get(), hostName);
    // Only a plain file is deleted: a link or anything else that took the
    // name since is left alone (and unlinkat never follows a link). Where
    // the watch vouches for the names, the listing says what each is;
    // otherwise it is looked at right before.
    if (!watched) {
      struct stat st{};
      if (::fstatat(folder.Get(), hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
          drive.Removed(hostName);
          continue;
        }
        failure = CodeForHostError(errno, HostPlace::File);
        break;
      }
      if (!S_ISREG(st.st_mode)) {
        drive.Forget();
        continue;
      }
    }
    if (::unlinkat(folder.Get(), hostName.c_str(), 0) != 0) {
      if (errno == ENOENT) {
        drive.Removed(hostName);
        continue;
      }
      failure = CodeForHostError(errno, HostPlace::File);
      break;
    }
    drive.Removed(hostName);
    ++deleted;
  }
  // The names gone for good before the step is over (with sync).
  if (deleted > 0) {
    if (const ErrorCode code = drive.SyncFolder(folder.Get()); code != 0 && failure == 0)
      failure = code;
  }
  if (failure != 0) return failure;
  return deleted > 0 ? 0 : kFileNotFound;
}

void DriveSet::ReadBack(DriveFolder& drive, int folder, const std::string& hostName) {
  UniqueFd file;
  std::size_t got = 0;
  std::uint64_t at = 0;
  readBack_.resize(kReadBackBytes);
  // A file that cannot be opened (gone, or taken by something else) is left
  // to the deletion; what opens is read to its end or to a failing read.
  if (OpenDriveFileToRead(folder, hostName, file, std::span<char>(readBack_), got,
                          drive.ReadsFromTheDisk(hostName)) != 0)
    return;
  for (;;) {
    drive.Moved(got);
    drive.CheckRead(hostName, at, readBack_.data(), got);
    at += got;
    if (got < readBack_.size()) break;
    const ssize_t n = ::pread(file.Get(), readBack_.data(), readBack_.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got = static_cast<std::size_t>(n);
  }
  // A read that failed or ended early leaves the rest unread: short.
  drive.CheckEnd(hostName, at);
}

ErrorCode DriveSet::WriteMemoryImage(std::string_view name, const std::uint8_t* memory,
                                     std::uint16_t segment, std::uint16_t offset,
                                     std::uint16_t length) {
  const auto dosName = ParseDosName(name);
  if (!dosName) return kPathFileAccessError;
  DriveFolder& drive = FolderOf(current_);
  // Emptied under a channel, the file would no longer hold what it counts.
  if (AlreadyOpen(drive, *dosName, FileMode::Append)) return kFileAlreadyOpen;
  FolderHandle folder;
  if (const ErrorCode code = drive.Enter(folder); code != 0) return code;
  if (drive.WriteProtected()) return kPermissionDenied;
  std::string hostName;
  UniqueFd file;
  std::uint64_t held = 0;
  bool made = false;
  if (const ErrorCode code =
          OpenForWriting(drive, folder.Get(), *dosName, name, drive.FindFile(*dosName, name),
                         FileAccess::Create, hostName, file, held, made);
      code != 0)
    return code;
  // A new file could be made, so the folder lets us write; a file that was
  // there may be writable in a folder that is not, and is then left alone.
  if (!made) {
    if (const ErrorCode code = drive.CheckWritable(folder.Get()); code != 0) return code;
  }
  // Emptied only now that it is known to be a plain file of the drive.
  ErrorCode code = 0;
  if (held > 0 && ::ftruncate(file.Get(), 0) != 0) code = CodeForHostError(errno, HostPlace::File);
  drive.Record(hostName, code == 0 ? 0 : held);
  if (code != 0) return code;
  drive.Began(hostName, true);

  // The memory image: its header, then the bytes, taken from memory as they
  // are. Offsets wrap within the segment as on an 8086, and addresses past
  // 1 MB wrap to 0.
  const auto header = MemoryImageHeader(segment, offset, length);
  std::string_view pieces[4] = {std::string_view(header.data(), header.size())};
  std::size_t count = 1;
  const std::size_t base = static_cast<std::size_t>(segment) * 16;
  for (std::size_t done = 0; done < length; ++count) {
    const auto within = static_cast<std::uint16_t>(offset + done);
    const std::size_t at = (base + within) & (kRealModeBytes - 1);
    const std::size_t run =
        std::min({std::size_t{length} - done, std::size_t{0x10000} - within, kRealModeBytes - at});
    pieces[count] = std::string_view(reinterpret_cast<const char*>(memory) + at, run);
    done += run;
  }
  const std::uint64_t total = header.size() + static_cast<std::uint64_t>(length);

  // An image the count says cannot fit is not begun; the count is read
  // afresh first, in case the operator made room. A folder that cannot be
  // read again keeps the count it had, which already says the image does
  // not fit: the step fails as a full disk either way.
  std::uint64_t bytes = 0;
  if (total > drive.RoomToGrow(0)) (void)drive.Confirm(folder.Get());
  code = total > drive.RoomToGrow(0)
             ? kDiskFull
             : drive.Write(file.Get(), hostName, bytes, std::span(pieces, count));
  if (code == 0 && ::close(file.Release()) != 0 && errno != EINTR)
    code = CodeForHostError(errno, HostPlace::File);
  if (code != 0) {
    // No partial image is left behind: it is removed, and the space is free.
    file.Reset();
    if (::unlinkat(folder.Get(), hostName.c_str(), 0) == 0 || errno == ENOENT) drive.Removed(hostName);
    // The step has failed already and says so with its first failure; a
    // removal the sync cannot make durable changes nothing the program is
    // told.
    (void)drive.SyncFolder(folder.Get());
    return code;
  }
  // A new image's name is durable only once its bytes are (with sync).
  return made ? drive.SyncFolder(folder.Get()) : 0;
}
