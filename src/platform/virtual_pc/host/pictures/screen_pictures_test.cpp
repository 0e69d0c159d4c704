// Pictures of the screen: a PNG of the menu and of a mode-8 page read back
// with libpng hold the model's pixels; the monochrome looks; names that are
// unique and never overwrite; the folder check; a folder gone at run time.
#include "platform/virtual_pc/host/pictures/screen_pictures.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "run/exit_program.h"
#include "control/menu.h"
#include "equipment/video/video_card.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/monitor_look.h"
#include "platform/virtual_pc/host/pictures/picture_fixtures.h"
#include "platform/virtual_pc/host/pictures/screen_picture.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace screen_pictures_test {

namespace {

using namespace picture_fixtures;

// Fonts with a few glyphs, the rest falling back to the box.
class PictureTest : public ::testing::Test {
 protected:
  // Runs before each test, so the font file is there before a ConsoleFonts or ScreenPictures is
  // built on the folder.
  void SetUp() override {
    WritePsf2(fonts_.path() + "/Test-Fixed16.psf.gz",
              {{U'Z', Pattern(1)}, {U'E', Pattern(2)}, {U'\u2550', Pattern(3)},
               {U'A', Pattern(4)}, {U'\u2554', Pattern(5)}});
  }
  std::string FontFolder() const { return fonts_.path(); }
  // A fixed time makes the picture names predictable. A tm counts years from 1900 and months from
  // 0, so 126 and 11 are December 2026 and PictureName gives "20261224-120000". With the second
  // fixed, only the sequence number tells two names apart.
  static std::tm Noon() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 24;
    t.tm_hour = 12;
    return t;
  }

  // The test framework builds a new fixture for each test, so each starts with an empty output
  // folder and its first picture can take number 1.
  TemporaryFolder fonts_, out_;
};

// The colour a picture must have at (x, y) for the glyph of a text cell.
Rgb TextPixel(ConsoleFonts& fonts, const Cell& cell, const CellLook& look, int x, int y) {
  const Glyph16& glyph = fonts.Glyph(cell.code);
  // Row 14 of an underlined cell is lit across all eight pixels, whatever the glyph has there.
  // Elsewhere the high bit is the left pixel: x = 0 tests 0x80 and x = 7 tests 0x01.
  const bool on = (look.underline && y == 14) || (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
  return CgaRgb(on ? look.foreground : look.background);
}

// Every pixel of the decoded picture against the model; the first few
// differences are reported.
void ExpectPictureOf(const Decoded& png, const ConsoleModel& model, ConsoleFonts& fonts) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. The size has to hold
  // before the loops, whose bounds are fixed at 640 x 400.
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  const ScreenPage& page = model.Visible();
  int wrong = 0;
  for (int y = 0; y < 400 && wrong < 5; ++y)
    for (int x = 0; x < 640 && wrong < 5; ++x) {
      // Rows and columns count from 1, in cells of 8 x 16 pixels: pixel (17, 35) lies in column 3,
      // row 3, at x = 1, y = 3 within its cell.
      const int row = y / 16 + 1, column = x / 8 + 1;
      const std::size_t at = ConsoleModel::Index(row, column);
      const Cell& cell = page.cells[at];
      Rgb want;
      if (!model.InGraphics()) {
        want = TextPixel(fonts, cell, MonitorLook(model.adapter, cell), x % 8, y % 16);
      } else if (page.textDrawn[at]) {
        // Text in a graphics mode takes the cell's own colours, without MonitorLook, and is never
        // underlined.
        want = TextPixel(fonts, cell, CellLook{cell.foreground, cell.background, false}, x % 8,
                         y % 16);
      } else {
        // Pixel for pixel, each row twice.
        want = CgaRgb(page.pixels[static_cast<std::size_t>((y / 2) * kPixelWidth + x)]);
      }
      if (!(png.At(x, y) == want)) {
        ++wrong;
        ADD_FAILURE() << "pixel " << x << "," << y << " (cell " << row << "," << column << ")";
      }
    }
}

