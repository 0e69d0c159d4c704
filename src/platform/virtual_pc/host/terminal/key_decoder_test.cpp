// The key decoder: each form a terminal sends, the lone Esc and its timeout,
// sequences split across reads, and garbage.
#include "platform/virtual_pc/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <random>
#include <string>

#include "platform/console.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace key_decoder_test {

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint8_t S = kLeftShift, C = kCtrl, A = kAlt;

// Bytes in at time 0, then long enough for any Esc to count.
std::vector<KeyEvent> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed(bytes, 0, keys);
  decoder.Expire(1000 * kMs, keys);
  return keys;
}

KeyEvent K(std::uint8_t ascii, std::uint8_t scan, std::uint8_t held = 0) {
  return KeyEvent{ascii, scan, held};
}
KeyEvent X(std::uint8_t scan, std::uint8_t held = 0) { return KeyEvent{0, scan, held}; }

std::string Show(const std::vector<KeyEvent>& keys) {
  std::string s;
  char buffer[32];
  for (const KeyEvent& k : keys) {
    std::snprintf(buffer, sizeof buffer, "{%02X %02X %X} ", k.ascii, k.scan, k.held);
    s += buffer;
  }
  return s;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<KeyEvent> want;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.want)) << c.what;
}

TEST(KeyDecoder, CharactersAndControlKeys) {
  Check({
      {"letter", "a", {K('a', 0x1E)}},
      // The terminal reports no modifiers for these: none is held.
      {"capital", "Q", {K('Q', 0x10)}},
      {"shifted digit", "!", {K('!', 0x02)}},
      {"shifted punctuation", "~", {K('~', 0x29)}},
      {"digit", "7", {K('7', 0x08)}},
      {"space", " ", {K(' ', 0x39)}},
      {"Enter", "\r", {K(13, 0x1C)}},
      {"Backspace as DEL", "\x7f", {K(8, 0x0E)}},
      {"Backspace as BS", "\x08", {K(8, 0x0E)}},
      {"Tab", "\t", {K(9, 0x0F)}},
      {"Ctrl+C", "\x03", {K(3, 0x2E, C)}},
      {"Ctrl+Z", "\x1a", {K(26, 0x2C, C)}},
      {"Ctrl+\\", "\x1c", {K(28, 0x2B, C)}},
      {"several", "ab1", {K('a', 0x1E), K('b', 0x30), K('1', 0x02)}},
      {"UTF-8 in the code page", "\xc3\xa9", {K(0x82, 0)}},  // é
      {"UTF-8 outside the code page", "\xe2\x82\xac", {}},  // €
  });
}

TEST(KeyDecoder, EscapeSequencesOfTheEditingAndFunctionKeys) {
  Check({
      {"Up", "\x1b[A", {X(0x48)}},
      {"Down", "\x1b[B", {X(0x50)}},
      {"Right", "\x1b[C", {X(0x4D)}},
      {"Left", "\x1b[D", {X(0x4B)}},
      {"Up, application mode", "\x1bOA", {X(0x48)}},
      {"Home", "\x1b[H", {X(0x47)}},
      {"End", "\x1b[F", {X(0x4F)}},
      {"Home, vt form", "\x1b[1~", {X(0x47)}},
      {"End, vt form", "\x1b[4~", {X(0x4F)}},
      {"Home, rxvt form", "\x1b[7~", {X(0x47)}},
      {"Home, SS3", "\x1bOH", {X(0x47)}},
      {"PgUp", "\x1b[5~", {X(0x49)}},
      {"PgDn", "\x1b[6~", {X(0x51)}},
      {"Ins", "\x1b[2~", {X(0x52)}},
      {"Del", "\x1b[3~", {X(0x53)}},
      {"F1", "\x1bOP", {X(0x3B)}},
      {"F4", "\x1bOS", {X(0x3E)}},
      {"F1, vt form", "\x1b[11~", {X(0x3B)}},
      {"F5", "\x1b[15~", {X(0x3F)}},
      {"F6", "\x1b[17~", {X(0x40)}},
      {"F10", "\x1b[21~", {X(0x44)}},
      {"F11", "\x1b[23~", {X(0x85)}},
      {"F12", "\x1b[24~", {X(0x86)}},
      {"F1, Linux console", "\x1b[[A", {X(0x3B)}},
      {"F5, Linux console", "\x1b[[E", {X(0x3F)}},
      {"Shift+Tab", "\x1b[Z", {X(0x0F, S)}},
  });
}

