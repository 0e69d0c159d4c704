// The floppy drive test in a real terminal: a technician selects FLOPPY
// DRIVES, answers Y for drive A and N for drive B, starts the cycle, sees
// the marks run across the field, and Esc ends the program with status 0
// and no scratch file left in the drive's folder.
#include <gtest/gtest.h>
#include <dirent.h>

#include <string>
#include <vector>

#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace floppy_e2e_test {

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The marks on the field (rows 15 to 19), as one text, or empty when the
// test screen is not shown.
std::string Field(const Tmux& tmux) {
  const std::vector<std::string> screen = tmux.Screen();
  if (screen.size() < 19 || screen[11].find("TESTING DRIVE A:") == std::string::npos) return {};
  std::string field;
  for (std::size_t row = 14; row < 19; ++row) field += screen[row] + "\n";
  return field.find("◘") == std::string::npos ? std::string() : field;
}

TEST(FloppyE2e, TheMarksRunAcrossTheFieldAndEscLeavesNoFile) {
  Tmux tmux;
  tmux.StartProgram(kEnvironment);
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("1");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("A: [Y/N]"); })) << tmux.Tmux_("capture-pane -p");
  tmux.Type("Y");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("B: [Y/N]"); })) << tmux.Tmux_("capture-pane -p");
  tmux.Type("N");
  tmux.Type("7");
  std::string first;
  ASSERT_TRUE(tmux.WaitFor([&] { return !(first = Field(tmux)).empty(); }))
      << tmux.Tmux_("capture-pane -p");
  // The field changes as the copy steps go on.
  EXPECT_TRUE(tmux.WaitFor([&] {
    const std::string now = Field(tmux);
    return !now.empty() && now != first;
  }));
  // An Esc that falls in the moment between two passes waits in the
  // keyboard buffer; another one stops the test. Esc again every two
  // seconds until the program has ended, or the test's patience is spent.
  const auto giveUp = SteadyClock::now() + kPatience;
  while (!Exists(tmux.StatusFile()) && SteadyClock::now() < giveUp) {
    tmux.Keys("Escape");
    tmux.WaitForEnd(milliseconds(2000));
  }
  ASSERT_TRUE(Exists(tmux.StatusFile())) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
  EXPECT_TRUE(Entries(tmux.folder() + "/a").empty());
  EXPECT_TRUE(Entries(tmux.folder() + "/b").empty());
}

}  // namespace

}  // namespace floppy_e2e_test
