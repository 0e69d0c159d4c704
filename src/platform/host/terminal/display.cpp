// Frames for the terminal: the changed cells of the visible page, with the
// fewest cursor moves and colour changes that reach them.
#include "platform/host/terminal/display.h"

#include <vector>

#include <algorithm>

#include "platform/cp437.h"

namespace {

constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::uint8_t kUpperHalfBlock = 223;  // code page 437: the upper half block

void PutDecimal(int value, std::string& out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

// The colour most of the 8 x 4 pixels from (x, y) have; a tie goes to the
// lower colour number, so the same pixels always give the same cell.
std::uint8_t MajorityColor(const std::vector<std::uint8_t>& pixels, int x, int y, bool mono) {
  std::array<int, 16> count{};
  for (int dy = 0; dy < 4; ++dy) {
    const std::size_t line = static_cast<std::size_t>((y + dy) * kPixelWidth + x);
    for (int dx = 0; dx < 8; ++dx) {
      const std::uint8_t p = pixels[line + static_cast<std::size_t>(dx)];
      // The two-colour mode has pixels off (black) and on (bright white).
      ++count[mono ? (p != 0 ? 15 : 0) : (p & 15)];
    }
  }
  return static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

}  // namespace

Cell ShownCell(const ConsoleModel& model, int row, int column) {
  const ScreenPage& page = model.Visible();
  const std::size_t at = ConsoleModel::Index(row, column);
  if (!model.InGraphics()) return page.cells[at];
  const bool mono = model.mode == 2;
  if (page.textDrawn[at]) {
    Cell cell = page.cells[at];
    // The two-colour mode draws text bright white on black, whatever the
    // colours in force.
    if (mono) cell.foreground = 15, cell.background = 0;
    return cell;
  }
  if (page.pixels.size() < static_cast<std::size_t>(kPixelWidth * kPixelHeight))
    return Cell{32, 7, 0};
  const int x = (column - 1) * 8, y = (row - 1) * 8;
  return Cell{kUpperHalfBlock, MajorityColor(page.pixels, x, y, mono),
              MajorityColor(page.pixels, x, y + 4, mono)};
}

void TerminalDisplay::MoveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[";
  if (row == cursorRow_) {
    PutDecimal(column, out);  // along the row: only the column
    out += 'G';
  } else {
    PutDecimal(row, out);
    if (column != 1) {
      out += ';';
      PutDecimal(column, out);
    }
    out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void TerminalDisplay::SetPen(int foreground, int background, std::string& out) {
  const bool fg = foreground != penForeground_, bg = background != penBackground_;
  if (!fg && !bg) return;
  char parameters[20];
  out += "\x1b[";
  if (fg) out.append(parameters, ColorParameters(depth_, foreground, false, parameters));
  if (fg && bg) out += ';';
  if (bg) out.append(parameters, ColorParameters(depth_, background, true, parameters));
  out += 'm';
  penForeground_ = foreground;
  penBackground_ = background;
}

void TerminalDisplay::Frame(const ConsoleModel& model, std::string& out) {
  if (model.pages.empty()) return;
  if (model.layoutGeneration != layoutGeneration_) valid_ = false;
  const std::size_t start = out.size();
  out += kBeginFrame;
  const std::size_t body = out.size();
  if (!valid_) {
    out += kResetAndClear;
    penForeground_ = penBackground_ = -1;
    cursorRow_ = cursorColumn_ = 0;
  }
  for (int row = 1; row <= kDisplayRows; ++row) {
    for (int column = 1; column <= kDisplayColumns; ++column) {
      const Cell cell = ShownCell(model, row, column);
      Cell& shown = shown_[ConsoleModel::Index(row, column)];
      if (valid_ && cell == shown) continue;
      shown = cell;
      MoveTo(row, column, out);
      SetPen(cell.foreground, cell.background, out);
      char glyph[4];
      out.append(glyph, Cp437ToUtf8(cell.code, glyph));
      // After the last column the cursor waits at the edge: not known.
      if (column < kDisplayColumns) {
        ++cursorColumn_;
      } else {
        cursorRow_ = cursorColumn_ = 0;
      }
    }
  }
  valid_ = true;
  layoutGeneration_ = model.layoutGeneration;
  if (out.size() == body) {
    out.resize(start);  // nothing changed: no frame at all
    return;
  }
  out += kEndFrame;
}

namespace {

// The text wrapped at blanks to lines of at most width characters (a word
// longer than that is cut).
void WrapInto(std::string_view text, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word.substr(0, width);
  }
  if (!line.empty()) lines.push_back(line);
}

}  // namespace

void TerminalDisplay::SizeNotice(int rows, int columns, std::string& out) {
  out += kBeginFrame;
  out += kResetAndClear;
  std::string size;
  PutDecimal(columns, size);
  size += " x ";
  PutDecimal(rows, size);
  const std::string need = "ZYNTRAPLEX needs a terminal of 80 x 25;";
  const std::string have = "this one is " + size + ".";
  // On one line where it fits; else each half wrapped to the window, as
  // many lines as it has rows.
  std::vector<std::string> lines;
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : need.size();
  if (need.size() + 1 + have.size() <= width) {
    lines.push_back(need + " " + have);
  } else {
    WrapInto(need, width, lines);
    WrapInto(have, width, lines);
  }
  if (rows > 0 && lines.size() > static_cast<std::size_t>(rows))
    lines.resize(static_cast<std::size_t>(rows));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "\x1b[";
    PutDecimal(static_cast<int>(i) + 1, out);
    out += ";1H";
    out += lines[i];
  }
  out += kEndFrame;
  valid_ = false;
  penForeground_ = penBackground_ = -1;
  cursorRow_ = cursorColumn_ = 0;
}