TEST_F(PictureTest, MenuPictureHoldsEveryCellsGlyphInItsColours) {
  HeadlessPc headless;
  DrawMenuScreen();
  ScreenPictures pictures(out_.path(), FontFolder());
  // Take asks localTime anew for each picture, so setting it after construction is enough, as long
  // as it comes before the first Take.
  pictures.localTime = Noon;
  std::vector<std::string> told;
  pictures.onSaved = [&](const std::string& path) { told.push_back(path); };
  const std::string path = pictures.Take(headless.Screen());
  ASSERT_EQ(path, out_.path() + "/zyntraplex-20261224-120000-1.png");
  EXPECT_EQ(told, std::vector<std::string>{path});
  EXPECT_EQ(pictures.Saved(), std::vector<std::string>{path});
  ConsoleFonts fonts(FontFolder());
  ExpectPictureOf(ReadPng(path), headless.Screen(), fonts);
  // A spot check in the fixture's own terms: the "Z" of the title line.
  const Decoded png = ReadPng(path);
  int zRow = 0, zColumn = 0;
  // Stops at the first "Z" in reading order: the break ends the row, and zRow no longer being 0
  // ends the outer loop.
  for (int r = 1; r <= 25 && zRow == 0; ++r)
    for (int c = 1; c <= 80; ++c)
      if (headless.CellAt(r, c).code == 'Z') {
        zRow = r;
        zColumn = c;
        break;
      }
  ASSERT_NE(zRow, 0);
  const Cell z = headless.CellAt(zRow, zColumn);
  // The expected bits come straight from the pattern SetUp stored for "Z", not through
  // ConsoleFonts, so a glyph misread in the same way by both font objects would still show here.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool on = (Pattern(1)[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
      EXPECT_EQ(png.At((zColumn - 1) * 8 + x, (zRow - 1) * 16 + y),
                CgaRgb(on ? z.foreground : z.background));
    }
}

TEST_F(PictureTest, ModeEightPageIsPixelForPixelWithRowsDoubledAndItsText) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  SetScreen(kColorGraphics, 0, 1, 0);  // the picture is of the shown page, not the active
  // Page 0 gets a pattern that changes along both axes and page 1 a plain 4, so a picture of the
  // wrong page, or one shifted by a row, differs from what is expected.
  for (std::size_t p = 0; p < 2; ++p) {
    auto& pixels = model.pages[p].pixels;
    for (int y = 0; y < kPixelHeight; ++y)
      for (int x = 0; x < kPixelWidth; ++x)
        pixels[static_cast<std::size_t>(y * kPixelWidth + x)] =
            static_cast<std::uint8_t>(p == 0 ? (x / 3 + y * 5) % 16 : 4);
  }
  // Page 0 is active only while the text is put. Page 1 is made active again before Take, so that
  // the active and the shown page differ when the picture is made.
  model.activePage = 0;
  SetCursor(3, 10);
  SetColors(14, 1);
  PutText("ZEA");
  model.activePage = 1;
  ConsoleFonts fonts(FontFolder());
  ScreenPictures pictures(out_.path(), FontFolder());
  const std::string path = pictures.Take(model);
  // The message is evaluated only when the assertion fails. By then Take has recorded its reason,
  // so at(0) has an entry to give.
  ASSERT_FALSE(path.empty()) << pictures.Failures().at(0);
  const Decoded png = ReadPng(path);
  ExpectPictureOf(png, model, fonts);
  // Worked from the pattern: x = 1 gives 1 / 3 = 0 and x = 3 gives 1. Picture row 2 is pixel row
  // 1, so its first pixel is 0 + 1 * 5 = 5. Page 1 would give 4 at each of these points.
  EXPECT_EQ(png.At(1, 0), CgaRgb(0)) << "page 0's pixels";
  EXPECT_EQ(png.At(3, 0), CgaRgb(1));
  EXPECT_EQ(png.At(3, 1), CgaRgb(1)) << "the row doubled";
  EXPECT_EQ(png.At(0, 2), CgaRgb(5));
}

// Run is given a single function to call, so this one defines the trap first and then starts the
// video test.
void RunVideoTestWithEscTrap() {
  DefineEscTrap();
  RunVideoTest();
}

// The video test's own page screen after forty circles: its text and its
// shapes, pixel for pixel.
TEST_F(PictureTest, TheVideoTestsPageScreenWithItsCircles) {
  HeadlessPc headless;
  headless.StartTrace();
  std::size_t seen = 0;
  int circles = 0;
  bool checked = false;
  ConsoleFonts fonts(FontFolder());
  ScreenPictures pictures(out_.path(), FontFolder());
  headless
      .WaitFor([&](HeadlessPc& h) {
        // seen keeps its place between calls of this condition, so each trace entry is counted
        // once however often the condition is asked.
        for (; seen < h.Trace().size(); ++seen) circles += h.Trace()[seen].op == ConsoleOp::DrawCircle;
        return circles >= 40;
      })
      .Do([&](HeadlessPc& h) {
        ASSERT_EQ(h.Screen().mode, kColorGraphics);
        const std::string path = pictures.Take(h.Screen());
        ASSERT_FALSE(path.empty());
        ExpectPictureOf(ReadPng(path), h.Screen(), fonts);
        // Reached only when the assertions of this step have passed. The check after the run thus
        // also fails if the step was never carried out.
        checked = true;
      });
  EXPECT_TRUE(headless.Run(RunVideoTestWithEscTrap).scriptDone);
  EXPECT_TRUE(checked);
}

