// The graphics operations on the headless PC, against small pixel fixtures:
// the drawing area (corners, failures, relative coordinates, clipping), the
// circle's shape and aspect, the flood fill's bounds, the clearing of the
// area, and text kept per cell beside the pixels.
#include "platform/virtual_pc/graphics_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"
#include "platform/shape_rules.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace graphics_model_test {

namespace {

int gErrors = 0;
ErrorCode gLastError = 0;
TrapAnswer SkipAndCount(ErrorCode code) {
  ++gErrors;
  gLastError = code;
  return TrapAnswer::SkipStep;
}

class GraphicsTest : public ::testing::Test {
 protected:
  GraphicsTest() {
    gErrors = 0;
    gLastError = 0;
    ArmErrorTrap(SkipAndCount);
    SetScreen(kColorGraphics);
  }
  ~GraphicsTest() override { DisarmErrorTrap(); }

  ConsoleModel& Model() { return h.Screen(); }
  std::vector<std::uint8_t>& Plane(int page = -1) {
    return Model().pages[static_cast<std::size_t>(page < 0 ? Model().activePage : page)].pixels;
  }

  // w x h screen pixels from (x, y), a character each: '.' for 0, else the
  // colour's hex digit.
  std::vector<std::string> Pixels(int x, int y, int w, int rows, int page = -1) {
    std::vector<std::string> out;
    for (int r = y; r < y + rows; ++r) {
      std::string line;
      for (int c = x; c < x + w; ++c) {
        const int v = Plane(page)[static_cast<std::size_t>(r * kPixelWidth + c)];
        line += v == 0 ? '.' : "0123456789ABCDEF"[v];
      }
      out.push_back(line);
    }
    return out;
  }
  // The same notation, written into the active page from (x, y).
  void SetPixels(int x, int y, const std::vector<std::string>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const char ch = rows[r][c];
        Plane()[(static_cast<std::size_t>(y) + r) * kPixelWidth + static_cast<std::size_t>(x) + c] =
            static_cast<std::uint8_t>(ch == '.' ? 0 : std::stoi(std::string(1, ch), nullptr, 16));
      }
  }
  int CountOf(int color, int page = -1) {
    int n = 0;
    for (std::uint8_t v : Plane(page)) n += v == color;
    return n;
  }

  HeadlessPc h;
};

TEST(GraphicsAspect, VerticalRadiusIsFiveTwelfthsRounded) {
  struct Case { int radius, vertical; };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 2}, {6, 3}, {12, 5}, {24, 10},
                        {309, 129}};
  for (const Case& c : cases) EXPECT_EQ(VerticalRadius(c.radius), c.vertical) << c.radius;
}

