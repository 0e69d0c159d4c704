// When the program refuses a terminal, and what it sends on taking and
// giving back the terminal.
#include "platform/virtual_pc/host/terminal/terminal_session.h"

#include <gtest/gtest.h>

// Everything below is this file's own, kept apart from the test files built with it.
namespace terminal_session_test {

namespace {

TEST(TerminalSession, RefusesWhatIsNoUsableTerminal) {
  struct Case {
    bool input, output;
    const char* term;
    bool usable;
  };
  const Case cases[] = {
      {true, true, "xterm-256color", true}, {true, true, "screen", true},
      {false, true, "xterm", false},        {true, false, "xterm", false},
      {true, true, "dumb", false},          {true, true, "", false},
      {true, true, nullptr, false},
  };
  for (const Case& c : cases) {
    const std::string why = WhyNotATerminal(c.input, c.output, c.term);
    EXPECT_EQ(why.empty(), c.usable) << (c.term ? c.term : "(no TERM)") << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

TEST(TerminalSession, GivingBackUndoesEveryModeTaken) {
  // Each mode set on taking, and the sequence that undoes it on giving back.
  const std::pair<std::string_view, std::string_view> undo[] = {
      {"\x1b[?1049h", "\x1b[?1049l"},  // alternate screen
      {"\x1b[?25l", "\x1b[?25h"},      // cursor hidden
      {"\x1b[?7l", "\x1b[?7h"},        // no wrap at the edge
      {"\x1b[>1u", "\x1b[<u"},         // kitty keyboard flags, pushed then popped
      {"\x1b[>4;1m", "\x1b[>4m"},      // modifyOtherKeys
  };
  for (const auto& [take, giveBack] : undo) {
    EXPECT_NE(kTakeSequence.find(take), std::string_view::npos);
    EXPECT_NE(kGiveBackSequence.find(giveBack), std::string_view::npos);
  }
  EXPECT_NE(kGiveBackSequence.find("\x1b[0m"), std::string_view::npos) << "colours reset";
  // The main screen comes back last, so nothing drawn after lands on it.
  EXPECT_EQ(kGiveBackSequence.substr(kGiveBackSequence.size() - 8), "\x1b[?1049l");
}

}  // namespace

}  // namespace terminal_session_test
