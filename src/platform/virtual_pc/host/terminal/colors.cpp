// The three ways a terminal can be told a CGA colour.
#include "platform/virtual_pc/host/terminal/colors.h"

#include <charconv>
#include <cstring>

namespace {

// The nearest xterm-256 index of each CGA colour (16 to 255): the nearest
// of the cube (levels 0, 95, 135, 175, 215, 255) and the grey ramp
// (8 + 10k), by distance in RGB.
constexpr std::uint8_t kXterm[16] = {16,  19,  34,  37,  124, 127, 130, 248,
                                     240, 63,  83,  87,  203, 207, 227, 231};

// CGA numbers its colours blue = 1, green = 2, red = 4; ANSI red = 1,
// green = 2, blue = 4: the red and blue bits trade places.
constexpr std::uint8_t kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Contains(const char* text, std::string_view part) {
  return text != nullptr && std::string_view(text).find(part) != std::string_view::npos;
}

bool Is(const char* text, std::string_view value) {
  return text != nullptr && std::string_view(text) == value;
}

}  // namespace

int CgaXterm256(int color) { return kXterm[color & 15]; }
int CgaAnsi(int color) { return kAnsi[color & 7] + (color & 8); }

ColorDepth DetectColorDepth(const char* term, const char* colorTerm, const char* termProgram) {
  if (Is(colorTerm, "truecolor") || Is(colorTerm, "24bit")) return ColorDepth::TrueColor;
  // Terminals known to take 24-bit colour even where COLORTERM was lost on
  // the way (sudo, ssh), as long as TERM does not say less than 256.
  const bool says256 = Contains(term, "256color") || Contains(term, "direct");
  if (says256 && (Is(termProgram, "iTerm.app") || Is(termProgram, "WezTerm") ||
                  Is(termProgram, "vscode")))
    return ColorDepth::TrueColor;
  if (says256) return ColorDepth::Xterm256;
  return ColorDepth::Ansi16;
}

std::size_t ColorParameters(ColorDepth depth, int color, bool background, char* out) {
  char* const end = out + kColorParametersRoom;
  char* at = out;
  switch (depth) {
    case ColorDepth::TrueColor: {
      const Rgb rgb = CgaRgb(color);
      std::memcpy(at, background ? "48;2;" : "38;2;", 5);
      at = std::to_chars(at + 5, end, rgb.r).ptr;
      *at++ = ';';
      at = std::to_chars(at, end, rgb.g).ptr;
      *at++ = ';';
      at = std::to_chars(at, end, rgb.b).ptr;
      break;
    }
    case ColorDepth::Xterm256:
      std::memcpy(at, background ? "48;5;" : "38;5;", 5);
      at = std::to_chars(at + 5, end, CgaXterm256(color)).ptr;
      break;
    case ColorDepth::Ansi16: {
      const int ansi = CgaAnsi(color);
      // 30-37 and 40-47 for the normal half, 90-97 and 100-107 for the bright.
      const int base = (ansi < 8 ? 30 : 90 - 8) + (background ? 10 : 0);
      at = std::to_chars(at, end, base + ansi).ptr;
      break;
    }
  }
  return static_cast<std::size_t>(at - out);
}
