// One drive of the virtual PC: a host folder, the listing of its files as DOS
// names, and the count of 512-byte clusters they take against the drive's
// capacity.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual_pc/clock.h"
#include "platform/virtual_pc/host/drives/dos_name.h"
#include "platform/virtual_pc/host/drives/folder_watch.h"
#include "platform/virtual_pc/host/drives/listing.h"
#include "platform/virtual_pc/host/drives/written_data.h"
#include "platform/virtual_pc/host/unique_fd.h"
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
  // Every write is made durable before the step ends, and the folder after
  // a file is made or removed, so that the disk itself is exercised.
  bool sync = false;
  // A fixed disk keeps its folder open between steps (opened again by name
  // whenever the listing is checked); a diskette drive opens it for every
  // step, so that no descriptor keeps its stick from being pulled, except
  // while a channel has one of its files open (which holds the stick
  // anyway): then it keeps the folder as a fixed disk does.
  bool fixed = false;
  // Bytes a second the drive moves on the machine's clock; 0: at the host's
  // own speed.
  std::uint64_t bytesPerSecond = 0;
  // What the program wrote is checked when it comes back.
  bool verify = false;
};

// The folder as one step holds it: a descriptor of its own, or the one a
// fixed disk keeps.
struct FolderHandle {
  UniqueFd owned;
  int fd = -1;
  int Get() const { return fd; }
};

class DriveFolder {
 public:
  using Entry = ListedEntry;

  // clock: the virtual PC's, whose monotonic time paces the listing checks.
  DriveFolder(DriveConfig config, Clock& clock) : config_(std::move(config)), clock_(clock) {}

  bool WriteProtected() const { return config_.writeProtected; }
  // The diskette's lock switch moved: from the next step on the drive
  // refuses, or takes, writes; files open for writing included.
  void SetWriteProtected(bool on) { config_.writeProtected = on; }
  // With sync: makes the folder's names durable (a file made or removed);
  // otherwise nothing. 0 or the code.
  [[nodiscard]] ErrorCode SyncFolder(int folder) const;
  // Whether a step may make, change or remove files of the folder: 0, or 70
  // when the drive is write-protected or the host will not let us write in
  // the folder (a read-only folder or mount), even where a file in it is
  // writable itself.
  [[nodiscard]] ErrorCode CheckWritable(int folder) const;
  const std::string& Folder() const { return config_.folder; }

  // The folder's stamp is compared (and a fixed disk's folder opened again
  // by name) at most this often: a change from outside shows within a tenth
  // of a second, sooner than an operator can make one by hand, and a busy
  // test pays for few checks.
  static constexpr std::int64_t kListingAgeNanos = 100'000'000;

  // Opens the folder for one operation and brings the listing up to date:
  // 0, or 71 when the drive has no folder (no diskette) and 57 on a fault.
  [[nodiscard]] ErrorCode Enter(FolderHandle& folder);
  // Rereads the listing unless this operation's Enter just read it: before
  // the program is told that a name is missing.
  [[nodiscard]] ErrorCode Confirm(int folder);
  // The listing's names as the folder holds them now, before files are
  // deleted by name: the folder watch says whether anyone else changed a
  // name since the listing was read, and only then is it read again (a
  // folder of thousands of files is not read for every deletion). watched:
  // the watch vouches for every name, and what the listing says of each.
  [[nodiscard]] ErrorCode ConfirmNames(int folder, bool& watched);
  // Rereads the listing, opening the folder itself: before the program is
  // told that the drive is full. False when the folder cannot be read.
  bool Recount();
  // Before a file the listing lacks is made: makes sure that no file of
  // that DOS name, in any spelling, has come into the folder since the
  // listing was read, so that a file the operator put there is found, not
  // made twice. The folder watch tells whether anyone else has changed the
  // folder's names (then the listing is read again); without one, the
  // folder's names are looked through. A name the listing says something
  // else holds is read afresh too. The stamp comparison of Enter, at most
  // every kListingAgeNanos, is not enough here: a file put there by hand
  // within that tenth of a second would be missed and its name made twice
  // in another case. Looking at the folder's stamp before each create (and
  // noting it after the drive's own) costs a memory image as much as the
  // watch does, and where the host keeps the folder's times coarse a change
  // in the same tick as the drive's own would not show. The watch tells
  // names, so it has no such gap.
  [[nodiscard]] ErrorCode Recheck(int folder, const DosName& name);
  // The listing may be stale; the next Enter reads it again.
  void Forget() { listed_ = false; }

  // A channel opened, or closed, a file of the drive. A diskette drive keeps
  // its folder (and a file kept for reading) while one is open, and lets
  // them go with the last, so that nothing holds its stick.
  void FileOpened() { ++openFiles_; }
  void FileClosed() {
    if (openFiles_ > 0 && --openFiles_ == 0 && !config_.fixed) {
      kept_.Reset();
      keptForReading_.Reset();
    }
  }

  // What the listing holds (see Listing).
  const Entry* FindFile(const DosName& name, std::string_view spelled) const {
    return listing_.FindFile(name, spelled);
  }
  bool TakenByOther(const DosName& name) const { return listing_.TakenByOther(name); }
  std::vector<std::string> MatchingFiles(const DosName& pattern) const {
    return listing_.MatchingFiles(pattern);
  }

