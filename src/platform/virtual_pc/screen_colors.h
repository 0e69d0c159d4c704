// The sixteen colours of the PC's text and graphics modes as the colour
// adapter sends them to its monitor: a screen fact that every display of
// the screen model (the terminal, a picture) takes from here.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The CGA palette: each gun at 0, AA or FF, with intensity adding 55 to all
// three, and colour 6 given its brown by halving green (the monitor's own
// fix-up).
inline constexpr std::array<Rgb, 16> kCgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// The CGA colour (0 to 15) as the adapter sends it to the monitor.
constexpr Rgb CgaRgb(int color) { return kCgaPalette[static_cast<std::size_t>(color & 15)]; }
