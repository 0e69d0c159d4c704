// The floppy drive test on the headless PC with its drives in temporary
// folders: the work of a drive run counted line by line, the copy file
// restarted on a full diskette, the drive choices, an old source file, and
// Esc from inside the test and from the test after it.
#include "equipment/storage/floppy_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "control/start_up.h"
#include "equipment/storage/floppy_test_support.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace floppy_drive_test {

namespace {

using namespace floppy_test;

class FloppyTest : public ::testing::Test {
 protected:
  FloppyTest() { BurnInState = BurnInStateRecord{}; }
  Diskettes d;
};

// The marks of a drive run: three passes over the field, row by row, each
// cell once, in light blue on black.
void ExpectThreePassesOfMarks(const std::vector<Mark>& marks) {
  ASSERT_EQ(marks.size(), 3u * kCells);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].Cell(), static_cast<int>(i % kCells)) << i;
    EXPECT_EQ(marks[i].foreground, 9) << i;
    EXPECT_EQ(marks[i].background, 0) << i;
  }
}

TEST_F(FloppyTest, ADriveWithRoomForBothFilesEndsWithNoFileLeft) {
  BurnInState.FloppyChoice = 1;
  HeadlessPc h(d.Options(4u << 20));
  h.StartTrace();
  WriteCounter marks(kMark);
  long sourceBytes = -1, copyBytes = -1;  // as last seen while the files were there
  h.WaitFor([&](HeadlessPc& h) {
    if (HostExists(d.a / "SOURCE.ASC")) sourceBytes = HostSize(d.a / "SOURCE.ASC");
    if (marks(h) == 3 * kCells && HostExists(d.a / "TESTFILE.ASC"))
      copyBytes = HostSize(d.a / "TESTFILE.ASC");
    return false;
  });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(r.outOfBudget);
  EXPECT_EQ(sourceBytes, kSourceBytes);
  EXPECT_EQ(copyBytes, kFullCopyBytes);
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
  // 7,050 lines read, 40 + 7,050 written.
  const DriveSet& drives = h.Drives();
  EXPECT_EQ(drives.ChannelState(1).ItemsRead(), 7050u);
  EXPECT_EQ(drives.ChannelState(1).LinesWritten(), 40u);
  EXPECT_EQ(drives.ChannelState(2).LinesWritten(), 7050u);
  EXPECT_EQ(drives.ChannelState(2).ItemsRead(), 0u);
  EXPECT_EQ(drives.CurrentDrive(), 0);  // A: stays current

  ExpectThreePassesOfMarks(Marks(h.Trace()));
  // The field painted light blue on light blue before the source and before
  // each pass; nothing else repainted it.
  int shades = 0;
  for (const TraceEntry& e : h.Trace()) {
    if (e.op != ConsoleOp::PutLine || e.text != kShade || e.row < 15 || e.row > 19) continue;
    ++shades;
    EXPECT_EQ(e.foreground, 9);
    EXPECT_EQ(e.background, 9);
  }
  EXPECT_EQ(shades, 4 * kCells);
  EXPECT_TRUE(Writes(h.Trace(), kFull).empty());
  EXPECT_EQ(h.Beeps(), 0);
  EXPECT_EQ(h.TextAt(12, 31, 18), kTestingA);
  EXPECT_EQ(h.CellAt(12, 31).foreground, 15);
  // After the last pass the field shows 235 marks.
  for (int row = 15; row <= 19; ++row)
    for (int column = 17; column <= 63; ++column)
      EXPECT_EQ(h.CellAt(row, column), (Cell{8, 9, 0, 0})) << row << "," << column;
  // Closing: no ticker, no trap, no error trap, bright white on black.
  EXPECT_FALSE(h.TickerOn());
  EXPECT_FALSE(h.TrapEnabled());
  EXPECT_EQ(h.ErrorTrap(), nullptr);
  EXPECT_EQ(h.Screen().foreground, 15);
  EXPECT_EQ(h.Screen().background, 0);
}

