// Pictures of the screen from the running program in tmux: SIGUSR1 saves
// one, the end of the run another, and their names go on standard error
// after the terminal is back; without --screenshots the signal is ignored; a
// folder that cannot take pictures is refused at start-up. And the
// monochrome adapter's screen in the terminal: grey shades only.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/colored_capture.h"
#include "e2e/tmux_harness.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace pictures_e2e_test {

namespace {

using namespace e2e;

std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".png") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

bool IsPng(const std::string& path) { return ReadFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// Width and height from the PNG's header chunk.
std::pair<unsigned, unsigned> PngSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    unsigned v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(PicturesE2e, SignalAndEndOfRunEachSaveAPictureNamedOnStandardError) {
  Tmux tmux;
  const std::string shots = tmux.folder() + "/shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  tmux.StartProgram("TERM=xterm-256color", false, "--screenshots " + shots);
  ASSERT_TRUE(tmux.WaitForMenu()) << tmux.Tmux_("capture-pane -p");
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGUSR1);
  ASSERT_TRUE(tmux.WaitFor([&] { return PicturesIn(shots).size() == 1; }));
  EXPECT_TRUE(tmux.ScreenHas("BURN-IN")) << "the signal stopped the program";
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_TRUE(tmux.ModesRestored());

  const std::vector<std::string> names = PicturesIn(shots);
  ASSERT_EQ(names.size(), 2u);
  const std::regex pattern("zyntraplex-[0-9]{8}-[0-9]{6}-[12]\\.png");
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
    EXPECT_TRUE(IsPng(shots + "/" + name)) << name;
    // Named on the shell's screen (its wrapped lines joined), after the
    // program's screen is gone.
    EXPECT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("SHELL-AFTER"); }));
    const std::string joined = tmux.Tmux_("capture-pane -p -J");
    EXPECT_NE(joined.find("zyntraplex: picture saved: " + shots + "/" + name), std::string::npos)
        << name << " not on the screen:\n" << joined;
  }
  EXPECT_FALSE(tmux.ScreenHas("BURN-IN"));
}

TEST(PicturesE2e, ThePictureOfTheVideoTestIsTakenWhileItRuns) {
  Tmux tmux;
  const std::string shots = tmux.folder() + "/shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  tmux.StartProgram("TERM=xterm-256color", false, "--time-scale 20 --screenshots " + shots);
  ASSERT_TRUE(tmux.WaitForMenu());
  tmux.Type("5");
  tmux.Type("7");
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.ScreenHas("WINDOW PAGE:"); }));
  kill(tmux.ProgramPid(), SIGUSR1);
  ASSERT_TRUE(tmux.WaitFor([&] { return PicturesIn(shots).size() == 1; }));
  const std::string picture = shots + "/" + PicturesIn(shots)[0];
  EXPECT_TRUE(IsPng(picture));
  EXPECT_EQ(PngSize(picture), (std::pair<unsigned, unsigned>{640, 400}));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
  EXPECT_EQ(PicturesIn(shots).size(), 2u);
}

TEST(PicturesE2e, AnEndFromOutsideStillLeavesOnePicture) {
  Tmux tmux;
  const std::string shots = tmux.folder() + "/shots";
  ASSERT_EQ(mkdir(shots.c_str(), 0700), 0);
  tmux.StartProgram("TERM=xterm-256color", false, "--screenshots " + shots);
  ASSERT_TRUE(tmux.WaitForMenu());
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 128 + SIGTERM);
  const std::vector<std::string> names = PicturesIn(shots);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(IsPng(shots + "/" + names[0]));
  EXPECT_TRUE(tmux.ModesRestored());
}

TEST(PicturesE2e, WithoutPicturesTheSignalIsIgnored) {
  Tmux tmux;
  tmux.StartProgram("TERM=xterm-256color");
  ASSERT_TRUE(tmux.WaitForMenu());
  const pid_t pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGUSR1);
  // Still running, still the menu: a key typed after the signal still
  // reaches it (item 3's mark turns to the selected colours), and Esc then
  // ends it with status 0, not by the signal.
  tmux.Type("3");
  EXPECT_TRUE(tmux.WaitFor([&] { return SelectedOnTheMenu(tmux, 3, ColorDepth::Xterm256); })) << tmux.ScreenWithColors();
  EXPECT_TRUE(tmux.ScreenHas("BURN-IN"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
}

TEST(PicturesE2e, AFolderThatCannotTakePicturesIsRefusedWithStatusTwo) {
  Tmux tmux;
  const std::string file = tmux.folder() + "/plain";
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  for (const std::string& folder : {tmux.folder() + "/absent", file, std::string("/proc")}) {
    const std::string out =
        Output(std::string("TERM=xterm-256color ") + Program() + " --screenshots " + Quote(folder) +
               " </dev/null 2>&1; echo status $?");
    EXPECT_NE(out.find("zyntraplex: --screenshots " + folder + ": "), std::string::npos) << out;
    EXPECT_NE(out.find("status 2"), std::string::npos) << out;
  }
}

// Every colour the terminal was told, in 24-bit colour: on mda only the
// shades off, normal and bright.
TEST(PicturesE2e, MonochromeAdapterShowsOnlyGreyShadesInTheTerminal) {
  Tmux tmux;
  tmux.StartProgram("TERM=xterm-256color COLORTERM=truecolor", false, "--adapter mda");
  ASSERT_TRUE(tmux.WaitForMenu()) << tmux.Tmux_("capture-pane -p");
  const std::string capture = tmux.ScreenWithColors();
  const std::regex color("[34]8;2;([0-9]+);([0-9]+);([0-9]+)");
  std::set<std::string> seen;
  for (auto it = std::sregex_iterator(capture.begin(), capture.end(), color);
       it != std::sregex_iterator(); ++it)
    seen.insert((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
  ASSERT_FALSE(seen.empty()) << capture;
  for (const std::string& rgb : seen)
    EXPECT_TRUE(rgb == "0,0,0" || rgb == "170,170,170" || rgb == "255,255,255") << rgb;
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForEnd());
  EXPECT_EQ(tmux.Status(), 0);
}

}  // namespace

}  // namespace pictures_e2e_test