TEST_F(GraphicsTest, CirclesOfSmallRadiiAndTheirFills) {
  struct Case {
    int radius;
    std::vector<std::string> pixels;  // 15 x 7 around the centre (7, 3)
  };
  const std::vector<Case> cases = {
      {0, {"...............", "...............", "...............", ".......F.......",
           "...............", "...............", "..............."}},
      // A radius of 1 is 5/12 of a pixel high: a flat circle, no inside.
      {1, {"...............", "...............", "...............", "......FFF......",
           "...............", "...............", "..............."}},
      {2, {"...............", "...............", "......FFF......", ".....F444F.....",
           "......FFF......", "...............", "..............."}},
      {5, {"...............", "....FFFFFFF....", "...F4444444F...", "..F444444444F..",
           "...F4444444F...", "....FFFFFFF....", "..............."}},
      {6, {"....FFFFFFF....", "..FF4444444FF..", ".F44444444444F.", ".F44444444444F.",
           ".F44444444444F.", "..FF4444444FF..", "....FFFFFFF...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    ClearScreen();
    DrawCircle(50, 20, c.radius, 15);
    FloodFill(50, 20, 4, 15);
    EXPECT_EQ(Pixels(43, 17, 15, 7), c.pixels);
    EXPECT_EQ(CountOf(15) + CountOf(4), [&] {
      int n = 0;
      for (const auto& row : c.pixels)
        for (char ch : row) n += ch != '.';
      return n;
    }());
  }
  EXPECT_EQ(gErrors, 0);
}

TEST_F(GraphicsTest, EveryCircleOutlineIsClosedAndReachesItsFourExtremes) {
  // A fill from the centre stays inside the circle's box for every radius
  // that fits on the screen, and the outline passes through the four ends
  // of its axes.
  constexpr int cx = 320, cy = 100;
  for (int r = 2; r <= 238; ++r) {  // 238: 99 pixels up and down
    const int ry = static_cast<int>(VerticalRadius(r));
    ClearScreen();
    DrawCircle(cx, cy, r, 15);
    FloodFill(cx, cy, 4, 15);
    const auto at = [&](int x, int y) {
      return Plane()[static_cast<std::size_t>(y * kPixelWidth + x)];
    };
    ASSERT_EQ(at(cx - r, cy), 15) << r;
    ASSERT_EQ(at(cx + r, cy), 15) << r;
    ASSERT_EQ(at(cx, cy - ry), 15) << r;
    ASSERT_EQ(at(cx, cy + ry), 15) << r;
    ASSERT_EQ(at(cx, cy), 4) << r;
    int outside = 0;
    for (int y = 0; y < kPixelHeight; ++y)
      for (int x = 0; x < kPixelWidth; ++x)
        if (at(x, y) != 0 && (x < cx - r || x > cx + r || y < cy - ry || y > cy + ry)) ++outside;
    ASSERT_EQ(outside, 0) << r;
  }
}

TEST_F(GraphicsTest, FillStopsAtTheBorderColourOrLeaksThroughAGap) {
  const std::vector<std::string> closed = {
      "..........", ".FFFFFF...", ".F....F...", ".F..7.F...", ".FFFFFF...", ".........."};
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      // A pixel already of another colour inside is filled over.
      {"closed", closed,
       {"..........", ".FFFFFF...", ".F3333F...", ".F3333F...", ".FFFFFF...", ".........."}},
      // The right side has a gap: the fill runs out through it over the
      // whole drawing area (the fixture), and no further.
      {"gap",
       {"..........", ".FFFFFF...", ".F....F...", ".F.....3..", ".FFFFFF...", ".........."},
       {"3333333333", "3FFFFFF333", "3F3333F333", "3F33333333", "3FFFFFF333", "3333333333"}},
      // A diagonal step of the outline is no gap for the fill.
      {"diagonal",
       {"..........", ".FFFFF....", ".F....F...", ".F....F...", ".FFFFFF...", ".........."},
       {"..........", ".FFFFF....", ".F3333F...", ".F3333F...", ".FFFFFF...", ".........."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDrawingArea(0, 0, 639, 199);
    ClearScreen();
    SetDrawingArea(100, 50, 109, 55);
    SetPixels(100, 50, c.before);
    FloodFill(3, 2, 3, 15);
    EXPECT_EQ(Pixels(100, 50, 10, 6), c.after);
    // Nothing outside the area changed.
    EXPECT_EQ(CountOf(3), [&] {
      int n = 0;
      for (const auto& row : c.after)
        for (char ch : row) n += ch == '3';
      return n;
    }());
  }
  EXPECT_EQ(gErrors, 0);
}

TEST_F(GraphicsTest, FillPassesThroughPixelsAlreadyOfItsColour) {
  // A line of the fill colour across the inside does not stop the fill:
  // the region is bounded by the border colour only.
  SetDrawingArea(10, 10, 19, 15);
  SetPixels(10, 10, {"FFFFFFFFFF", "F........F", "F22222222F", "F........F", "F........F",
                     "FFFFFFFFFF"});
  FloodFill(1, 1, 2, 15);
  EXPECT_EQ(Pixels(10, 10, 10, 6),
            (std::vector<std::string>{"FFFFFFFFFF", "F22222222F", "F22222222F", "F22222222F",
                                      "F22222222F", "FFFFFFFFFF"}));
}

TEST_F(GraphicsTest, FillThatStartsOnTheBorderColourOrOutsideTheAreaFillsNothing) {
  SetDrawingArea(10, 10, 19, 15);
  const std::vector<std::string> fixture = {"..........", "..FFFF....", "..F..F....",
                                            "..FFFF....", "..........", ".........."};
  SetPixels(10, 10, fixture);
  const std::uint64_t generation = Model().generation;
  FloodFill(2, 1, 4, 15);   // on the outline
  FloodFill(-1, 2, 4, 15);  // left of the area
  FloodFill(3, 6, 4, 15);   // below it
  FloodFill(500, 0, 4, 15);
  EXPECT_EQ(Pixels(10, 10, 10, 6), fixture);
  EXPECT_EQ(CountOf(4), 0);
  EXPECT_EQ(gErrors, 0);
  EXPECT_EQ(Model().generation, generation);
}

TEST_F(GraphicsTest, DrawingAreaFailures) {
  struct Case { int mode, x1, y1, x2, y2; bool fails; };
  const Case cases[] = {
      {8, 0, 0, 639, 199, false}, {8, 545, 157, 90, 105, false}, {2, 1, 1, 2, 2, false},
      {8, -1, 0, 10, 10, true},   {8, 0, 0, 640, 10, true},      {8, 0, 0, 10, 200, true},
      {8, 0, -5, 10, 10, true},   {8, 5, 0, 5, 10, true},        {8, 0, 7, 10, 7, true},
      {0, 0, 0, 10, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << ": " << c.x1 << "," << c.y1 << " " << c.x2 << ","
                                    << c.y2);
    SetScreen(c.mode);
    gErrors = 0;
    SetDrawingArea(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(gErrors, c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_EQ(gLastError, kIllegalFunctionCall);
    }
    EXPECT_EQ(Model().area.set, !c.fails);  // a failed call leaves none
  }
}

TEST_F(GraphicsTest, CornersInEitherOrderMakeTheSameAreaAndCoordinatesCountFromIt) {
  for (auto corners : {std::array{90, 105, 545, 157}, std::array{545, 157, 90, 105},
                       std::array{90, 157, 545, 105}}) {
    SetDrawingArea(corners[0], corners[1], corners[2], corners[3]);
    EXPECT_EQ(Model().area.left, 90);
    EXPECT_EQ(Model().area.top, 105);
    EXPECT_EQ(Model().area.right, 545);
    EXPECT_EQ(Model().area.bottom, 157);
  }
  DrawCircle(0, 0, 0, 9);  // the area's top left corner
  DrawCircle(455, 52, 0, 9);
  EXPECT_EQ(Plane()[105 * kPixelWidth + 90], 9);
  EXPECT_EQ(Plane()[157 * kPixelWidth + 545], 9);
  EXPECT_EQ(CountOf(9), 2);
}

TEST_F(GraphicsTest, CircleIsClippedToTheAreaAndAnOutsideCentreDrawsOnlyItsArcs) {
  // The same circle without an area, on page 1, is the reference: with the
  // area, exactly its pixels inside the area are drawn and nothing else.
  struct Case { int x, y, radius; };
  const Case cases[] = {{-30, 20, 60}, {500, 40, 120}, {200, -40, 150}, {228, 26, 200},
                        {600, 180, 309}, {-200, 0, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    SetScreen(8, 0, 1, 1);
    SetDrawingArea(0, 0, 639, 199);
    ClearScreen();
    DrawCircle(90 + c.x, 105 + c.y, c.radius, 15);
    SetScreen(8, 0, 0, 0);
    ClearScreen();
    SetDrawingArea(90, 105, 545, 157);
    DrawCircle(c.x, c.y, c.radius, 15);
    const bool centreOutside = c.x < 0 || c.x > 455 || c.y < 0 || c.y > 52;
    if (centreOutside) FloodFill(c.x, c.y, 6, 15);  // fills nothing
    int inside = 0;
    for (int y = 0; y < kPixelHeight; ++y)
      for (int x = 0; x < kPixelWidth; ++x) {
        const bool inArea = x >= 90 && x <= 545 && y >= 105 && y <= 157;
        const std::size_t i = static_cast<std::size_t>(y * kPixelWidth + x);
        const int want = inArea ? Plane(1)[i] : 0;
        ASSERT_EQ(Plane(0)[i], want) << x << "," << y;
        inside += want == 15;
      }
    EXPECT_EQ(CountOf(6, 0), 0);
    if (c.x == -200) {
      EXPECT_EQ(inside, 0);  // wholly outside
    }
  }
  EXPECT_EQ(gErrors, 0);
}

TEST_F(GraphicsTest, ClearWithAnAreaClearsOnlyTheAreaOfTheActivePageAndKeepsTheCursor) {
  SetColors(15, 0);
  SetScreen(8, 0, 1, 0);
  SetDrawingArea(0, 0, 639, 199);
  FloodFill(0, 0, 5, 15);  // page 1 wholly 5
  SetScreen(8, 0, 0, 0);
  FloodFill(0, 0, 5, 15);  // and page 0
  SetDrawingArea(16, 8, 31, 23);
  SetCursor(7, 9);
  ClearScreen();
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorColumn(), 9);
  EXPECT_EQ(CountOf(0, 0), 16 * 16);
  EXPECT_EQ(Pixels(15, 7, 18, 1, 0)[0], std::string(18, '5'));
  EXPECT_EQ(Pixels(15, 8, 18, 1, 0)[0], "5" + std::string(16, '.') + "5");
  EXPECT_EQ(CountOf(5, 1), kPixelWidth * kPixelHeight);  // the other page untouched
  // In the background colour in force.
  SetColors(15, 2);
  ClearScreen();
  EXPECT_EQ(Pixels(16, 8, 16, 1, 0)[0], std::string(16, '2'));
  // Without an area (a change of mode removes it) the whole screen clears
  // and the cursor goes home.
  SetScreen(kTextMode);
  SetScreen(kColorGraphics);
  SetCursor(7, 9);
  ClearScreen();
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(GraphicsTest, TextStaysPerCellUnmovedByTheAreaUntilAPixelOfItsCellIsDrawn) {
  SetDrawingArea(80, 80, 559, 119);  // cells of rows 11 to 15, columns 11 to 70
  SetCursor(1, 1);
  PutText("AB");  // outside the area: neither clipped nor moved
  SetCursor(12, 20);
  PutText("XY");  // inside it: pixels (152..167, 88..95)
  const ScreenPage& page = Model().Active();
  EXPECT_EQ(h.TextAt(1, 1, 2), "AB");
  EXPECT_EQ(h.TextAt(12, 20, 2), "XY");
  EXPECT_TRUE(page.textDrawn[ConsoleModel::Index(1, 1)]);
  // A circle of radius 0 on the X's cell: that cell shows its pixels now.
  DrawCircle(152 - 80 + 3, 88 - 80 + 4, 0, 14);
  EXPECT_FALSE(page.textDrawn[ConsoleModel::Index(12, 20)]);
  EXPECT_TRUE(page.textDrawn[ConsoleModel::Index(12, 21)]);
  EXPECT_EQ(h.TextAt(12, 20, 2), " Y");
  // A clear of the area takes the text of every cell it touches, and no other.
  SetCursor(16, 11);
  PutText("Z");  // row 16 is y 120 to 127: below the area
  ClearScreen();
  EXPECT_EQ(h.TextAt(12, 21, 1), " ");
  EXPECT_EQ(h.TextAt(16, 11, 1), "Z");
  EXPECT_EQ(h.TextAt(1, 1, 2), "AB");
}

TEST_F(GraphicsTest, FillTakesTheTextOfTheCellsItPaintsAndNoOther) {
  SetCursor(2, 1);
  PutText("ABCD");
  // A wall of the border colour over the whole height, in the pixels of
  // column 3: two regions, left and right of it.
  for (int y = 0; y < kPixelHeight; ++y) SetPixels(16, y, {"FFFFFFFF"});
  FloodFill(0, 0, 4, 15);
  EXPECT_EQ(h.TextAt(2, 1, 4), "  CD");
  FloodFill(100, 100, 5, 15);
  EXPECT_EQ(h.TextAt(2, 1, 4), "  C ");
  EXPECT_TRUE(Model().Active().textDrawn[ConsoleModel::Index(2, 3)]);
  EXPECT_EQ(CountOf(4), 16 * kPixelHeight);
  EXPECT_EQ(CountOf(5), (kPixelWidth - 24) * kPixelHeight);
}

TEST_F(GraphicsTest, PageChangeKeepsTheAreaAndModeChangeRemovesIt) {
  SetDrawingArea(10, 20, 30, 40);
  SetScreen(8, 0, 2, 1);
  EXPECT_TRUE(Model().area.set);
  EXPECT_EQ(Model().area.left, 10);
  SetScreen(kMonoGraphics);
  EXPECT_FALSE(Model().area.set);
  SetDrawingArea(10, 20, 30, 40);
  SetScreen(kTextMode);
  SetScreen(kColorGraphics);
  EXPECT_FALSE(Model().area.set);
}

TEST_F(GraphicsTest, TextModeBadColoursAndRadiiFail) {
  struct Case { int mode; int op; int a, b; };  // op 0 circle (radius a, colour b), 1 fill
  const Case cases[] = {
      {0, 0, 3, 15}, {0, 1, 4, 15}, {8, 0, -1, 15}, {8, 0, 32768, 15},
      {8, 0, 3, 16}, {8, 1, -1, 15}, {8, 1, 4, 16}, {2, 0, 3, -1},
  };
  for (const Case& c : cases) {
    SetScreen(c.mode);
    gErrors = 0;
    if (c.op == 0) DrawCircle(10, 10, c.a, c.b);
    else FloodFill(10, 10, c.a, c.b);
    EXPECT_EQ(gErrors, 1) << c.mode << " " << c.op << " " << c.a << " " << c.b;
    EXPECT_EQ(gLastError, kIllegalFunctionCall);
    if (c.mode != 0) {
      EXPECT_EQ(CountOf(0), kPixelWidth * kPixelHeight);
    }
  }
}

TEST_F(GraphicsTest, TwoColourModeKeepsOneBitAPixel) {
  SetScreen(kMonoGraphics);
  DrawCircle(20, 20, 0, 15);
  DrawCircle(21, 20, 0, 2);  // low bit 0: off
  DrawCircle(22, 20, 0, 3);
  EXPECT_EQ(Pixels(20, 20, 3, 1)[0], "1.1");
  // Colours 3 and 15 are both "on" here: a fill in 3 bounded by 15 fills
  // the inside of a ring of lit pixels and stops at it.
  SetDrawingArea(19, 19, 25, 23);
  SetPixels(19, 19, {".......", ".111...", ".1.1...", ".111...", "......."});
  FloodFill(2, 2, 3, 15);
  EXPECT_EQ(Pixels(19, 19, 7, 5),
            (std::vector<std::string>{".......", ".111...", ".111...", ".111...", "......."}));
  // The colour call with a border fails here too, after taking the colours.
  gErrors = 0;
  SetColors(4, 2, 1);
  EXPECT_EQ(gErrors, 1);
  EXPECT_EQ(Model().foreground, 4);
  EXPECT_EQ(Model().background, 2);
}

// The shared span walk (shape_rules.h), as the DOS program takes it, over a
// copy of a plane: the plane filled, and which pixels the region holds.
std::vector<std::uint8_t> WalkFill(std::vector<std::uint8_t>& plane, const DrawingArea& a, int sx,
                                   int sy, std::uint8_t paint, std::uint8_t edge) {
  std::vector<std::uint8_t> region(plane.size(), 0);
  if (plane[static_cast<std::size_t>(sy * kPixelWidth + sx)] == edge) return region;
  struct Seeds {
    bool Empty() const { return stack.empty(); }
    FillSeed Pop() {
      const FillSeed seed = stack.back();
      stack.pop_back();
      return seed;
    }
    void Push(FillSeed seed) { stack.push_back(seed); }
    std::vector<FillSeed> stack;
  } seeds;
  WalkFillSpans(
      ShapeArea{a.left, a.top, a.right, a.bottom}, sx, sy, seeds,
      [&](int x, int y) {
        const auto at = static_cast<std::size_t>(y * kPixelWidth + x);
        return plane[at] != edge && region[at] == 0;
      },
      [&](int left, int right, int y) {
        for (int x = left; x <= right; ++x) {
          const auto at = static_cast<std::size_t>(y * kPixelWidth + x);
          plane[at] = paint;
          region[at] = 1;
        }
      });
  return region;
}

// Many shapes: the virtual PC's own fill leaves every pixel as the shared
// walk does, and takes the text of exactly the cells with a pixel filled.
TEST_F(GraphicsTest, TheFillLeavesEveryPixelAsTheSharedSpanWalkDoes) {
  std::uint32_t random = 2024;
  const auto below = [&random](int n) {
    random = random * 1664525u + 1013904223u;
    return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(n));
  };
  int filledShapes = 0;
  for (int shape = 0; shape < 200; ++shape) {
    SCOPED_TRACE(shape);
    SetScreen(kColorGraphics);
    const int x1 = below(600), y1 = below(180);
    const int x2 = x1 + 2 + below(kPixelWidth - 2 - x1), y2 = y1 + 2 + below(kPixelHeight - 2 - y1);
    SetDrawingArea(x1, y1, x2, y2);
    const std::uint8_t edge = static_cast<std::uint8_t>(below(16));
    const std::uint8_t paint = static_cast<std::uint8_t>(below(16));
    // Text in some cells, then pixels of every colour (the fill's among
    // them), the border's at a density of its own, and outlines through
    // them.
    for (int text = below(12); text > 0; --text) {
      SetCursor(1 + below(kScreenRows), 1 + below(kScreenColumns));
      PutText("T");
    }
    std::vector<std::uint8_t>& plane = Plane();
    const int density = 1 + below(60);
    for (std::uint8_t& p : plane) {
      const int pick = below(100);
      p = pick < density ? edge : static_cast<std::uint8_t>(pick % 2 == 0 ? paint : below(16));
    }
    for (int circle = below(6); circle > 0; --circle)
      DrawCircle(below(x2 - x1 + 60) - 30, below(y2 - y1 + 30) - 15, below(300), edge);
    std::vector<std::uint8_t> want = plane;
    const DrawingArea& a = Model().area;
    const int sx = below(x2 - x1 + 1), sy = below(y2 - y1 + 1);
    const std::vector<std::uint8_t> region = WalkFill(want, a, a.left + sx, a.top + sy, paint, edge);
    const auto textBefore = Model().Active().textDrawn;
    FloodFill(sx, sy, paint, edge);
    ASSERT_TRUE(plane == want);
    const auto& textAfter = Model().Active().textDrawn;
    for (int cell = 0; cell < kScreenCells; ++cell) {
      bool touched = false;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          touched = touched || region[static_cast<std::size_t>((cell / kScreenColumns * 8 + y) * kPixelWidth +
                                                               cell % kScreenColumns * 8 + x)] != 0;
      const auto at = static_cast<std::size_t>(cell);
      ASSERT_EQ(textAfter[at], textBefore[at] && !touched) << "cell " << cell;
    }
    filledShapes += std::count(region.begin(), region.end(), 1) > 100;
  }
  // The shapes hold regions of every size, not only single pixels.
  EXPECT_GT(filledShapes, 50);
}

}  // namespace

}  // namespace graphics_model_test
