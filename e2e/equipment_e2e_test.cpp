// The equipment tests in a real terminal: tmux runs the program with its
// periods sped up, a technician's keys select a test and start the cycle,
// the test screen shows its work, and Esc ends the program with status 0.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace equipment_e2e_test {

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";

// The text of row r (1-based) of tmux's screen, or empty.
std::string Row(const Tmux& tmux, int r) {
  const std::vector<std::string> screen = tmux.Screen();
  return r >= 1 && static_cast<std::size_t>(r) <= screen.size() ? screen[static_cast<std::size_t>(r - 1)]
                                                                 : std::string();
}

void EndWithEsc(const Tmux& tmux) {
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd()) << "Esc did not end the program; the screen:\n"
                                 << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
}

TEST(EquipmentE2e, CpuTestShowsItsScreenAndTheRunningTimeAdvances) {
  Tmux tmux;
  // A tick every 50 ms: a tenth of an hour in half a second.
  tmux.StartProgram(kEnvironment, false, "--time-scale 720");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("6");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("GENERAL CPU TEST"); }))
      << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas("TESTING CPU"));
  EXPECT_TRUE(tmux.ScreenHas("RANDONIZED NUMBERS:(n= 1...ß)"));
  EXPECT_TRUE(tmux.ScreenHas("SYSTEM TIME:"));
  // The running time on row 8 goes past 0.0 HRS.
  EXPECT_TRUE(tmux.WaitFor([&] {
    const std::string row = Row(tmux, 8);
    return row.find("RUNNING TIME:") != std::string::npos && row.find("0.0 HRS") == std::string::npos &&
           row.find(" HRS") != std::string::npos;
  })) << Row(tmux, 8);
  EndWithEsc(tmux);
}

TEST(EquipmentE2e, MemoryTestMovesItsMarkAcrossTheField) {
  Tmux tmux;
  tmux.StartProgram(kEnvironment, false, "--time-scale 720");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("3");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("TESTING BASE RAM"); }))
      << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas("MEMORY TEST"));
  // The mark of the block being read is somewhere on rows 15 to 19, and it
  // is not in the same place twice running.
  auto markAt = [&]() -> int {
    for (int r = 15; r <= 19; ++r) {
      const std::string row = Row(tmux, r);
      const auto at = row.find("√");
      if (at != std::string::npos) return r * 1000 + static_cast<int>(at);
    }
    return -1;
  };
  int first = -1;
  ASSERT_TRUE(tmux.WaitFor([&] { return (first = markAt()) >= 0; }));
  EXPECT_TRUE(tmux.WaitFor([&] {
    const int now = markAt();
    return now >= 0 && now != first;
  }));
  EXPECT_TRUE(tmux.ScreenHas("◘◘◘◘◘◘◘◘◘◘"));
  EndWithEsc(tmux);
}

}  // namespace

}  // namespace equipment_e2e_test
