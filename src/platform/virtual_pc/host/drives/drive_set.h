// The drives and channels of the virtual PC: drives A, B and C, the current
// drive, channels 1 and 2, and the steps of the file operations. Each step
// runs once and gives back 0 or the code to raise; dos_files.cpp raises it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/channel.h"
#include "platform/virtual_pc/host/drives/drive_folder.h"
#include "platform/virtual_pc/clock.h"
#include "platform/virtual_pc/failure_site.h"
#include "platform/virtual_pc/machine_options.h"

// What the default drive folders are made from (the process environment).
struct DriveEnvironment {
  const char* xdgStateHome = nullptr;
  const char* home = nullptr;
};

inline constexpr int kDriveLetters = 3;  // A, B, C
inline constexpr int kChannels = 2;

// A file the program made or wrote in this run, still on its drive at the
// end: the program could not delete it (a read-only mount, Esc at a prompt).
struct FileLeft {
  int drive = 0;          // 0 A, 1 B, 2 C
  std::string name;       // in the drive's folder
  std::string hostPath;   // the folder's path and the name
};

class DriveSet {
 public:
  DriveSet(const MachineOptions& options, const DriveEnvironment& environment, Clock& clock);
  ~DriveSet();
  DriveSet(const DriveSet&) = delete;
  DriveSet& operator=(const DriveSet&) = delete;
  // At the end of the program: close what is open, ignoring failures.
  void CloseAllQuietly();
  // The files the run wrote that are still there.
  std::vector<FileLeft> FilesLeft() const;

  // ---- Steps of the file operations on the current drive.
  [[nodiscard]] ErrorCode Open(std::string_view name, FileMode mode, int channel);
  [[nodiscard]] ErrorCode WriteLine(int channel, std::string_view text);
  [[nodiscard]] ErrorCode ReadItem(int channel, FixedText<kMaxItem>& item);
  [[nodiscard]] ErrorCode Close(int channel);
  [[nodiscard]] ErrorCode CloseAll();
  // An open that failed inside an error handler and was skipped there (the
  // disk-full handler's reopen of the copy file, while the diskette refuses
  // it): the channel, closed, makes that open at its next write or read,
  // on the drive that was current, and that step fails with the open's code
  // for as long as the open does. Once the fault is put right, the retried
  // step goes on into the file as the handler meant it to. An open or close
  // of the channel asked for since replaces it.
  void OpenAtNextUse(std::string_view name, FileMode mode, int channel);
  bool OpensAtNextUse(int channel) const;
  // Deletes the regular files that the name (wildcards allowed) matches;
  // 53 when there is none.
  [[nodiscard]] ErrorCode Delete(std::string_view name);
  [[nodiscard]] ErrorCode Delete(const DosName& pattern);
  // The image of `length` bytes of memory at segment:offset.
  [[nodiscard]] ErrorCode WriteMemoryImage(std::string_view name, const std::uint8_t* memory,
                                           std::uint16_t segment, std::uint16_t offset,
                                           std::uint16_t length);

  // The machine's nanoseconds the bytes every drive moved since the last call
  // take at its pace; a step that failed takes at least a sector's time on
  // the current drive.
  std::int64_t TakeOwedNanos(bool failed);

  // ---- The command interpreter's view. Drives are 0 (A), 1 (B), 2 (C).
  int CurrentDrive() const { return current_; }
  const DriveFolder& CurrentFolder() const { return FolderOf(current_); }
  // A one-drive machine holds the diskette of one letter at a time: making
  // the other letter current first asks for its diskette.
  bool NeedsDiskette(int drive) const;
  void Select(int drive);

  // ---- For the machine's own controls and for tests.
  DriveFolder& Drive(int drive) { return FolderOf(drive); }
  // Channel 1 or 2.
  const Channel& ChannelState(int channel) const {
    return channels_[static_cast<std::size_t>(channel - 1)];
  }

  // Told of every part of a file that came back changed.
  std::function<void(const DriveCorruption& corruption)> onCorruption;

 private:
  DriveFolder& FolderOf(int drive);
  const DriveFolder& FolderOf(int drive) const;
  Channel* ChannelAt(int channel);
  // The open left for the channel's next use, if any: 0 once it is made.
  [[nodiscard]] ErrorCode OpenLeftForUse(int channel);
  // A channel has that file of the drive open, and it or the new use would
  // write it: the file is already open (55). Two channels may read one file.
  bool AlreadyOpen(const DriveFolder& drive, const DosName& name, FileMode mode) const;
  // Reads a file back whole and checks it against what was written.
  void ReadBack(DriveFolder& drive, int folder, const std::string& hostName);
  static constexpr std::size_t kReadBackBytes = 64 * 1024;
  std::vector<char> readBack_;

  std::vector<std::unique_ptr<DriveFolder>> folders_;  // A, B, C (B unused on one drive)
  bool oneFloppy_ = false;
  int floppyHolds_ = 0;  // one drive: the letter whose diskette is in it
  int current_ = 2;      // the program starts on C:
  std::array<Channel, kChannels> channels_{};
  struct LaterOpen {
    std::string name;
    FileMode mode = FileMode::Input;
    int drive = 0;
  };
  std::array<std::optional<LaterOpen>, kChannels> later_{};
};
