// The shared item-reading rule: the same items whatever the sizes of the
// buffers a file comes in, and the edges (CR LF pairs, empty items, a last
// line without its end, an item longer than an item may be).
#include "platform/item_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Everything below is this file's own, kept apart from the test files built with it.
namespace item_rules_test {

namespace {

// Reads every item of text, handed over `chunk` bytes at a time; the last
// entry is "<end>" when the file was read to its end.
std::vector<std::string> Items(const std::string& text, std::size_t chunk) {
  std::vector<std::string> items;
  ItemReading reading;
  std::size_t at = 0;  // the next byte to hand over
  for (;;) {
    FixedText<kMaxItem> item;
    reading.any = false;
    bool ended = false;
    while (!ended) {
      if (at == text.size()) {
        if (reading.any) items.emplace_back(item.View());
        items.emplace_back("<end>");
        return items;
      }
      const std::size_t size = std::min(chunk, text.size() - at);
      const std::size_t taken = TakeItem(reading, text.data() + at, size, item, ended);
      EXPECT_LE(taken, size);
      EXPECT_TRUE(taken > 0 || ended);
      at += taken;
    }
    items.emplace_back(item.View());
  }
}

TEST(ItemRules, TheSameItemsWhateverTheBuffers) {
  const std::string full(kMaxItem, 'N');
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"ABC\r\nDEF\r\n", {"ABC", "DEF", "<end>"}},
      {"A,B\r\n,C", {"A", "B", "", "C", "<end>"}},
      {"\r\n\r\n", {"", "", "<end>"}},
      {"\n\r\r\n", {"", "", "", "<end>"}},
      {"LAST", {"LAST", "<end>"}},
      {full + "X\r\n", {full, "X", "<end>"}},
      {full + "\r\nY", {full, "Y", "<end>"}},
      {full + ",", {full, "<end>"}},
      {"", {"<end>"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(c.text.substr(0, 12) + " in chunks of " + std::to_string(chunk));
      EXPECT_EQ(Items(c.text, chunk), c.items);
    }
  }
}

}  // namespace

}  // namespace item_rules_test
