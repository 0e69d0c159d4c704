// The US keyboard layout in scan code set 1, as the PC/AT keyboard sends it.
#include "platform/pc_keys.h"

#include <string_view>

#include "platform/console.h"

namespace {

struct KeyRow {
  std::uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};

// Consecutive scan codes along the rows of the main block.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

std::optional<KeyEvent> KeyForChar(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  switch (code) {
    case 27: return KeyEvent{27, kScanEsc, 0};
    case 13: return KeyEvent{13, kScanEnter, 0};
    case 8: return KeyEvent{8, kScanBackspace, 0};
    case 9: return KeyEvent{9, kScanTab, 0};
    case ' ': return KeyEvent{' ', kScanSpace, 0};
    default: break;
  }
  for (const KeyRow& row : kRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      const auto scan = static_cast<std::uint8_t>(row.firstScan + i);
      if (row.plain[i] == c) return KeyEvent{code, scan, 0};
      if (row.shifted[i] == c) return KeyEvent{code, scan, kLeftShift};
    }
  }
  if (code >= 1 && code <= 26) {
    // Ctrl with a letter gives the letter's control code on its own key.
    auto letter = KeyForChar(static_cast<char>('a' + code - 1));
    return KeyEvent{code, letter->scan, kCtrl};
  }
  return std::nullopt;
}
