// The decoder of terminal input. Each step looks at the start of the pending
// bytes and finds a whole key (taking its bytes), the start of one (waiting
// for more), or bytes that make no key (dropping them).
#include "platform/virtual_pc/host/terminal/key_decoder.h"

#include <cstring>

#include "platform/console.h"
#include "platform/utf8.h"

namespace {

enum class Outcome : std::uint8_t { Key, NoKey, Incomplete, Invalid };

struct Step {
  Outcome outcome;
  std::size_t used = 0;  // bytes taken (Key, NoKey) or dropped (Invalid)
  KeyEvent key{};
};

Step KeyStep(std::size_t used, std::optional<KeyEvent> key) {
  if (!key) return Step{Outcome::NoKey, used};
  return Step{Outcome::Key, used, *key};
}

constexpr std::size_t kMaxParameters = 4;

struct Csi {
  char privateMark = 0;  // '<', '=', '>' or '?' before the parameters
  bool intermediates = false;
  char final = 0;
  std::size_t count = 0;  // parameters given
  std::array<long, kMaxParameters> parameter{};  // absent ones 0
};

// The key a CSI sequence names, if it names one.
std::optional<KeyEvent> CsiKey(const Csi& csi) {
  if (csi.privateMark != 0 || csi.intermediates) return std::nullopt;  // reports, not keys
  const std::uint8_t held = HeldFromParameter(csi.parameter[1]);
  switch (csi.final) {
    case 'Z': return KeyForCode(9, static_cast<std::uint8_t>(held | kLeftShift));  // Shift+Tab
    case 'u':  // kitty: CSI code ; modifiers u
      return KeyForCode(static_cast<char32_t>(csi.parameter[0]), held);
    case '~':
      // xterm modifyOtherKeys: CSI 27 ; modifiers ; code ~
      if (csi.parameter[0] == 27) return KeyForCode(static_cast<char32_t>(csi.parameter[2]), held);
      return KeyForNumber(csi.parameter[0], held);
    default: return KeyForLetter(csi.final, held);
  }
}

// ESC [ at bytes[0..1]: parameters, intermediates, a final byte.
Step ParseCsi(const std::uint8_t* bytes, std::size_t length) {
  Csi csi;
  std::size_t i = 2;
  if (i < length && bytes[i] >= '<' && bytes[i] <= '?') csi.privateMark = static_cast<char>(bytes[i++]);
  bool inSubParameter = false;
  bool digits = false;
  for (; i < length; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      digits = true;
      if (csi.intermediates) return Step{Outcome::Invalid, i};
      if (inSubParameter || csi.count >= kMaxParameters) continue;
      long& p = csi.parameter[csi.count];
      if (p < 1'000'000) p = p * 10 + (b - '0');  // bounded: garbage stays small
    } else if (b == ';') {
      if (csi.count < kMaxParameters) ++csi.count;
      inSubParameter = false;
      digits = false;
    } else if (b == ':') {
      inSubParameter = true;  // kitty's alternates: only the first value counts
    } else if (b >= 0x20 && b <= 0x2F) {
      csi.intermediates = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      // The Linux console's F1 to F5: ESC [ [ A to E.
      if (b == '[' && i == 2) {
        if (i + 1 >= length) return Step{Outcome::Incomplete};
        const std::uint8_t f = bytes[i + 1];
        if (f >= 'A' && f <= 'E') return KeyStep(i + 2, FunctionKey(1 + f - 'A', 0));
        return Step{Outcome::Invalid, i + 1};
      }
      if (digits && csi.count < kMaxParameters) ++csi.count;
      csi.final = static_cast<char>(b);
      return KeyStep(i + 1, CsiKey(csi));
    } else {
      return Step{Outcome::Invalid, i};  // a byte no sequence holds: the sequence was cut
    }
  }
  return Step{Outcome::Incomplete};
}

// ESC O at bytes[0..1]: an optional modifier digit, then the key.
Step ParseSs3(const std::uint8_t* bytes, std::size_t length) {
  std::size_t i = 2;
  long modifier = 0;
  while (i < length && bytes[i] >= '0' && bytes[i] <= '9') {
    if (modifier < 1000) modifier = modifier * 10 + (bytes[i] - '0');
    ++i;
  }
  if (i >= length) return Step{Outcome::Incomplete};
  const std::uint8_t b = bytes[i];
  if (b < 0x40 || b > 0x7E) return Step{Outcome::Invalid, i};
  const std::uint8_t held = HeldFromParameter(modifier);
  if (b == 'M') return KeyStep(i + 1, KeyForCode(13, held));  // the keypad's Enter
  return KeyStep(i + 1, KeyForLetter(static_cast<char>(b), held));
}

