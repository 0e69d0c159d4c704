// The video card test in a real terminal: on each adapter the technician
// selects item 5 and starts the cycle; the page screen appears with its
// pattern (random characters in text mode, circles in mode 8), and Esc ends
// the program with status 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/colored_capture.h"
#include "e2e/tmux_harness.h"
#include "platform/virtual_pc/host/terminal/colors.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace video_e2e_test {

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

// Foreground and background colour numbers of every cell of tmux's screen,
// read back from 24-bit SGR colours (-1: the terminal's default, -2: no
// colour of the sixteen).
struct ColorGrid {
  std::vector<std::vector<int>> foreground, background;
};

ColorGrid Colors(const Tmux& tmux) {
  ColorGrid grid;
  for (const auto& row : ParseColoredCapture(tmux.ScreenWithColors(), ColorDepth::TrueColor)) {
    std::vector<int> fgRow, bgRow;
    for (const CapturedCell& cell : row) {
      fgRow.push_back(cell.foreground);
      bgRow.push_back(cell.background);
    }
    fgRow.resize(80, -1);
    bgRow.resize(80, -1);
    grid.foreground.push_back(fgRow);
    grid.background.push_back(bgRow);
  }
  grid.foreground.resize(25, std::vector<int>(80, -1));
  grid.background.resize(25, std::vector<int>(80, -1));
  return grid;
}

TEST(VideoE2e, PageScreenColoursOnAColourAdapter) {
  for (const char* adapter : {"vga", "cga"}) {
    SCOPED_TRACE(adapter);
    Tmux tmux;
    tmux.StartProgram(kEnvironment, false, std::string("--time-scale 50 --adapter ") + adapter);
    ASSERT_TRUE(tmux.WaitForMenu());
    tmux.Type("5");
    tmux.Type("7");
    ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("VIDEO TEST"); }))
        << tmux.Tmux_("capture-pane -p");
    // Let the pattern come in.
    ASSERT_TRUE(tmux.WaitFor([&] { return Marked(tmux, 14, 19, 13, 68) > 0; }));
    const ColorGrid g = Colors(tmux);
    const auto fg = [&](int row, int column) { return g.foreground[row - 1][column - 1]; };
    const auto bg = [&](int row, int column) { return g.background[row - 1][column - 1]; };
    // The frame light cyan, the monitor light cyan, its title and the
    // message area bright white, the title line light grey: the colours of
    // the text-mode test screen, in mode 8 as well.
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(fg(1, column), 11) << column;
    for (int row = 2; row <= 22; ++row) EXPECT_EQ(fg(row, 80), 11) << row;
    EXPECT_EQ(fg(4, 11), 11);
    EXPECT_EQ(fg(9, 12), 11);
    for (int column = 14; column <= 27; ++column) EXPECT_EQ(fg(6, column), 15) << column;
    for (int column = 33; column <= 44; ++column) EXPECT_EQ(fg(12, column), 15) << column;
    for (int column = 22; column <= 31; ++column) EXPECT_EQ(fg(24, column), 7) << column;
    for (int column = 48; column <= 71; ++column) EXPECT_EQ(fg(8, column), 15) << column;
    if (std::string(adapter) == "cga") {
      // The pattern: colours 1 to 15 on black.
      for (int row = 14; row <= 19; ++row)
        for (int column = 12; column <= 68; ++column) {
          EXPECT_GE(fg(row, column), 1) << row << "," << column;
          EXPECT_LE(fg(row, column), 15) << row << "," << column;
          EXPECT_EQ(bg(row, column), 0) << row << "," << column;
        }
    }
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForEnd());
    EXPECT_EQ(tmux.Status(), 0);
  }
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
    // The page screen is drawn a line at a time, and a frame may show it
    // half drawn: wait for the whole of it.
    EXPECT_TRUE(tmux.WaitFor([&] {
      return tmux.ScreenHas("VIDEO TEST") && tmux.ScreenHas("WINDOW PAGE:") &&
             tmux.ScreenHas("SYSTEM TIME:");
    })) << tmux.Tmux_("capture-pane -p");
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

}  // namespace video_e2e_test
