// How ReadItem takes an item out of a file, the same on every PC: the
// characters up to a comma, a CR or an LF (a CR LF pair ends one item), the
// delimiter dropped; an item longer than an item may be ends there and the
// next goes on from the character after it, a delimiter right after a full
// item still being that item's own (or an empty item would follow it). Each
// PC reads its file its own way, a buffer at a time, and hands each buffer's
// unread part to TakeItem.
#pragma once

#include <cstddef>
#include <type_traits>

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
constexpr bool IsItemDelimiter(char c) { return c == ',' || c == '\n' || c == '\r'; }

// The end of the run of plain characters in data[from, limit): the first
// delimiter, or limit. The delimiters all come before ',' + 1 in the
// character set, so most characters pass one comparison; outside constant
// evaluation a machine word of them at a time (a word with no byte below
// ',' + 1 holds no delimiter).
constexpr std::size_t PlainRunEnd(const char* data, std::size_t from, std::size_t limit) {
  std::size_t end = from;
  if (!std::is_constant_evaluated()) {
    using Word = unsigned long;
    constexpr Word kOnes = static_cast<Word>(-1) / 0xFF;  // 0x0101...
    constexpr Word kHighs = kOnes * 0x80;
    constexpr Word kBelow = kOnes * (',' + 1);
    while (end + sizeof(Word) <= limit) {
      Word word = 0;
      __builtin_memcpy(&word, data + end, sizeof word);
      if (((word - kBelow) & ~word & kHighs) != 0) break;  // some byte is below ',' + 1
      end += sizeof(Word);
    }
  }
  while (end < limit && (static_cast<unsigned char>(data[end]) > ',' || !IsItemDelimiter(data[end])))
    ++end;
  return end;
}

constexpr std::size_t TakeItem(ItemReading& r, const char* data, std::size_t size,
                               FixedText<kMaxItem>& item, bool& ended) {
  ended = false;
  std::size_t at = 0;
  if (r.afterCr && at < size) {
    r.afterCr = false;
    if (data[at] == '\n') ++at;
  }
  // The run of plain characters that fits in the item, taken at once.
  const std::size_t room = kMaxItem - item.length;
  const std::size_t limit = size - at < room ? size : at + room;
  const std::size_t end = PlainRunEnd(data, at, limit);
  if (std::is_constant_evaluated()) {
    for (std::size_t i = at; i < end; ++i) item.chars[item.length++] = data[i];
  } else {
    __builtin_memcpy(item.chars.data() + item.length, data + at, end - at);
    item.length += end - at;
  }
  if (end > at) r.any = true;
  at = end;
  if (at == size) return at;  // the buffer ended first: the item goes on
  const char c = data[at];
  if (item.length == kMaxItem && !IsItemDelimiter(c)) {
    // Full: the item ends here, and the next begins with this character.
    r.afterCr = false;
    ended = true;
    return at;
  }
  // A delimiter: the item's own, dropped.
  ++at;
  r.any = true;
  r.afterCr = c == '\r';
  ended = true;
  return at;
}