TEST_F(PictureTest, TwoColourModeIsBlackAndBrightWhite) {
  HeadlessPc headless;
  ConsoleModel& model = headless.Screen();
  SetScreen(kMonoGraphics);
  // The value is 1 and not 15, to show that a pixel other than 0 comes out bright white. The
  // neighbour at x = 4 stays black.
  model.pages[0].pixels[5] = 1;
  ScreenPictures pictures(out_.path(), FontFolder());
  const Decoded png = ReadPng(pictures.Take(model));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.At(5, 0), CgaRgb(15));
  EXPECT_EQ(png.At(5, 1), CgaRgb(15));
  EXPECT_EQ(png.At(4, 0), CgaRgb(0));
}

TEST_F(PictureTest, MonochromeAdapterPicturesShowTheMonitorsLooks) {
  MachineOptions options;
  options.adapter = Adapter::Mda;
  HeadlessPc headless(options);
  ConsoleModel& model = headless.Screen();
  // Foreground and background for columns 1 to 4 of the first row. The first three are checked by
  // the table of looks below, the fourth must show nothing.
  const int pairs[][2] = {{9, 0}, {0, 7}, {4, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    SetCursor(1, i + 1);
    SetColors(pairs[i][0], pairs[i][1]);
    PutText("Z");
  }
  ConsoleFonts fonts(FontFolder());
  ScreenPictures pictures(out_.path(), FontFolder());
  const Decoded png = ReadPng(pictures.Take(model));
  // The expected looks here come from the same MonitorLook that the drawing uses, so the checks
  // below name the shades outright.
  ExpectPictureOf(png, model, fonts);
  // Cell by cell: the colours each look may use, and that it uses them.
  struct Look {
    int column;
    std::uint8_t lit, field;
    const char* what;
  };
  for (const Look& l : {Look{1, kShadeBright, kShadeOff, "bright underlined"},
                        Look{2, kShadeOff, kShadeNormal, "reverse"},
                        Look{3, kShadeNormal, kShadeOff, "red: normal"}}) {
    int lit = 0, field = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const Rgb have = png.At((l.column - 1) * 8 + x, y);
        lit += have == CgaRgb(l.lit);
        field += have == CgaRgb(l.field);
      }
    EXPECT_GT(lit, 0) << l.what;
    EXPECT_GT(field, 0) << l.what;
    // A cell has 8 x 16 = 128 pixels, so this sum leaves no room for a third colour.
    EXPECT_EQ(lit + field, 128) << l.what;
  }
  for (int x = 0; x < 8; ++x) EXPECT_EQ(png.At(x, 14), CgaRgb(kShadeBright)) << "the underline";
  // Pixels 24 to 31 are column 4, the 0 on 0 pair: its "Z" must leave the whole cell black.
  for (int x = 24; x < 32; ++x)
    for (int y = 0; y < 16; ++y) ASSERT_EQ(png.At(x, y), CgaRgb(0)) << "not shown";
}

TEST_F(PictureTest, NamesAreUniqueAndNothingIsOverwrittenOrFollowed) {
  HeadlessPc headless;
  DrawMenuScreen();
  // Both ways a picture is written before it has its name.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "an unnamed file" : "a temporary name");
    TemporaryFolder out;
    const std::string dir = out.path();
    TemporaryFolder elsewhere;
    // Numbers 1 and 2 are occupied in two ways, by a plain file and by a link to a name that does
    // not exist. Publish finds both taken, so the first picture gets number 3, and the count goes
    // on from there to 4.
    std::ofstream(dir + "/zyntraplex-20261224-120000-1.png") << "someone else's";
    ASSERT_EQ(symlink((elsewhere.path() + "/planted").c_str(),
                      (dir + "/zyntraplex-20261224-120000-2.png").c_str()),
              0);
    ScreenPictures pictures(dir, FontFolder());
    pictures.UseUnnamedFiles(unnamed);
    pictures.localTime = Noon;
    const std::string third = pictures.Take(headless.Screen());
    const std::string fourth = pictures.Take(headless.Screen());
    EXPECT_EQ(third, dir + "/zyntraplex-20261224-120000-3.png");
    EXPECT_EQ(fourth, dir + "/zyntraplex-20261224-120000-4.png");
    EXPECT_TRUE(ReadPng(third).ok);
    std::ifstream kept(dir + "/zyntraplex-20261224-120000-1.png");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
    struct stat st {};
    // Had the picture been written through the link, the file it points to would now exist.
    EXPECT_NE(stat((elsewhere.path() + "/planted").c_str(), &st), 0) << "the link was followed";
    EXPECT_TRUE(pictures.Failures().empty());
    // The four names and nothing else: no temporary name is left.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 4").c_str()), 0);
  }
}

