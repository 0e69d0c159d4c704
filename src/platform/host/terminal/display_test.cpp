// The display's byte stream played into a real terminal emulator (libvterm):
// the emulator's screen must hold the model's glyphs and colours, in each
// colour depth, after a whole frame and after a frame of one changed cell.
#include "platform/host/terminal/display.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>

#include "control/menu.h"
#include "platform/cp437.h"
#include "platform/host/headless_pc.h"
#include "platform/host/terminal/terminal_session.h"

namespace {

// An 80 x 25 terminal emulator fed with bytes.
class Emulator {
 public:
  explicit Emulator(int rows = kDisplayRows, int columns = kDisplayColumns)
      : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    Feed(kTakeSequence);  // as the terminal is set before the first frame
  }
  void Feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Glyph(int row, int column) const {
    const char32_t c = At(row, column).chars[0];
    return c == 0 ? U' ' : c;  // a cell never written holds no character
  }
  std::u32string Row(int row) const {
    std::u32string text;
    for (int c = 1; c <= columns_; ++c) text += Glyph(row, c);
    return text;
  }
  int rows() const { return rows_; }

 private:
  struct Free {
    void operator()(VTerm* vt) const { vterm_free(vt); }
  };
  std::unique_ptr<VTerm, Free> vt_;
  VTermScreen* screen_;
  int rows_, columns_;
};

// What the emulator's colour must be for a CGA colour at the given depth.
::testing::AssertionResult SameColor(const VTermColor& have, int cga, ColorDepth depth) {
  if (depth == ColorDepth::TrueColor) {
    const Rgb want = CgaRgb(cga);
    if (VTERM_COLOR_IS_RGB(&have) && have.rgb.red == want.r && have.rgb.green == want.g &&
        have.rgb.blue == want.b)
      return ::testing::AssertionSuccess();
  } else {
    const int want = depth == ColorDepth::Xterm256 ? CgaXterm256(cga) : CgaAnsi(cga);
    if (VTERM_COLOR_IS_INDEXED(&have) && have.indexed.idx == want)
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not CGA colour " << cga;
}

// Every cell of the emulator against what the display means to show.
void ExpectShows(const Emulator& emulator, const ConsoleModel& model, ColorDepth depth) {
  int wrong = 0;
  for (int row = 1; row <= kDisplayRows; ++row) {
    for (int column = 1; column <= kDisplayColumns && wrong < 5; ++column) {
      const Cell want = ShownCell(model, row, column);
      const VTermScreenCell have = emulator.At(row, column);
      const char32_t glyph = have.chars[0] == 0 ? U' ' : have.chars[0];
      const bool ok = glyph == Cp437ToUnicode(want.code) && have.width == 1 &&
                      SameColor(have.fg, want.foreground, depth) &&
                      SameColor(have.bg, want.background, depth);
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "row " << row << " column " << column << ": want code "
                      << int(want.code) << " in " << int(want.foreground) << " on "
                      << int(want.background) << ", have U+" << std::hex << static_cast<std::uint32_t>(glyph);
      }
    }
  }
}

void DrawMenu(HeadlessPc&) { DrawMenuScreen(); }

constexpr ColorDepth kDepths[] = {ColorDepth::TrueColor, ColorDepth::Xterm256, ColorDepth::Ansi16};

TEST(Display, MenuScreenReadsTheSameInTheEmulatorInEveryDepth) {
  for (ColorDepth depth : kDepths) {
    SCOPED_TRACE(static_cast<int>(depth));
    HeadlessPc headless;
    DrawMenu(headless);
    TerminalDisplay display(depth);
    std::string frame;
    display.Frame(headless.pc().console, frame);
    ASSERT_EQ(frame.rfind("\x1b[?2026h", 0), 0u) << "frame not opened";
    ASSERT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l") << "frame not closed";
    Emulator emulator;
    emulator.Feed(frame);
    ExpectShows(emulator, headless.pc().console, depth);
    // Spot checks in the model's own words, so a fault shared by the model's
    // grid and ShownCell cannot hide.
    EXPECT_EQ(emulator.Row(22).substr(8, 65),
              U" ZYNTRAPLEX (C) 2026 ZYNTRAPLEX DEVELOPERS  PC BURN-IN EXERCISER ");
    EXPECT_EQ(emulator.Glyph(6, 19), U'\u25A0');
    // Asked for on 15; a text cell's background keeps only three bits.
    EXPECT_TRUE(SameColor(emulator.At(22, 9).bg, 7, depth));
    EXPECT_TRUE(SameColor(emulator.At(22, 9).fg, 0, depth));
  }
}

