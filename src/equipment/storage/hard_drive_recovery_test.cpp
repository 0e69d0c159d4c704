// The hard drive recovery on the headless PC: a drive that fills in the
// middle of a pass, one that cannot take even one image, and the failures
// that end the program with the screen and the images left as they are.
#include "equipment/storage/hard_drive_recovery.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "equipment/storage/hard_drive.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace hard_drive_recovery_test {

namespace {

constexpr int kCells = 235;
constexpr std::uint64_t kImageClusters = 98;  // 50,007 bytes in 512-byte clusters
const std::string kMark(1, static_cast<char>(8));
constexpr std::string_view kTesting = " TESTING DRIVE C: ";
constexpr std::string_view kFull = "  HARDDRIVE FULL  ";
constexpr std::string_view kError = " HARDDRIVE  ERROR ";
constexpr std::string_view kTerminal = " TERMINAL HARDDRIVE ERROR..CANNOT CONTINUE ";

std::string Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "TESTFILE.%03d", n);
  return name;
}

// The Esc trap defined and the lock keys off, as the cycle leaves them.
void TestAsTheCycleRunsIt() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunHardDriveTest();
}

// The texts written at the MessageArea, in order.
std::vector<std::string> Messages(const std::vector<TraceEntry>& trace) {
  std::vector<std::string> texts;
  for (const TraceEntry& e : trace)
    if (e.op == ConsoleOp::PutLine && e.row == 12 && e.column == 31 && e.text.size() == 18)
      texts.push_back(e.text);
  return texts;
}

// The cells the marks were written in, in order.
std::vector<std::pair<int, int>> MarkCells(const std::vector<TraceEntry>& trace) {
  std::vector<std::pair<int, int>> cells;
  for (const TraceEntry& e : trace)
    if (e.op == ConsoleOp::PutLine && e.text == kMark) cells.emplace_back(e.row, e.column);
  return cells;
}

bool Shown(const std::vector<TraceEntry>& trace, std::string_view text) {
  return std::any_of(trace.begin(), trace.end(), [&](const TraceEntry& e) { return e.text == text; });
}

class HardDriveRecoveryTest : public ::testing::Test {
 protected:
  HardDriveRecoveryTest() { BurnInState = BurnInStateRecord{}; }
  MachineOptions OnC(std::optional<std::uint64_t> size = std::nullopt, bool protect = false) {
    MachineOptions options;
    options.drives[2].folder = c_.Path();
    options.drives[2].size = size;
    options.drives[2].writeProtected = protect;
    return options;
  }
  std::vector<std::string> Images() const {
    std::vector<std::string> names = HostEntries(c_.Path());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder c_;
};

// Room for 100 images: the 101st fills the drive, and so does every
// hundredth after the restart.
TEST_F(HardDriveRecoveryTest, AFullDriveFreesItsRoomAndTheSameImageIsWrittenAgain) {
  HeadlessPc h(OnC(100 * kImageClusters * 512));
  h.StartTrace();
  std::vector<std::string> afterTheRetry;
  std::string retried;
  h.Tick(20);
  h.WaitFor([](HeadlessPc& h) { return Shown(h.Trace(), kFull); });
  h.WaitFor([this](HeadlessPc&) { return HostExists(c_ / Name(100)); }).Do([&](HeadlessPc&) {
    afterTheRetry = Images();
    retried = ReadHostFile(c_ / Name(100));
  });
  h.UntilEnd();
  const RunResult r = h.Run(TestAsTheCycleRunsIt);
  EXPECT_FALSE(r.ended);
  // No image of the pass is left but the one written again.
  EXPECT_EQ(afterTheRetry, std::vector<std::string>{Name(100)});
  EXPECT_EQ(retried.size(), 50007u);
  // Each full drive showed its message, then the drive's again.
  EXPECT_EQ(Messages(h.Trace()), (std::vector<std::string>{std::string(kTesting), std::string(kFull),
                                                           std::string(kTesting), std::string(kFull),
                                                           std::string(kTesting)}));
  // The marks went on with the next cells: each cell once, in order.
  const auto cells = MarkCells(h.Trace());
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(kCells));
  for (int k = 0; k < kCells; ++k) {
    EXPECT_EQ(cells[static_cast<std::size_t>(k)], std::make_pair(15 + k / 47, 17 + k % 47)) << k;
  }
  // The field was not repainted by the recovery, and the delete closing the
  // pass removed the rest.
  EXPECT_EQ(h.CellAt(17, 19).code, 8);
  EXPECT_TRUE(Images().empty());
}

