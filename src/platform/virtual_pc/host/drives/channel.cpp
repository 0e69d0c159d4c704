// Channels: buffered appends that keep to the drive's cluster count, and
// items read up to a comma or a line end.
#include "platform/virtual_pc/host/drives/channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "platform/virtual_pc/host/drives/host_errors.h"
#include "platform/virtual_pc/host/drives/safe_open.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The length of the longest part of text, at most limit, that ends a line.
std::size_t WholeLines(std::string_view text, std::uint64_t limit) {
  std::size_t length = text.size() < limit ? text.size() : static_cast<std::size_t>(limit);
  while (length > 0 && text[length - 1] != '\n') --length;
  return length;
}

}  // namespace

void Channel::Open(UniqueFd fd, FileMode mode, DriveFolder& drive, const DosName& name,
                   std::string hostName, std::uint64_t bytes) {
  if (IsOpen()) drive_->FileClosed();
  drive.FileOpened();
  fd_ = std::move(fd);
  mode_ = mode;
  drive_ = &drive;
  name_ = name;
  hostName_ = std::move(hostName);
  bytes_ = bytes;
  buffered_ = 0;
  readAt_ = readEnd_ = 0;
  readFrom_ = 0;
  reading_ = ItemReading{};
}

ErrorCode Channel::OpenToRead(int folder, DriveFolder& drive, const DosName& name,
                              const std::string& hostName) {
  std::size_t got = 0;
  bool readFailed = false;
  const bool fromTheDisk = drive.ReadsFromTheDisk(hostName);
  UniqueFd file = drive.TakeKeptForReading(hostName);
  if (file.Valid()) {
    // The file the name still holds, open from its last read.
    if (fromTheDisk) (void)::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);
    ssize_t n;
    do n = ::pread(file.Get(), buffer_.data(), kReadBytes, 0);
    while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;  // a failed read is met again at the next
    readFailed = n < 0;
  } else if (const ErrorCode code =
                 OpenDriveFileToRead(folder, hostName, file, std::span<char>(buffer_.data(), kReadBytes),
                                     got, fromTheDisk, &readFailed);
             code != 0) {
    return code;
  }
  Open(std::move(file), FileMode::Input, drive, name, hostName, 0);
  drive.Moved(got);
  drive.CheckRead(hostName, 0, buffer_.data(), got);
  if (got < kReadBytes && !readFailed) drive.CheckEnd(hostName, got);  // a short read: the file's end
  readEnd_ = got;
  readFrom_ = got;
  return 0;
}

void Channel::KeepWholeLines(std::uint64_t before, std::string_view written) {
  const std::size_t keep = WholeLines(written, written.size());
  if (keep == written.size()) return;
  if (::ftruncate(fd_.Get(), static_cast<off_t>(before + keep)) == 0) {
    bytes_ = before + keep;
    drive_->Record(hostName_, bytes_);
  }
}

ErrorCode Channel::PutLines(std::string_view lines) {
  if (drive_->WriteProtected()) return kPermissionDenied;
  std::uint64_t room = drive_->RoomToGrow(bytes_);
  if (lines.size() > room && drive_->Recount()) room = drive_->RoomToGrow(bytes_);
  const std::size_t length = lines.size() <= room ? lines.size() : WholeLines(lines, room);
  const std::uint64_t before = bytes_;
  if (const ErrorCode code = drive_->Write(fd_.Get(), hostName_, bytes_, lines.data(), length);
      code != 0) {
    KeepWholeLines(before, lines.substr(0, static_cast<std::size_t>(bytes_ - before)));
    return code;
  }
  return length == lines.size() ? 0 : kDiskFull;
}

ErrorCode Channel::PutLongLine(std::string_view text) {
  if (drive_->WriteProtected()) return kPermissionDenied;
  const std::uint64_t before = bytes_;
  ErrorCode code = drive_->Write(fd_.Get(), hostName_, bytes_, text.data(), text.size());
  if (code == 0)
    code = drive_->Write(fd_.Get(), hostName_, bytes_, kLineEnd.data(), kLineEnd.size());
  if (code != 0 && ::ftruncate(fd_.Get(), static_cast<off_t>(before)) == 0) {
    bytes_ = before;
    drive_->Record(hostName_, bytes_);
  }
  return code;
}

