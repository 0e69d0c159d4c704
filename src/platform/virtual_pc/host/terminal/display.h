// The terminal display: renders the visible page of the screen model as the
// bytes that bring a terminal from what it shows to what the model shows.
// It keeps a copy of what it last sent, so a frame carries only the cells
// that changed, another page shown or another mode included. It writes
// nothing itself: the host writes each frame in one go.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/virtual_pc/console_model.h"
#include "platform/virtual_pc/host/terminal/colors.h"

// The screen's size in character cells.

// What one terminal cell shows: a glyph in two of the sixteen colours,
// underlined or not.
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7, background = 0;
  bool underline = false;
  bool operator==(const TerminalCell&) const = default;
};

// What a terminal cell shows for the model's cell at row, column (1-based):
// in text mode the cell itself, as the adapter's monitor shows its colours
// (the monochrome looks on mda); in the graphics modes the character where
// text was drawn, else the block symbol that shows its 8 x 8 pixels best,
// of the quadrants alone or of the sextants too.
TerminalCell ShownCell(const ConsoleModel& model, int row, int column, bool sextants = false);

class TerminalDisplay {
 public:
  // sextants: the graphics modes' cells may be drawn with sextant blocks
  // (--blocks sextant), not only the quadrants every font has.
  explicit TerminalDisplay(ColorDepth depth, bool sextants = false)
      : depth_(depth), sextants_(sextants) {}

  // The terminal's screen no longer holds what was sent (new size, another
  // program had it, a notice covered it): the next frame draws every cell.
  void Invalidate() { valid_ = false; }
  bool Valid() const { return valid_; }

  // Appends a frame (wrapped in synchronized-output marks) that shows the
  // model's visible page; appends nothing when the terminal already shows it.
  void Frame(const ConsoleModel& model, std::string& out);

  // Appends a frame that clears the terminal and says, in its first line,
  // what size the program needs; the terminal has rows x columns.
  void SizeNotice(int rows, int columns, std::string& out);

 private:
  void MoveTo(int row, int column, std::string& out);
  void SetPen(int foreground, int background, bool underline, std::string& out);
  // Graphics modes: whether the cell's text or pixels are those of the last
  // frame; notes them for the next.
  bool UnchangedSinceShown(const ScreenPage& page, int row, int column);

  ColorDepth depth_;
  bool sextants_;
  // The terminal shows shown_ (else the next frame clears it and draws all).
  bool valid_ = false;
  // The copies of what each cell was last drawn from (sourceShown_ and, in
  // the graphics modes, textShown_ and pixelsShown_) are of the mode shown.
  bool sourcesValid_ = false;
  int modeShown_ = -1;
  std::uint64_t layoutGeneration_ = 0;
  // What each terminal cell shows, as sent; and the model's cell it was
  // drawn from (text mode, and text drawn in the graphics modes).
  std::array<TerminalCell, kScreenRows * kScreenColumns> shown_{};
  std::array<Cell, kScreenRows * kScreenColumns> sourceShown_{};
  // The graphics modes: what each cell was drawn from, text or pixels.
  std::array<bool, kScreenRows * kScreenColumns> textShown_{};
  std::vector<std::uint8_t> pixelsShown_;
  // The terminal's cursor and pen after the last frame; 0 and -1: not known.
  int cursorRow_ = 0, cursorColumn_ = 0;
  int penForeground_ = -1, penBackground_ = -1, penUnderline_ = -1;
};
