// The display's byte stream played into a real terminal emulator (libvterm):
// the emulator's screen must hold the model's glyphs and colours, in each
// colour depth, after a whole frame and after a frame of one changed cell.
#include "platform/virtual_pc/host/terminal/display.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "run/exit_program.h"
#include "control/menu.h"
#include "equipment/video/video_card.h"
#include "platform/cp437.h"
#include "platform/virtual_pc/monitor_look.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/terminal/terminal_session.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace display_test {

namespace {

// An 80 x 25 terminal emulator fed with bytes.
class Emulator {
 public:
  explicit Emulator(int rows = kScreenRows, int columns = kScreenColumns)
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
void ExpectShows(const Emulator& emulator, const ConsoleModel& model, ColorDepth depth,
                 bool sextants = false) {
  int wrong = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns && wrong < 5; ++column) {
      const TerminalCell want = ShownCell(model, row, column, sextants);
      const VTermScreenCell have = emulator.At(row, column);
      const char32_t glyph = have.chars[0] == 0 ? U' ' : have.chars[0];
      const bool ok = glyph == want.glyph && have.width == 1 &&
                      SameColor(have.fg, want.foreground, depth) &&
                      SameColor(have.bg, want.background, depth) &&
                      (have.attrs.underline != 0) == want.underline;
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "row " << row << " column " << column << ": want U+" << std::hex
                      << static_cast<std::uint32_t>(want.glyph) << std::dec << " in "
                      << int(want.foreground) << " on "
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
    display.Frame(headless.Screen(), frame);
    ASSERT_EQ(frame.rfind("\x1b[?2026h", 0), 0u) << "frame not opened";
    ASSERT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l") << "frame not closed";
    Emulator emulator;
    emulator.Feed(frame);
    ExpectShows(emulator, headless.Screen(), depth);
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
    display.Frame(headless.Screen(), frame);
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
      display.Frame(headless.Screen(), frame);
      EXPECT_LT(frame.size(), 64u) << "row " << s.row << " column " << s.column;
      emulator.Feed(frame);
      ExpectShows(emulator, headless.Screen(), depth);
    }

    frame.clear();
    display.Frame(headless.Screen(), frame);
    EXPECT_TRUE(frame.empty()) << "a frame with nothing changed";
  }
}

TEST(Display, ScrollAndPageChangesKeepTheEmulatorRight) {
  HeadlessPc headless;
  DrawMenu(headless);
  TerminalDisplay display(ColorDepth::TrueColor);
  Emulator emulator;
  std::string frame;
  display.Frame(headless.Screen(), frame);
  emulator.Feed(frame);

  SetCursor(25, 1);
  PutLine("scrolls the whole screen up one row");
  frame.clear();
  display.Frame(headless.Screen(), frame);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.Screen(), ColorDepth::TrueColor);

  // Another visible page: the frame brings the terminal from what it shows
  // to the new page, without clearing it first.
  SetScreen(kTextMode, 1, 1, 1);
  frame.clear();
  display.Frame(headless.Screen(), frame);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.Screen(), ColorDepth::TrueColor);
  // The menu's page again: only the cells that differ from the blank page.
  std::string repaint;
  TerminalDisplay fresh(ColorDepth::TrueColor);
  SetScreen(kTextMode, 1, 0, 0);
  fresh.Frame(headless.Screen(), repaint);
  frame.clear();
  display.Frame(headless.Screen(), frame);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(frame.size(), repaint.size());
  emulator.Feed(frame);
  ExpectShows(emulator, headless.Screen(), ColorDepth::TrueColor);
}

// Sets the 8 x 8 pixels of cell (row, column) of the visible page from
// eight rows of eight colour digits (hex).
void PaintCell(ConsoleModel& model, int row, int column, const std::array<std::string_view, 8>& rows) {
  auto& pixels = model.pages[static_cast<std::size_t>(model.visiblePage)].pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const char digit = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
      pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * kPixelWidth + (column - 1) * 8 + x)] =
          static_cast<std::uint8_t>(value);
    }
  ++model.generation;
}