ErrorCode Channel::Flush() {
  if (buffered_ == 0) return 0;
  const std::uint64_t before = bytes_;
  const ErrorCode code = PutLines(std::string_view(buffer_.data(), buffered_));
  // What went out are whole lines (a write cut short keeps only those).
  const std::size_t written = static_cast<std::size_t>(bytes_ - before);
  if (code == 0 || code == kDiskFull) {
    // A full diskette is the test's normal course: its handler starts the
    // file afresh and the failing line goes into it, so what did not fit
    // goes with the old file.
    buffered_ = 0;
    return code;
  }
  // Any other failure keeps the lines not written, to go out at the retried
  // step once the fault is put right.
  std::memmove(buffer_.data(), buffer_.data() + written, buffered_ - written);
  buffered_ -= written;
  return code;
}

ErrorCode Channel::WriteLine(std::string_view text) {
  const ErrorCode code = TakeLine(text);
  if (code == 0) ++linesWritten_;
  return code;
}

ErrorCode Channel::ReadItem(FixedText<kMaxItem>& item) {
  const ErrorCode code = NextItem(item);
  if (code == 0) ++itemsRead_;
  return code;
}

ErrorCode Channel::TakeLine(std::string_view text) {
  if (!IsOpen() || mode_ != FileMode::Append) return kIllegalFunctionCall;
  // A diskette whose lock switch has moved refuses the line at once; what
  // is buffered stays, to go out once the switch is back.
  if (drive_->WriteProtected()) return kPermissionDenied;
  const std::size_t length = text.size() + kLineEnd.size();
  // A line the drive cannot take fails at this WriteLine, not later at the
  // close: the lines before it go out, so that what fits is kept in order.
  bool fits = buffered_ + length <= drive_->RoomToGrow(bytes_);
  // Before the program hears that the drive is full, the count is read
  // afresh, in case the operator made room.
  if (!fits && drive_->Recount()) fits = buffered_ + length <= drive_->RoomToGrow(bytes_);
  if (!fits || buffered_ + length > buffer_.size()) {
    if (const ErrorCode code = Flush(); code != 0) return code;
  }
  if (length > drive_->RoomToGrow(bytes_)) return kDiskFull;
  if (length > buffer_.size()) return PutLongLine(text);
  std::memcpy(buffer_.data() + buffered_, text.data(), text.size());
  std::memcpy(buffer_.data() + buffered_ + text.size(), kLineEnd.data(), kLineEnd.size());
  buffered_ += length;
  return 0;
}

ErrorCode Channel::NextItem(FixedText<kMaxItem>& item) {
  item.Clear();
  if (!IsOpen() || mode_ != FileMode::Input) return kIllegalFunctionCall;
  reading_.any = false;
  for (;;) {
    if (readAt_ == readEnd_) {
      // At the channel's own place in the file: the open read the first
      // part at an offset, as every read is made.
      if (drive_->ReadsFromTheDisk(hostName_))
        (void)::posix_fadvise(fd_.Get(), 0, 0, POSIX_FADV_DONTNEED);  // from the disk, not the cache
      const ssize_t n =
          ::pread(fd_.Get(), buffer_.data(), kReadBytes, static_cast<off_t>(readFrom_));
      if (n < 0) {
        if (errno == EINTR) continue;
        return CodeForHostError(errno, HostPlace::File);
      }
      if (n == 0) {
        drive_->CheckEnd(hostName_, readFrom_);
        return reading_.any ? 0 : kInputPastEnd;  // the last line may lack its CR LF
      }
      drive_->Moved(static_cast<std::uint64_t>(n));
      drive_->CheckRead(hostName_, readFrom_, buffer_.data(), static_cast<std::size_t>(n));
      readAt_ = 0;
      readEnd_ = static_cast<std::size_t>(n);
      readFrom_ += static_cast<std::uint64_t>(n);
    }
    bool ended = false;
    readAt_ += TakeItem(reading_, buffer_.data() + readAt_, readEnd_ - readAt_, item, ended);
    if (ended) return 0;
  }
}

ErrorCode Channel::Close() {
  if (!IsOpen()) return 0;
  if (mode_ == FileMode::Append) {
    if (const ErrorCode code = Flush(); code != 0) return code;
  }
  drive_->FileClosed();
  if (mode_ == FileMode::Input) {
    // Read only: nothing to report at its close, and the drive may keep it
    // for the next open of the same file.
    drive_->KeepOpenForReading(hostName_, std::move(fd_));
    return 0;
  }
  // Linux closes the descriptor even when close reports a failure.
  const int result = ::close(fd_.Release());
  if (result != 0 && errno != EINTR) return CodeForHostError(errno, HostPlace::File);
  return 0;
}

void Channel::CloseQuietly() {
  if (!IsOpen()) return;
  // Quietly: what the drive cannot take is dropped, and nobody is told.
  if (mode_ == FileMode::Append) (void)Flush();
  fd_.Reset();
  drive_->FileClosed();
  buffered_ = 0;
}
