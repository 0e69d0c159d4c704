#pragma once
#include <cstddef>
// The widest form, " 3.402823E+38 ", takes 14 characters.
inline constexpr std::size_t kNumberTextMax = 16;
// Writes a finite single-precision value in the program's number format into out
// (room for kNumberTextMax chars, not NUL-terminated); returns the length.
std::size_t FormatNumber(float value, char* out);