// On a monochrome display both palettes come out bright white on black:
// light shades that turn into marks. A clock tick between the SetCursor
// and the PutLine of a mark neither moves nor recolours it.
TEST_F(FloppyTest, MonochromeFieldAndATickInTheMiddleOfAMark) {
  BurnInState.FloppyChoice = 1;
  BurnInState.ColorMode = DisplayKind::Monochrome;
  MachineOptions options = d.Options(4u << 20);
  options.adapter = Adapter::Mda;
  HeadlessPc h(options);
  h.StartTrace();
  // At the checkpoint of cell 100's SetCursor (step 99 done, the source
  // closed); the tick falls due at the next one, its PutLine's.
  h.WaitFor([](HeadlessPc& h) {
    const Channel& source = h.Drives().ChannelState(1);
    return source.ItemsRead() == 990 && !source.IsOpen();
  });
  h.Tick(1).WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(BurnInState.RunningClock.TickCount, 1);
  const std::vector<Mark> all = Marks(h.Trace());
  ASSERT_EQ(all.size(), 3u * kCells);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].Cell(), static_cast<int>(i % kCells)) << i;
    EXPECT_EQ(all[i].foreground, 15) << i;
    EXPECT_EQ(all[i].background, 0) << i;
  }
  // The panel was drawn between cell 100's SetCursor and its mark.
  bool panelBetween = false;
  for (std::size_t i = all[98].at + 1; i < all[99].at; ++i)
    panelBetween |= h.Trace()[i].op == ConsoleOp::PutLine && h.Trace()[i].row == 4;
  EXPECT_TRUE(panelBetween);
  for (const TraceEntry& e : h.Trace()) {
    if (e.op == ConsoleOp::PutLine && e.text == kShade && e.row >= 15 && e.row <= 19) {
      EXPECT_EQ(e.foreground, 15);
      EXPECT_EQ(e.background, 0);
    }
  }
}

// Two 1.44 MB diskettes, FloppyChoice 3: each drive run fills its diskette
// once; the copy file starts afresh and the test goes on from the cell whose
// step failed, without a beep or a prompt. A is done, files deleted, before
// "B:" runs, and B gets files of the same names.
TEST_F(FloppyTest, FullDiskettesRestartTheCopyFileAndDriveAGoesBeforeB) {
  BurnInState.FloppyChoice = 3;
  HeadlessPc h(d.Options());
  h.StartTrace();
  std::vector<std::string> aWhenBStarts, bDuringItsRun;
  long aCopyBeforeDeletion = -1;
  WriteCounter marks(kMark), testingB{std::string(kTestingB)};
  h.WaitFor([&](HeadlessPc& h) {
    if (marks(h) == 3 * kCells && HostExists(d.a / "TESTFILE.ASC"))
      aCopyBeforeDeletion = HostSize(d.a / "TESTFILE.ASC");
    if (testingB(h) == 0) return false;
    aWhenBStarts = HostEntries(d.a.Path());
    return true;
  });
  h.WaitFor([&](HeadlessPc& h) { return marks(h) == 3 * kCells + 10; }).Do([&](HeadlessPc&) {
    bDuringItsRun = HostEntries(d.b.Path());
    std::sort(bDuringItsRun.begin(), bDuringItsRun.end());
  });
  h.WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_TRUE(aWhenBStarts.empty());
  EXPECT_EQ(bDuringItsRun, (std::vector<std::string>{"SOURCE.ASC", "TESTFILE.ASC"}));
  EXPECT_TRUE(HostEntries(d.b.Path()).empty());
  EXPECT_EQ(h.Drives().CurrentDrive(), 1);

  // 2,847 clusters: the source takes 19, the copy 2,828, which hold 6,268
  // lines. Line 6,269 (in step 627, cell 157 of pass 3) fails and goes into
  // the new copy file with the 781 after it.
  EXPECT_EQ(aCopyBeforeDeletion, 782 * kLineBytes);
  const std::vector<TraceEntry>& trace = h.Trace();
  const auto full = Writes(trace, kFull);
  ASSERT_EQ(full.size(), 2u);
  const std::vector<Mark> all = Marks(trace);
  ASSERT_EQ(all.size(), 6u * kCells);
  for (std::size_t run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "A" : "B");
    const std::vector<Mark> marks(all.begin() + static_cast<long>(run * 3 * kCells),
                                  all.begin() + static_cast<long>((run + 1) * 3 * kCells));
    ExpectThreePassesOfMarks(marks);
    // The message falls in step 627; the drive's message follows it, and
    // the field is not repainted before the next mark.
    EXPECT_LT(marks[626].at, full[run]);
    EXPECT_GT(marks[627].at, full[run]);
    std::size_t shown = full[run] + 1;
    while (shown < marks[627].at && trace[shown].text != (run == 0 ? kTestingA : kTestingB)) ++shown;
    EXPECT_LT(shown, marks[627].at);
    for (std::size_t i = marks[626].at; i < marks[627].at; ++i) EXPECT_NE(trace[i].text, kShade);
  }
  EXPECT_EQ(h.Beeps(), 0);
  EXPECT_TRUE(Writes(trace, kPrompt).empty());
}

