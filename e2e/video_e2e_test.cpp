// The video card test in a real terminal: on each adapter the technician
// selects item 5 and starts the cycle; the page screen appears with its
// pattern (random characters in text mode, circles in mode 8), and Esc ends
// the program with status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";

// Row r (1-based) of tmux's screen, one glyph (UTF-8) a column.
std::vector<std::string> Glyphs(const Tmux& tmux, int r) {
  const std::vector<std::string> screen = tmux.Screen();
  std::vector<std::string> glyphs;
  if (r < 1 || static_cast<std::size_t>(r) > screen.size()) return glyphs;
  const std::string& row = screen[static_cast<std::size_t>(r - 1)];
  for (std::size_t i = 0; i < row.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(row[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    glyphs.push_back(row.substr(i, n));
    i += n;
  }
  while (glyphs.size() < 80) glyphs.emplace_back(" ");
  return glyphs;
}

// Cells of rows top to bottom, columns left to right, that are not blank.
int Marked(const Tmux& tmux, int top, int bottom, int left, int right) {
  int n = 0;
  for (int r = top; r <= bottom; ++r) {
    const std::vector<std::string> g = Glyphs(tmux, r);
    for (int c = left; c <= right && c <= static_cast<int>(g.size()); ++c)
      n += g[static_cast<std::size_t>(c - 1)] != " ";
  }
  return n;
}

TEST(VideoE2e, EachAdapterShowsThePageScreenAndItsPatternAndEscEnds) {
  struct Case {
    const char* adapter;
    bool graphics;
  };
  for (const Case c : {Case{"vga", true}, Case{"cga", false}, Case{"mda", false}}) {
    SCOPED_TRACE(c.adapter);
    Tmux tmux;
    tmux.StartProgram(kEnvironment, false, std::string("--time-scale 50 --adapter ") + c.adapter);
    ASSERT_TRUE(tmux.WaitForMenu());
    tmux.Type("5");
    tmux.Type("7");
    ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("VIDEO TEST"); }))
        << tmux.Tmux_("capture-pane -p");
    EXPECT_TRUE(tmux.ScreenHas("WINDOW PAGE:"));
    EXPECT_TRUE(tmux.ScreenHas("SYSTEM TIME:"));
    if (c.graphics) {
      // Circles cross the window below the message area.
      EXPECT_TRUE(tmux.WaitFor([&] { return Marked(tmux, 14, 20, 13, 68) > 0; }))
          << tmux.Tmux_("capture-pane -p");
    } else {
      // Every cell of the pattern window holds a character.
      EXPECT_TRUE(tmux.WaitFor([&] { return Marked(tmux, 14, 19, 12, 68) == 6 * 57; }))
          << tmux.Tmux_("capture-pane -p");
    }
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
    EXPECT_EQ(tmux.Status(), 0);
    EXPECT_TRUE(tmux.ModesRestored());
  }
}

}  // namespace
