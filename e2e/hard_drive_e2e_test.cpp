// The hard drive test as a technician meets it: in tmux, select 2 and press
// 7, the marks move and the images appear in C:'s folder, Esc leaves none;
// a write-protected C: ends the program with status 1 and its error text on
// the terminal's main screen. And the start-up refusals of drive folders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <array>
#include <string>

#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace hard_drive_e2e_test {

namespace {

using namespace e2e;

constexpr const char* kEnvironment = "TERM=xterm-256color COLORTERM=truecolor";
constexpr const char* kTerminal = " TERMINAL HARDDRIVE ERROR..CANNOT CONTINUE ";

int Images(const std::string& folder) {
  int n = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) n += std::string(entry->d_name).rfind("TESTFILE.", 0) == 0;
    closedir(dir);
  }
  return n;
}

// The marks on the progress field, rows 15 to 19.
int Marks(const Tmux& tmux) {
  const std::vector<std::string> screen = tmux.Screen();
  int n = 0;
  for (std::size_t r = 14; r < 19 && r < screen.size(); ++r) {
    for (std::size_t at = screen[r].find("◘"); at != std::string::npos; at = screen[r].find("◘", at + 1)) ++n;
  }
  return n;
}

TEST(HardDriveE2e, TheMarksMoveTheImagesAppearAndEscLeavesNone) {
  Tmux tmux;
  tmux.StartProgram(kEnvironment);
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("2");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("TESTING DRIVE C:"); }))
      << tmux.Tmux_("capture-pane -p");
  int first = 0;
  ASSERT_TRUE(tmux.WaitFor([&] { return (first = Marks(tmux)) > 0; }));
  EXPECT_TRUE(tmux.WaitFor([&] { return Marks(tmux) != first; }));
  EXPECT_TRUE(tmux.WaitFor([&] { return Images(tmux.folder() + "/c") > 0; }));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());
  EXPECT_EQ(Images(tmux.folder() + "/c"), 0);
}

TEST(HardDriveE2e, AWriteProtectedHardDriveEndsWithStatusOneAndTheErrorOnTheMainScreen) {
  Tmux tmux;
  tmux.StartProgram(kEnvironment, false, "--write-protect C");
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("2");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitForEnd()) << tmux.Tmux_("capture-pane -p");
  EXPECT_EQ(tmux.Status(), 1);
  EXPECT_TRUE(tmux.ModesRestored());
  // The alternate screen is gone; the last screen was printed after it.
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
  EXPECT_TRUE(tmux.ScreenHas(kTerminal)) << tmux.Tmux_("capture-pane -p");
  EXPECT_TRUE(tmux.ScreenHas(" HARDDRIVE  ERROR "));
}

struct Outcome {
  int status;
  std::string out;  // standard output and standard error together
};

Outcome RunProgram(const std::string& args) {
  const std::string command = std::string("TERM=xterm ") + Program() + " " + args + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

TEST(HardDriveE2e, AMissingHardDiskFolderOrOneThatIsNoFolderIsRefusedAtStartUp) {
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--drive-dir C=/nonexistent/zx-hard-disk", "does not exist"},
      {"--drive-dir C=/dev/null", "not a folder"},
      {"--drive-dir A=/dev/null", "not a folder"},
      {"--drive-dir B=/proc/version", "not a folder"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunProgram(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.out.rfind("zyntraplex: --drive-dir ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line: " << o.out;
  }
}

}  // namespace

}  // namespace hard_drive_e2e_test
