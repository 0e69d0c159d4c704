// The keys a terminal names, as the PC keys a US keyboard and the BIOS give:
// one table for the keys with no character, whatever form of sequence names
// them, and one for the control codes of Ctrl with a key that is no letter,
// whether the terminal sends the code or the key with Ctrl held.
#include "platform/virtual_pc/host/terminal/bios_keys.h"

#include <signal.h>

#include <array>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {

// The US layout's unshifted and shifted characters on the same keys.
constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

// Alt with the digit row gives scan codes of their own, 78h to 83h.
constexpr std::string_view kAltDigitRow = "1234567890-=";

constexpr std::uint8_t FunctionScan(int number) {
  if (number == 11) return kScanF11;
  if (number == 12) return kScanF12;
  return static_cast<std::uint8_t>(kScanF1 + number - 1);
}

// Each key that gives no character under every name a terminal sends it
// by: the letter that ends its CSI or SS3 sequence, and the numbers of its
// "CSI number ~" sequence (Home and End have two: 1 and 4 in the vt forms,
// 7 and 8 in rxvt's); 0 for none.
struct NamedKey {
  std::uint8_t scan;
  char letter;
  std::array<std::uint8_t, 2> numbers;
};
constexpr NamedKey kNamedKeys[] = {
    {kScanUp, 'A', {}},
    {kScanDown, 'B', {}},
    {kScanRight, 'C', {}},
    {kScanLeft, 'D', {}},
    {kScanHome, 'H', {1, 7}},
    {kScanEnd, 'F', {4, 8}},
    {kScanInsert, 0, {2}},
    {kScanDelete, 0, {3}},
    {kScanPageUp, 0, {5}},
    {kScanPageDown, 0, {6}},
    {FunctionScan(1), 'P', {11}},
    {FunctionScan(2), 'Q', {12}},
    {FunctionScan(3), 'R', {13}},
    {FunctionScan(4), 'S', {14}},
    {FunctionScan(5), 0, {15}},
    {FunctionScan(6), 0, {17}},
    {FunctionScan(7), 0, {18}},
    {FunctionScan(8), 0, {19}},
    {FunctionScan(9), 0, {20}},
    {FunctionScan(10), 0, {21}},
    {FunctionScan(11), 0, {23}},
    {FunctionScan(12), 0, {24}},
};

// Ctrl with a key that is not a letter: the control code it gives (the
// BIOS's and a terminal's alike) and the key's scan code. A terminal sends
// the code alone for the key held with Ctrl; code 27 alone is the Esc key.
struct CtrlKey {
  char key;
  std::uint8_t code, scan;
};
constexpr CtrlKey kCtrlKeys[] = {
    {'[', 0x1B, 0x1A}, {'\\', 0x1C, 0x2B}, {']', 0x1D, 0x1B},
    {'6', 0x1E, 0x07}, {'-', 0x1F, 0x0C},  {'2', 0x00, 0x03},
};

KeyEvent Extended(std::uint8_t scan, std::uint8_t held) { return KeyEvent{0, scan, held}; }

std::optional<std::uint8_t> Cp437ForUnicode(char32_t code) {
  for (int c = 128; c < 255; ++c)
    if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == code) return static_cast<std::uint8_t>(c);
  return std::nullopt;
}

}  // namespace

std::uint8_t HeldFromParameter(long parameter) {
  if (parameter < 2) return 0;
  const long bits = parameter - 1;
  std::uint8_t held = 0;
  if (bits & 1) held |= kLeftShift;
  if (bits & 2) held |= kAlt;
  if (bits & 4) held |= kCtrl;
  return held;
}

std::optional<KeyEvent> KeyForLetter(char letter, std::uint8_t held) {
  if (letter == 0) return std::nullopt;
  for (const NamedKey& key : kNamedKeys)
    if (key.letter == letter) return Extended(key.scan, held);
  return std::nullopt;
}

std::optional<KeyEvent> KeyForNumber(long number, std::uint8_t held) {
  if (number <= 0) return std::nullopt;
  for (const NamedKey& key : kNamedKeys)
    if (key.numbers[0] == number || key.numbers[1] == number) return Extended(key.scan, held);
  return std::nullopt;
}

KeyEvent FunctionKey(int number, std::uint8_t held) { return Extended(FunctionScan(number), held); }

std::optional<KeyEvent> KeyForCode(char32_t code, std::uint8_t held) {
  switch (code) {
    case 27: return KeyEvent{27, kScanEsc, held};
    case 13: return KeyEvent{13, kScanEnter, held};
    case 9:
      if (held & kLeftShift) return Extended(kScanTab, held);  // Shift+Tab gives no character
      return KeyEvent{9, kScanTab, held};
    case 8:
    case 127: return KeyEvent{8, kScanBackspace, held};
    default: break;
  }
  for (const CtrlKey& k : kCtrlKeys)
    if (k.code == code) return KeyEvent{k.code, k.scan, static_cast<std::uint8_t>(held | kCtrl)};
  if (code >= 1 && code <= 26) {
    KeyEvent key = *KeyForChar(static_cast<char>(code));
    key.held |= held;
    return key;
  }
  if (code >= 0x80) {
    const auto cp437 = Cp437ForUnicode(code);
    if (!cp437) return std::nullopt;
    return KeyEvent{*cp437, 0, held};
  }
  if (code < 0x20 || code > 0x7E) return std::nullopt;

  char c = static_cast<char>(code);
  // A terminal that reports Shift may name the key by its unshifted character.
  if (held & kLeftShift) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::size_t at = kPlain.find(c);
    if (at != std::string_view::npos) c = kShifted[at];
  }
  const KeyEvent base = *KeyForChar(c);
  // Where the terminal says nothing, no modifier is held: a typed 'Q' or '!'
  // is that character on its key. Where it reports some, the Shift the
  // character needs is held with them, as a US keyboard would have it.
  if (held == 0) return KeyEvent{base.ascii, base.scan, 0};
  const std::uint8_t all = static_cast<std::uint8_t>(held | base.held);
  if (all & kAlt) {
    // Alt gives the key's scan code and no character.
    const std::size_t digit = kAltDigitRow.find(c);
    if (digit != std::string_view::npos) return Extended(static_cast<std::uint8_t>(0x78 + digit), all);
    return Extended(base.scan, all);
  }
  if (all & kCtrl) {
    if (c >= 'a' && c <= 'z') return KeyEvent{static_cast<std::uint8_t>(c - 'a' + 1), base.scan, all};
    if (c >= 'A' && c <= 'Z') return KeyEvent{static_cast<std::uint8_t>(c - 'A' + 1), base.scan, all};
    for (const CtrlKey& k : kCtrlKeys) {
      if (k.key == c || (base.scan == KeyForChar(k.key)->scan))
        return KeyEvent{k.code, k.scan, all};
    }
  }
  return KeyEvent{base.ascii, base.scan, all};
}

int KeyboardSignal(const KeyEvent& key) {
  if ((key.held & (kCtrl | kAlt)) != kCtrl) return 0;
  switch (key.ascii) {
    case 3: return SIGINT;
    case 28: return SIGQUIT;
    case 26: return SIGTSTP;
    default: return 0;
  }
}
