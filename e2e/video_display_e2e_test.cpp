// The video card test's screens as the terminal shows them (tmux), on each
// adapter: select 5, start with 7, and the page screen and the pattern
// appear in the colours the adapter's monitor shows; Esc ends with status 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/colored_capture.h"
#include "e2e/tmux_harness.h"
#include "platform/virtual_pc/host/terminal/colors.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace video_display_e2e_test {

namespace {

using namespace e2e;

// A cell of tmux's screen as capture-pane -e gives it in 24-bit colour:
// its character and its colours as CGA numbers (-1 the terminal's default,
// -2 a colour outside the table).
using Shown = CapturedCell;
using Screen = CapturedScreen;

Screen Parse(const std::string& capture) {
  return ParseColoredCapture(capture, ColorDepth::TrueColor);
}

const Shown* At(const Screen& screen, int row, int column) {
  if (row < 1 || static_cast<std::size_t>(row) > screen.size()) return nullptr;
  const auto& r = screen[static_cast<std::size_t>(row - 1)];
  if (column < 1 || static_cast<std::size_t>(column) > r.size()) return nullptr;
  return &r[static_cast<std::size_t>(column - 1)];
}

// Starts the video card test on the adapter; false when its page screen
// does not appear.
bool StartVideoTest(Tmux& tmux, const std::string& adapter) {
  tmux.StartProgram("TERM=xterm-256color COLORTERM=truecolor", false,
                    "--adapter " + adapter + " --time-scale 20");
  if (!tmux.WaitForMenu()) return false;
  tmux.Type("5");
  tmux.Type("7");
  return tmux.WaitFor([&] { return tmux.ScreenHas("VIDEO TEST") && tmux.ScreenHas("WINDOW PAGE:"); });
}

void EndWithEsc(Tmux& tmux) {
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
}

// The page screen's own cells, in their colours: the title of the
// pictogram bright white, its monitor light cyan (on mda: bright), on black.
void ExpectPageScreen(const Screen& screen, bool monochrome) {
  const Shown* title = At(screen, 6, 16);
  const Shown* corner = At(screen, 4, 11);
  ASSERT_TRUE(title != nullptr && corner != nullptr);
  EXPECT_EQ(title->glyph, "V");
  EXPECT_EQ(title->foreground, 15);
  EXPECT_EQ(title->background, 0);
  EXPECT_EQ(corner->glyph, "\u2554");
  EXPECT_EQ(corner->foreground, monochrome ? 15 : 11);
  EXPECT_EQ(corner->background, 0);
}

TEST(VideoDisplayE2e, VgaShowsThePageScreenAndCirclesInThePatternWindow) {
  Tmux tmux;
  ASSERT_TRUE(StartVideoTest(tmux, "vga")) << tmux.Tmux_("capture-pane -p");
  // Shapes arrive: some cell of the window shows a block or a colour.
  Screen screen;
  const bool drawn = tmux.WaitFor([&] {
    screen = Parse(tmux.ScreenWithColors());
    for (int row = 14; row <= 20; ++row)
      for (int column = 12; column <= 69; ++column)
        if (const Shown* s = At(screen, row, column);
            s != nullptr && (s->glyph != " " || (s->background != 0 && s->background != -1)))
          return true;
    return false;
  });
  EXPECT_TRUE(drawn) << tmux.Tmux_("capture-pane -p");
  ExpectPageScreen(screen, false);
  EXPECT_TRUE(tmux.ScreenHas("  WINDOW PAGE: "));
  // Every colour on the screen is one of the table's.
  for (const auto& row : screen)
    for (const Shown& s : row) {
      EXPECT_GE(s.foreground, -1);
      EXPECT_GE(s.background, -1);
    }
  EndWithEsc(tmux);
}

TEST(VideoDisplayE2e, CgaFillsThePatternWindowWithCharactersInColoursOneToFifteen) {
  Tmux tmux;
  ASSERT_TRUE(StartVideoTest(tmux, "cga")) << tmux.Tmux_("capture-pane -p");
  Screen screen;
  EXPECT_TRUE(tmux.WaitFor([&] {
    screen = Parse(tmux.ScreenWithColors());
    const Shown* last = At(screen, 19, 68);
    return last != nullptr && last->glyph != " ";
  })) << tmux.Tmux_("capture-pane -p");
  ExpectPageScreen(screen, false);
  int colored = 0;
  for (int row = 14; row <= 19; ++row)
    for (int column = 12; column <= 68; ++column) {
      const Shown* s = At(screen, row, column);
      ASSERT_NE(s, nullptr);
      EXPECT_GE(s->foreground, 1) << row << "," << column;
      EXPECT_LE(s->foreground, 15) << row << "," << column;
      EXPECT_EQ(s->background, 0) << row << "," << column;
      colored += s->foreground != 7 && s->foreground != 15;
    }
  EXPECT_GT(colored, 100) << "the pattern's colours do not show";
  EndWithEsc(tmux);
}

TEST(VideoDisplayE2e, MdaShowsThePatternInShadesAndUnderlines) {
  Tmux tmux;
  ASSERT_TRUE(StartVideoTest(tmux, "mda")) << tmux.Tmux_("capture-pane -p");
  Screen screen;
  EXPECT_TRUE(tmux.WaitFor([&] {
    screen = Parse(tmux.ScreenWithColors());
    const Shown* last = At(screen, 19, 68);
    return last != nullptr && last->glyph != " ";
  })) << tmux.Tmux_("capture-pane -p");
  ExpectPageScreen(screen, true);
  for (const auto& row : screen)
    for (const Shown& s : row) {
      EXPECT_TRUE(s.foreground == -1 || s.foreground == 0 || s.foreground == 7 ||
                  s.foreground == 15)
          << s.foreground;
      EXPECT_TRUE(s.background == -1 || s.background == 0 || s.background == 7) << s.background;
    }
  int underlined = 0, bright = 0, normal = 0;
  for (int row = 14; row <= 19; ++row)
    for (int column = 12; column <= 68; ++column) {
      const Shown* s = At(screen, row, column);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->background, 0);
      underlined += s->underline;
      bright += s->foreground == 15;
      normal += s->foreground == 7;
    }
  // Colours 1 and 9 of 1 to 15 are underlined; 8 to 15 bright.
  EXPECT_GT(underlined, 5);
  EXPECT_GT(bright, 50);
  EXPECT_GT(normal, 50);
  EndWithEsc(tmux);
}

}  // namespace

}  // namespace video_display_e2e_test
