// Terminal input as PC keys: the bytes a terminal sends (characters, control
// codes, escape sequences in the xterm, kitty and Linux console forms) in,
// the keys a PC keyboard would give out. Pure: the time a byte arrived is
// given in, so that a lone Esc can be told from the start of a sequence.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc_keys.h"

// Scan codes of the keys that give no character.
inline constexpr std::uint8_t kScanF1 = 0x3B;  // F1 to F10 are 3Bh to 44h
inline constexpr std::uint8_t kScanF11 = 0x85;
inline constexpr std::uint8_t kScanF12 = 0x86;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the
  // Esc key: a terminal sends a sequence in one piece, a person cannot type
  // the next key that fast.
  static constexpr std::int64_t kEscTimeoutNanos = 50'000'000;

  // Bytes that arrived at now (monotonic nanoseconds); the keys they
  // complete are appended to out.
  void Feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out);
  // At now: a lone Esc that waited its time is the Esc key; a sequence cut
  // short is dropped.
  void Expire(std::int64_t now, std::vector<KeyEvent>& out);
  // When Expire next has something to do (INT64_MAX: nothing waits).
  std::int64_t Deadline() const {
    return length_ == 0 ? INT64_MAX : since_ + kEscTimeoutNanos;
  }

 private:
  // Decodes pending_ from its start until it is empty or holds only the
  // beginning of a sequence; now is when its last byte arrived.
  void Drain(std::int64_t now, std::vector<KeyEvent>& out);

  // Longer than any sequence a key sends: a run this long is garbage.
  std::array<std::uint8_t, 48> pending_{};
  std::size_t length_ = 0;
  std::int64_t since_ = 0;  // when the first pending byte arrived
  // A sequence ran too long: its remaining parameter bytes and its final
  // byte are skipped, not typed.
  bool skipping_ = false;
};

// The PC key for a character code (Unicode) with the modifiers the terminal
// reported (kLeftShift, kCtrl, kAlt), as a US keyboard and the BIOS give it;
// nullopt for a character no key types. A printable character with none
// reported holds none; a control code holds Ctrl, which it stands for.
std::optional<KeyEvent> KeyForCode(char32_t code, std::uint8_t held);

// The signal the terminal's line discipline would send for this key (Ctrl+C
// SIGINT, Ctrl+\\ SIGQUIT, Ctrl+Z SIGTSTP), or 0. A terminal that reports
// keys in kitty's form sends these as sequences, which raise no signal.
int KeyboardSignal(const KeyEvent& key);
