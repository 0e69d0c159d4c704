// One channel of the program: a file of a drive open for input (read from
// the start, item by item) or append (lines buffered, written at its end).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/item_rules.h"
#include "platform/virtual_pc/host/drives/drive_folder.h"
#include "platform/virtual_pc/host/unique_fd.h"

class Channel {
 public:
  // Appended text waits here until the channel is closed or the buffer is
  // full: one write for 283 of the floppy test's lines. A file opened for
  // input is read a cluster's worth at a time, 4 KB, as a drive gives it.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  static constexpr std::size_t kReadBytes = 4096;

  bool IsOpen() const { return fd_.Valid(); }
  FileMode Mode() const { return mode_; }
  // The channel has the file of that DOS name of the drive open.
  bool Holds(const DriveFolder& drive, const DosName& name) const {
    return IsOpen() && drive_ == &drive && name_ == name;
  }

  // Takes over a file of drive that holds `bytes`.
  void Open(UniqueFd fd, FileMode mode, DriveFolder& drive, const DosName& name,
            std::string hostName, std::uint64_t bytes);
  // Opens the file of drive that is hostName in folder for input, its first
  // part read at once (OpenDriveFileToRead): 0, or the code, and the channel
  // stays closed. The channel must be closed.
  [[nodiscard]] ErrorCode OpenToRead(int folder, DriveFolder& drive, const DosName& name,
                                     const std::string& hostName);
  // The text and CR LF. A file of the channel only ever holds whole lines:
  // when the drive is full, the buffered lines that fit are written, the
  // rest and this line are dropped (the test's handler starts the file
  // afresh), and the code comes back; any other failure keeps the lines not
  // written, for the retried step. The channel stays open.
  [[nodiscard]] ErrorCode WriteLine(std::string_view text);
  [[nodiscard]] ErrorCode ReadItem(FixedText<kMaxItem>& item);
  // Writes out what is buffered and closes. When the write fails the channel
  // stays open: a full drive drops the text, so that closing again succeeds;
  // any other failure keeps it, to be written when the close is retried.
  [[nodiscard]] ErrorCode Close();
  // Closes, writing out what the drive takes and ignoring every failure.
  void CloseQuietly();

  // The work done through this channel since the machine started, over all
  // the files it had open: items read, and lines taken by WriteLine.
  std::uint64_t ItemsRead() const { return itemsRead_; }
  std::uint64_t LinesWritten() const { return linesWritten_; }

 private:
  [[nodiscard]] ErrorCode TakeLine(std::string_view text);
  [[nodiscard]] ErrorCode NextItem(FixedText<kMaxItem>& item);
  [[nodiscard]] ErrorCode Flush();
  // Writes whole lines; see WriteLine.
  [[nodiscard]] ErrorCode PutLines(std::string_view lines);
  [[nodiscard]] ErrorCode PutLongLine(std::string_view text);
  // A refused write: the file is cut back to the last whole line it took.
  void KeepWholeLines(std::uint64_t before, std::string_view written);

  UniqueFd fd_;
  FileMode mode_ = FileMode::Input;
  DriveFolder* drive_ = nullptr;
  DosName name_{};
  std::string hostName_;
  std::uint64_t bytes_ = 0;  // what the file holds on the drive
  std::array<char, kBufferBytes> buffer_{};
  std::size_t buffered_ = 0;              // append: bytes waiting
  std::size_t readAt_ = 0, readEnd_ = 0;  // input: the unread part of the buffer
  std::uint64_t readFrom_ = 0;            // input: where the next read starts in the file
  ItemReading reading_;   // input: between items and reads (item_rules.h)
  std::uint64_t itemsRead_ = 0, linesWritten_ = 0;
};