// With two drives, the cursor stands at (18, 19) as "B:" runs; with one,
// the interpreter's request for B's diskette is shown there and waits for
// a key. Esc in the first step then ends the test, leaving no file.
TEST_F(FloppyTest, DriveBAloneIsMadeCurrentWithTheCursorInTheField) {
  constexpr std::string_view kInsert = "Insert diskette for drive B: and press any key when ready";
  for (int floppies : {2, 1}) {
    SCOPED_TRACE(floppies);
    BurnInState = BurnInStateRecord{};
    BurnInState.FloppyChoice = 2;
    Diskettes disks;
    MachineOptions options = disks.Options(4u << 20);
    options.floppies = floppies;
    HeadlessPc h(options);
    h.StartTrace();
    int rowWhenB = 0, columnWhenB = 0;
    std::string asked;
    if (floppies == 2) {
      h.WaitFor([&](HeadlessPc& h) {
        if (h.Drives().CurrentDrive() != 1) return false;
        rowWhenB = h.Screen().row;
        columnWhenB = h.Screen().column;
        return true;
      });
    } else {
      h.WaitFor([&](HeadlessPc&) { return h.TextAt(18, 19, 4) == "Inse"; });
      h.Checkpoints(20).Do([&](HeadlessPc&) { asked = h.TextAt(18, 19, static_cast<int>(kInsert.size())); });
      h.Press(' ');
    }
    h.WaitFor([](HeadlessPc& h) { return !Marks(h.Trace()).empty(); }).PressEsc().UntilEnd();
    const RunResult r = h.Run(FloppyTestWithEscTrap);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    if (floppies == 2) {
      EXPECT_EQ(rowWhenB, 18);
      EXPECT_EQ(columnWhenB, 19);
    } else {
      EXPECT_EQ(asked, kInsert);
    }
    EXPECT_TRUE(HostEntries(disks.a.Path()).empty());
    EXPECT_TRUE(HostEntries(disks.b.Path()).empty());
  }
}

// FloppyChoice 0: the screen is drawn and no drive is touched.
TEST_F(FloppyTest, NoDriveChosenDrawsTheScreenAndTouchesNoDrive) {
  WriteHostFile(d.a / "SOURCE.ASC", "OLD\r\n");
  HeadlessPc h(d.Options());
  h.StartTrace();
  h.WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(h.Drives().CurrentDrive(), 2);  // still C:
  EXPECT_EQ(HostEntries(d.a.Path()), std::vector<std::string>{"SOURCE.ASC"});
  EXPECT_EQ(ReadHostFile(d.a / "SOURCE.ASC"), "OLD\r\n");
  EXPECT_TRUE(HostEntries(d.b.Path()).empty());
  EXPECT_EQ(h.Drives().ChannelState(1).ItemsRead() + h.Drives().ChannelState(1).LinesWritten(), 0u);
  // The frame, the pictogram's lamp, the empty message area, the panel.
  EXPECT_EQ(h.CellAt(1, 1).code, 201);
  EXPECT_EQ(h.CellAt(12, 31).code, 255);
  EXPECT_NE(h.TextRow(4).find("SYSTEM TIME"), std::string::npos);
  EXPECT_TRUE(Marks(h.Trace()).empty());
  EXPECT_FALSE(h.TickerOn());
  EXPECT_FALSE(h.TrapEnabled());
  EXPECT_EQ(h.ErrorTrap(), nullptr);
  EXPECT_EQ(h.Screen().foreground, 15);
}