TEST_F(HardDriveRecoveryTest, ADriveThatTakesNoImageAlternatesTheMessagesUntilEsc) {
  HeadlessPc h(OnC(40 * 1024));
  h.StartTrace();
  h.Tick(20).WaitFor([](HeadlessPc& h) {
    const std::vector<std::string> messages = Messages(h.Trace());
    return std::count(messages.begin(), messages.end(), kFull) >= 3;
  });
  h.PressEsc().UntilEnd();
  const RunResult r = h.Run(TestAsTheCycleRunsIt);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> messages = Messages(h.Trace());
  ASSERT_GE(messages.size(), 6u);
  for (std::size_t i = 0; i + 1 < messages.size(); ++i)
    EXPECT_EQ(messages[i], i % 2 == 0 ? kTesting : kFull) << i;
  EXPECT_EQ(MarkCells(h.Trace()).size(), 1u);  // always the first image
  EXPECT_TRUE(Images().empty());
}

// Any failure but a full drive: the two texts stay, the cursor at (18, 23),
// the images written so far are left, and the run ends as a failure.
TEST_F(HardDriveRecoveryTest, AnyOtherFailureEndsTheProgramWithTheScreenAndTheImagesLeft) {
  TempFolder elsewhere;
  const std::string moved = elsewhere / "C";
  struct Case {
    const char* what;
    bool protect;
    std::function<void(HeadlessPc&, const TempFolder&)> script;
    int imagesLeft;
    std::string folderLeft;  // where they are
  };
  const Case cases[] = {
      {"a write-protected drive", true, [](HeadlessPc&, const TempFolder&) {}, 0, c_.Path()},
      {"a name held by a folder (an access error)", false,
       [](HeadlessPc&, const TempFolder& c) { ::mkdir((c / Name(50)).c_str(), 0700); }, 50,
       c_.Path()},
      {"the drive's folder gone in the middle of a pass", false,
       [&moved](HeadlessPc& h, const TempFolder& c) {
         h.WaitFor([&c](HeadlessPc&) { return HostExists(c / Name(30)); }).Do([&c, &moved](HeadlessPc&) {
           ::rename(c.Path().c_str(), moved.c_str());
         });
         h.Advance(1);  // the drive looks at its folder again
       },
       31, moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BurnInState = BurnInStateRecord{};
    ::mkdir(c_.Path().c_str(), 0700);
    HeadlessPc h(OnC(std::nullopt, c.protect));
    h.StartTrace();
    h.Tick(20);
    c.script(h, c_);
    std::int64_t shownAt = -1;
    h.WaitFor([](HeadlessPc& h) { return Shown(h.Trace(), kTerminal); }).Do([&](HeadlessPc&) {
      shownAt = h.clock().MonotonicNanos();
    });
    h.UntilEnd();
    const RunResult r = h.Run(TestAsTheCycleRunsIt);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.keepScreen);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(h.TextAt(12, 31, 18), kError);
    EXPECT_EQ(h.TextAt(17, 19, 43), kTerminal);
    for (const auto& [row, column] : {std::pair{12, 31}, std::pair{12, 48}, std::pair{17, 19},
                                      std::pair{17, 61}}) {
      EXPECT_EQ(h.CellAt(row, column).foreground, 15);
      EXPECT_EQ(h.CellAt(row, column).background, 0);
    }
    EXPECT_EQ(h.Screen().row, 18);
    EXPECT_EQ(h.Screen().column, 23);
    // The frame is still there: nothing was cleared.
    EXPECT_EQ(h.CellAt(1, 1).code, 201);
    // The pause: 1,000 counts of 0.2 ms on the machine's clock.
    // (Its first counts came before the look at the clock, and the last few
    // may still be ahead of it.)
    EXPECT_GE(h.clock().MonotonicNanos() - shownAt, 900 * kPauseStepNanos);
    std::vector<std::string> left = HostEntries(c.folderLeft);
    left.erase(std::remove(left.begin(), left.end(), Name(50)), left.end());  // the planted folder
    EXPECT_EQ(left.size(), static_cast<std::size_t>(c.imagesLeft));
    std::remove((c_ / Name(50)).c_str());
    for (const std::string& name : HostEntries(c.folderLeft)) std::remove((c.folderLeft + "/" + name).c_str());
  }
}

