// The memory image, as both PCs write it (WriteMemoryImage): a header of
// FDh, then the segment, the offset and the length as little-endian words,
// then the bytes. And real mode's reach: 16 x 65535 + 65535, wrapping past
// 1 MB to 0 as on a PC with the A20 line off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kRealModeBytes = std::size_t{1} << 20;

inline constexpr std::size_t kMemoryImageHeaderBytes = 7;

constexpr std::array<char, kMemoryImageHeaderBytes> MemoryImageHeader(std::uint16_t segment,
                                                                      std::uint16_t offset,
                                                                      std::uint16_t length) {
  return {static_cast<char>(0xFD),        static_cast<char>(segment & 0xFF),
          static_cast<char>(segment >> 8), static_cast<char>(offset & 0xFF),
          static_cast<char>(offset >> 8),  static_cast<char>(length & 0xFF),
          static_cast<char>(length >> 8)};
}
