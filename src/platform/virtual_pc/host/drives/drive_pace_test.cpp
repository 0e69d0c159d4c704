// The drives' pace on the headless PC: a diskette moves its bytes at its
// data rate on the machine's clock (a floppy drive run takes the time its
// bytes imply, and shows the same screens as at the host's own speed), the
// hard disk at the host's own speed unless told, and ticks and Esc arrive
// while a long write takes its time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "equipment/storage/floppy_drive.h"
#include "equipment/storage/floppy_test_support.h"
#include "equipment/storage/hard_drive.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "run/burn_in_state.h"
#include "run/exit_program.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace drive_pace_test {

namespace {

using floppy_test::Diskettes;
using floppy_test::FloppyTestWithEscTrap;

// What one drive run of the floppy test moves: the source's 40 lines, the
// three passes' 7,050 lines copied, and the source read at each of its 705
// opens for input, a buffer's 4 KB of its 9,240 bytes each time.
constexpr std::uint64_t kLine = 231;
constexpr std::uint64_t kFloppyRunBytes = 40 * kLine + 7050 * kLine + 705 * 4096;

// The floppy test on drive A to its end, on a diskette with room; the
// machine's seconds it took.
struct FloppyRun {
  double seconds = 0;
  std::uint64_t moved = 0;
  std::vector<std::string> text, foreground, background;
};

FloppyRun RunFloppy(std::optional<std::uint64_t> speed) {
  BurnInState = BurnInStateRecord{};
  BurnInState.FloppyChoice = 1;
  Diskettes d;
  MachineOptions options = d.Options(4u << 20);
  options.drives[0].speed = speed;
  HeadlessPc h(options);
  FloppyRun run;
  const std::int64_t start = h.clock().MonotonicNanos();
  h.UntilEnd();
  const RunResult r = h.Run([] {
    FloppyTestWithEscTrap();
    EndProgram(0);
  });
  EXPECT_TRUE(r.ended);
  run.seconds = static_cast<double>(h.clock().MonotonicNanos() - start) / kNanosPerSecond;
  run.moved = h.Drives().Drive(0).BytesMoved();
  run.text = h.Text();
  run.foreground = h.Foreground();
  run.background = h.Background();
  return run;
}

TEST(DrivePace, AFloppyRunTakesTheTimeItsBytesImplyAndShowsTheSameScreens) {
  const FloppyRun paced = RunFloppy(std::nullopt);  // the diskette's own pace
  const FloppyRun fast = RunFloppy(0);              // the host's speed
  EXPECT_EQ(paced.moved, kFloppyRunBytes);
  EXPECT_EQ(fast.moved, kFloppyRunBytes);
  const double implied = static_cast<double>(kFloppyRunBytes) / kDisketteBytesPerSecond;
  EXPECT_NEAR(paced.seconds, implied, implied * 0.03) << "72 s, give or take a few per cent";
  std::printf("a floppy drive run: %.1f s of the machine at its pace, %.3f s at the host's\n", paced.seconds, fast.seconds);
  EXPECT_LT(fast.seconds, 1.0);
  // The same screens, but for the time of day on the status panel (row 4,
  // columns 63 to 70), which the clock moved on.
  const auto masked = [](std::vector<std::string> rows) {
    rows[3] = rows[3].substr(0, 62);
    return rows;
  };
  EXPECT_EQ(masked(paced.text), masked(fast.text));
  EXPECT_EQ(masked(paced.foreground), masked(fast.foreground));
  EXPECT_EQ(masked(paced.background), masked(fast.background));
}

// The hard drive test with C: at a diskette's pace: its first image's write
// takes 0.8 s of the machine's time. The step after it (the next cell's
// SetCursor) has not come while the image is whole on the disk and only its
// cell's mark is drawn: the write is still taking its time.
bool InsideTheFirstImagesWrite(HeadlessPc& h, const std::string& folder) {
  const std::vector<std::string> files = HostEntries(folder);
  if (files.size() != 1 || HostSize(folder + "/" + files[0]) != 50'007) return false;
  int marks = 0;
  for (const TraceEntry& e : h.Trace())
    marks += e.op == ConsoleOp::PutLine && e.text == std::string(1, '\x08');
  return marks == 1;
}

void HardDriveTestAsTheCycleRunsIt() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunHardDriveTest();
}

TEST(DrivePace, TicksAndEscArriveWhileALongWriteTakesItsTime) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "a tick");
    BurnInState = BurnInStateRecord{};
    TempFolder c;
    MachineOptions options;
    options.drives[2].folder = c.Path();
    options.drives[2].speed = kDisketteBytesPerSecond;
    HeadlessPc h(options);
    h.SetWayOut(ExitProgram);
    h.StartTrace();
    std::int64_t writeDone = 0;
    std::size_t traceAt = 0;
    h.WaitFor([&](HeadlessPc& h) { return InsideTheFirstImagesWrite(h, c.Path()); })
        .Do([&](HeadlessPc& h) {
          writeDone = h.clock().MonotonicNanos();
          traceAt = h.Trace().size();
        });
    if (esc) {
      h.PressEsc().UntilEnd();
    } else {
      h.Tick().Checkpoints(2).Do([&](HeadlessPc& h) {
        // The panel was drawn, and the next cell's mark is still to come.
        bool panel = false;
        int marks = 0;
        for (std::size_t i = traceAt; i < h.Trace().size(); ++i) {
          const TraceEntry& e = h.Trace()[i];
          panel |= e.op == ConsoleOp::PutLine && e.row == 4;
          marks += e.op == ConsoleOp::PutLine && e.text == std::string(1, '\x08');
        }
        EXPECT_TRUE(panel);
        EXPECT_EQ(marks, 0);
        EXPECT_EQ(BurnInState.TestTicks, 1);
      });
    }
    const RunResult r = h.Run(HardDriveTestAsTheCycleRunsIt, 20'000'000);
    if (esc) {
      ASSERT_TRUE(r.ended);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(HostEntries(c.Path()).empty());
      // The way out came at once, not after the write's time was waited out.
      EXPECT_LT(h.clock().MonotonicNanos() - writeDone, kNanosPerSecond / 2);
    } else {
      EXPECT_TRUE(r.scriptDone);
    }
  }
}

}  // namespace

}  // namespace drive_pace_test
