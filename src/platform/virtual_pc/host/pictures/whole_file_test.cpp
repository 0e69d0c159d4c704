// Whole files: nothing under the name until it is published, a name taken
// meanwhile is never replaced, and a file given up leaves nothing behind.
#include "platform/virtual_pc/host/pictures/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/virtual_pc/host/pictures/picture_fixtures.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace whole_file_test {

namespace {

using picture_fixtures::TemporaryFolder;

// The names in the folder, hidden ones included.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
        names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WholeFile, NamedOnlyWhenPublishedNeverReplacingAndGoneWhenGivenUp) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "an unnamed file" : "a temporary name");
    TemporaryFolder out;
    const int folder = open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::ofstream(out.path() + "/taken.png") << "someone else's";
    {
      WholeFile file(folder, unnamed);
      ASSERT_TRUE(file.Valid()) << file.Error();
      EXPECT_EQ(file.Made(), unnamed ? WholeFile::Kind::Unnamed : WholeFile::Kind::Temporary);
      ASSERT_EQ(write(file.Fd(), "picture", 7), 7);
      // Written, not named: a reader of the folder finds only what was there
      // (and, the second way, a hidden name that is no picture's).
      for (const std::string& name : Names(out.path()))
        EXPECT_TRUE(name == "taken.png" || name.rfind(".zyntraplex-new-", 0) == 0) << name;
      EXPECT_FALSE(file.Publish("taken.png"));
      EXPECT_TRUE(file.Taken());
      EXPECT_EQ(Read(out.path() + "/taken.png"), "someone else's");
      ASSERT_TRUE(file.Publish("mine.png")) << file.Error();
    }
    EXPECT_EQ(Names(out.path()), (std::set<std::string>{"mine.png", "taken.png"}));
    EXPECT_EQ(Read(out.path() + "/mine.png"), "picture");
    {
      WholeFile abandoned(folder, unnamed);
      ASSERT_TRUE(abandoned.Valid());
      ASSERT_EQ(write(abandoned.Fd(), "half", 4), 4);
    }
    EXPECT_EQ(Names(out.path()), (std::set<std::string>{"mine.png", "taken.png"}));
    close(folder);
  }
}

}  // namespace

}  // namespace whole_file_test