// One character (a byte, or the bytes of one UTF-8 character) at bytes[0].
// Bytes that are no character are dropped: a stray byte, a sequence up to
// the byte that broke it, or a whole form that names no character.
Step ParseCharacter(const std::uint8_t* bytes, std::size_t length, std::uint8_t held) {
  if (bytes[0] < 0x80) return KeyStep(1, KeyForCode(bytes[0], held));
  const Utf8Char c = DecodeUtf8(reinterpret_cast<const char*>(bytes), length);
  switch (c.kind) {
    case Utf8Char::Kind::Whole: return KeyStep(c.length, KeyForCode(c.value, held));
    case Utf8Char::Kind::Incomplete: return Step{Outcome::Incomplete};
    case Utf8Char::Kind::Invalid: break;
  }
  return Step{Outcome::Invalid, c.length};
}

Step ParseOne(const std::uint8_t* bytes, std::size_t length) {
  if (bytes[0] != 0x1B) return ParseCharacter(bytes, length, 0);
  if (length < 2) return Step{Outcome::Incomplete};
  switch (bytes[1]) {
    case '[': return ParseCsi(bytes, length);
    case 'O': return ParseSs3(bytes, length);
    case 0x1B: {
      // Esc twice, the second within the first one's wait: the terminal's
      // Alt+Esc (two presses are further apart, and the first expired on its
      // own). Before a sequence it is Alt with that sequence's key.
      if (length < 3) return Step{Outcome::Incomplete};
      if (bytes[2] == '[' || bytes[2] == 'O') {
        Step step = ParseOne(bytes + 1, length - 1);
        if (step.outcome == Outcome::Incomplete) return step;
        if (step.outcome == Outcome::Invalid) return Step{Outcome::Invalid, 1 + step.used};
        ++step.used;
        step.key.held |= kAlt;
        if (step.outcome == Outcome::Key && step.key.ascii != 0 && step.key.ascii != 27)
          step.key = *KeyForCode(step.key.ascii, step.key.held);
        return step;
      }
      return KeyStep(2, KeyForCode(27, kAlt));
    }
    default: {
      // Esc before a character: the terminal's way of saying Alt.
      Step step = ParseCharacter(bytes + 1, length - 1, kAlt);
      if (step.outcome == Outcome::Invalid) return Step{Outcome::Invalid, 1 + step.used};
      if (step.outcome != Outcome::Incomplete) ++step.used;
      return step;
    }
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out) {
  // What waited its time before these bytes came is decoded on its own.
  Expire(now, out);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (skipping_) {
      if (b >= 0x20 && b <= 0x3F) continue;
      skipping_ = false;
      if (b >= 0x40 && b <= 0x7E) continue;  // its final byte
    }
    if (length_ == 0) since_ = now;
    pending_[length_++] = b;
    // Decode as soon as a byte could end a key, so that pending_ never
    // holds more than one unfinished sequence.
    Drain(now, out);
    if (length_ == pending_.size()) {
      length_ = 0;  // no key is this long: garbage
      skipping_ = true;
    }
  }
}

void KeyDecoder::Drain(std::int64_t now, std::vector<KeyEvent>& out) {
  std::size_t start = 0;
  while (start < length_) {
    const Step step = ParseOne(pending_.data() + start, length_ - start);
    if (step.outcome == Outcome::Incomplete) break;
    if (step.outcome == Outcome::Key) out.push_back(step.key);
    start += step.used == 0 ? 1 : step.used;
  }
  if (start > 0) {
    std::memmove(pending_.data(), pending_.data() + start, length_ - start);
    length_ -= start;
    // What is left began with the byte that just came (all before it was
    // the start of one sequence, which that byte ended): its wait starts
    // now, not when the bytes taken arrived.
    if (length_ > 0) since_ = now;
  }
}

void KeyDecoder::Expire(std::int64_t now, std::vector<KeyEvent>& out) {
  if (length_ == 0 || now < Deadline()) return;
  if (pending_[0] == 0x1B) {
    if (length_ == 1) {
      out.push_back(*KeyForCode(27, 0));
    } else if (length_ == 2 && pending_[1] == 0x1B) {
      out.push_back(*KeyForCode(27, kAlt));
    } else if (length_ == 2 && (pending_[1] == '[' || pending_[1] == 'O')) {
      // Alt with [ or Shift+O, typed: nothing more came.
      out.push_back(*KeyForCode(pending_[1], kAlt));
    }
  }
  length_ = 0;  // the rest was a sequence cut short
}