TEST(Display, OneChangedCellIsASmallFrameAndLeavesTheEmulatorRight) {
  for (ColorDepth depth : kDepths) {
    SCOPED_TRACE(static_cast<int>(depth));
    HeadlessPc headless;
    DrawMenu(headless);
    TerminalDisplay display(depth);
    Emulator emulator;
    std::string frame;
    display.Frame(headless.pc().console, frame);
    emulator.Feed(frame);

    // The menu's own change (item 3 marked), then the dearest cell there is:
    // the far corner, a three-byte glyph, both colours new and long to say.
    const auto change = [](int row, int column, int fg, int bg, std::string_view text) {
      SetCursor(row, column);
      SetColors(fg, bg);
      PutText(text);
    };
    struct Step {
      int row, column, fg, bg;
      std::string_view text;
    };
    for (const Step& s : {Step{12, 33, 1, 7, "3"}, Step{25, 80, 15, 7, "\xDB"},
                          Step{1, 1, 7, 0, "\xDB"}}) {
      change(s.row, s.column, s.fg, s.bg, s.text);
      frame.clear();
      display.Frame(headless.pc().console, frame);
      EXPECT_LT(frame.size(), 64u) << "row " << s.row << " column " << s.column;
      emulator.Feed(frame);
      ExpectShows(emulator, headless.pc().console, depth);
    }

    frame.clear();
    display.Frame(headless.pc().console, frame);
    EXPECT_TRUE(frame.empty()) << "a frame with nothing changed";
  }
}

TEST(Display, ScrollAndPageChangesKeepTheEmulatorRight) {
  HeadlessPc headless;
  DrawMenu(headless);
  TerminalDisplay display(ColorDepth::TrueColor);
  Emulator emulator;
  std::string frame;
  display.Frame(headless.pc().console, frame);
  emulator.Feed(frame);

  SetCursor(25, 1);
  PutLine("scrolls the whole screen up one row");
  frame.clear();
  display.Frame(headless.pc().console, frame);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.pc().console, ColorDepth::TrueColor);

  // Another visible page: the display starts afresh.
  SetScreen(kTextMode, 1, 1, 1);
  frame.clear();
  display.Frame(headless.pc().console, frame);
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.pc().console, ColorDepth::TrueColor);
}

// Sets the 8 x 8 pixels of cell (row, column): upper half from upper, the
// lower from lower, each a string of 32 colour digits (hex).
void PaintCell(ConsoleModel& model, int row, int column, std::string_view upper,
               std::string_view lower) {
  auto& pixels = model.pages[static_cast<std::size_t>(model.visiblePage)].pixels;
  for (int i = 0; i < 64; ++i) {
    const char digit = i < 32 ? upper[static_cast<std::size_t>(i)] : lower[static_cast<std::size_t>(i - 32)];
    const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    const int y = (row - 1) * 8 + i / 8, x = (column - 1) * 8 + i % 8;
    pixels[static_cast<std::size_t>(y * kPixelWidth + x)] = static_cast<std::uint8_t>(value);
  }
  ++model.generation;
}

