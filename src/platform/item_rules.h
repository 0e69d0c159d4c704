// How ReadItem takes an item out of a file, the same on every PC: the
// characters up to a comma, a CR or an LF (a CR LF pair ends one item), the
// delimiter dropped; an item longer than an item may be ends there and the
// next goes on from the character after it, a delimiter right after a full
// item still being that item's own (or an empty item would follow it). Each
// PC reads its file its own way, a buffer at a time, and hands each buffer's
// unread part to TakeItem.
#pragma once

#include <cstddef>

#include "platform/dos_files.h"
#include "platform/text.h"

// What a channel keeps between two items and two buffers.
struct ItemReading {
  bool afterCr = false;  // the last item ended at a CR: an LF next belongs to it
  bool any = false;      // the item being read has a character or a delimiter
};

// Takes from data[0, size) what belongs to the item (appended to item);
// gives how many bytes it took and sets ended when the item is complete. A
// buffer that ends before the item does leaves it to be continued with the
// next buffer; at the end of the file, an item with anything in it is
// complete (a last line may lack its CR LF) and none at all is past the end.
constexpr std::size_t TakeItem(ItemReading& r, const char* data, std::size_t size,
                               FixedText<kMaxItem>& item, bool& ended) {
  ended = false;
  std::size_t at = 0;
  if (r.afterCr && at < size) {
    r.afterCr = false;
    if (data[at] == '\n') ++at;
  }
  while (at < size) {
    const char c = data[at];
    if (item.length == kMaxItem) {
      if (c == ',' || c == '\n' || c == '\r') ++at;
      r.afterCr = c == '\r';
      ended = true;
      return at;
    }
    ++at;
    r.any = true;
    if (c == ',' || c == '\n' || c == '\r') {
      r.afterCr = c == '\r';
      ended = true;
      return at;
    }
    item.chars[item.length++] = c;
  }
  return at;
}