constexpr std::array<std::string_view, 8> kRedOverGreen = {
    "44444444", "44444444", "44444444", "44444444", "22222222", "22222222", "22222222", "22222222"};
constexpr std::array<std::string_view, 8> kTopThirdBlue = {
    "99999999", "99999999", "99999999", "11111111", "11111111", "11111111", "11111111", "11111111"};
constexpr std::array<std::string_view, 8> kCornerWhite = {
    "0000FFFF", "0000FFFF", "0000FFFF", "0000FFFF", "00000000", "00000000", "00000000", "00000000"};

TEST(Display, GraphicsCellsShowTextOrTheirBlockSymbolInTheExactColours) {
  for (ColorDepth depth : kDepths) {
    SCOPED_TRACE(static_cast<int>(depth));
    HeadlessPc headless;
    ConsoleModel& model = headless.Screen();
    SetScreen(kColorGraphics);
    PaintCell(model, 1, 1, kRedOverGreen);
    PaintCell(model, 1, 2, kTopThirdBlue);
    PaintCell(model, 1, 3, kCornerWhite);
    SetCursor(2, 1);
    SetColors(14, 1);
    PutText("A");
    // Drawn over after the text: the cell shows its pixels again.
    SetCursor(2, 2);
    PutText("B");
    model.Active().textDrawn[ConsoleModel::Index(2, 2)] = false;
    PaintCell(model, 2, 2, kRedOverGreen);

    struct Case {
      int row, column;
      TerminalCell want;
    };
    const Case cases[] = {
        {1, 1, TerminalCell{U'\u2584', 2, 4}},      // lower half, green under red
        {1, 2, TerminalCell{U'\U0001FB39', 1, 9}},  // a sextant: the top third
        {1, 3, TerminalCell{U'\u259D', 15, 0}},     // the upper right quadrant
        {2, 1, TerminalCell{U'A', 14, 1}},
        {2, 2, TerminalCell{U'\u2584', 2, 4}},
        {3, 3, TerminalCell{U' ', 0, 0}},
    };
    for (const Case& c : cases)
      EXPECT_EQ(ShownCell(model, c.row, c.column, true), c.want) << c.row << "," << c.column;
    // With the quadrants alone (the default), the top third is the top half
    // (the lower half in the other colour).
    EXPECT_EQ(ShownCell(model, 1, 2), (TerminalCell{U'\u2584', 1, 9}));
    EXPECT_EQ(ShownCell(model, 1, 1), ShownCell(model, 1, 1, true));

    TerminalDisplay display(depth, true);
    Emulator emulator;
    std::string frame;
    display.Frame(model, frame);
    emulator.Feed(frame);
    ExpectShows(emulator, model, depth, true);
    EXPECT_EQ(emulator.Glyph(1, 2), U'\U0001FB39');
    EXPECT_EQ(emulator.Glyph(2, 1), U'A');

    // New pixels in one cell: a frame of that cell alone.
    PaintCell(model, 3, 5, kCornerWhite);
    frame.clear();
    display.Frame(model, frame);
    EXPECT_FALSE(frame.empty());
    EXPECT_LT(frame.size(), 64u);
    emulator.Feed(frame);
    ExpectShows(emulator, model, depth, true);
  }
}

// Lets the video card test run until it has drawn this many circles, then
// checks its mode-8 screen in the emulator.
bool CirclesDrawn(HeadlessPc& h, std::size_t& seen, int& circles, int want) {
  for (; seen < h.Trace().size(); ++seen) circles += h.Trace()[seen].op == ConsoleOp::DrawCircle;
  return circles >= want;
}

void RunVideoTestWithEscTrap() {
  DefineEscTrap();
  RunVideoTest();
}

