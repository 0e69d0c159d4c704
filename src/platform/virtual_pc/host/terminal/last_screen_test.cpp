// The last screen as text: glyphs as Unicode, blanks cut at the right and
// at the bottom, nothing at all for a blank page.
#include "platform/virtual_pc/host/terminal/last_screen.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace last_screen_test {

namespace {

TEST(LastScreenTest, TheVisiblePageAsTrimmedLines) {
  HeadlessPc h;
  ClearScreen();
  EXPECT_EQ(LastScreenText(h.Screen()), "");
  SetCursor(2, 3);
  PutLine("\xC9\xCD ERROR \xFF ");
  SetCursor(4, 1);
  PutLine(std::string_view("\x08", 1));
  EXPECT_EQ(LastScreenText(h.Screen()), "\n  ╔═ ERROR\n\n◘\n");
}

}  // namespace

}  // namespace last_screen_test