TEST(Display, GraphicsCellsShowTextOrTwoHalfBlockPixels) {
  HeadlessPc headless;
  ConsoleModel& model = headless.pc().console;
  SetScreen(kColorGraphics);
  const std::string all4(32, '4'), all2(32, '2');
  // 20 pixels of 9 against 12 of 1; and a 16 to 16 tie of 3 and 5.
  const std::string most9 = std::string(20, '9') + std::string(12, '1');
  const std::string tie = std::string(16, '5') + std::string(16, '3');
  PaintCell(model, 1, 1, all4, all2);
  PaintCell(model, 1, 2, most9, tie);
  SetCursor(2, 1);
  SetColors(14, 1);
  PutText("A");

  struct Case {
    int row, column;
    Cell want;
  };
  const Case cases[] = {
      {1, 1, Cell{223, 4, 2}},  // upper half block, red over green
      {1, 2, Cell{223, 9, 3}},  // the majority; a tie to the lower colour
      {2, 1, Cell{'A', 14, 1}},
      {3, 3, Cell{223, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownCell(model, c.row, c.column), c.want) << c.row << "," << c.column;

  TerminalDisplay display(ColorDepth::Xterm256);
  Emulator emulator;
  std::string frame;
  display.Frame(model, frame);
  emulator.Feed(frame);
  ExpectShows(emulator, model, ColorDepth::Xterm256);
  EXPECT_EQ(emulator.Glyph(1, 1), U'\u2580');
  EXPECT_EQ(emulator.Glyph(2, 1), U'A');
}

TEST(Display, TwoColourModeIsBlackAndBrightWhite) {
  HeadlessPc headless;
  ConsoleModel& model = headless.pc().console;
  SetScreen(kMonoGraphics);
  PaintCell(model, 1, 1, std::string(32, '1'), std::string(32, '0'));
  SetCursor(2, 1);
  SetColors(3, 0);
  PutText("B");
  EXPECT_EQ(ShownCell(model, 1, 1), (Cell{223, 15, 0}));
  EXPECT_EQ(ShownCell(model, 2, 1), (Cell{'B', 15, 0}));
}

TEST(Display, SizeNoticeSaysWhatIsNeededAndTheNextFrameRepaints) {
  HeadlessPc headless;
  DrawMenu(headless);
  TerminalDisplay display(ColorDepth::TrueColor);
  std::string frame;
  display.Frame(headless.pc().console, frame);

  Emulator small(20, 60);
  frame.clear();
  display.SizeNotice(20, 60, frame);
  small.Feed(frame);
  EXPECT_EQ(small.Row(1), U"ZYNTRAPLEX needs a terminal of 80 x 25; this one is 60 x 20.");
  EXPECT_EQ(small.Row(2), std::u32string(60, U' '));

  // Back to full size: everything is drawn again.
  Emulator emulator;
  emulator.Feed(frame);
  frame.clear();
  display.Frame(headless.pc().console, frame);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.pc().console, ColorDepth::TrueColor);
}

TEST(Display, SizeNoticeFitsTheWindowItIsShownIn) {
  struct Case {
    int rows, columns;
    std::vector<std::u32string> shown;  // the rows from the top, trailing blanks cut
  };
  const Case cases[] = {
      {10, 40, {U"ZYNTRAPLEX needs a terminal of 80 x 25;", U"this one is 40 x 10."}},
      {24, 79, {U"ZYNTRAPLEX needs a terminal of 80 x 25; this one is 79 x 24."}},
      {6, 20, {U"ZYNTRAPLEX needs a", U"terminal of 80 x 25;", U"this one is 20 x 6."}},
      {2, 20, {U"ZYNTRAPLEX needs a", U"terminal of 80 x 25;"}},
      {3, 8, {U"ZYNTRAPL", U"needs a", U"terminal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    TerminalDisplay display(ColorDepth::TrueColor);
    std::string frame;
    display.SizeNotice(c.rows, c.columns, frame);
    Emulator small(c.rows, c.columns);
    small.Feed(frame);
    for (int row = 1; row <= c.rows; ++row) {
      std::u32string text = small.Row(row);
      while (!text.empty() && text.back() == U' ') text.pop_back();
      const std::u32string want =
          static_cast<std::size_t>(row) <= c.shown.size() ? c.shown[static_cast<std::size_t>(row - 1)]
                                                          : U"";
      EXPECT_TRUE(text == want) << "row " << row;
    }
  }
}

TEST(Display, EveryCodeShowsItsGlyphInOneCell) {
  HeadlessPc headless;
  ConsoleModel& model = headless.pc().console;
  for (int code = 0; code < 256; ++code) {
    model.pages[0].cells[static_cast<std::size_t>(code)] =
        Cell{static_cast<std::uint8_t>(code), 7, 0};
  }
  ++model.generation;
  TerminalDisplay display(ColorDepth::Ansi16);
  Emulator emulator;
  std::string frame;
  display.Frame(model, frame);
  emulator.Feed(frame);
  for (int code = 0; code < 256; ++code) {
    const int row = 1 + code / 80, column = 1 + code % 80;
    EXPECT_EQ(emulator.Glyph(row, column), Cp437ToUnicode(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
  EXPECT_EQ(emulator.Glyph(1, 1), U' ');
  EXPECT_EQ(emulator.Glyph(4, 16), U' ') << "255 shows blank";
}

}  // namespace