TEST(KeyDecoder, ModifiersTheTerminalReports) {
  Check({
      {"Shift+Up", "\x1b[1;2A", {X(0x48, S)}},
      {"Ctrl+Home", "\x1b[1;5H", {X(0x47, C)}},
      {"Ctrl+Alt+Left", "\x1b[1;7D", {X(0x4B, C | A)}},
      {"Ctrl+F1", "\x1b[1;5P", {X(0x3B, C)}},
      {"Shift+F12", "\x1b[24;2~", {X(0x86, S)}},
      {"Ctrl+Del", "\x1b[3;5~", {X(0x53, C)}},
      {"Alt+F1 in SS3", "\x1bO3P", {X(0x3B, A)}},
      // kitty's CSI u
      {"kitty Esc", "\x1b[27u", {K(27, 0x01)}},
      {"kitty Shift+Esc", "\x1b[27;2u", {K(27, 0x01, S)}},
      {"kitty Ctrl+a", "\x1b[97;5u", {K(1, 0x1E, C)}},
      {"kitty Alt+x", "\x1b[120;3u", {X(0x2D, A)}},
      {"kitty Shift+1", "\x1b[49;2u", {K('!', 0x02, S)}},
      {"kitty A, no modifiers", "\x1b[65u", {K('A', 0x1E)}},
      {"kitty Ctrl+!", "\x1b[33;5u", {K('!', 0x02, S | C)}},
      {"kitty Ctrl+Enter", "\x1b[13;5u", {K(13, 0x1C, C)}},
      {"kitty Backspace", "\x1b[127u", {K(8, 0x0E)}},
      {"kitty alternates", "\x1b[97:65;6u", {K(1, 0x1E, S | C)}},
      {"kitty keypad key", "\x1b[57399u", {}},
      // xterm's modifyOtherKeys
      {"Ctrl+Enter", "\x1b[27;5;13~", {K(13, 0x1C, C)}},
      {"Shift+!", "\x1b[27;2;33~", {K('!', 0x02, S)}},
      {"Ctrl+Shift+a", "\x1b[27;6;65~", {K(1, 0x1E, S | C)}},
      {"Ctrl+[", "\x1b[27;5;91~", {K(0x1B, 0x1A, C)}},
      {"Alt+1", "\x1b[27;3;49~", {X(0x78, A)}},
      // Alt as an Esc before the key
      {"Alt+x", "\x1bx", {X(0x2D, A)}},
      {"Alt+X", "\x1bX", {X(0x2D, S | A)}},
      {"Alt+=", "\x1b=", {X(0x83, A)}},
      {"Alt+Enter", "\x1b\r", {K(13, 0x1C, A)}},
      {"Alt+Backspace", "\x1b\x7f", {K(8, 0x0E, A)}},
  });
}

TEST(KeyDecoder, KeysThatAreSignalsOnATerminal) {
  struct Case {
    std::string bytes;
    int signal;
  };
  const Case cases[] = {
      {"\x1b[99;5u", SIGINT},  {"\x1b[92;5u", SIGQUIT}, {"\x1b[122;5u", SIGTSTP},
      {"\x1b[99;7u", 0},       {"\x1b[99;3u", 0},       {"c", 0},
      {"\x1b[27;5;99~", SIGINT},
  };
  for (const Case& c : cases) {
    const auto keys = Decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(KeyboardSignal(keys[0]), c.signal) << c.bytes.substr(1);
  }
}

TEST(KeyDecoder, LoneEscWaitsItsTimeThenCounts) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b", 100 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(decoder.Deadline(), 150 * kMs);
  decoder.Expire(149 * kMs, keys);
  EXPECT_TRUE(keys.empty()) << "Esc counted before its time";
  decoder.Expire(150 * kMs, keys);
  EXPECT_EQ(Show(keys), Show({K(27, 0x01)}));
  EXPECT_EQ(decoder.Deadline(), INT64_MAX);
}

