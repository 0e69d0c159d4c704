// The folder watch: the drive's own changes of names are no news, anyone
// else's are, and a folder moved away ends the watch.
#include "platform/virtual_pc/host/drives/folder_watch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/virtual_pc/host/drives/drive_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace folder_watch_test {

namespace {

TEST(FolderWatchTest, OnlyChangesTheListingDoesNotKnowAreNews) {
  TempFolder temp;
  ASSERT_EQ(::mkdir((temp / "C").c_str(), 0700), 0);
  UniqueFd folder(::open((temp / "C").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  WriteHostFile(temp / (std::string("C/") + "BEFORE.TXT"), "x");  // before the watch: in the listing
  FolderWatch watch;
  if (!watch.Start(folder.Get())) GTEST_SKIP() << "no folder watch on this host";
  std::set<std::string> listing = {"BEFORE.TXT"};
  const auto listed = [&listing](std::string_view name) { return listing.count(std::string(name)) > 0; };
  EXPECT_FALSE(watch.ChangedByOthers(listed));

  struct Case {
    const char* what;
    void (*change)(const TempFolder&);
    std::set<std::string> listingAfter;  // as the drive has it once it changed the names itself
    bool news;
  };
  const Case cases[] = {
      {"the drive makes a file and lists it",
       [](const TempFolder& t) { WriteHostFile(t / (std::string("C/") + "TESTFILE.000"), ""); },
       {"BEFORE.TXT", "TESTFILE.000"}, false},
      {"the drive removes it and forgets it",
       [](const TempFolder& t) { ::unlink((t / (std::string("C/") + "TESTFILE.000")).c_str()); }, {"BEFORE.TXT"},
       false},
      {"someone else puts a file there",
       [](const TempFolder& t) { WriteHostFile(t / (std::string("C/") + "testfile.000"), ""); }, {"BEFORE.TXT"},
       true},
      {"someone else removes a listed file",
       [](const TempFolder& t) { ::unlink((t / (std::string("C/") + "BEFORE.TXT")).c_str()); },
       {"BEFORE.TXT", "testfile.000"}, true},
      {"someone else renames one",
       [](const TempFolder& t) {
         ::rename((t / (std::string("C/") + "testfile.000")).c_str(), (t / (std::string("C/") + "OTHER.000")).c_str());
       },
       {"testfile.000"}, true},
      // Writing into a file changes no name.
      {"a listed file grows",
       [](const TempFolder& t) {
         UniqueFd f(::open((t / (std::string("C/") + "OTHER.000")).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
         ASSERT_EQ(::write(f.Get(), "more", 4), 4);
       },
       {"OTHER.000"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(temp);
    listing = c.listingAfter;
    EXPECT_EQ(watch.ChangedByOthers(listed), c.news);
    EXPECT_FALSE(watch.ChangedByOthers(listed));  // told once
  }

  // Word of many files at once is read whole.
  for (int i = 0; i < 300; ++i) {
    const std::string name = "MANY." + std::to_string(100 + i);
    WriteHostFile(temp / ("C/" + name), "");
    listing.insert(name);
  }
  EXPECT_FALSE(watch.ChangedByOthers(listed));

  // The folder moved away: news, and the watch has ended.
  ASSERT_EQ(::rename((temp / "C").c_str(), (temp / "D").c_str()), 0);
  EXPECT_TRUE(watch.ChangedByOthers(listed));
  EXPECT_FALSE(watch.Active());
  EXPECT_TRUE(watch.ChangedByOthers(listed));
}

}  // namespace

}  // namespace folder_watch_test
