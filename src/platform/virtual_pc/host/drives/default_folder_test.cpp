// Where a drive lives by default, and that only the default folders are made.
#include "platform/virtual_pc/host/drives/default_folder.h"

#include <gtest/gtest.h>

#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace default_folder_test {

namespace {

TEST(DefaultFolderTest, FromTheEnvironment) {
  struct Case { char letter; const char* xdg; const char* home; const char* folder; };
  const Case cases[] = {
      {'A', "/state", "/home/op", "/state/zyntraplex/drives/A"},
      {'C', "/state/", "/home/op", "/state/zyntraplex/drives/C"},
      {'B', nullptr, "/home/op", "/home/op/.local/state/zyntraplex/drives/B"},
      {'B', "", "/home/op", "/home/op/.local/state/zyntraplex/drives/B"},
      {'A', "relative/state", "/home/op", "/home/op/.local/state/zyntraplex/drives/A"},
      {'C', nullptr, nullptr, ""},
      {'C', "relative", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + (c.xdg ? c.xdg : "<unset>"));
    EXPECT_EQ(DefaultDriveFolder(c.letter, c.xdg, c.home), c.folder);
  }
}

TEST(DefaultFolderTest, MakeFoldersMakesTheWholePathOnce) {
  TempFolder temp;
  const std::string deep = temp / "a/b/c";
  EXPECT_TRUE(MakeFolders(deep));
  EXPECT_TRUE(MakeFolders(deep));  // already there
  WriteHostFile(temp / "file", "x");
  EXPECT_FALSE(MakeFolders(temp / "file/sub"));
}

TEST(DefaultFolderTest, OnlyTheDefaultFolderIsMadeWhenMissing) {
  TempFolder state;
  TempFolder other;
  const std::string given = other / "unmounted-stick";
  MachineOptions options;
  options.drives[0].folder = given;  // A: named, missing
  const std::string home = state.Path();
  ManualClock clock;
  DriveSet drives(options, DriveEnvironment{home.c_str(), nullptr}, clock);

  // C: is the default folder under the state directory, made on first use.
  EXPECT_EQ(drives.Open("TESTFILE.ASC", FileMode::Append, 2), 0);
  EXPECT_EQ(drives.WriteLine(2, "ON C"), 0);
  EXPECT_EQ(drives.Close(2), 0);
  EXPECT_EQ(ReadHostFile(state / "zyntraplex/drives/C/TESTFILE.ASC"), "ON C\r\n");
  EXPECT_FALSE(HostExists(state / "zyntraplex/drives/A"));

  // A: is a drive with no diskette until its folder appears.
  drives.Select(0);
  EXPECT_EQ(drives.Open("TESTFILE.ASC", FileMode::Append, 2), kDiskNotReady);
  EXPECT_EQ(drives.WriteMemoryImage("TESTFILE.001", nullptr, 0, 0, 0), kDiskNotReady);
  EXPECT_EQ(drives.Delete("TESTFILE.*"), kDiskNotReady);
  EXPECT_FALSE(HostExists(given));
  ASSERT_EQ(::mkdir(given.c_str(), 0700), 0);  // the operator puts the stick in
  EXPECT_EQ(drives.Open("TESTFILE.ASC", FileMode::Append, 2), 0);
  EXPECT_EQ(drives.Close(2), 0);
  EXPECT_TRUE(HostExists(given + "/TESTFILE.ASC"));
}

}  // namespace

}  // namespace default_folder_test
