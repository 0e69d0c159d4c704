// The video test's page screen in text mode: the monitor pictogram cell for
// cell, its colours on a colour and on a monochrome display, and the page
// number in the message area.
#include "equipment/video/page_screen.h"

#include <gtest/gtest.h>

#include "equipment/video/video_test_support.h"
#include "platform/console.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace page_screen_test {

namespace {

TEST(PageScreen, MonitorPictogramAndPageNumber) {
  struct Case {
    DisplayKind display;
    char lines;   // the colour of the monitor's lines, as a hex digit
    char blanks;  // the frame's blanks beside the title
  };
  for (const Case c :
       {Case{DisplayKind::Color, 'B', '0'}, Case{DisplayKind::Monochrome, 'F', 'F'}}) {
    SCOPED_TRACE(c.lines);
    BurnInState = BurnInStateRecord{};
    BurnInState.ColorMode = c.display;
    VideoState = VideoTestRecord{};
    VideoState.PageIndex = 7;
    HeadlessPc h;
    DrawPageScreen();
    EXPECT_EQ(h.TextAt(4, 11, 19), "╔═════════════════╗");
    EXPECT_EQ(h.TextAt(5, 11, 19), "║                 ║");
    EXPECT_EQ(h.TextAt(6, 11, 19), "║    VIDEO TEST   ║");
    EXPECT_EQ(h.TextAt(7, 11, 19), "║                 ║");
    EXPECT_EQ(h.TextAt(8, 11, 19), "╚╤═══════════════╤╝");
    EXPECT_EQ(h.TextAt(9, 11, 19), " └───────────────┘ ");
    const std::string lines(1, c.lines);
    EXPECT_EQ(h.Foreground()[3].substr(10, 19), std::string(19, c.lines));
    // The title bright white; the blanks beside it are the frame's.
    const std::string blank(1, c.blanks);
    EXPECT_EQ(h.Foreground()[5].substr(10, 19),
              lines + blank + blank + std::string(14, 'F') + blank + lines);
    EXPECT_EQ(h.Foreground()[8].substr(11, 17), std::string(17, c.lines));
    EXPECT_EQ(h.TextAt(12, 31, 18), "  WINDOW PAGE:  7 ");
    EXPECT_EQ(h.Foreground()[11].substr(30, 18), std::string(18, 'F'));
    // The Palette the pictogram leaves, and bright white in force.
    EXPECT_EQ(BurnInState.Palette.foreground, 11);
    EXPECT_EQ(BurnInState.Palette.background, 0);
    EXPECT_EQ(h.Screen().foreground, 15);
    EXPECT_EQ(h.Screen().background, 0);
    EXPECT_EQ(h.TextAt(4, 48, 15), "  SYSTEM TIME: ");
  }
}

}  // namespace

}  // namespace page_screen_test
