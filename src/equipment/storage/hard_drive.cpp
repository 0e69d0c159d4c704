// The hard drive test. Every image pass writes one memory image a cell of the
// progress field, "TESTFILE.000" to "TESTFILE.234", 50,007 bytes each, taken
// from the segment the machine last reached; the pass ends in one delete of
// them all. The time bound is looked at only between passes, so a pass once
// begun always runs to its end, and there is always at least one.
#include "equipment/storage/hard_drive.h"

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "run/frame.h"
#include "run/pictograms.h"
#include "run/status_panel.h"
#include "equipment/storage/drive_message.h"
#include "equipment/storage/hard_drive_recovery.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace {

// ---- The screen, in the order it is drawn --------------------------------------
constexpr std::string_view kMessage = " TESTING DRIVE C: ";  // at the MessageArea
constexpr PaletteColors kFieldColors{9, 9, 0};  // light blue on light blue, at each pass
constexpr PaletteColors kMarkColors{9, 0, 0};   // light blue on black
constexpr std::uint8_t kProgressMark = 8;       // ◘, drawn as its glyph

// ---- The passes ---------------------------------------------------------------------
constexpr std::string_view kSelectDrive = "C:";
constexpr std::string_view kDeleteImages = "DEL TESTFILE.*";
constexpr std::uint16_t kImageOffset = 0;
constexpr std::uint16_t kImageLength = 50000;  // + the 7-byte header: 50,007 bytes
constexpr std::int32_t kTestTickLimit = 20;    // 720 seconds

// The image name's three digits, hundreds, tens and units, counting the
// images of the pass from 000.
char Hundreds = '0', Tens = '0', Units = '0';

FixedText<12> ImageName() {
  FixedText<12> name;
  name.Assign("TESTFILE.");
  name.Append(Hundreds);
  name.Append(Tens);
  name.Append(Units);
  return name;
}

// Units first; a digit that passes 9 becomes 0 and carries. The hundreds
// digit never wraps: within a pass it reaches 2.
void CountImage() {
  ++Units;
  if (Units > '9') {
    Units = '0';
    ++Tens;
  }
  if (Tens > '9') {
    Tens = '0';
    ++Hundreds;
  }
}

void ImagePass() {
  BurnInState.Palette = kFieldColors;
  ApplyPalette();
  RepaintProgressField();
  Hundreds = Tens = Units = '0';
  BurnInState.Palette = kMarkColors;
  ApplyPalette();
  for (int row = kProgressTop; row <= kProgressBottom; ++row) {
    for (int column = kProgressLeft; column <= kProgressRight; ++column) {
      SetCursor(row, column);
      PutLine(CharText(kProgressMark));
      WriteMemoryImage(ImageName(), kImageOffset, kImageLength);
      CountImage();
    }
  }
  RunCommand(kDeleteImages);
}

}  // namespace

void RunHardDriveTest() {
  BurnInState.TestTicks = 0;
  ArmErrorTrap(HardDriveRecovery);
  ArmTicker();
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  SetTextWindow(1, kScreenRows);
  DrawTestScreenFrame();
  HardDrivePictogram();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();
  SetColors(15, 0);
  RunCommand(kSelectDrive);
  DriveMessage.Assign(kMessage);
  // Only from here on: an Esc while the screen is drawn or C: is made
  // current is not trapped.
  BindTrapHandler(HardDriveEscape);
  EnableTrapKey();
  ShowMessage(DriveMessage);
  // At least one pass, however many ticks fell while the screen was drawn;
  // then the bound is looked at before each further pass.
  do {
    ImagePass();
  } while (BurnInState.TestTicks < kTestTickLimit);
  StopTicker();
  DisarmErrorTrap();
  DisableTrapKey();
}

void HardDriveEscape() {
  CloseAll();
  RunCommand(kDeleteImages);
  ExitProgram();
}
