// The lines the pictures of a run write on standard error: the start-up
// refusal of a folder and the notices of the pictures saved and not saved,
// each naming its folder whole with its control characters escaped.
#include "platform/virtual_pc/host/pictures/run_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/pictures/picture_fixtures.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace run_pictures_test {

namespace {

using picture_fixtures::TemporaryFolder;

// A name with an escape sequence, BEL, a line break and a C1 control (CSI),
// and the same as the lines give it.
const std::string kRaw = "\x1b[2J\x07\n\xc2\x9b" "0m-shots";
const std::string kShown = "\\e[2J\\x07\\n\\xC2\\x9B0m-shots";

// A line that sends a terminal nothing: no C0 control, DEL or C1 control.
bool Inert(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x20 || b == 0x7F || (b == 0xC2 && i + 1 < line.size() &&
                                  static_cast<unsigned char>(line[i + 1]) < 0xA0))
      return false;
  }
  return true;
}

TEST(RunPicturesTest, TheRefusalNamesTheFolderEscapedAndWhole) {
  TemporaryFolder temp;
  // Longer than a value a message cuts: a path is never cut.
  const std::string parent = temp.path() + "/" + std::string(70, 'p');
  ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
  std::ofstream(parent + "/plain" + kRaw) << "x";
  struct Case {
    std::string folder, line;
  };
  const Case cases[] = {
      {parent + "/" + kRaw, "--screenshots " + parent + "/" + kShown + ": No such file or directory"},
      {parent + "/plain" + kRaw, "--screenshots " + parent + "/plain" + kShown + ": not a folder"},
  };
  for (const Case& c : cases) {
    MachineOptions options;
    options.screenshots = c.folder;
    const std::string line = RunPictures::Refusal(options);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(Inert(line)) << line;
  }
  MachineOptions usable;
  usable.screenshots = parent;
  EXPECT_EQ(RunPictures::Refusal(usable), "");
}

TEST(RunPicturesTest, TheNoticesNameThePicturesEscapedAndWhole) {
  TemporaryFolder temp, fonts;
  const std::string folder = temp.path() + "/" + kRaw;
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  HeadlessPc headless;
  ScreenPictures pictures(folder, fonts.path());
  const std::string saved = pictures.Take(headless.Screen());
  ASSERT_FALSE(saved.empty());
  // The folder gone, the next picture is not saved.
  ASSERT_EQ(unlink(saved.c_str()), 0);
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  EXPECT_EQ(pictures.Take(headless.Screen()), "");
  ASSERT_EQ(pictures.Failures().size(), 1u);

  const std::vector<std::string> lines = RunPictures::Notices(pictures.Saved(), pictures.Failures());
  ASSERT_EQ(lines.size(), 2u);
  const std::string shownFolder = temp.path() + "/" + kShown;
  EXPECT_EQ(lines[0], "picture saved: " + shownFolder + saved.substr(folder.size()));
  EXPECT_EQ(lines[1].rfind("picture not saved: " + shownFolder + ": ", 0), 0u) << lines[1];
  for (const std::string& line : lines) EXPECT_TRUE(Inert(line)) << line;
  EXPECT_TRUE(RunPictures::Notices({}, {}).empty());
}

}  // namespace

}  // namespace run_pictures_test
