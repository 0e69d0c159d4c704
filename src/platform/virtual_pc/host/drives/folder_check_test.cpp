// The start-up refusals of drive folders: a missing C: folder, and anything
// but a folder for every drive; a diskette drive's missing folder will do.
// A refusal names the folder with its control characters escaped.
#include "platform/virtual_pc/host/drives/folder_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/virtual_pc/host/drives/drive_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace folder_check_test {

namespace {

TEST(FolderCheckTest, AMissingHardDiskAndWhatIsNoFolderAreRefused) {
  TempFolder temp;
  WriteHostFile(temp / "plain", "x");
  ASSERT_EQ(::symlink((temp.Path()).c_str(), (temp / "link").c_str()), 0);
  struct Case {
    std::size_t drive;
    std::string folder;
    std::string refusal;  // empty: accepted
  };
  const Case cases[] = {
      {2, temp.Path(), ""},
      {2, temp / "link", ""},  // a link to a folder is that folder
      {2, temp / "missing", "--drive-dir C=" + temp / "missing" +
                                ": the hard disk's folder does not exist"},
      {0, temp / "missing", ""},  // a drive with no diskette
      {1, temp / "missing", ""},
      {0, "/dev/null", "--drive-dir A=/dev/null: not a folder"},
      {1, temp / "plain", "--drive-dir B=" + temp / "plain" + ": not a folder"},
      {2, "/dev/null", "--drive-dir C=/dev/null: not a folder"},
      {0, temp / "plain" + "/inside", "--drive-dir A=" + temp / "plain" + "/inside: not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    MachineOptions options;
    options.drives[c.drive].folder = c.folder;
    EXPECT_EQ(RefusedDriveFolder(options), c.refusal);
  }
  // Folders left to their defaults are not looked at.
  EXPECT_EQ(RefusedDriveFolder(MachineOptions{}), "");
}

// A refusal names the folder whole, its control characters escaped, so that
// a folder's name sends the terminal nothing.
TEST(FolderCheckTest, ARefusalNamesTheFolderEscaped) {
  TempFolder temp;
  const std::string raw = "\x1b]0;x\x07\n\xc2\x9b" "2J";
  const std::string shown = "\\e]0;x\\x07\\n\\xC2\\x9B2J";
  const std::string parent = temp / std::string(70, 'p');  // longer than a value a message cuts
  ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
  WriteHostFile(parent + "/" + raw, "x");
  struct Case {
    std::size_t drive;
    std::string folder, refusal;
  };
  const Case cases[] = {
      {0, parent + "/" + raw, "--drive-dir A=" + parent + "/" + shown + ": not a folder"},
      {2, parent + "/" + raw + "/inside",
       "--drive-dir C=" + parent + "/" + shown + "/inside: not a folder"},
      {2, parent + "/missing" + raw,
       "--drive-dir C=" + parent + "/missing" + shown + ": the hard disk's folder does not exist"},
  };
  for (const Case& c : cases) {
    MachineOptions options;
    options.drives[c.drive].folder = c.folder;
    EXPECT_EQ(RefusedDriveFolder(options), c.refusal);
  }
}

}  // namespace

}  // namespace folder_check_test
