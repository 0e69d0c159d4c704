// The PC keys that a terminal's keys stand for, as a US keyboard and the BIOS
// give them: a character or a control code with the modifiers the terminal
// reported, a key with no character that a sequence names by its letter or
// its number, and the keys the line discipline turns into signals.
#pragma once

#include <cstdint>
#include <optional>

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

// The modifiers of a sequence's parameter (1 + Shift 1, Alt 2, Ctrl 4; kitty
// adds Super, Hyper, Meta and the lock keys above, which no PC key has) as
// BIOS flag bits; a parameter below 2 holds none.
std::uint8_t HeldFromParameter(long parameter);

// The PC key for a character code (Unicode) with the modifiers the terminal
// reported (kLeftShift, kCtrl, kAlt), as a US keyboard and the BIOS give it;
// nullopt for a character no key types. A printable character with none
// reported holds none; a control code holds Ctrl, which it stands for.
std::optional<KeyEvent> KeyForCode(char32_t code, std::uint8_t held);

// A key that gives no character, by the letter that ends its CSI or SS3
// sequence (the cursor keys, Home, End, F1 to F4), or nullopt.
std::optional<KeyEvent> KeyForLetter(char letter, std::uint8_t held);
// The same by the number of its "CSI number ~" sequence (the editing keys,
// F1 to F12), or nullopt.
std::optional<KeyEvent> KeyForNumber(long number, std::uint8_t held);
// Function key F1 to F12.
KeyEvent FunctionKey(int number, std::uint8_t held);

// The signal the terminal's line discipline would send for this key (Ctrl+C
// SIGINT, Ctrl+\\ SIGQUIT, Ctrl+Z SIGTSTP), or 0. A terminal that reports
// keys in kitty's form sends these as sequences, which raise no signal.
int KeyboardSignal(const KeyEvent& key);