// A run that finds an old source file appends to it, and the copies read
// its first ten items, whatever they hold.
TEST_F(FloppyTest, AnOldSourceFileIsAppendedToAndItsFirstItemsAreCopied) {
  BurnInState.FloppyChoice = 1;
  const std::string old = "I0,I1,I2,I3,I4,I5,I6,I7,I8,I9\r\nOLD\r\n";
  WriteHostFile(d.a / "SOURCE.ASC", old);
  HeadlessPc h(d.Options(4u << 20));
  h.StartTrace();
  std::string source, copy;
  WriteCounter marks(kMark);
  std::string tenItems;
  for (int i = 0; i < 10; ++i) tenItems += "I" + std::to_string(i) + "\r\n";
  h.WaitFor([&](HeadlessPc& h) {
    // Just before the deletions, the copy has all its lines.
    if (marks(h) < 3 * kCells || HostSize(d.a / "TESTFILE.ASC") != 705 * 40) return false;
    source = ReadHostFile(d.a / "SOURCE.ASC");
    copy = ReadHostFile(d.a / "TESTFILE.ASC");
    return true;
  });
  h.WaitFor([](HeadlessPc&) { return false; });
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(source, old + Lines(std::string(229, 'N'), 40));
  std::string want;
  for (int step = 0; step < 705; ++step) want += tenItems;
  EXPECT_TRUE(copy == want);
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
}

// Esc in pass 2 closes both channels, deletes both files and ends the
// program with status 0; A: stays current to the end.
TEST_F(FloppyTest, EscInPassTwoDeletesBothFilesAndEndsWithStatusZero) {
  BurnInState.FloppyChoice = 1;
  HeadlessPc h(d.Options());
  h.StartTrace();
  WriteCounter marks(kMark);
  std::vector<std::string> before;
  h.WaitFor([&](HeadlessPc& h) { return marks(h) == kCells + 60; }).Do([&](HeadlessPc&) {
    before = HostEntries(d.a.Path());
    std::sort(before.begin(), before.end());
  });
  h.PressEsc().UntilEnd();
  const RunResult r = h.Run(FloppyTestWithEscTrap);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(before, (std::vector<std::string>{"SOURCE.ASC", "TESTFILE.ASC"}));
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
  EXPECT_FALSE(h.Drives().ChannelState(1).IsOpen());
  EXPECT_FALSE(h.Drives().ChannelState(2).IsOpen());
  EXPECT_EQ(h.Drives().CurrentDrive(), 0);
  EXPECT_EQ(h.Text(), std::vector<std::string>(25, std::string(80, ' ')));
}

// Selected from the menu with the memory test: Esc during the memory test
// runs the floppy test's handler, which deletes scratch files on A:.
TEST_F(FloppyTest, EscDuringTheMemoryTestRunsTheFloppyHandler) {
  HeadlessPc h(d.Options());
  h.StartTrace();
  h.Press('1').Press('Y').Press('N').Press('3').Press('7');
  WriteCounter memoryTitle("  MEMORY TEST ");
  h.WaitFor([&](HeadlessPc& h) { return memoryTitle(h) == 1 && h.TickerOn(); });
  h.Do([&](HeadlessPc&) {
    WriteHostFile(d.a / "SOURCE.ASC", "LEFT\r\n");
    WriteHostFile(d.a / "TESTFILE.ASC", "LEFT\r\n");
  });
  h.Checkpoints(500).PressEsc().UntilEnd();
  const RunResult r = h.Run(StartUp);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  // The floppy test had run first (the memory test's blocks are light cyan).
  const auto marks = Marks(h.Trace());
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const Mark& m) { return m.foreground == 9; }),
            3 * kCells);
  EXPECT_TRUE(HostEntries(d.a.Path()).empty());
}

}  // namespace

}  // namespace floppy_drive_test
