// The program in a real terminal: tmux runs it from a shell, and the screen
// tmux holds (text and colours) must be the menu the headless virtual PC
// draws; keys reach it, Esc ends it at once, and every way out gives the
// shell its screen and its terminal modes back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/start_up.h"
#include "e2e/colored_capture.h"
#include "e2e/tmux_harness.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/terminal/colors.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace terminal_e2e_test {

namespace {

using namespace e2e;

// The menu screen as the headless virtual PC draws it at start-up.
struct Expected {
  std::vector<std::string> text, foreground, background;
};

Expected MenuOnTheHeadlessPc() {
  HeadlessPc headless;
  // Until the menu polls for its first key.
  headless.WaitFor([](HeadlessPc& h) { return h.EmptyPolls() > 0; });
  const RunResult result = headless.Run(StartUp);
  EXPECT_TRUE(result.scriptDone);
  return {headless.Text(), headless.Foreground(), headless.Background()};
}

// The colour grids of tmux's screen, read from capture-pane -e: SGR colours
// back to CGA colour numbers at the depth the program used.
struct Grids {
  std::vector<std::string> text, foreground, background;
};

Grids ParseCapture(const std::string& capture, ColorDepth depth) {
  Grids grids;
  const char hex[] = "0123456789ABCDEF";
  for (const auto& row : ParseColoredCapture(capture, depth)) {
    std::string text, fgRow, bgRow;
    for (const CapturedCell& cell : row) {
      text += cell.glyph;
      fgRow += cell.foreground >= 0 ? hex[cell.foreground] : '?';
      bgRow += cell.background >= 0 ? hex[cell.background] : '?';
    }
    grids.text.push_back(text);
    grids.foreground.push_back(fgRow);
    grids.background.push_back(bgRow);
  }
  return grids;
}

struct DepthCase {
  const char* name;
  const char* environment;
  ColorDepth depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class TerminalE2e : public ::testing::TestWithParam<DepthCase> {};

TEST_P(TerminalE2e, MenuReadsExactlyRightThenEscEndsAtOnce) {
  const DepthCase& param = GetParam();
  const Expected want = MenuOnTheHeadlessPc();
  Tmux tmux;
  tmux.StartProgram(param.environment);
  ASSERT_TRUE(tmux.WaitForMenu()) << "no menu; the screen:\n" << tmux.Tmux_("capture-pane -p");
  // A host too busy to draw the menu within a frame's time shows it in more
  // than one frame: wait until the whole of it is there (text and colours),
  // then compare cell for cell, so that a wrong screen still shows its rows.
  const auto whole = [&] {
    const std::vector<std::string> text = tmux.Screen();
    const Grids colors = ParseCapture(tmux.ScreenWithColors(), param.depth);
    if (text.size() < 25 || colors.foreground.size() < 25) return false;
    for (std::size_t row = 0; row < 25; ++row)
      if (RightTrimmed(text[row]) != RightTrimmed(want.text[row]) ||
          colors.foreground[row] != want.foreground[row] ||
          colors.background[row] != want.background[row])
        return false;
    return true;
  };
  tmux.WaitFor(whole);

  const std::vector<std::string> screen = tmux.Screen();
  ASSERT_GE(screen.size(), 25u);
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(RightTrimmed(screen[static_cast<std::size_t>(row)]),
              RightTrimmed(want.text[static_cast<std::size_t>(row)]))
        << "row " << row + 1;

  const Grids have = ParseCapture(tmux.ScreenWithColors(), param.depth);
  ASSERT_GE(have.foreground.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    const auto r = static_cast<std::size_t>(row);
    EXPECT_EQ(have.foreground[r], want.foreground[r]) << "foreground, row " << row + 1;
    EXPECT_EQ(have.background[r], want.background[r]) << "background, row " << row + 1;
  }

  // A key reaches the menu: item 2's mark turns to highlighted colours.
  tmux.Type("2");
  EXPECT_TRUE(tmux.WaitFor([&] { return SelectedOnTheMenu(tmux, 2, param.depth); }))
      << "the key 2 did not select item 2";

  // Esc alone ends it: no other key, no tick (how soon is the idle
  // benchmark's to measure, as no bound on a busy host's time holds).
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored()) << "the terminal's modes were not put back";
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
  EXPECT_TRUE(tmux.ScreenHas("SHELL-BEFORE")) << "the shell's screen did not come back";
  EXPECT_FALSE(tmux.ScreenHas("BURN-IN")) << "the program's screen was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Depths, TerminalE2e,
    ::testing::Values(DepthCase{"TrueColor", "TERM=xterm-256color COLORTERM=truecolor",
                                ColorDepth::TrueColor},
                      DepthCase{"Xterm256", "TERM=xterm-256color COLORTERM=", ColorDepth::Xterm256},
                      DepthCase{"Ansi16", "TERM=screen COLORTERM=", ColorDepth::Ansi16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalE2eWaysOut, EverySignalGivesTheTerminalBack) {
  struct Case {
    int signal;
    int status;  // as the shell reports it
  };
  const Case cases[] = {
      {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP},   {SIGINT, 128 + SIGINT},
      {SIGQUIT, 128 + SIGQUIT}, {SIGSEGV, 128 + SIGSEGV}, {SIGABRT, 128 + SIGABRT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    Tmux tmux;
    // In a subshell: a program that dies of SIGINT makes an interactive shell
    // abandon the rest of its command line (as it should, so that loops stop),
    // and the subshell still notes the status.
    tmux.StartProgram("TERM=xterm-256color", true);
    ASSERT_TRUE(tmux.WaitForMenu());
    const pid_t pid = tmux.ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, c.signal);
    ASSERT_TRUE(tmux.WaitForEnd());
    EXPECT_EQ(tmux.Status(), c.status);
    EXPECT_TRUE(tmux.ModesRestored());
    EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
    EXPECT_TRUE(tmux.ScreenHas("SHELL-BEFORE"));
    EXPECT_FALSE(tmux.ScreenHas("BURN-IN"));
  }
}

TEST(TerminalE2eWaysOut, CtrlCFromTheKeyboardEndsIt) {
  Tmux tmux;
  tmux.StartProgram("TERM=xterm-256color", true);  // a subshell notes the status
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 128 + SIGINT);
  EXPECT_TRUE(tmux.ModesRestored());
}

TEST(TerminalE2eScreen, SmallTerminalGetsANoticeAndTheMenuComesBack) {
  Tmux tmux;
  tmux.StartProgram("TERM=xterm-256color");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Tmux_("resize-window -x 60 -y 20");
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("needs a terminal of 80 x 25"); }))
      << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas("this one is 60 x 20"));
  // The program goes on underneath: a key still selects an item.
  tmux.Type("3");
  tmux.Tmux_("resize-window -x 80 -y 25");
  EXPECT_TRUE(tmux.WaitForMenu());
  EXPECT_FALSE(tmux.ScreenHas("needs a terminal"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
}

TEST(TerminalE2eScreen, StopAndContinueGiveTheTerminalBackAndRepaint) {
  Tmux tmux;
  tmux.StartProgram("TERM=xterm-256color", true);
  ASSERT_TRUE(tmux.WaitForMenu());
  const pid_t pid = tmux.ProgramPid();
  kill(pid, SIGTSTP);
  // Stopped: the shell has its screen again.
  EXPECT_TRUE(tmux.WaitFor([&] { return !tmux.ScreenHas("BURN-IN"); }))
      << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas("SHELL-BEFORE"));
  kill(pid, SIGCONT);
  EXPECT_TRUE(tmux.WaitForMenu()) << "no repaint after SIGCONT";
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
}

}  // namespace

}  // namespace terminal_e2e_test