TEST(KeyDecoder, WhatIsLeftAfterAKeyWaitsItsOwnTime) {
  // Something pending at 0, then at 45 ms a byte that ends it and starts an
  // Esc: the new Esc waits until 95 ms, not 50 ms.
  struct Case {
    const char* what;
    std::string first;
    std::vector<KeyEvent> before;  // what the second byte completes
  };
  const Case cases[] = {
      {"Esc cutting a sequence short", "\x1b[1;", {}},
      {"Esc cutting a character short", "\xc3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    decoder.Feed(c.first, 0, keys);
    decoder.Feed("\x1b", 45 * kMs, keys);
    EXPECT_EQ(Show(keys), Show(c.before));
    EXPECT_EQ(decoder.Deadline(), 95 * kMs);
    decoder.Expire(94 * kMs, keys);
    EXPECT_EQ(Show(keys), Show(c.before)) << "the second Esc counted before its time";
    decoder.Expire(95 * kMs, keys);
    std::vector<KeyEvent> want = c.before;
    want.push_back(K(27, 0x01));
    EXPECT_EQ(Show(keys), Show(want));
  }
  // A sequence that follows in time still completes it.
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b[1;", 0, keys);
  decoder.Feed("\x1b", 45 * kMs, keys);
  decoder.Expire(60 * kMs, keys);
  decoder.Feed("[A", 70 * kMs, keys);
  EXPECT_EQ(Show(keys), Show({X(0x48)}));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b", 0, keys);
  decoder.Feed("[1;", 10 * kMs, keys);
  decoder.Expire(20 * kMs, keys);
  decoder.Feed("5A", 30 * kMs, keys);
  EXPECT_EQ(Show(keys), Show({X(0x48, C)}));
}

TEST(KeyDecoder, EscFollowedByAKeyTooLateIsTwoKeys) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b", 0, keys);
  decoder.Expire(60 * kMs, keys);
  decoder.Feed("[A", 61 * kMs, keys);  // '[' then 'A' as typed
  EXPECT_EQ(Show(keys), Show({K(27, 0x01), K('[', 0x1A), K('A', 0x1E)}));
}

// A terminal without kitty's or xterm's key modes sends Alt+Esc as Esc
// twice in one piece: that is Esc with Alt held, which the Esc trap does not
// take. Two presses of Esc further apart than the lone Esc's wait stay two
// Esc keys.
TEST(KeyDecoder, EscTwiceTogetherIsAltEscAndApartTwoEscKeys) {
  struct Timed {
    const char* what;
    std::vector<std::pair<std::int64_t, std::string>> feeds;  // at ms, bytes
    std::vector<KeyEvent> want;
  };
  const Timed cases[] = {
      {"in one piece", {{0, "\x1b\x1b"}}, {K(27, 0x01, A)}},
      {"the second within the wait", {{0, "\x1b"}, {45, "\x1b"}}, {K(27, 0x01, A)}},
      {"the second after the wait", {{0, "\x1b"}, {50, "\x1b"}}, {K(27, 0x01), K(27, 0x01)}},
      {"far apart", {{0, "\x1b"}, {400, "\x1b"}}, {K(27, 0x01), K(27, 0x01)}},
      {"Alt+Esc, then a key", {{0, "\x1b\x1bq"}}, {K(27, 0x01, A), K('q', 0x10)}},
      {"Alt+Esc twice", {{0, "\x1b\x1b\x1b\x1b"}}, {K(27, 0x01, A), K(27, 0x01, A)}},
      {"Alt with an arrow's sequence", {{0, "\x1b\x1b[A"}}, {X(0x48, A)}},
      {"Alt with an SS3 arrow", {{0, "\x1b\x1bOB"}}, {X(0x50, A)}},
  };
  for (const Timed& c : cases) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    for (const auto& [at, bytes] : c.feeds) decoder.Feed(bytes, at * kMs, keys);
    decoder.Expire(1000 * kMs, keys);
    EXPECT_EQ(Show(keys), Show(c.want)) << c.what;
  }
  EXPECT_EQ(Show(Decode("\x1b\x1b")), Show({K(27, 0x01, A)}));
}

TEST(KeyDecoder, BrokenAndUnknownSequencesTypeNothing) {
  Check({
      {"cut short by a key", "\x1b[1;\x1b[B", {X(0x50)}},
      {"cut short at the end", "\x1b[12;", {}},
      {"Esc [ alone is Alt+[", "\x1b[", {X(0x1A, A)}},
      {"unknown final", "\x1b[5z", {}},
      {"unknown tilde code", "\x1b[99~", {}},
      {"private report", "\x1b[?1;2c", {}},
      {"mouse-style report", "\x1b[<0;3;4M", {}},
      {"focus report", "\x1b[I", {}},
      {"stray continuation byte", "\x80" "a", {K('a', 0x1E)}},
      {"UTF-8 cut by ASCII", "\xc3" "b", {K('b', 0x30)}},
      {"invalid lead byte", "\xff" "c", {K('c', 0x2E)}},
      {"huge parameter", "\x1b[99999999999999999999A", {X(0x48)}},
  });
  // A run of parameter bytes longer than any key is dropped, and the
  // decoder goes on with what follows.
  std::string flood = "\x1b[";
  flood.append(200, '1');
  flood += "Ax";
  EXPECT_EQ(Show(Decode(flood)), Show({K('x', 0x2D)}));
}

TEST(KeyDecoder, RandomBytesNeverBreakIt) {
  // A fixed seed, so a failure can be run again.
  std::mt19937 random(20261222);
  // Bytes weighted towards the ones sequences are made of.
  const std::string alphabet = std::string("\x1b\x1b\x1b[[O;;:~u0123456789ABCDHFPZ\x7f\r\t\x08") +
                               "\xc3\xa9\xe2\x96\x80\xff\x80" + "az !";
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  std::int64_t now = 0;
  std::size_t total = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string chunk;
    const int size = static_cast<int>(random() % 200);
    for (int i = 0; i < size; ++i) {
      chunk += random() % 3 == 0 ? static_cast<char>(random() & 0xFF)
                                 : alphabet[random() % alphabet.size()];
    }
    total += chunk.size();
    now += static_cast<std::int64_t>(random() % 80) * kMs;
    decoder.Feed(chunk, now, keys);
    decoder.Expire(now, keys);
    for (const KeyEvent& k : keys) {
      // Every key is one a PC keyboard could give.
      EXPECT_TRUE(k.ascii != 0 || k.scan != 0);
      EXPECT_EQ(k.held & ~(S | C | A), 0);
    }
    keys.clear();
  }
  EXPECT_GT(total, 250'000u);
  // Afterwards it still decodes: nothing is stuck waiting.
  decoder.Expire(now + 100 * kMs, keys);
  keys.clear();
  decoder.Feed("\x1b[A", now + 200 * kMs, keys);
  EXPECT_EQ(Show(keys), Show({X(0x48)}));
}

}  // namespace

}  // namespace key_decoder_test