// A program that watches the folder (inotify, as a technician's script that
// copies new pictures would) and reads each picture the moment its name
// appears finds a whole PNG every time.
TEST_F(PictureTest, AWatcherOfTheFolderSeesOnlyWholePictures) {
  HeadlessPc headless;
  DrawMenuScreen();
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "an unnamed file" : "a temporary name");
    TemporaryFolder out;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch is set before the thread and the first picture, so no event is missed. A name can
    // appear by a link (IN_CREATE) or by a rename (IN_MOVED_TO), the two ways Publish gives one.
    ASSERT_GE(inotify_add_watch(watch, out.path().c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    std::atomic<bool> taken{false};
    std::set<std::string> seen, broken;
    std::thread watcher([&] {
      alignas(inotify_event) char buffer[4096];
      for (;;) {
        pollfd fd{watch, POLLIN, 0};
        // Read before the poll, not after it: a picture made between a quiet poll and a later
        // reading of the flag would be missed.
        const bool last = taken.load();
        if (poll(&fd, 1, 10) <= 0) {
          if (last) return;  // every picture was taken before this quiet look
          continue;
        }
        const ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          // Events vary in length: each is a header followed by len bytes of name, and the next
          // begins right after them.
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string name = event->len > 0 ? event->name : "";
          if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
          // A set, so a name reported by several events counts once, though the picture is read at
          // each of them.
          seen.insert(name);
          const Decoded png = ReadPng(out.path() + "/" + name);
          if (!png.ok || png.width != 640 || png.height != 400) broken.insert(name);
        }
      }
    });
    ScreenPictures pictures(out.path(), FontFolder());
    pictures.UseUnnamedFiles(unnamed);
    // EXPECT and not ASSERT: leaving the test here would destroy a thread not yet joined, which
    // ends the whole program.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(pictures.Take(headless.Screen()).empty());
    taken.store(true);
    // seen and broken have no lock, so they may be read here only once the thread has ended. The
    // descriptor is likewise closed only when the thread no longer polls it.
    watcher.join();
    close(watch);
    EXPECT_TRUE(broken.empty()) << broken.size() << " pictures seen half written, the first "
                                << (broken.empty() ? "" : *broken.begin());
    EXPECT_EQ(seen.size(), 20u);
  }
}

TEST_F(PictureTest, FolderCheckAndAFolderGoneAtRunTime) {
  const std::string file = out_.path() + "/plain-file";
  std::ofstream(file) << "x";
  struct Case {
    std::string folder;
    bool usable;
  };
  // The cases stop CheckFolder at different steps: the absent folder at stat, the plain file at
  // the folder test, /proc at making the check file, and the empty name before any of these.
  for (const Case& c : {Case{out_.path(), true}, Case{out_.path() + "/absent", false},
                        Case{file, false}, Case{"/proc", false}, Case{"", false}})
    EXPECT_EQ(ScreenPictures::CheckFolder(c.folder).empty(), c.usable) << c.folder;
  // No check file is left behind.
  EXPECT_EQ(ScreenPictures::CheckFolder(out_.path()), "");
  // The one name is plain-file, made above. ls -A lists hidden names too, as the check file's
  // would be.
  EXPECT_EQ(std::system(("test $(ls -A '" + out_.path() + "' | wc -l) -eq 1").c_str()), 0);

  HeadlessPc headless;
  const std::string gone = out_.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  // Built while the folder exists, so its descriptor is valid and Take goes past its first check.
  // It then fails while making or naming the file, and records one reason even if it tried both
  // ways of writing.
  ScreenPictures pictures(gone, FontFolder());
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  EXPECT_EQ(pictures.Take(headless.Screen()), "");
  ASSERT_EQ(pictures.Failures().size(), 1u);
  EXPECT_TRUE(pictures.Saved().empty());
}

}  // namespace

}  // namespace screen_pictures_test
