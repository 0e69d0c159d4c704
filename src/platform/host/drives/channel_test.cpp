// Reading items at their length limit: a full item's delimiter ends it, and
// the rest of a longer one is the next item.
#include "platform/host/drives/channel.h"

#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "platform/host/drives/drive_test_support.h"
#include "platform/host/headless_pc.h"

namespace {

TEST(ChannelTest, AFullItemEndsAtTheDelimiterAfterIt) {
  TempFolder c;
  MachineOptions options;
  options.drives[2].folder = c.Path();
  HeadlessPc pc(options);
  ArmRecordingTrap();

  const std::string full(kMaxItem, 'X');
  // The first read takes Channel::kBufferBytes: the full item's CR is its
  // last byte and the LF the first of the next read.
  const std::string before =
      Lines("Z", static_cast<int>((Channel::kBufferBytes - 1 - kMaxItem) / 3));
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

}  // namespace
