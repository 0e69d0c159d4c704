// The floppy drive test. Every file operation below is one step for the
// error trap: when one fails, FloppyRecovery runs and its Retry runs that
// same operation again, so that of the 40 source writes, or the ten reads
// and writes of a copy step, only the one that failed is repeated and the
// test goes on behind it.
#include "equipment/storage/floppy_drive.h"

#include <array>

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "run/frame.h"
#include "run/pictograms.h"
#include "run/status_panel.h"
#include "equipment/storage/drive_message.h"
#include "equipment/storage/floppy_recovery.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace {

// ---- The screen, in the order it is drawn ------------------------------------
// The frame and the floppy pictogram; no title. Then, for each drive:
constexpr std::string_view kMessageDriveA = " TESTING DRIVE A: ";  // DriveMessage
constexpr std::string_view kMessageDriveB = " TESTING DRIVE B: ";
// Before "B:" the cursor stands in the field, where the interpreter's own
// words (a request for the diskette) are shown.
constexpr int kInterpreterRow = 18, kInterpreterColumn = 19;
// The field: light shades in light blue on light blue at the start of each
// pass; each cell's mark in light blue on black as its copy step starts.
constexpr PaletteColors kFieldColors{9, 9, 0};
constexpr PaletteColors kMarkColors{9, 0, 0};
constexpr std::uint8_t kProgressMark = 8;  // ◘, the inverse bullet, drawn as a glyph
static_assert(kMessageDriveA.size() == kDriveMessageLength &&
              kMessageDriveB.size() == kDriveMessageLength);

// ---- The file work ---------------------------------------------------------------
constexpr std::string_view kDriveA = "A:";
constexpr std::string_view kDriveB = "B:";
// With the interpreter's delete, a file that is not there raises nothing.
constexpr std::string_view kDeleteSource = "DEL SOURCE.ASC";
constexpr std::string_view kDeleteCopy = "DEL TESTFILE.ASC";
constexpr int kSourceLines = 40;
constexpr int kLinesPerStep = 10;
constexpr int kCopyPasses = 3;

constexpr std::array<char, kSourceLineLength> kSourceLineChars = [] {
  std::array<char, kSourceLineLength> line{};
  for (char& c : line) c = static_cast<char>(kSourceLineChar);
  return line;
}();
constexpr std::string_view kSourceLine(kSourceLineChars.data(), kSourceLineChars.size());

// FloppyChoice as the test steps it down: A first, then B.
constexpr int kNoDrive = 0, kDriveAOnly = 1, kDriveBOnly = 2, kBothDrives = 3;

void SetPalette(const PaletteColors& colors) {
  BurnInState.Palette = colors;
  ApplyPalette();
}

void ExerciseDrive(std::string_view command, std::string_view message) {
  RunCommand(command);
  DriveMessage.Assign(message);
  ExerciseFloppyDrive();
}

}  // namespace

void ExerciseFloppyDrive() {
  ShowMessage(DriveMessage);
  FixedText<kMaxItem> lineText;
  lineText.Assign(kSourceLine);
  SetPalette(kFieldColors);
  RepaintProgressField();

  OpenFile(kSourceFile, FileMode::Append, kSourceChannel);
  for (int line = 1; line <= kSourceLines; ++line) WriteLine(kSourceChannel, lineText);
  CloseChannel(kSourceChannel);

  for (int pass = 1; pass <= kCopyPasses; ++pass) {
    SetPalette(kFieldColors);
    RepaintProgressField();
    OpenFile(kCopyFile, FileMode::Append, kCopyChannel);
    SetPalette(kMarkColors);
    for (int row = kProgressTop; row <= kProgressBottom; ++row) {
      for (int column = kProgressLeft; column <= kProgressRight; ++column) {
        // The mark first: it shows the step in progress.
        SetCursor(row, column);
        PutLine(CharText(kProgressMark));
        OpenFile(kSourceFile, FileMode::Input, kSourceChannel);
        for (int line = 1; line <= kLinesPerStep; ++line) {
          ReadItem(kSourceChannel, lineText);
          WriteLine(kCopyChannel, lineText);
        }
        CloseChannel(kSourceChannel);
      }
    }
    CloseChannel(kCopyChannel);
  }

  // Neither is open any more; closing them again does nothing.
  CloseChannel(kSourceChannel);
  CloseChannel(kCopyChannel);
  DeleteFiles(kCopyFile);
  DeleteFiles(kSourceFile);
}

void RunFloppyTest() {
  BindTrapHandler(FloppyEscape);
  EnableTrapKey();
  ArmErrorTrap(FloppyRecovery);
  BurnInState.TestTicks = 0;
  ArmTicker();
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  SetTextWindow(1, kScreenRows);
  DrawTestScreenFrame();
  FloppyPictogram();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();

  // Each test looks at the selector as the one before has left it.
  int selector = BurnInState.FloppyChoice;
  if (selector == kDriveAOnly) {
    ExerciseDrive(kDriveA, kMessageDriveA);
    selector = kNoDrive;
  }
  if (selector == kBothDrives) {
    ExerciseDrive(kDriveA, kMessageDriveA);
    selector = kDriveBOnly;
  }
  if (selector == kDriveBOnly) {
    SetCursor(kInterpreterRow, kInterpreterColumn);
    ExerciseDrive(kDriveB, kMessageDriveB);
    selector = kNoDrive;
  }

  StopTicker();
  DisarmErrorTrap();
  DisableTrapKey();
  SetColors(15, 0);
}

void FloppyEscape() {
  // A step that fails here is skipped: the way out never stops on a prompt,
  // and deletes what the drive lets it.
  CloseChannel(kSourceChannel);
  CloseChannel(kCopyChannel);
  RunCommand(kDeleteSource);
  RunCommand(kDeleteCopy);
  ExitProgram();
}
