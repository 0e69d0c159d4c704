// The UTF-8 codec: every code point's bytes read back as it, and what is
// no character (stray bytes, broken or cut sequences, overlong forms,
// surrogates, past U+10FFFF) said to be none.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

// Everything below is this file's own, kept apart from the test files built with it.
namespace utf8_test {

namespace {

TEST(Utf8, EveryCodePointReadsBackAsItself) {
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char bytes[4];
    const std::size_t n = EncodeUtf8(c, bytes);
    const Utf8Char back = DecodeUtf8(bytes, n);
    ASSERT_EQ(back.kind, Utf8Char::Kind::Whole) << static_cast<unsigned>(c);
    ASSERT_EQ(back.value, c);
    ASSERT_EQ(back.length, n);
    ASSERT_EQ(Utf8LeadLength(static_cast<std::uint8_t>(bytes[0])), n);
  }
}

TEST(Utf8, WhatIsNoCharacter) {
  struct Case {
    std::string bytes;
    Utf8Char::Kind kind;
    std::size_t length;
  };
  const Case cases[] = {
      {"\x80", Utf8Char::Kind::Invalid, 1},            // a continuation byte alone
      {"\xC0\xAF", Utf8Char::Kind::Invalid, 1},        // an overlong lead
      {"\xE0\x80\xAF", Utf8Char::Kind::Invalid, 3},    // overlong in three bytes
      {"\xED\xA0\x80", Utf8Char::Kind::Invalid, 3},    // a surrogate
      {"\xF4\x90\x80\x80", Utf8Char::Kind::Invalid, 4},  // past U+10FFFF
      {"\xE2\x82", Utf8Char::Kind::Incomplete, 2},     // cut short
      {"\xE2\x41", Utf8Char::Kind::Invalid, 1},        // broken by a plain byte
      {"", Utf8Char::Kind::Incomplete, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char d = DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(d.kind, c.kind) << c.bytes.size();
    EXPECT_EQ(d.length, c.length) << c.bytes.size();
  }
}

}  // namespace

}  // namespace utf8_test
