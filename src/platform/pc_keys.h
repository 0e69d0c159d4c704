// PC keyboard facts: a key as the BIOS hands it over (character code, scan
// code) with the modifiers held, and the US layout that maps characters to
// the keys that type them.
#pragma once

#include <cstdint>
#include <optional>

struct KeyEvent {
  std::uint8_t ascii = 0;  // 0 for an extended key
  std::uint8_t scan = 0;   // scan code set 1
  std::uint8_t held = 0;   // Shift, Ctrl, Alt bits of the BIOS keyboard flag byte
  bool operator==(const KeyEvent&) const = default;
};

// Scan codes the platform itself acts on.
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanBackspace = 0x0E;
inline constexpr std::uint8_t kScanTab = 0x0F;
inline constexpr std::uint8_t kScanSpace = 0x39;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanCapsLock = 0x3A;
inline constexpr std::uint8_t kScanNumLock = 0x45;
inline constexpr std::uint8_t kScanScrollLock = 0x46;

// The key of a US keyboard that types c (printable ASCII, Esc 27, Enter 13,
// Backspace 8, Tab 9), with Shift held where the character needs it.
// Control characters 1 to 26 are Ctrl with a letter.
std::optional<KeyEvent> KeyForChar(char c);
