// The hard drive test on the headless PC: the images of a pass (names,
// sizes, header and bytes), the screen while it runs, the time bound looked
// at only before a pass, and Esc during the drawing and during a pass.
#include "equipment/storage/hard_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace hard_drive_test {

namespace {

constexpr int kCells = 235;
constexpr long kImageBytes = 50007;
const std::string kMark(1, static_cast<char>(8));

std::string Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "TESTFILE.%03d", n);
  return name;
}

int Marks(const std::vector<TraceEntry>& trace) {
  return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const TraceEntry& e) {
    return e.op == ConsoleOp::PutLine && e.text == kMark;
  }));
}

// The segment the machine last reached before the test: none (0), or one
// that a memory scan left current.
std::int32_t gSegmentBefore = -1;

// The Esc trap defined and the lock keys off, as the cycle leaves them.
void TestAsTheCycleRunsIt() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  if (gSegmentBefore >= 0) (void)PeekByte(gSegmentBefore, 0);
  RunHardDriveTest();
}

class HardDriveTest : public ::testing::Test {
 protected:
  HardDriveTest() {
    BurnInState = BurnInStateRecord{};
    gSegmentBefore = -1;
  }
  MachineOptions Options() {
    MachineOptions options;
    options.drives[2].folder = c_.Path();
    return options;
  }
  std::vector<std::string> Images() const {
    std::vector<std::string> names = HostEntries(c_.Path());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder c_;
};

TEST_F(HardDriveTest, APassWritesTheNamedImagesOfTheSegmentThenDeletesThem) {
  struct Case {
    const char* what;
    std::int32_t segment;  // -1: the memory test has not run
    std::uint16_t expected;
  };
  const Case cases[] = {{"no memory scan yet", -1, 0}, {"after a memory scan", 0x1234, 0x1234}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BurnInState = BurnInStateRecord{};
    gSegmentBefore = c.segment;
    HeadlessPc h(Options());
    h.StartTrace();
    std::uint8_t* memory = h.Memory();
    for (std::size_t i = 0; i < 50000; ++i)
      memory[c.expected * 16u + i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + c.expected);
    std::string bytes;  // the segment's bytes as the images were written
    std::vector<std::string> atTheLastImage;
    std::vector<std::string> contents;
    h.Tick(20);  // all while the screen is drawn: one pass
    // Looked at in the same step that finds the last image: the delete
    // closing the pass comes at the next checkpoint.
    h.WaitFor([&](HeadlessPc&) {
      if (!HostExists(c_ / Name(kCells - 1))) return false;
      atTheLastImage = Images();
      bytes.assign(reinterpret_cast<const char*>(memory) + c.expected * 16u, 50000);
      for (int n : {0, 9, 10, 100, 234}) contents.push_back(ReadHostFile(c_ / Name(n)));
      return true;
    });
    h.UntilEnd();
    const RunResult r = h.Run(TestAsTheCycleRunsIt);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    // The tenth, eleventh, hundred-and-first and last file.
    ASSERT_EQ(atTheLastImage.size(), static_cast<std::size_t>(kCells));
    EXPECT_EQ(atTheLastImage[9], "TESTFILE.009");
    EXPECT_EQ(atTheLastImage[10], "TESTFILE.010");
    EXPECT_EQ(atTheLastImage[100], "TESTFILE.100");
    EXPECT_EQ(atTheLastImage[234], "TESTFILE.234");
    std::string header = "\xFD";
    header += static_cast<char>(c.expected & 0xFF);
    header += static_cast<char>(c.expected >> 8);
    header += std::string("\x00\x00\x50\xC3", 4);
    for (const std::string& content : contents) {
      ASSERT_EQ(static_cast<long>(content.size()), kImageBytes);
      EXPECT_EQ(content.substr(0, 7), header);
      EXPECT_TRUE(content.substr(7) == bytes);
    }
    // The one delete at the end of the pass leaves nothing; the test closed.
    EXPECT_TRUE(Images().empty());
    EXPECT_EQ(Marks(h.Trace()), kCells);
    EXPECT_FALSE(h.TickerOn());
    EXPECT_FALSE(h.TrapEnabled());
    EXPECT_EQ(h.ErrorTrap(), nullptr);
  }
}

TEST_F(HardDriveTest, ThePassThatBeginsBeforeTheBoundRunsToItsEnd) {
  struct Case {
    const char* what;
    int ticksWhileDrawing;
    bool tickInSecondPass;
    int passes;
  };
  const Case cases[] = {
      {"the bound already passed: still one pass", 21, false, 1},
      {"begun at tick 19, the 20th early in it", 19, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(Options());
    h.StartTrace();
    h.Tick(c.ticksWhileDrawing);
    if (c.tickInSecondPass) {
      h.WaitFor([](HeadlessPc& h) { return Marks(h.Trace()) == kCells + 1; }).Tick(1);
    }
    h.UntilEnd();
    const RunResult r = h.Run(TestAsTheCycleRunsIt);
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.outOfBudget);
    EXPECT_FALSE(r.scriptDone);  // the test returned on its own
    EXPECT_EQ(Marks(h.Trace()), c.passes * kCells);
    EXPECT_GE(BurnInState.TestTicks, 20);
    EXPECT_TRUE(Images().empty());
  }
}

TEST_F(HardDriveTest, TheScreenWhileAPassRuns) {
  HeadlessPc h(Options());
  h.StartTrace();
  h.Tick(20);
  bool checked = false;
  h.WaitFor([](HeadlessPc& h) { return Marks(h.Trace()) == 100; }).Do([&](HeadlessPc&) {
    checked = true;
    EXPECT_EQ(h.TextAt(12, 31, 18), " TESTING DRIVE C: ");
    EXPECT_EQ(h.CellAt(12, 31).foreground, 15);
    EXPECT_EQ(h.CellAt(12, 31).background, 0);
    // The marks so far in light blue on black, the rest light shade in
    // light blue on light blue.
    for (int row = 15; row <= 19; ++row) {
      for (int column = 17; column <= 63; ++column) {
        const bool marked = (row - 15) * 47 + (column - 17) < 100;
        const Cell cell = h.CellAt(row, column);
        EXPECT_EQ(cell.code, marked ? 8 : 177) << row << "," << column;
        EXPECT_EQ(cell.foreground, 9) << row << "," << column;
        EXPECT_EQ(cell.background & 7, marked ? 0 : 1) << row << "," << column;
      }
    }
    // The frame and the hard disk's picture around it.
    EXPECT_EQ(h.CellAt(1, 1).code, 201);
    EXPECT_EQ(h.TextAt(22, 27, 24), "       <ESC> TO EXIT    ");
    EXPECT_NE(h.TextAt(3, 5, 38), std::string(38, ' '));
  });
  h.UntilEnd();
  const RunResult r = h.Run(TestAsTheCycleRunsIt);
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(checked);
  // The colours stay as the marks' palette left them.
  EXPECT_EQ(h.Screen().foreground, 9);
  EXPECT_EQ(h.Screen().background, 0);
}

TEST_F(HardDriveTest, EscIsTrappedOnlyOnceTheScreenIsDrawn) {
  struct Case {
    const char* what;
    bool midPass;
  };
  for (const Case& c : {Case{"while the screen is drawn", false}, Case{"in the middle of a pass", true}}) {
    SCOPED_TRACE(c.what);
    BurnInState = BurnInStateRecord{};
    HeadlessPc h(Options());
    h.StartTrace();
    if (c.midPass) {
      h.Tick(20).WaitFor([this](HeadlessPc&) { return HostExists(c_ / Name(50)); });
      h.PressEsc().UntilEnd();
    } else {
      h.PressEsc().Tick(20).UntilEnd();
    }
    const RunResult r = h.Run(TestAsTheCycleRunsIt);
    EXPECT_EQ(r.ended, c.midPass);
    if (c.midPass) {
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(r.keepScreen);
    } else {
      // Not trapped: the key waits in the buffer, and the pass ran whole.
      EXPECT_EQ(h.KeysWaiting(), 1u);
      EXPECT_EQ(Marks(h.Trace()), kCells);
    }
    EXPECT_TRUE(Images().empty());
  }
}

}  // namespace

}  // namespace hard_drive_test