// Esc during the pause runs the test's way out (which deletes the images),
// and the run still ends as a failure.
TEST_F(HardDriveRecoveryTest, EscDuringTheErrorPauseStillEndsAsAFailure) {
  HeadlessPc h(OnC());
  ::mkdir((c_ / Name(5)).c_str(), 0700);
  h.StartTrace();
  h.Tick(20).WaitFor([](HeadlessPc& h) { return Shown(h.Trace(), kTerminal); });
  h.Checkpoints(100).PressEsc().UntilEnd();
  const RunResult r = h.Run(TestAsTheCycleRunsIt);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Images(), std::vector<std::string>{Name(5)});  // only the planted folder
  EXPECT_EQ(h.TextRow(12), std::string(80, ' '));           // the exit's clear screen
  // The screen the failure left is kept for the terminal's main screen.
  ASSERT_NE(h.FailedScreen(), nullptr);
  const auto& cells = h.FailedScreen()->Visible().cells;
  std::string row17;
  for (int column = 19; column <= 61; ++column)
    row17 += static_cast<char>(cells[ConsoleModel::Index(17, column)].code);
  EXPECT_EQ(row17, kTerminal);
}

// A real full disk: a small tmpfs as drive C: (where the test run may mount
// one), filled by the drive's own count of the host's free space, or, given
// more than the file system holds, refused by the host itself. Either way
// the same course: the full disk frees its room and the pass goes on.
TEST(HardDriveRecoveryOnTmpfs, ARealFullDiskTakesTheSameCourse) {
  for (const std::optional<std::uint64_t> size : {std::optional<std::uint64_t>{},
                                                  std::optional<std::uint64_t>{100u << 20}}) {
    SCOPED_TRACE(size ? "the host refuses" : "the count refuses");
    TempFolder mountPoint;
    if (::mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, "size=2m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
      const std::string& path;
      ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint.Path()};
    {
      BurnInState = BurnInStateRecord{};
      MachineOptions options;
      options.drives[2].folder = mountPoint.Path();
      options.drives[2].size = size;
      HeadlessPc h(options);
      h.StartTrace();
      h.Tick(20).UntilEnd();
      const RunResult r = h.Run(TestAsTheCycleRunsIt);
      EXPECT_FALSE(r.ended);
      EXPECT_FALSE(r.outOfBudget);
      const std::vector<std::string> messages = Messages(h.Trace());
      EXPECT_GE(std::count(messages.begin(), messages.end(), kFull), 5);
      EXPECT_EQ(messages.back(), kTesting);
      EXPECT_EQ(MarkCells(h.Trace()).size(), static_cast<std::size_t>(kCells));
      EXPECT_TRUE(HostEntries(mountPoint.Path()).empty());
    }
  }
}

}  // namespace

}  // namespace hard_drive_recovery_test
