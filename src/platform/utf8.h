// UTF-8, the one codec of the program's hosts and shared pieces: a code
// point's bytes, and the character at the start of a run of bytes (with
// how far it reaches, or why it is none). Strict: overlong forms,
// surrogates and code points past U+10FFFF are no characters.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the UTF-8 bytes of c (at most U+10FFFF) into out (room for 4);
// gives their count.
constexpr std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The character at the start of bytes[0, size).
struct Utf8Char {
  enum class Kind : std::uint8_t {
    Whole,       // a character: value, length bytes
    Incomplete,  // the bytes end inside a character that may still be whole
    Invalid,     // no character: a stray byte or a broken sequence, length bytes
  };
  Kind kind = Kind::Invalid;
  char32_t value = 0;
  std::size_t length = 1;
};

// The length a lead byte announces (1 to 4), or 0 for a byte no character
// starts with.
constexpr std::size_t Utf8LeadLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr Utf8Char DecodeUtf8(const char* bytes, std::size_t size) {
  Utf8Char c;
  if (size == 0) {
    c.kind = Utf8Char::Kind::Incomplete;
    c.length = 0;
    return c;
  }
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const std::size_t length = Utf8LeadLength(lead);
  if (length == 0) return c;  // invalid, one byte
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= size) {
      c.kind = Utf8Char::Kind::Incomplete;
      c.length = i;
      return c;
    }
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) {
      c.length = i;  // the broken sequence up to the byte that broke it
      return c;
    }
    value = value << 6 | (b & 0x3F);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) {
    c.length = length;
    return c;
  }
  c.kind = Utf8Char::Kind::Whole;
  c.value = value;
  c.length = length;
  return c;
}