TEST(Display, TheVideoTestsModeEightScreenReadsRightInTheEmulator) {
  HeadlessPc headless;
  headless.StartTrace();
  std::size_t seen = 0;
  int circles = 0, checked = 0;
  TerminalDisplay display(ColorDepth::TrueColor);
  Emulator emulator;
  std::string frame;
  // A first frame early on, then frames of what changed after more shapes.
  for (int want : {2, 30, 60}) {
    headless.WaitFor([&, want](HeadlessPc& h) { return CirclesDrawn(h, seen, circles, want); })
        .Do([&, want](HeadlessPc& h) {
          ASSERT_EQ(h.Screen().mode, kColorGraphics);
          frame.clear();
          display.Frame(h.Screen(), frame);
          emulator.Feed(frame);
          ExpectShows(emulator, h.Screen(), ColorDepth::TrueColor);
          EXPECT_EQ(emulator.Row(6).substr(13, 14), U"  VIDEO TEST  ");
          // The shapes show, their one-pixel outlines too: cells of the
          // pattern window hold blocks.
          int blocks = 0;
          for (int row = 14; row <= 20; ++row)
            for (int column = 12; column <= 69; ++column)
              blocks += ShownCell(h.Screen(), row, column).glyph != U' ';
          if (want == 60) {
            EXPECT_GT(blocks, 0);
          }
          // By default only the block symbols every font has: no sextant
          // reaches the terminal.
          for (int row = 1; row <= kScreenRows; ++row)
            for (int column = 1; column <= kScreenColumns; ++column) {
              const char32_t glyph = emulator.At(row, column).chars[0];
              EXPECT_FALSE(glyph >= 0x1FB00 && glyph <= 0x1FB3B) << row << "," << column;
            }
          ++checked;
        });
  }
  const RunResult result = headless.Run(RunVideoTestWithEscTrap);
  EXPECT_TRUE(result.scriptDone);
  EXPECT_EQ(checked, 3);
}

TEST(Display, ModeChangesBackAndForthKeepTheEmulatorRight) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  TerminalDisplay display(ColorDepth::Xterm256);
  Emulator emulator;
  std::string frame;
  const auto show = [&](const char* what) {
    frame.clear();
    display.Frame(model, frame);
    emulator.Feed(frame);
    SCOPED_TRACE(what);
    ExpectShows(emulator, model, ColorDepth::Xterm256);
  };
  DrawMenu(headless);
  show("the menu");
  SetScreen(kColorGraphics);
  PaintCell(model, 12, 33, kCornerWhite);
  show("mode 8");
  SetScreen(kTextMode);
  SetCursor(12, 33);
  SetColors(7, 0);
  PutText("3");
  show("text again");
  EXPECT_EQ(emulator.Glyph(12, 33), U'3');
  EXPECT_EQ(emulator.Glyph(1, 1), U' ');
}

// Pages of mode 8 shown in turn: each flip sends the cells in which the
// pages differ, and the emulator shows each page exactly.
TEST(Display, PageFlipsInModeEightSendWhatDiffers) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  SetScreen(kColorGraphics, 0, 0, 0);
  SetCursor(1, 1);
  PutText("PAGE SCREEN");
  SetScreen(kColorGraphics, 0, 1, 0);
  SetCursor(1, 1);
  PutText("PAGE SCREEN");
  // The pages differ in three cells.
  SetScreen(kColorGraphics, 0, 0, 0);
  PaintCell(model, 12, 33, kCornerWhite);
  SetScreen(kColorGraphics, 0, 1, 0);
  auto& second = model.pages[1].pixels;
  for (int column : {20, 40, 60})
    for (int y = 0; y < 8; ++y)
      std::fill_n(second.begin() + ((12 - 1) * 8 + y) * kPixelWidth + (column - 1) * 8, 8,
                  std::uint8_t{4});
  ++model.generation;
  TerminalDisplay display(ColorDepth::Ansi16);
  Emulator emulator;
  std::string frame;
  display.Frame(model, frame);
  emulator.Feed(frame);
  ExpectShows(emulator, model, ColorDepth::Ansi16);
  for (const int page : {1, 0, 1}) {
    SCOPED_TRACE(page);
    SetScreen(kColorGraphics, 0, page, page);
    frame.clear();
    display.Frame(model, frame);
    EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
    EXPECT_LT(frame.size(), 100u) << "four cells differ";
    emulator.Feed(frame);
    ExpectShows(emulator, model, ColorDepth::Ansi16);
  }
}

