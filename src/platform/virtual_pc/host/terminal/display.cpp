// Frames for the terminal: the changed cells of the visible page, with the
// fewest cursor moves and colour changes that reach them.
#include "platform/virtual_pc/host/terminal/display.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "platform/virtual_pc/monitor_look.h"
#include "platform/virtual_pc/host/terminal/block_symbols.h"

namespace {

constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";

void PutDecimal(int value, std::string& out) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

TerminalCell ShownCell(const ConsoleModel& model, int row, int column, bool sextants) {
  const ScreenPage& page = model.Visible();
  const std::size_t at = ConsoleModel::Index(row, column);
  const Cell& cell = page.cells[at];
  if (!model.InGraphics()) {
    const CellLook look = MonitorLook(model.adapter, cell);
    return TerminalCell{Cp437ToUnicode(cell.code), look.foreground, look.background,
                        look.underline};
  }
  const bool twoColor = model.mode == 2;
  if (page.textDrawn[at]) {
    // The two-colour mode draws text bright white on black, whatever the
    // colours in force.
    if (twoColor) return TerminalCell{Cp437ToUnicode(cell.code), 15, 0, false};
    return TerminalCell{Cp437ToUnicode(cell.code), cell.foreground, cell.background, false};
  }
  if (page.pixels.size() < static_cast<std::size_t>(kPixelWidth * kPixelHeight))
    return TerminalCell{};
  const std::size_t origin =
      static_cast<std::size_t>((row - 1) * 8 * kPixelWidth + (column - 1) * 8);
  const BlockSymbol symbol =
      MatchBlockSymbol(page.pixels.data() + origin, kPixelWidth, twoColor, sextants);
  return TerminalCell{symbol.glyph, symbol.foreground, symbol.background, false};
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

void TerminalDisplay::SetPen(int foreground, int background, bool underline,
                             std::string& out) {
  const bool fg = foreground != penForeground_, bg = background != penBackground_;
  const bool ul = static_cast<int>(underline) != penUnderline_;
  if (!fg && !bg && !ul) return;
  char parameters[kColorParametersRoom];
  out += "\x1b[";
  if (ul) out += underline ? "4" : "24";
  if (fg) {
    if (ul) out += ';';
    out.append(parameters, ColorParameters(depth_, foreground, false, parameters));
  }
  if (bg) {
    if (ul || fg) out += ';';
    out.append(parameters, ColorParameters(depth_, background, true, parameters));
  }
  out += 'm';
  penForeground_ = foreground;
  penBackground_ = background;
  penUnderline_ = underline ? 1 : 0;
}

bool TerminalDisplay::UnchangedSinceShown(const ScreenPage& page, int row, int column) {
  const std::size_t at = ConsoleModel::Index(row, column);
  const std::size_t plane = static_cast<std::size_t>(kPixelWidth * kPixelHeight);
  if (page.pixels.size() < plane) return false;
  if (pixelsShown_.size() != plane) pixelsShown_.assign(plane, 0);
  bool same = textShown_[at] == page.textDrawn[at];
  textShown_[at] = page.textDrawn[at];
  if (page.textDrawn[at]) {
    same = same && page.cells[at] == sourceShown_[at];
    sourceShown_[at] = page.cells[at];
    return same;
  }
  const std::size_t origin =
      static_cast<std::size_t>((row - 1) * 8 * kPixelWidth + (column - 1) * 8);
  for (std::size_t y = 0; y < 8; ++y) {
    const std::uint8_t* now = page.pixels.data() + origin + y * kPixelWidth;
    std::uint8_t* then = pixelsShown_.data() + origin + y * kPixelWidth;
    if (std::memcmp(now, then, 8) != 0) {
      std::memcpy(then, now, 8);
      same = false;
    }
  }
  return same;
}

void TerminalDisplay::Frame(const ConsoleModel& model, std::string& out) {
  if (model.pages.empty()) return;
  // Another page shown, or another mode: the terminal keeps what it shows,
  // and the frame brings it to the new page cell by cell like any other.
  // Within a mode the copies of what each cell was drawn from still tell
  // the cells that are as they were; across modes they mean other things,
  // and every cell is matched afresh against what the terminal shows.
  if (model.layoutGeneration != layoutGeneration_ && model.mode != modeShown_) sourcesValid_ = false;
  const std::size_t start = out.size();
  out += kBeginFrame;
  const std::size_t body = out.size();
  if (!valid_) {
    out += kResetAndClear;
    penForeground_ = penBackground_ = -1;
    penUnderline_ = 0;  // the reset turned it off
    cursorRow_ = cursorColumn_ = 0;
  }
  const bool text = !model.InGraphics();
  const Adapter adapter = model.adapter;
  const std::array<Cell, kScreenRows * kScreenColumns>& cells = model.Visible().cells;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t at = ConsoleModel::Index(row, column);
      const bool known = valid_ && sourcesValid_;
      if (text) {
        // In text mode a cell the model has not changed since the last
        // frame shows what it showed: one compare of four bytes.
        const Cell& source = cells[at];
        if (known && source == sourceShown_[at]) continue;
        sourceShown_[at] = source;
        const CellLook look = MonitorLook(adapter, source);
        const TerminalCell cell{Cp437ToUnicode(source.code), look.foreground, look.background,
                                look.underline};
        TerminalCell& shown = shown_[at];
        if (valid_ && cell == shown) continue;
        shown = cell;
        MoveTo(row, column, out);
        SetPen(look.foreground, look.background, look.underline, out);
        char glyph[4];
        out.append(glyph, Cp437ToUtf8(source.code, glyph));
      } else {
        // In the graphics modes a cell whose text, or whose 64 pixels, are
        // as they were at the last frame is not matched again.
        if (UnchangedSinceShown(model.Visible(), row, column) && known) continue;
        const TerminalCell cell = ShownCell(model, row, column, sextants_);
        TerminalCell& shown = shown_[at];
        if (valid_ && cell == shown) continue;
        shown = cell;
        MoveTo(row, column, out);
        SetPen(cell.foreground, cell.background, cell.underline, out);
        char glyph[4];
        out.append(glyph, EncodeUtf8(cell.glyph, glyph));
      }
      // After the last column the cursor waits at the edge: not known.
      if (column < kScreenColumns) {
        ++cursorColumn_;
      } else {
        cursorRow_ = cursorColumn_ = 0;
      }
    }
  }
  valid_ = true;
  sourcesValid_ = true;
  modeShown_ = model.mode;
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
  penUnderline_ = 0;
  cursorRow_ = cursorColumn_ = 0;
}
