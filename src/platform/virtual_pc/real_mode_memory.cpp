// The real-mode memory's mapping: shared anonymous pages for the megabyte,
// and the first 64 KB of them mapped once more just above it, all in one
// reserved range.
#include "platform/virtual_pc/real_mode_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace {

constexpr std::size_t kMapped = RealModeMemory::kBytes + RealModeMemory::kWrapBytes;

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

RealModeMemory::RealModeMemory() {
  // The whole range reserved first, so that the two views sit side by side.
  void* range = mmap(nullptr, kMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) Fail("mmap");
  auto* bytes = static_cast<std::uint8_t*>(range);
  // Shared pages, so that a second view of them is the same memory (no file
  // behind them: nothing a file size limit could refuse).
  const bool mapped =
      mmap(bytes, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED &&
      // Of a shared mapping, a move of no bytes is a second view of its pages.
      mremap(bytes, 0, kWrapBytes, MREMAP_MAYMOVE | MREMAP_FIXED, bytes + kBytes) != MAP_FAILED;
  if (!mapped) {
    const int error = errno;
    munmap(range, kMapped);
    errno = error;
    Fail("mmap");
  }
  bytes_ = bytes;
}

RealModeMemory::~RealModeMemory() { munmap(bytes_, kMapped); }