  // A file of the drive now holds that many bytes (added when new).
  void Record(std::string_view hostName, std::uint64_t bytes);
  void Removed(std::string_view hostName);
  // The files the program made or wrote in this run and has not deleted
  // since: those still in the folder, at the end, are named (FilesLeft).
  void Wrote(std::string_view hostName) { wroteTo_.emplace(hostName); }
  std::vector<std::string> FilesLeft() const;
  // How many bytes a file that now holds `bytes` may still grow by.
  std::uint64_t RoomToGrow(std::uint64_t bytes) const;

  // ---- A file read, kept open once its channel is closed: the program opens
  // the same source again at every step, and a drive that still has it open
  // need not look it up and open it again. It is taken back for the same
  // name only while the folder watch says nothing has touched that name
  // since (what is read is then the very file the name holds, which was a
  // plain file when it was opened); anything else closes it. A diskette
  // drive keeps it only while a channel holds another of its files.
  void KeepOpenForReading(std::string_view hostName, UniqueFd file);
  UniqueFd TakeKeptForReading(std::string_view hostName);

  // The drive's pace: every byte it reads or writes takes its time on the
  // machine's clock. Moved counts bytes read (the writes count themselves);
  // TakeOwedNanos gives the machine's nanoseconds the bytes moved since the
  // last call take at the drive's rate (a step that failed having moved less
  // than a sector takes a sector's time: the drive turned to find out), the
  // part of a nanosecond left over kept for the next.
  void Moved(std::uint64_t bytes) {
    moved_ += bytes;
    movedInAll_ += bytes;
  }
  std::int64_t TakeOwedNanos(bool failed);
  // Bytes read and written since the machine started, and the writes that
  // reached the host (each made durable on a synced drive).
  std::uint64_t BytesMoved() const { return movedInAll_; }
  std::uint64_t HostWrites() const { return hostWrites_; }

  // ---- What comes back, against what the program wrote (written_data.h).
  // A file the program made or emptied; readBack: read back whole before it
  // is deleted (a memory image).
  void Began(std::string_view hostName, bool readBack = false) {
    if (config_.verify) written_.Begin(hostName, readBack);
  }
  // A file opened to be written at its end, holding `bytes`: what is known
  // of it stays known only if it holds what was written.
  void Continues(std::string_view hostName, std::uint64_t bytes) {
    if (written_.KnownBytes(hostName) != bytes) written_.Forget(hostName);
  }
  bool ReadsBack(std::string_view hostName) const { return written_.ReadBack(hostName); }
  // A file the program wrote on a synced drive is read from the disk, its
  // cached pages dropped first.
  bool ReadsFromTheDisk(std::string_view hostName) const {
    return config_.sync && written_.Known(hostName);
  }
  // Bytes read at offset, and the end of the file where a read found it:
  // what differs from what was written is told to onMismatch.
  void CheckRead(std::string_view hostName, std::uint64_t offset, const char* data,
                 std::size_t n);
  void CheckEnd(std::string_view hostName, std::uint64_t end);
  std::function<void(std::string_view hostName, const DataMismatch& mismatch)> onMismatch;

  // Writes data onto a file of the drive that holds `bytes`; `bytes` and
  // the count follow what was written, all of it or the part before the
  // host refused (then its code comes back). The caller has asked
  // RoomToGrow first.
  [[nodiscard]] ErrorCode Write(int fd, std::string_view hostName, std::uint64_t& bytes,
                                const char* data, std::size_t length);
  // The same for data in several pieces, written in order. With sync, what
  // was written is durable when it returns.
  [[nodiscard]] ErrorCode Write(int fd, std::string_view hostName, std::uint64_t& bytes,
                                std::span<const std::string_view> pieces);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const struct stat& st);
  [[nodiscard]] ErrorCode Rescan(int folder);
  // The watch's word since the last look: someone else changed the names.
  bool ChangedByOthers();

  DriveConfig config_;
  Clock& clock_;
  bool listed_ = false;
  bool fresh_ = false;  // the listing was read by this operation's Enter
  Stamp stamp_{};
  std::int64_t checkedAt_ = 0;  // monotonic nanoseconds of the last comparison
  UniqueFd kept_;               // the folder between checks (see DriveConfig::fixed)
  int openFiles_ = 0;           // files of the drive that channels hold open
  FolderWatch watch_;           // started at every reading of the listing
  Listing listing_;
  std::uint64_t usedClusters_ = 0;
  std::uint64_t capacityClusters_ = 0;
  WrittenData written_;
  UniqueFd keptForReading_;
  std::string keptName_;
  // The watch said someone else changed the names while the drive looked
  // for a kept file: the next look at the listing reads the folder again.
  bool changedByOthers_ = false;
  std::set<std::string, std::less<>> wroteTo_;
  std::uint64_t moved_ = 0;       // bytes read or written since TakeOwedNanos
  std::uint64_t movedInAll_ = 0;
  std::uint64_t hostWrites_ = 0;
  std::uint64_t owedRemainder_ = 0;  // of a nanosecond, in bytes x ns / rate
};
