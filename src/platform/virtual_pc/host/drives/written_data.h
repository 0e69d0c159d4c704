// What the program wrote to a drive's files in this run, kept as a CRC-32
// a block, so that the drive can check what comes back: every read of such
// a file, and the memory images read back whole before they are deleted.
// Only a file the run made or emptied is known; one written elsewhere than
// at the end of what is known (or cut back) is forgotten, as is one that
// the drive finds changed in size behind its back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A part of a file that came back other than it was written: the block at
// `offset` (`length` bytes of it known), with the checksums of what was
// written and of what was read; a file that came back shorter than written
// has `found` of what it gave and `short` set.
struct DataMismatch {
  std::uint64_t offset = 0, length = 0;
  std::uint32_t expected = 0, found = 0;
  bool shortFile = false;
};

class WrittenData {
 public:
  static constexpr std::uint64_t kBlockBytes = 4096;

  // The file is new or emptied: what it holds from now on is known.
  // readBack: it is read back whole before it is deleted (a memory image).
  void Begin(std::string_view hostName, bool readBack = false);
  // Bytes written at offset; the file stays known only where that is the
  // end of what is known.
  void Wrote(std::string_view hostName, std::uint64_t offset, const char* data, std::size_t n);
  // The file was cut back, removed, or changed where the drive does not
  // follow: nothing of it is known any more.
  void Forget(std::string_view hostName);

  bool Known(std::string_view hostName) const;
  std::uint64_t KnownBytes(std::string_view hostName) const;
  bool ReadBack(std::string_view hostName) const;

  // Bytes read at offset, against what was written: the first block that
  // differs, if any (only blocks the read covers from their start to their
  // known end are compared). A block that differed is taken as what it now
  // holds, so that the same damage is told once, and a further change again.
  std::optional<DataMismatch> Check(std::string_view hostName, std::uint64_t offset,
                                    const char* data, std::size_t n);
  // The file ended at `end` when read: shorter than written is a mismatch.
  std::optional<DataMismatch> CheckEnd(std::string_view hostName, std::uint64_t end);

 private:
  struct File {
    std::uint64_t bytes = 0;            // known from offset 0
    std::vector<std::uint32_t> blocks;  // each block's CRC-32 over its bytes so far
    bool readBack = false;
  };
  File* Find(std::string_view hostName);
  const File* Find(std::string_view hostName) const;
  std::unordered_map<std::string, File> files_;
};
