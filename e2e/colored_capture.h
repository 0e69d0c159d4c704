// tmux's screen as captured with its colours (capture-pane -e), read back
// cell by cell: each cell's glyph, its CGA foreground and background, and
// whether it is underlined. The end-to-end tests of the terminal's colours
// all read the screen this one way.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"
#include "platform/virtual_pc/host/terminal/colors.h"

namespace e2e {

struct CapturedCell {
  std::string glyph;  // the cell's character as UTF-8
  // CGA colour numbers; -1: the terminal's default, -2: no colour of the
  // sixteen at the depth the program used.
  int foreground = -1, background = -1;
  bool underline = false;
};
using CapturedScreen = std::vector<std::vector<CapturedCell>>;

// The CGA colour an SGR colour parameter at p[i] names at that depth (i moves
// past the parameters it takes); -3 when p[i] is no colour of that kind.
inline int CgaFromSgr(const std::vector<int>& p, std::size_t& i, bool background,
                      ColorDepth depth) {
  const int base = background ? 40 : 30;
  const int v = p[i];
  if (v == base + 8 && i + 1 < p.size()) {
    if (p[i + 1] == 2 && i + 4 < p.size()) {
      const Rgb rgb{static_cast<std::uint8_t>(p[i + 2]), static_cast<std::uint8_t>(p[i + 3]),
                    static_cast<std::uint8_t>(p[i + 4])};
      i += 4;
      for (int c = 0; c < 16; ++c)
        if (CgaRgb(c) == rgb && depth == ColorDepth::TrueColor) return c;
      return -2;
    }
    if (p[i + 1] == 5 && i + 2 < p.size()) {
      const int index = p[i + 2];
      i += 2;
      for (int c = 0; c < 16; ++c)
        if (CgaXterm256(c) == index && depth == ColorDepth::Xterm256) return c;
      return -2;
    }
  }
  int ansi = -1;
  if (v >= base && v <= base + 7) ansi = v - base;
  if (v >= base + 60 && v <= base + 67) ansi = v - base - 60 + 8;
  if (ansi < 0) return -3;  // not a colour of this kind
  for (int c = 0; c < 16; ++c)
    if (CgaAnsi(c) == ansi && depth == ColorDepth::Ansi16) return c;
  return -2;
}

inline CapturedScreen ParseColoredCapture(const std::string& capture, ColorDepth depth) {
  CapturedScreen screen;
  int fg = -1, bg = -1;
  bool underline = false;
  for (const std::string& line : Lines(capture)) {
    std::vector<CapturedCell> row;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        std::vector<int> p;
        std::stringstream s(line.substr(i + 2, end - i - 2));
        for (std::string part; std::getline(s, part, ';');) p.push_back(std::atoi(part.c_str()));
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) {
            fg = bg = -1;
            underline = false;
          } else if (p[k] == 4) {
            underline = true;
          } else if (p[k] == 24) {
            underline = false;
          } else if (p[k] == 39) {
            fg = -1;
          } else if (p[k] == 49) {
            bg = -1;
          } else if (int c = CgaFromSgr(p, k, false, depth); c != -3) {
            fg = c;
          } else if (int b = CgaFromSgr(p, k, true, depth); b != -3) {
            bg = b;
          }
        }
        i = end + 1;
        continue;
      }
      // One character: its UTF-8 bytes.
      const auto lead = static_cast<unsigned char>(line[i]);
      const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      row.push_back(CapturedCell{line.substr(i, size), fg, bg, underline});
      i += size;
    }
    screen.push_back(std::move(row));
  }
  return screen;
}

// The menu's mark of item n (1 to 7, on row 9 + n, column 33) shows the
// selected colours: light grey behind it.
inline bool SelectedOnTheMenu(const Tmux& tmux, int item, ColorDepth depth) {
  const CapturedScreen screen = ParseColoredCapture(tmux.ScreenWithColors(), depth);
  const auto row = static_cast<std::size_t>(8 + item);
  return row < screen.size() && screen[row].size() > 32 && screen[row][32].background == 7;
}

}  // namespace e2e
