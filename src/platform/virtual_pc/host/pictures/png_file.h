// Pictures in the sixteen colours as PNG files (libpng): 4-bit palette
// images whose palette is the adapter's colour table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as colour numbers 0 to 15, row by row.
struct ColorPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> colors;
  std::uint8_t& At(int x, int y) {
    return colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
  }
};

// Writes the picture as a PNG to the open file descriptor fd (left open).
// False, with what went wrong in error, when libpng or the write fails.
bool WritePng(int fd, const ColorPicture& picture, std::string& error);