TEST(Display, TwoColourModeIsBlackAndBrightWhite) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  SetScreen(kMonoGraphics);
  PaintCell(model, 1, 1, {"11111111", "11111111", "11111111", "11111111", "00000000", "00000000",
                          "00000000", "00000000"});
  SetCursor(2, 1);
  SetColors(3, 0);
  PutText("B");
  EXPECT_EQ(ShownCell(model, 1, 1), (TerminalCell{U'\u2584', 0, 15}));
  EXPECT_EQ(ShownCell(model, 2, 1), (TerminalCell{U'B', 15, 0}));
}

// The monochrome adapter: every colour pair the program can set becomes one
// of the monitor's looks, and the terminal gets them in grey shades and
// its underline.
TEST(Display, MonochromeAdapterShowsTheMonitorsLooks) {
  MachineOptions options;
  options.adapter = Adapter::Mda;
  HeadlessPc headless(options);
  ConsoleModel& model = headless.Screen();
  struct Case {
    int foreground, background;
    CellLook want;
    const char* what;
  };
  const Case cases[] = {
      {7, 0, {7, 0, false}, "normal"},
      {15, 0, {15, 0, false}, "bright"},
      {1, 0, {7, 0, true}, "underlined"},
      {9, 0, {15, 0, true}, "bright underlined"},
      {0, 7, {0, 7, false}, "reverse"},
      {8, 7, {0, 7, false}, "reverse, the intensity not shown"},
      {0, 0, {0, 0, false}, "not shown"},
      {8, 0, {0, 0, false}, "not shown, bright or not"},
      {4, 0, {7, 0, false}, "red: normal"},
      {14, 0, {15, 0, false}, "yellow: bright"},
      {11, 3, {15, 0, false}, "a coloured background shows off"},
      {7, 7, {7, 0, false}, "grey on grey: normal"},
  };
  int column = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(MonochromeLook(c.foreground, c.background), c.want) << c.what;
    SetCursor(5, column);
    SetColors(c.foreground, c.background);
    PutText("M");
    ++column;
  }
  for (ColorDepth depth : kDepths) {
    SCOPED_TRACE(static_cast<int>(depth));
    TerminalDisplay display(depth);
    Emulator emulator;
    std::string frame;
    display.Frame(model, frame);
    emulator.Feed(frame);
    ExpectShows(emulator, model, depth);
    column = 1;
    for (const Case& c : cases) {
      const VTermScreenCell have = emulator.At(5, column++);
      EXPECT_EQ(have.chars[0], U'M') << c.what;
      EXPECT_TRUE(SameColor(have.fg, c.want.foreground, depth)) << c.what;
      EXPECT_TRUE(SameColor(have.bg, c.want.background, depth)) << c.what;
      EXPECT_EQ(have.attrs.underline != 0, c.want.underline) << c.what;
    }
  }
  // A colour adapter shows the same cell in its colours.
  ConsoleModel color;
  color.adapter = Adapter::Cga;
  color.EnterMode(0);
  color.pages[0].cells[ConsoleModel::Index(5, 1)] = Cell{'M', 9, 0};
  EXPECT_EQ(ShownCell(color, 5, 1), (TerminalCell{U'M', 9, 0, false}));
}

TEST(Display, SizeNoticeSaysWhatIsNeededAndTheNextFrameRepaints) {
  HeadlessPc headless;
  DrawMenu(headless);
  TerminalDisplay display(ColorDepth::TrueColor);
  std::string frame;
  display.Frame(headless.Screen(), frame);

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
  display.Frame(headless.Screen(), frame);
  emulator.Feed(frame);
  ExpectShows(emulator, headless.Screen(), ColorDepth::TrueColor);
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
  ConsoleModel& model = headless.Screen();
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

}  // namespace display_test
