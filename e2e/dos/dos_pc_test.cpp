// The DOS program in the PC emulator against the virtual PC, cell for cell
// (code and attribute): the same keys, the same random values, and the
// screen the DOS program's test build writes where its script ends. The
// emulator runs headless, bounded in time, with a temporary folder as C:.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <functional>
#include <map>
#include <vector>

#include "run/burn_in_state.h"
#include "control/start_up.h"
#include "e2e/dos/exercises.h"
#include "equipment/video/graphics_pattern.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace dos_pc_test {

namespace fs = std::filesystem;

namespace {

// dosbox's machine types for the adapters the tests use.
struct Machine {
  const char* dosbox;
  Adapter adapter;
};
constexpr Machine kVga{"svga_s3", Adapter::Vga};
constexpr Machine kHercules{"hercules", Adapter::Mda};
constexpr Machine kCga{"cga", Adapter::Cga};
constexpr Machine kEga{"ega", Adapter::Ega};

// 80 x 25 cells, code then attribute, as text memory holds them.
using Screen = std::vector<std::uint8_t>;

// The time of day in the status panel: the emulator's clock and the manual
// clock differ, so its eight cells are only checked for their form.
constexpr int kTimeRow = 4, kTimeColumn = 63;

struct DosRun {
  Screen screen;
  std::vector<std::uint8_t> pages;  // the sixteen-colour mode's four pages (PAGES.BIN)
  std::string log;
  std::vector<std::pair<std::string, std::uintmax_t>> floppyFiles;  // left on A:, with sizes
  std::vector<std::pair<std::string, std::uintmax_t>> hardDiskImages;  // TESTFILE.* left on C:
  std::string firstImageHeader;  // the first seven bytes of TESTFILE.000
  std::string status;  // the exit status as the shell saw it
  std::string output;  // what the program wrote to standard output, where it was kept
  // C:\END.TXT: the PC as the program left it, a line a word and its values.
  std::map<std::string, std::vector<std::string>> end;
};

// The stack use every run is held to: far below the 8 KB the program has.
constexpr int kStackLimit = 4096;

// A blank 1.44 MB diskette with a FAT12 file system: 512-byte sectors, one
// a cluster, one reserved, two FATs of nine sectors, 224 root entries, 2880
// sectors in all (2847 clusters for files).
void WriteBlankDiskette(const fs::path& path) {
  std::vector<std::uint8_t> image(2880 * 512, 0);
  const std::uint8_t boot[] = {0xEB, 0x3C, 0x90, 'Z', 'Y', 'N', 'T', 'R', 'A', 'P', ' ',
                               0x00, 0x02,  // bytes a sector
                               0x01,        // sectors a cluster
                               0x01, 0x00,  // reserved sectors
                               0x02,        // FATs
                               0xE0, 0x00,  // root entries
                               0x40, 0x0B,  // sectors
                               0xF0,        // media: 1.44 MB
                               0x09, 0x00,  // sectors a FAT
                               0x12, 0x00,  // sectors a track
                               0x02, 0x00};  // heads
  std::copy(std::begin(boot), std::end(boot), image.begin());
  image[510] = 0x55;
  image[511] = 0xAA;
  for (std::size_t fat : {std::size_t{1}, std::size_t{10}}) {
    image[fat * 512] = 0xF0;
    image[fat * 512 + 1] = 0xFF;
    image[fat * 512 + 2] = 0xFF;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

enum class Floppy { None, Folder, Diskette };

// One run of the DOS program's test build with a script; drive A: is a
// folder of its own, or an image of a blank diskette; standard output goes
// to the screen, or into a file that is kept. Every run is expected to end
// with that status, with the vectors put back, DOS's break checking off
// while it ran and as it was after it, no key waiting, the BIOS's break
// flag clear, and its stack use far below its 8 KB.
DosRun RunDos(const Machine& machine, const std::string& script, Floppy floppy = Floppy::None,
              const std::string& expectedStatus = "0", bool keepOutput = false) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's name
  const fs::path dir =
      fs::temp_directory_path() / ("zx-dos-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "c");
  fs::create_directories(dir / "a");
  std::string mounts;
  if (floppy == Floppy::Folder) mounts = "mount a \"" + (dir / "a").string() + "\" -t floppy\n";
  if (floppy == Floppy::Diskette) {
    WriteBlankDiskette(dir / "a.img");
    mounts = "imgmount a \"" + (dir / "a.img").string() + "\" -t floppy\n";
  }
  fs::copy_file(ZX_DOS_TEST_EXE, dir / "c" / "ZYNTRAP.EXE");
  std::ofstream(dir / "c" / "ZXSCRIPT.TXT") << script;
  {
    std::ofstream conf(dir / "dosbox.conf");
    conf << "[sdl]\nfullscreen=false\noutput=surface\n"
         << "[dosbox]\nmachine=" << machine.dosbox << "\nmemsize=4\n"
         << "[cpu]\ncore=normal\ncycles=max\n"
         << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
         << "[autoexec]\nmount c \"" << (dir / "c").string() << "\"\n"
         << mounts
         << "c:\nZYNTRAP.EXE" << (keepOutput ? " > C:\\OUT.TXT" : "") << "\n"
         // The exit status as the shell sees it (appended: the shell opens
         // the file even for a test that fails).
         << "IF ERRORLEVEL 2 ECHO 2+>> C:\\STATUS.TXT\n"
         << "IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO 1>> C:\\STATUS.TXT\n"
         << "IF NOT ERRORLEVEL 1 ECHO 0>> C:\\STATUS.TXT\n"
         << "exit\n";
  }
  // Bounded: a program that never reaches the end of its script is killed.
  // HOME in the run's folder: the emulator keeps its own settings there,
  // apart from every other run's.
  const std::string command =
      "HOME='" + dir.string() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 dosbox -conf '" +
      (dir / "dosbox.conf").string() + "' -noconsole > '" + (dir / "dosbox.log").string() +
      "' 2>&1";
  const int status = std::system(command.c_str());
  DosRun run;
  std::ifstream log(dir / "dosbox.log");
  run.log = std::string(std::istreambuf_iterator<char>(log), {});
  if (status != 0) run.log += "\n(dosbox status " + std::to_string(status) + ")";
  // Every vector the program took over is DOS's again at its end.
  std::ifstream vectors(dir / "c" / "VECTORS.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(vectors), {}), "SAME");
  std::ifstream statusFile(dir / "c" / "STATUS.TXT");
  std::getline(statusFile, run.status);
  while (!run.status.empty() && (run.status.back() == '\r' || run.status.back() == ' '))
    run.status.pop_back();
  EXPECT_EQ(run.status, expectedStatus) << "exit status";
  std::ifstream end(dir / "c" / "END.TXT");
  for (std::string line; std::getline(end, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    for (std::string value; words >> value;) run.end[word].push_back(value);
  }
  EXPECT_EQ(run.end["KEYS"].size(), 2u);
  if (run.end["KEYS"].size() == 2) {
    EXPECT_EQ(run.end["KEYS"][1], "0") << "keys left for DOS";
  }
  EXPECT_EQ(run.end["BREAKFLAG"], (std::vector<std::string>{"0", "0"})) << "the BIOS's break flag";
  const std::vector<std::string>& breakChecking = run.end["BREAK"];
  EXPECT_EQ(breakChecking.size(), 3u);
  if (breakChecking.size() == 3) {
    EXPECT_EQ(breakChecking[1], "0") << "DOS's break checking while the program ran";
    EXPECT_EQ(breakChecking[2], breakChecking[0]) << "DOS's break checking after it";
  }
  EXPECT_EQ(run.end["STACK"].size(), 1u);
  if (run.end["STACK"].size() == 1) {
    EXPECT_LT(std::stoi(run.end["STACK"][0]), kStackLimit) << "bytes of stack used";
  }
  if (keepOutput) {
    std::ifstream output(dir / "c" / "OUT.TXT");
    run.output = std::string(std::istreambuf_iterator<char>(output), {});
  }
  std::ifstream in(dir / "c" / "SCREEN.BIN", std::ios::binary);
  run.screen.assign(std::istreambuf_iterator<char>(in), {});
  std::ifstream pages(dir / "c" / "PAGES.BIN", std::ios::binary);
  run.pages.assign(std::istreambuf_iterator<char>(pages), {});
  for (const auto& entry : fs::directory_iterator(dir / "c"))
    if (entry.path().filename().string().rfind("TESTFILE.", 0) == 0)
      run.hardDiskImages.emplace_back(entry.path().filename().string(), entry.file_size());
  std::sort(run.hardDiskImages.begin(), run.hardDiskImages.end());
  if (std::ifstream image(dir / "c" / "TESTFILE.000", std::ios::binary); image) {
    run.firstImageHeader.resize(7);
    image.read(run.firstImageHeader.data(), 7);
  }
  for (const auto& entry : fs::directory_iterator(dir / "a"))
    run.floppyFiles.emplace_back(entry.path().filename().string(), entry.file_size());
  fs::remove_all(dir);
  return run;
}

// A script step's condition: the run's progress marks (character 8, one a
// copy step or an image) written so far reach n.
std::function<bool(HeadlessPc&)> MarksWritten(int n) {
  return [n](HeadlessPc& h) {
    int marks = 0;
    for (const TraceEntry& e : h.Trace())
      if (e.op == ConsoleOp::PutLine && e.text == "\x08") ++marks;
    return marks == n;
  };
}

Screen VirtualScreen(const HeadlessPc& h) {
  Screen screen;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const Cell cell = h.CellAt(r, c);
      screen.push_back(cell.code);
      screen.push_back(
          static_cast<std::uint8_t>((cell.foreground & 15) | (cell.background & 7) << 4));
    }
  return screen;
}

std::string RowText(const Screen& s, int row) {
  std::string text;
  for (int c = 0; c < 80; ++c) {
    const std::uint8_t code = s[static_cast<std::size_t>((row * 80 + c) * 2)];
    text += code >= 32 && code < 127 ? static_cast<char>(code) : '.';
  }
  return text;
}

// Cell for cell; the time of day only in its form.
void ExpectSameScreen(const Screen& dos, const Screen& virtualPc, bool maskTime) {
  ASSERT_EQ(dos.size(), 4000u) << "the DOS program wrote no screen";
  ASSERT_EQ(virtualPc.size(), 4000u);
  int differences = 0;
  for (int r = 0; r < 25; ++r) {
    bool rowDiffers = false;
    for (int c = 0; c < 80; ++c) {
      const auto at = static_cast<std::size_t>((r * 80 + c) * 2);
      if (maskTime && r == kTimeRow - 1 && c >= kTimeColumn - 1 && c < kTimeColumn + 7) {
        const char expected = (c - (kTimeColumn - 1)) % 3 == 2 ? ':' : '#';
        const std::uint8_t code = dos[at];
        EXPECT_TRUE(expected == ':' ? code == ':' : code >= '0' && code <= '9')
            << "time of day at column " << c + 1;
        EXPECT_EQ(dos[at + 1], virtualPc[at + 1]) << "time attribute at column " << c + 1;
        continue;
      }
      if (dos[at] != virtualPc[at] || dos[at + 1] != virtualPc[at + 1]) rowDiffers = true;
    }
    if (rowDiffers && ++differences <= 5) {
      std::ostringstream attrs;
      for (int c = 0; c < 80; ++c) {
        const auto at = static_cast<std::size_t>((r * 80 + c) * 2);
        if (dos[at] != virtualPc[at] || dos[at + 1] != virtualPc[at + 1])
          attrs << " col " << c + 1 << ": dos " << int(dos[at]) << "/" << std::hex
                << int(dos[at + 1]) << " virtual " << std::dec << int(virtualPc[at]) << "/"
                << std::hex << int(virtualPc[at + 1]) << std::dec;
      }
      ADD_FAILURE() << "row " << r + 1 << " differs\n  dos:     " << RowText(dos, r)
                    << "\n  virtual: " << RowText(virtualPc, r) << "\n "
                    << attrs.str().substr(0, 400);
    }
  }
  EXPECT_EQ(differences, 0);
}

struct MenuCase {
  const char* what;
  Machine machine;
  int floppies;  // what the emulator's BIOS reports
  std::string keys;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.what; }

class DosMenuTest : public ::testing::TestWithParam<MenuCase> {};

// Start-up and the menu with a few items toggled: the display probe decides
// colour or monochrome on each PC by the same failure.
TEST_P(DosMenuTest, MenuMatchesTheVirtualPc) {
  const MenuCase& c = GetParam();
  const DosRun dos = RunDos(c.machine, "K " + c.keys + "\r\nD C:\\SCREEN.BIN\r\n");

  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.adapter = c.machine.adapter;
  options.floppies = c.floppies;
  HeadlessPc h(options);
  for (char k : c.keys) h.Press(k);
  h.WaitFor([](HeadlessPc& h) { return h.KeysWaiting() == 0 && h.EmptyPolls() > 0; });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

INSTANTIATE_TEST_SUITE_P(Adapters, DosMenuTest,
                         ::testing::Values(MenuCase{"colour", kVga, 2, "3626"},
                                           MenuCase{"cga", kCga, 2, "4"},
                                           MenuCase{"monochrome", kHercules, 2, "25"}),
                         [](const auto& info) { return std::string(info.param.what); });

// The CPU test's screen after one iteration with x = y = z = 4 and B = 6:
// powers past the single range, roots, and the overflow marks, as the
// floating-point unit set to double precision computes them.
TEST(DosCpuTest, ScreenMatchesTheVirtualPcForTheSameOperands) {
  const float operand = 0.8f;  // floor(5 x 0.8) = 4, and B = 4 + 2
  std::uint32_t bits;
  std::memcpy(&bits, &operand, sizeof bits);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", bits);
  std::string randoms = "R";
  for (int i = 0; i < 4; ++i) randoms += std::string(" ") + hex;
  const DosRun dos = RunDos(kVga, "K 67\r\n" + randoms + "\r\nD C:\\SCREEN.BIN\r\n");

  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.QueueRandom({operand, operand, operand, operand});
  h.StartTrace();
  h.Press('6').Press('7');
  // The second iteration's first write: the operands' row, the first
  // iteration's screen still whole.
  h.WaitFor([](HeadlessPc& h) {
    int seen = 0;
    for (const TraceEntry& e : h.Trace())
      if (e.op == ConsoleOp::SetCursor && e.args[0] == 15 && e.args[1] == 15) ++seen;
    return seen == 2;
  });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// An unhandled failure: the message on a line of its own, status 1, and
// the vectors put back all the same.
TEST(DosFailureTest, UnhandledFailureEndsAsOnTheVirtualPc) {
  const DosRun dos = RunDos(kVga, "X UNHANDLED\r\nD C:\\SCREEN.BIN\r\n", Floppy::None, "1");
  HeadlessPc h;
  h.UntilEnd();
  const RunResult result = h.Run(UnhandledFailureExercise);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 1);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
  EXPECT_EQ(h.TextAt(6, 1, 21), "Illegal function call");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The serial port test on the emulator's 8250s: both probes read 45 back
// from the divisor latch, and the COM1 sweep's first 40 pairs come back
// unchanged, cell for cell as on the virtual PC's UART models.
TEST(DosSerialTest, SerialSweepMatchesTheVirtualPc) {
  constexpr int kPairs = 40;
  // Two counted pauses a pair: the run ends at the pause after the next
  // pair's sent character.
  const DosRun dos =
      RunDos(kVga, "K 47\r\nP " + std::to_string(2 * kPairs + 1) + "\r\nD C:\\SCREEN.BIN\r\n");
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.Press('4').Press('7');
  // The next pair's sent character is on the screen (24 pairs a row).
  h.WaitFor([](HeadlessPc& h) {
    const std::uint8_t code =
        h.Screen().Visible()
            .cells[ConsoleModel::Index(15 + kPairs / 24, 17 + 2 * (kPairs % 24))]
            .code;
    return code != 177 && code != 32;
  });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  EXPECT_EQ(h.TextAt(12, 31, 18), "   TESTING COM1   ");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The base memory test reads the emulator's real-mode memory: its screen in
// the middle of the 31st block, as on the virtual PC.
TEST(DosMemoryTest, MemoryScanMatchesTheVirtualPc) {
  // The cycle reads the keyboard flags twice; each block is read twice over.
  constexpr std::size_t kReads = 2 + 30 * 2 * 250 + 10;
  const DosRun dos =
      RunDos(kVga, "K 37\r\nM " + std::to_string(kReads) + "\r\nD C:\\SCREEN.BIN\r\n");
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.RecordReads();
  h.Press('3').Press('7');
  h.WaitFor([&h, kReads](HeadlessPc&) { return h.Reads().size() >= kReads; });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  EXPECT_EQ(h.CellAt(15, 47).code, 251) << "the 31st block is being read";
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The video card test on a CGA, which lacks the sixteen-colour mode: the
// display page exercise in text mode, its pattern drawn from the random
// sequence both PCs start with, cell for cell after its first 100 cells.
TEST(DosVideoTest, PageExerciseMatchesTheVirtualPc) {
  constexpr int kCells = 100;  // two random numbers a cell
  const DosRun dos =
      RunDos(kCga, "K 57\r\nN " + std::to_string(2 * kCells + 1) + "\r\nD C:\\SCREEN.BIN\r\n");
  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.adapter = Adapter::Cga;
  HeadlessPc h(options);
  h.Press('5').Press('7');
  // Every call of NextRandom moves the generator on: stopped at the first
  // checkpoint that sees the next cell's first call made, before it is drawn.
  int calls = 0;
  std::uint32_t last = h.RandomState();
  h.WaitFor([&calls, &last](HeadlessPc& h) {
    if (h.RandomState() != last) {
      last = h.RandomState();
      ++calls;
    }
    return calls == 2 * kCells + 1;
  });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The program started on the headless PC and stopped in the first count of
// the pause after the last shape compared, as the DOS program is: every
// count of a pause moves its deadline on.
void RunUntilAfterShapes(HeadlessPc& h, int shapes, int countsPerShape) {
  int counts = 0;
  std::int64_t last = h.PauseDeadline();
  h.WaitFor([&counts, &last, shapes, countsPerShape](HeadlessPc& h) {
    if (h.PauseDeadline() != last) {
      last = h.PauseDeadline();
      ++counts;
    }
    return counts == countsPerShape * shapes + 1;
  });
  h.Run(StartUp);
}

// The graphics pattern exercise in the sixteen-colour mode: circles and
// flood fills from the shared random sequence, drawn through the BIOS, give
// the virtual PC's pixels in the drawing window, after the first shapes.
TEST(DosVideoTest, GraphicsPatternMatchesTheVirtualPcInItsWindow) {
  constexpr int kShapes = 6;        // a counted pause after each
  constexpr int kShapePause = 400;  // its counts
  const DosRun dos =
      RunDos(kVga, "K 57\r\nP " + std::to_string(kShapes + 1) + "\r\nD C:\\SCREEN.BIN\r\n");
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.Press('5').Press('7');
  RunUntilAfterShapes(h, kShapes, kShapePause);
  ASSERT_EQ(dos.screen.size(), 640u * 200u) << "the DOS program wrote no pixels\n" << dos.log;
  const ScreenPage& page = h.Screen().Visible();
  ASSERT_EQ(page.pixels.size(), 640u * 200u);
  int differing = 0, drawn = 0;
  for (int y = kWindowTop; y <= kWindowBottom; ++y)
    for (int x = kWindowLeft; x <= kWindowRight; ++x) {
      const auto at = static_cast<std::size_t>(y * 640 + x);
      if (page.pixels[at] != 0) ++drawn;
      if (dos.screen[at] != page.pixels[at] && ++differing <= 10)
        ADD_FAILURE() << "pixel " << x << "," << y << ": dos " << int(dos.screen[at]) << " virtual "
                      << int(page.pixels[at]);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(drawn, 0) << "the shapes left no pixel in the window";
}

// The graphics pattern on an EGA, by the memory on the card: the emulator's
// EGA has 256 KB; a card of 64 KB or 128 KB is the script's, which replaces
// the memory the BIOS tells. The page probe fails with 5 on every page the
// memory has no room for, as on a virtual PC with the pages the shared
// table gives that memory: the pages it has hold the same pixels in the
// drawing window after the first shapes, and the video memory beyond them
// is never written.
struct EgaCase {
  const char* what;
  int memoryKb;
};

void PrintTo(const EgaCase& c, std::ostream* os) { *os << c.what; }

class DosEgaTest : public ::testing::TestWithParam<EgaCase> {};

TEST_P(DosEgaTest, GraphicsPatternKeepsToThePagesTheMemoryHolds) {
  const EgaCase& c = GetParam();
  constexpr int kShapes = 6;
  constexpr int kShapePause = 400;
  std::string script = "K 57\r\nP " + std::to_string(kShapes + 1) +
                       "\r\nD C:\\SCREEN.BIN\r\nA C:\\PAGES.BIN\r\n";
  if (c.memoryKb != kFullEgaMemoryKb) script += "G " + std::to_string(c.memoryKb) + "\r\n";
  const DosRun dos = RunDos(kEga, script);

  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.adapter = Adapter::Ega;
  HeadlessPc h(options);
  h.UseCardWithPages(PagesFor(Adapter::Ega, kTextMode, c.memoryKb),
                     PagesFor(Adapter::Ega, kMonoGraphics, c.memoryKb),
                     PagesFor(Adapter::Ega, kColorGraphics, c.memoryKb));
  h.Press('5').Press('7');
  RunUntilAfterShapes(h, kShapes, kShapePause);
  const std::size_t pageBytes = 640u * 200u;
  ASSERT_EQ(dos.pages.size(), 4 * pageBytes) << "the DOS program wrote no pages\n" << dos.log;
  const int pages = PagesFor(Adapter::Ega, kColorGraphics, c.memoryKb);
  ASSERT_EQ(h.Screen().pages.size(), static_cast<std::size_t>(pages));
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::uint8_t* dosPage = dos.pages.data() + static_cast<std::size_t>(p) * pageBytes;
    int written = 0;
    for (std::size_t at = 0; at < pageBytes; ++at)
      if (dosPage[at] != 0) ++written;
    if (p >= pages) {
      EXPECT_EQ(written, 0) << "pixels on a page the card lacks";
      continue;
    }
    EXPECT_GT(written, 0) << "no page screen";
    int differing = 0, drawn = 0;
    const ScreenPage& page = h.Screen().pages[static_cast<std::size_t>(p)];
    for (int y = kWindowTop; y <= kWindowBottom; ++y)
      for (int x = kWindowLeft; x <= kWindowRight; ++x) {
        const auto at = static_cast<std::size_t>(y * 640 + x);
        if (page.pixels[at] != 0) ++drawn;
        if (dosPage[at] != page.pixels[at] && ++differing <= 10)
          ADD_FAILURE() << "pixel " << x << "," << y << ": dos " << int(dosPage[at])
                        << " virtual " << int(page.pixels[at]);
      }
    EXPECT_EQ(differing, 0);
    if (p == 0) {
      EXPECT_GT(drawn, 0) << "the shapes left no pixel in the window";
    }
  }
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

INSTANTIATE_TEST_SUITE_P(Memory, DosEgaTest,
                         ::testing::Values(EgaCase{"full", kFullEgaMemoryKb},
                                           EgaCase{"kb128", 128}, EgaCase{"kb64", 64}),
                         [](const auto& info) { return std::string(info.param.what); });

// The floppy drive test on a folder as A:, twice round the cycle: the first
// run's three copy passes and the deletion of its files, then the second
// run's first step, cell for cell as on the virtual PC (given a drive big
// enough that the copy never fills it, as the folder never fills).
TEST(DosFloppyTest, FloppyTestOnAFolderMatchesTheVirtualPc) {
  // A run opens files 1 + 3 x (1 + 235) = 709 times; the 712th opening is
  // the second run's first read, after the first mark of its first pass.
  const DosRun dos = RunDos(kVga, "K 17\r\nO 712\r\nD C:\\SCREEN.BIN\r\n", Floppy::Folder);
  // The first run's files were deleted: the source is written afresh and
  // the copy has not been written to yet.
  using File = std::pair<std::string, std::uintmax_t>;
  std::vector<File> files = dos.floppyFiles;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<File>{{"SOURCE.ASC", 40u * 231u}, {"TESTFILE.ASC", 0u}}));

  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.floppies = 1;  // as the emulator's BIOS reports
  options.drives[0].size = 4u * 1024u * 1024u;
  HeadlessPc h(options);
  h.StartTrace();
  h.Press('1').Press('7');
  h.WaitFor([](HeadlessPc& h) {
    int firstMarks = 0;  // the first cell's mark, once a pass
    for (const TraceEntry& e : h.Trace())
      if (e.op == ConsoleOp::PutLine && e.row == 15 && e.column == 17 && e.text == "\x08")
        ++firstMarks;
    return firstMarks == 4;
  });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  EXPECT_EQ(h.TextAt(12, 31, 18), " TESTING DRIVE A: ");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The floppy drive test on an image of a blank 1.44 MB diskette: the copy
// fills it in the third pass, DOS writes short, and the program's own
// recovery shows "DISK IS FULL" where and as the virtual PC's diskette of
// the same capacity does.
TEST(DosFloppyTest, AFullDisketteIsRecoveredAsOnTheVirtualPc) {
  const DosRun dos = RunDos(kVga, "K 17\r\nT 12 31    DISK IS FULL   \r\nD C:\\SCREEN.BIN\r\n",
                            Floppy::Diskette);
  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.floppies = 1;
  HeadlessPc h(options);
  h.Press('1').Press('7');
  h.WaitFor([&h](HeadlessPc&) { return h.TextAt(12, 31, 18) == "   DISK IS FULL   "; });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  // 2847 clusters: the source's 19 and the copy's first 626 cells of ten
  // lines (235 a pass) fit; the third pass fails in the field's fourth row.
  EXPECT_EQ(h.CellAt(17, 63).code, 8);
  EXPECT_EQ(h.CellAt(19, 17).code, 177);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// Esc during the floppy drive test: its way out closes and deletes its
// files through the command interpreter and ends with status 0 on a clear
// screen, as on the virtual PC; nothing is left on A:.
TEST(DosFloppyTest, EscDuringTheFloppyTestLeavesNoFile) {
  // The 100th opening is a read of the first pass's 98th step.
  const DosRun dos = RunDos(kVga, "K 17\r\nE 100\r\nD C:\\SCREEN.BIN\r\n", Floppy::Folder);
  EXPECT_TRUE(dos.floppyFiles.empty()) << dos.floppyFiles.size() << " files left";

  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.floppies = 1;
  HeadlessPc h(options);
  h.StartTrace();
  h.Press('1').Press('7');
  h.WaitFor(MarksWritten(98));
  h.PressEsc().UntilEnd();
  const RunResult result = h.Run(StartUp);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The hard drive test on C:: memory images of 50,007 bytes, one a step,
// TESTFILE.000 on; its screen at the 51st, cell for cell as on the virtual
// PC, with the first 50 images on the folder.
TEST(DosHardDriveTest, ImagesOnCMatchTheVirtualPc) {
  const DosRun dos = RunDos(kVga, "K 27\r\nO 51\r\nD C:\\SCREEN.BIN\r\n");
  ASSERT_EQ(dos.hardDiskImages.size(), 50u);
  for (std::size_t i = 0; i < dos.hardDiskImages.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "TESTFILE.%03zu", i);
    EXPECT_EQ(dos.hardDiskImages[i], (std::pair<std::string, std::uintmax_t>{name, 50007u}));
  }
  // FDh, segment 0 (the cycle's last read), offset 0, length 50000.
  EXPECT_EQ(dos.firstImageHeader, std::string("\xFD\0\0\0\0\x50\xC3", 7));

  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.StartTrace();
  h.Press('2').Press('7');
  h.WaitFor(MarksWritten(51));
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  EXPECT_EQ(h.TextAt(12, 31, 18), " TESTING DRIVE C: ");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// Esc during the hard drive test: its way out deletes every image through
// the command interpreter and ends with status 0.
TEST(DosHardDriveTest, EscDuringTheHardDriveTestLeavesNoImage) {
  const DosRun dos = RunDos(kVga, "K 27\r\nE 30\r\nD C:\\SCREEN.BIN\r\n");
  EXPECT_TRUE(dos.hardDiskImages.empty()) << dos.hardDiskImages.size() << " images left";
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  h.StartTrace();
  h.Press('2').Press('7');
  h.WaitFor(MarksWritten(30));
  h.PressEsc().UntilEnd();
  const RunResult result = h.Run(StartUp);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.status, 0);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The exercises of the platform operations: each runs on both PCs, and the
// screens must match cell for cell; then the line that tells the outcome.
struct Outcome {
  int row, column;
  std::string_view text;  // what the virtual PC's screen reads there
};
struct Exercise {
  const char* name;  // the test build's exercise, as the script names it
  void (*run)();     // the same exercise on the headless virtual PC
  Floppy floppy;
  std::vector<Outcome> outcomes;
  std::string moreScript = {};  // lines that make the DOS PC one the emulator is not
};

void ExpectSameExercise(const Exercise& e) {
  SCOPED_TRACE(e.name);
  const DosRun dos = RunDos(
      kVga, std::string("X ") + e.name + "\r\nD C:\\SCREEN.BIN\r\n" + e.moreScript, e.floppy);
  if (e.floppy != Floppy::None) {
    EXPECT_TRUE(dos.floppyFiles.empty()) << dos.floppyFiles.size() << " files left";
  }
  HeadlessPc h;
  h.UntilEnd();
  h.Run(e.run);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
  for (const Outcome& o : e.outcomes)
    EXPECT_EQ(h.TextAt(o.row, o.column, static_cast<int>(o.text.size())), o.text);
  if (::testing::Test::HasFailure()) ADD_FAILURE() << dos.log;
}

// The file operations and the command interpreter on a folder that is
// drive A: the same items read back, the same failures, nothing left.
TEST(DosFilesTest, FileOperationsMatchTheVirtualPc) {
  ExpectSameExercise({"FILES", FileExercise, Floppy::Folder, {{20, 1, "CODES: 62  53  53 "}}});
}

// Real port I/O reaches the emulator's 8250s: the divisor latch reads 45
// back, as the virtual PC's UART model does.
TEST(DosPortsTest, DivisorLatchReadsBackAsOnTheVirtualPc) {
  ExpectSameExercise({"PORTS", PortExercise, Floppy::None, {{2, 1, " 45  3 "}}});
}

// The Esc trap matched on the real shift state: with Caps Lock on Esc is an
// ordinary key (27), with the locks off it is trapped.
TEST(DosTrapTest, EscTrapMatchesTheShiftStateAsOnTheVirtualPc) {
  ExpectSameExercise(
      {"TRAP", TrapExercise, Floppy::None, {{3, 1, "KEY 27 "}, {4, 1, "TRAPPED"}}});
}

// The same on a BIOS whose keyboard interrupt calls no keyboard intercept
// (the script's: the emulator's BIOS has one, and says so in its
// configuration table): the keyboard interrupt itself is taken over, and
// traps and passes on the same keys.
TEST(DosTrapTest, EscTrapWithoutTheKeyboardInterceptMatchesTheVirtualPc) {
  ExpectSameExercise({"TRAP",
                      TrapExercise,
                      Floppy::None,
                      {{3, 1, "KEY 27 "}, {4, 1, "TRAPPED"}},
                      "F 00\r\n"});
}

// The ticker from the timer interrupt, waited for in counted pauses.
TEST(DosTickerTest, TickerFiresFromTheTimerAsOnTheVirtualPc) {
  ExpectSameExercise({"TICKER", TickerExercise, Floppy::None, {{3, 1, "TICKS 2 "}}});
}

// ---- The paths a real PC takes and the emulator does not ---------------------
//
// The emulator produces a divide error, its BIOS's keyboard intercept and
// the configuration table that says so, its EGA of 256 KB (above), and the
// timer interrupt that calls the timer's user hook. The script produces the
// rest (dos_script.cpp, resident.S): critical errors (the emulator never
// calls the critical-error handler), smaller EGAs, a BIOS without the
// intercept, DOS's break checking on at the start, Ctrl+Break, keys left
// unread, a vector taken over after the program's, and a driver on the
// timer's user hook that changes the 32-bit registers.

// The text of a row of a DOS screen, without its trailing blanks.
std::string TrimmedRow(const Screen& s, int row) {
  std::string text = RowText(s, row - 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A critical error on the floppy drive test's first file, a write-protected
// diskette: where DOS allows the call to fail, it fails; where it allows
// only to go on, DOS goes on and the program still takes the error's code.
// Either way the program's own recovery shows what the virtual PC's does for
// a protected diskette, and waits for C.
struct CriticalCase {
  const char* what;
  const char* allowed;  // AH as DOS hands it to the handler
  const char* answer;   // the handler's AL: 3 fail, 0 ignore
};

void PrintTo(const CriticalCase& c, std::ostream* os) { *os << c.what; }

class DosCriticalErrorTest : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(DosCriticalErrorTest, ProtectedDisketteIsTheProgramsOwnErrorAsOnTheVirtualPc) {
  const CriticalCase& c = GetParam();
  const DosRun dos =
      RunDos(kVga, std::string("K 17\r\nC 1 ") + c.allowed + " 00\r\nD C:\\SCREEN.BIN\r\n",
             Floppy::Folder);
  BurnInState = BurnInStateRecord{};
  MachineOptions options;
  options.floppies = 1;
  options.drives[0].writeProtected = true;
  HeadlessPc h(options);
  h.Press('1').Press('7');
  h.WaitFor([](HeadlessPc& h) {
    return h.TextAt(17, 20, 20) == "CHECK DRIVE AND DISK" && h.EmptyPolls() > 0;
  });
  h.Run(StartUp);
  EXPECT_EQ(dos.end.at("CRITICAL"), std::vector<std::string>{c.answer});
  ExpectSameScreen(dos.screen, VirtualScreen(h), true);
  EXPECT_EQ(h.TextAt(12, 31, 18), "  DISK PROTECTED  ");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

INSTANTIATE_TEST_SUITE_P(Allowed, DosCriticalErrorTest,
                         ::testing::Values(CriticalCase{"failAllowed", "38", "3"},
                                           CriticalCase{"onlyIgnoreAndRetry", "30", "0"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A critical error that DOS lets the program neither fail nor ignore (only
// retry): the program's own way out, with every vector back, status 1, and
// the message on a text screen.
TEST(DosCriticalErrorTest, NeitherFailNorIgnoreEndsThroughTheProgramsWayOut) {
  const DosRun dos =
      RunDos(kVga, "K 17\r\nC 1 10 00\r\nD C:\\SCREEN.BIN\r\n", Floppy::Folder, "1");
  ASSERT_EQ(dos.screen.size(), 4000u) << "no text screen\n" << dos.log;
  EXPECT_EQ(TrimmedRow(dos.screen, 1), "");
  EXPECT_EQ(TrimmedRow(dos.screen, 2),
            "Device error that DOS lets the program neither fail nor ignore");
  EXPECT_EQ(TrimmedRow(dos.screen, 3), "");
  EXPECT_EQ(dos.screen[(1 * 80) * 2 + 1], 0x07) << "in the text mode's own colours";
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// A divide error in the sixteen-colour mode with page 1 shown (the
// emulator's own fault): text mode on page 0 with the message, every
// vector back, status 1.
TEST(DosFaultTest, DivideErrorLeavesTextModeOnPageZero) {
  const DosRun dos = RunDos(kVga, "X DIVIDE\r\nD C:\\SCREEN.BIN\r\n", Floppy::None, "1");
  ASSERT_EQ(dos.screen.size(), 4000u) << "no text screen\n" << dos.log;
  EXPECT_EQ(TrimmedRow(dos.screen, 1), "");
  EXPECT_EQ(TrimmedRow(dos.screen, 2), "Division by zero");
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(TrimmedRow(dos.screen, r), "") << "row " << r;
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// A driver on the timer's user hook, written for 16 bits, changes the high
// halves of the 32-bit registers and FS and GS: the timer's handler keeps
// them for the program, which holds values in all of them while the timer
// ticks.
TEST(DosFaultTest, ADriverBehindTheTimerLeavesThe32BitRegistersAsTheyWere) {
  const DosRun dos = RunDos(kVga, "X REGISTERS\r\nD C:\\SCREEN.BIN\r\n");
  ASSERT_EQ(dos.screen.size(), 4000u) << dos.log;
  EXPECT_EQ(TrimmedRow(dos.screen, 1), "REGISTERS");
  EXPECT_EQ(TrimmedRow(dos.screen, 3), "CHANGED 0");
  EXPECT_EQ(TrimmedRow(dos.screen, 4), "DRIVER CALLED");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The menu as the virtual PC's after the same keys, for the runs below.
void ExpectMenuOfKeys(const DosRun& dos, const std::string& keys) {
  BurnInState = BurnInStateRecord{};
  HeadlessPc h;
  for (char k : keys) h.Press(k);
  h.WaitFor([](HeadlessPc& h) { return h.KeysWaiting() == 0 && h.EmptyPolls() > 0; });
  h.Run(StartUp);
  ExpectSameScreen(dos.screen, VirtualScreen(h), false);
}

// With DOS's break checking on at the start (the script's), Ctrl+C typed
// among the menu's keys and Ctrl+Break pressed: DOS checks no break while
// the program runs (so that it prints no "^C" over the screen), the BIOS's
// break flag is cleared as the break is handled, the menu is the virtual
// PC's after the same keys, and the checking is on again at the end.
TEST(DosBreakTest, BreakKeysLeaveTheScreenAndDosAsTheyWere) {
  const std::string keys = "3\x03" "6";
  const DosRun dos = RunDos(kVga, "B ON\r\nK " + keys + "\r\nZ 2\r\nD C:\\SCREEN.BIN\r\n");
  EXPECT_EQ(dos.end.at("BREAK"), (std::vector<std::string>{"1", "0", "1"}));
  ExpectMenuOfKeys(dos, keys);
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// Keys typed during the run that the program never read are gone when DOS
// gets the PC back.
TEST(DosBreakTest, KeysLeftUnreadNeverReachDos) {
  const DosRun dos = RunDos(kVga, "K 3626\r\nL XYZ\r\nD C:\\SCREEN.BIN\r\n");
  EXPECT_EQ(dos.end.at("KEYS"), (std::vector<std::string>{"3", "0"}));
  ExpectMenuOfKeys(dos, "3626");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

// The timer's vector taken over after the program's by a resident program
// (the script's stand-in): it is left as it is, the program's handler
// chained behind it, and the program says so; every other vector is back.
TEST(DosVectorsTest, AVectorTakenOverAfterOursStaysChainedAndIsTold) {
  const DosRun dos = RunDos(kVga, "K 36\r\nV 08\r\nD C:\\SCREEN.BIN\r\n", Floppy::None, "0",
                            true);
  EXPECT_EQ(dos.end.at("CHAINED"), (std::vector<std::string>{"08", "KEPT"}));
  EXPECT_NE(dos.output.find("ZYNTRAPLEX: interrupt 08h was taken over by another program while "
                            "it ran, and its handler stays chained there: restart the PC before "
                            "running other programs.\r\n"),
            std::string::npos)
      << dos.output;
  ExpectMenuOfKeys(dos, "36");
  if (HasFailure()) ADD_FAILURE() << dos.log;
}

}  // namespace

}  // namespace dos_pc_test

// The virtual PC's side of a typed key (the exercises' own declaration).
void TypeKey(std::uint8_t ascii, std::uint8_t scan) {
  VirtualPc::Current().PressKey(KeyEvent{ascii, scan, 0});
}
