#pragma once
#include <cstddef>
#include <cstdint>
// The glyph a PC shows for a code page 437 code, as a Unicode code point.
// Codes 0 to 31 and 127 are the PC's pictures (0 and 255 show as a blank).
char32_t Cp437ToUnicode(std::uint8_t code);
// The UTF-8 bytes of the glyph of code into out (room for 4); returns the count.
std::size_t Cp437ToUtf8(std::uint8_t code, char* out);
