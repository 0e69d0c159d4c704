// The visible page as text lines, code page 437 shown as Unicode.
#include "platform/virtual_pc/host/terminal/last_screen.h"

#include "platform/console.h"
#include "platform/cp437.h"

namespace {
// Codes 0, 32 and 255 all show as a blank cell.
bool Blank(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }
}  // namespace

std::string LastScreenText(const ConsoleModel& console) {
  const ScreenPage& page = console.Visible();
  std::string text;
  std::size_t kept = 0;  // the length of text up to the last row with a glyph
  for (int row = 1; row <= kScreenRows; ++row) {
    int last = 0;
    for (int column = 1; column <= kScreenColumns; ++column)
      if (!Blank(page.cells[ConsoleModel::Index(row, column)].code)) last = column;
    for (int column = 1; column <= last; ++column) {
      const std::uint8_t code = page.cells[ConsoleModel::Index(row, column)].code;
      char bytes[4];
      const std::size_t n = Blank(code) ? (bytes[0] = ' ', 1) : Cp437ToUtf8(code, bytes);
      text.append(bytes, n);
    }
    text += '\n';
    if (last > 0) kept = text.size();
  }
  text.resize(kept);
  return text;
}
