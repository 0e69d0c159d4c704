// The sixteen CGA text colours as a terminal shows them: exact RGB (the
// screen's own palette), the nearest colour of the xterm 256-colour cube, or
// one of the 16 ANSI colours, and how much colour a terminal has, judged
// from its environment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/virtual_pc/screen_colors.h"

enum class ColorDepth : std::uint8_t { Ansi16, Xterm256, TrueColor };

// The nearest xterm-256 colour outside 0 to 15 (those users re-colour).
int CgaXterm256(int color);
// The ANSI colour number (0 to 15) that has the CGA colour's meaning.
int CgaAnsi(int color);

// The colour depth a terminal has, from TERM, COLORTERM and TERM_PROGRAM
// (each may be null or empty).
ColorDepth DetectColorDepth(const char* term, const char* colorTerm, const char* termProgram);

// The room ColorParameters needs.
inline constexpr std::size_t kColorParametersRoom = 20;

// The colour parameters of an SGR sequence that sets the foreground (or the
// background) to the CGA colour, e.g. "38;2;170;0;0", "38;5;124", "31" into
// out (room for kColorParametersRoom); returns the count.
std::size_t ColorParameters(ColorDepth depth, int color, bool background, char* out);
