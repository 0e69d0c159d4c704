// The virtual PC's megabyte of real-mode memory, with the wrap of real
// mode built into the mapping: the first 64 KB appear again just above the
// megabyte, so that 16 x segment + offset (at most 16 x 65535 + 65535) is a
// place in the mapping as it is, and the wrap to 0 costs a read nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_image.h"

class RealModeMemory {
 public:
  static constexpr std::size_t kBytes = kRealModeBytes;
  // Above the megabyte: what 16 x 65535 + 65535 reaches, in whole pages.
  static constexpr std::size_t kWrapBytes = std::size_t{64} * 1024;

  // Zeroed. Throws std::system_error when the host gives no mapping.
  RealModeMemory();
  ~RealModeMemory();
  RealModeMemory(const RealModeMemory&) = delete;
  RealModeMemory& operator=(const RealModeMemory&) = delete;

  // Linear addresses 0 to kBytes + kWrapBytes - 1; from kBytes on the same
  // bytes as from 0.
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::uint8_t& operator[](std::size_t linear) { return bytes_[linear]; }
  std::uint8_t operator[](std::size_t linear) const { return bytes_[linear]; }

 private:
  std::uint8_t* bytes_ = nullptr;
};
