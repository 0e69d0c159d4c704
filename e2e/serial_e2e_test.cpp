// The serial port test in a real terminal: tmux runs the program with its
// periods sped up, the technician selects SERIAL PORTS and starts the cycle,
// the pairs of sent and received characters sweep across the field and
// match, and Esc ends the program with status 0.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace serial_e2e_test {

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";

// A line of the screen as code points, one a column.
std::u32string Columns(const std::string& line) {
  std::u32string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < line.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The field's complete pairs (a pair with a written pair after it) on the
// screen: how many, and how many of them differ.
struct PairCount {
  int complete = 0, differing = 0;
};

PairCount CountPairs(const std::vector<std::string>& screen) {
  constexpr char32_t kShade = U'\u2592', kBlank = U' ';
  PairCount count;
  for (int row = 15; row <= 19 && static_cast<std::size_t>(row) <= screen.size(); ++row) {
    const std::u32string line = Columns(screen[static_cast<std::size_t>(row - 1)]);
    auto at = [&line](int column) {
      const auto i = static_cast<std::size_t>(column - 1);
      return i < line.size() ? line[i] : kBlank;
    };
    auto written = [&](int column) { return at(column) != kShade && at(column) != kBlank; };
    for (int column = 17; column + 2 < 64; column += 2) {
      if (!written(column) || !written(column + 2)) continue;
      ++count.complete;
      count.differing += at(column) != at(column + 1);
    }
  }
  return count;
}

TEST(SerialE2e, PairsSweepAcrossTheFieldAndMatchOnEachPhase) {
  struct Case { const char* options; const char* message; const char* absent; };
  const Case cases[] = {
      {"--time-scale 10", "TESTING COM1", "TESTING COM2"},
      {"--time-scale 10 --com1 none", "TESTING COM2", "TESTING COM1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Tmux tmux;
    tmux.StartProgram(kEnvironment, false, c.options);
    ASSERT_TRUE(tmux.WaitForMenu());
    tmux.Type("4");
    tmux.Type("7");
    ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas(c.message); }))
        << tmux.Tmux_("capture-pane -p");
    EXPECT_TRUE(tmux.ScreenHas("SERIAL PORT TEST"));
    EXPECT_FALSE(tmux.ScreenHas(c.absent));
    PairCount pairs;
    ASSERT_TRUE(tmux.WaitFor([&] {
      pairs = CountPairs(tmux.Screen());
      return pairs.complete >= 5;
    })) << tmux.Tmux_("capture-pane -p");
    EXPECT_EQ(pairs.differing, 0) << tmux.Tmux_("capture-pane -p");
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
    EXPECT_EQ(tmux.Status(), 0);
    EXPECT_TRUE(tmux.ModesRestored());
  }
}

TEST(SerialE2e, WithoutPortsTheCycleWaitsForEscOnABlankScreen) {
  Tmux tmux;
  tmux.StartProgram(kEnvironment, false, "--com1 none --com2 none");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("4");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return !tmux.ScreenHas("ZYNTRAPLEX DEVELOPERS"); }));
  // The pass found no port: the cleared screen stays blank while the cycle
  // waits for a key.
  EXPECT_TRUE(tmux.WaitFor([&] {
    for (const std::string& line : tmux.Screen())
      if (!RightTrimmed(line).empty()) return false;
    return true;
  })) << tmux.Tmux_("capture-pane -p");
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 0);
}

}  // namespace

}  // namespace serial_e2e_test
