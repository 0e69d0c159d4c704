// The checksums of what was written, block by block: the CRC-32 of zlib and
// gzip, computed by the storage library's folding code (about 30 GB/s on a
// processor with carry-less multiply, against zlib's 3), so that checking
// every read costs the drive little.
#include "platform/virtual_pc/host/drives/written_data.h"

#include <isa-l/crc.h>

#include <algorithm>

namespace {

constexpr std::uint32_t kEmptyCrc = 0;  // of no bytes at all

std::uint32_t Crc(std::uint32_t crc, const char* data, std::size_t n) {
  // Chained as zlib's is: the CRC so far goes on over the next bytes.
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data),
                         static_cast<std::uint64_t>(n));
}

}  // namespace

WrittenData::File* WrittenData::Find(std::string_view hostName) {
  const auto it = files_.find(std::string(hostName));
  return it == files_.end() ? nullptr : &it->second;
}

const WrittenData::File* WrittenData::Find(std::string_view hostName) const {
  const auto it = files_.find(std::string(hostName));
  return it == files_.end() ? nullptr : &it->second;
}

void WrittenData::Begin(std::string_view hostName, bool readBack) {
  File& file = files_[std::string(hostName)];
  file = File{};
  file.readBack = readBack;
}

void WrittenData::Wrote(std::string_view hostName, std::uint64_t offset, const char* data,
                        std::size_t n) {
  File* file = Find(hostName);
  if (file == nullptr || n == 0) return;
  if (offset != file->bytes) {
    Forget(hostName);
    return;
  }
  while (n > 0) {
    const std::uint64_t block = file->bytes / kBlockBytes;
    const std::uint64_t into = file->bytes % kBlockBytes;
    const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(n, kBlockBytes - into));
    if (into == 0) file->blocks.push_back(kEmptyCrc);
    file->blocks[block] = Crc(file->blocks[block], data, run);
    file->bytes += run;
    data += run;
    n -= run;
  }
}

void WrittenData::Forget(std::string_view hostName) { files_.erase(std::string(hostName)); }

bool WrittenData::Known(std::string_view hostName) const { return Find(hostName) != nullptr; }

std::uint64_t WrittenData::KnownBytes(std::string_view hostName) const {
  const File* file = Find(hostName);
  return file == nullptr ? 0 : file->bytes;
}

bool WrittenData::ReadBack(std::string_view hostName) const {
  const File* file = Find(hostName);
  return file != nullptr && file->readBack;
}

std::optional<DataMismatch> WrittenData::Check(std::string_view hostName, std::uint64_t offset,
                                               const char* data, std::size_t n) {
  File* file = Find(hostName);
  if (file == nullptr) return std::nullopt;
  std::optional<DataMismatch> first;
  // The blocks the read covers from their start.
  std::uint64_t block = (offset + kBlockBytes - 1) / kBlockBytes;
  for (;; ++block) {
    const std::uint64_t start = block * kBlockBytes;
    if (start >= file->bytes) break;
    const std::uint64_t end = std::min(start + kBlockBytes, file->bytes);
    if (end > offset + n) break;  // the read ends inside the block's known part
    const std::uint32_t found = Crc(kEmptyCrc, data + (start - offset),
                                    static_cast<std::size_t>(end - start));
    std::uint32_t& expected = file->blocks[static_cast<std::size_t>(block)];
    if (found != expected && !first) first = DataMismatch{start, end - start, expected, found, false};
    expected = found;
  }
  return first;
}

std::optional<DataMismatch> WrittenData::CheckEnd(std::string_view hostName, std::uint64_t end) {
  File* file = Find(hostName);
  if (file == nullptr || end >= file->bytes) return std::nullopt;
  DataMismatch m{end, file->bytes - end, 0, 0, true};
  Forget(hostName);  // told once; what it now holds is no longer known
  return m;
}
