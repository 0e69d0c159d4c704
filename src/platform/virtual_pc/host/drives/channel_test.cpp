// Reading items at their length limit: a full item's delimiter ends it, and
// the rest of a longer one is the next item. A diskette's lock switch moved
// under an open file, the work a channel counts, and the folder a diskette
// drive keeps while a channel holds one of its files.
#include "platform/virtual_pc/host/drives/channel.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace channel_test {

namespace {

TEST(ChannelTest, AFullItemEndsAtTheDelimiterAfterIt) {
  TempFolder c;
  MachineOptions options;
  options.drives[2].folder = c.Path();
  HeadlessPc pc(options);
  ArmRecordingTrap();

  const std::string full(kMaxItem, 'X');
  // The first read takes Channel::kReadBytes: the full item's CR is its
  // last byte and the LF the first of the next read.
  const std::string before =
      Lines("Z", static_cast<int>((Channel::kReadBytes - 1 - kMaxItem) / 3));
  std::vector<std::string> split(before.size() / 3, "Z");
  split.push_back(full);
  split.push_back("B");
  struct Case { const char* what; std::string content; std::vector<std::string> items; };
  const Case cases[] = {
      {"comma", full + ",B\r\n", {full, "B"}},
      {"CR LF", full + "\r\nB\r\n", {full, "B"}},
      {"LF alone", full + "\nB\n", {full, "B"}},
      {"two commas: one empty item", full + ",,B", {full, "", "B"}},
      {"end of the file", full, {full}},
      {"one more character goes on", full + "Y,B\r\n", {full, "Y", "B"}},
      {"CR LF across reads", before + full + "\r\nB\r\n", split},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WriteHostFile(c / "SOURCE.ASC", k.content);
    OpenFile("SOURCE.ASC", FileMode::Input, 1);
    std::vector<std::string> items;
    for (std::size_t i = 0; i < k.items.size(); ++i) items.emplace_back(ReadItem(1).View());
    EXPECT_TRUE(items == k.items);
    EXPECT_TRUE(gTrapRecord.codes.empty());
    (void)ReadItem(1);
    EXPECT_EQ(gTrapRecord.codes, std::vector<ErrorCode>{kInputPastEnd});
    CloseChannel(1);
    gTrapRecord.codes.clear();
  }
}

class DisketteChannelTest : public ::testing::Test {
 protected:
  DisketteChannelTest() : pc_(Options()) {
    RunCommand("A:");
    ArmRecordingTrap();
  }
  MachineOptions Options() const {
    MachineOptions options;
    options.drives[0].folder = a_.Path();
    return options;
  }
  DriveSet& Drives() { return pc_.Drives(); }
  const std::vector<ErrorCode>& Raised() const { return gTrapRecord.codes; }

  TempFolder a_;
  HeadlessPc pc_;
};

// The switch refuses the next line at once and keeps what is buffered for
// when it is back; a close with the switch on drops the buffer, and the
// close after it succeeds.
TEST_F(DisketteChannelTest, ALockSwitchMovedUnderAnOpenFileRefusesTheNextLine) {
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "ONE");
  WriteLine(2, "TWO");
  Drives().Drive(0).SetWriteProtected(true);
  WriteLine(2, "REFUSED");
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kPermissionDenied});
  Drives().Drive(0).SetWriteProtected(false);
  WriteLine(2, "THREE");
  CloseChannel(2);
  EXPECT_EQ(ReadHostFile(a_ / "TESTFILE.ASC"), "ONE\r\nTWO\r\nTHREE\r\n");

  // A close the switch refuses keeps the buffered line, and the channel
  // open, until a close goes through.
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  WriteLine(2, "KEPT");
  Drives().Drive(0).SetWriteProtected(true);
  CloseChannel(2);
  CloseChannel(2);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(3, kPermissionDenied));
  EXPECT_TRUE(Drives().ChannelState(2).IsOpen());
  EXPECT_EQ(ReadHostFile(a_ / "TESTFILE.ASC"), "ONE\r\nTWO\r\nTHREE\r\n");
  Drives().Drive(0).SetWriteProtected(false);
  CloseChannel(2);
  EXPECT_EQ(Raised().size(), 3u);
  EXPECT_FALSE(Drives().ChannelState(2).IsOpen());
  EXPECT_EQ(ReadHostFile(a_ / "TESTFILE.ASC"), "ONE\r\nTWO\r\nTHREE\r\nKEPT\r\n");
  // Lines taken by WriteLine, refused ones not counted.
  EXPECT_EQ(Drives().ChannelState(2).LinesWritten(), 4u);

  OpenFile("TESTFILE.ASC", FileMode::Input, 1);
  for (int i = 0; i < 4; ++i) (void)ReadItem(1);
  (void)ReadItem(1);  // past the end: not an item
  EXPECT_EQ(Drives().ChannelState(1).ItemsRead(), 4u);
}

// While a channel holds a file of the diskette, the drive keeps its folder
// and sees it gone within a tenth of a second; with none open, at once.
TEST_F(DisketteChannelTest, TheFolderIsKeptOnlyWhileAChannelHoldsAFileOfIt) {
  WriteHostFile(a_ / "SOURCE.ASC", "ITEM\r\n");
  const std::string away = a_.Path() + ".away";
  OpenFile("TESTFILE.ASC", FileMode::Append, 2);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);  // the folder is kept from here
  CloseChannel(1);
  ASSERT_EQ(::rename(a_.Path().c_str(), away.c_str()), 0);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(ReadItem(1).View(), "ITEM");
  EXPECT_TRUE(Raised().empty());
  pc_.clock().Advance(DriveFolder::kListingAgeNanos);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>{kDiskNotReady});
  CloseAll();
  ASSERT_EQ(::rename(away.c_str(), a_.Path().c_str()), 0);

  // Nothing open: every step looks for the folder by its name.
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  CloseChannel(1);
  ASSERT_EQ(::rename(a_.Path().c_str(), away.c_str()), 0);
  OpenFile("SOURCE.ASC", FileMode::Input, 1);
  EXPECT_EQ(Raised(), std::vector<ErrorCode>(2, kDiskNotReady));
  ASSERT_EQ(::rename(away.c_str(), a_.Path().c_str()), 0);
}

}  // namespace

}  // namespace channel_test
