// What the floppy drive test's checks share: a headless PC whose diskette
// drives are temporary folders, the progress marks and messages as the
// trace shows them, and the work counted by the drive set's channels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "equipment/storage/floppy_drive.h"
#include "platform/virtual_pc/host/drives/drive_set.h"
#include "platform/virtual_pc/host/drives/drive_test_support.h"
#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

namespace floppy_test {

inline constexpr int kCells = 235;
inline constexpr long kLineBytes = 231;
inline constexpr long kFullCopyBytes = 1'628'550;  // 7,050 lines
inline constexpr long kSourceBytes = 9'240;        // 40 lines
inline const std::string kMark(1, '\x08');
inline const std::string kShade(1, static_cast<char>(177));
inline constexpr std::string_view kPrompt = " CHECK DRIVE AND DISK...TYPE C TO CONTINUE ";
inline constexpr std::string_view kFull = "   DISK IS FULL   ";
inline constexpr std::string_view kProtected = "  DISK PROTECTED  ";
inline constexpr std::string_view kSystemError = "   SYSTEM ERROR   ";
inline constexpr std::string_view kTestingA = " TESTING DRIVE A: ";
inline constexpr std::string_view kTestingB = " TESTING DRIVE B: ";

// Drives A and B in temporary folders of their own.
struct Diskettes {
  TempFolder a, b;
  // The diskettes at the host's own speed, unless a test asks for their
  // pace: the tests of the steps and the screens count checkpoints and
  // ticks, which a drive's time would move.
  MachineOptions Options(std::optional<std::uint64_t> size = std::nullopt) const {
    MachineOptions options;
    options.drives[0].folder = a.Path();
    options.drives[1].folder = b.Path();
    options.drives[0].size = size;
    options.drives[1].size = size;
    options.drives[0].speed = 0;
    options.drives[1].speed = 0;
    return options;
  }
};

// The test as the cycle calls it: the Esc trap defined as at start-up, and
// the lock keys off, as the cycle leaves them.
inline void FloppyTestWithEscTrap() {
  DefineEscTrap();
  PokeByte(0, kKeyboardFlagByte, 0);
  RunFloppyTest();
}

// One progress mark: its cell and colours, and where it stands in the trace.
struct Mark {
  int row, column, foreground, background;
  std::size_t at;
  int Cell() const { return (row - 15) * 47 + (column - 17); }
};

inline std::vector<Mark> Marks(const std::vector<TraceEntry>& trace) {
  std::vector<Mark> marks;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const TraceEntry& e = trace[i];
    if (e.op == ConsoleOp::PutLine && e.text == kMark)
      marks.push_back(Mark{e.row, e.column, e.foreground, e.background, i});
  }
  return marks;
}

// Where in the trace a text was written, in order.
inline std::vector<std::size_t> Writes(const std::vector<TraceEntry>& trace,
                                       std::string_view text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i].op == ConsoleOp::PutLine && trace[i].text == text) at.push_back(i);
  return at;
}

// A count of writes of one text, carried on from where the last call
// stopped, so that a condition asked at every checkpoint stays cheap.
class WriteCounter {
 public:
  explicit WriteCounter(std::string text) : text_(std::move(text)) {}
  std::size_t operator()(const HeadlessPc& h) {
    for (; seen_ < h.Trace().size(); ++seen_) {
      const TraceEntry& e = h.Trace()[seen_];
      count_ += e.op == ConsoleOp::PutLine && e.text == text_;
    }
    return count_;
  }

 private:
  std::string text_;
  std::size_t seen_ = 0, count_ = 0;
};

// Every cell of the progress field: light shade in these colours, except
// the cell `markCell` (-1: none), which holds a mark in markFg on markBg.
inline void ExpectField(HeadlessPc& h, int foreground, int background, int markCell = -1,
                        int markFg = 0, int markBg = 0) {
  for (int row = 15; row <= 19; ++row) {
    for (int column = 17; column <= 63; ++column) {
      const Cell cell = h.CellAt(row, column);
      const bool marked = (row - 15) * 47 + (column - 17) == markCell;
      SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
      EXPECT_EQ(cell.code, marked ? 8 : 177);
      EXPECT_EQ(cell.foreground, marked ? markFg : foreground);
      EXPECT_EQ(cell.background, (marked ? markBg : background) & 7);  // as shown
    }
  }
}

}  // namespace floppy_test
