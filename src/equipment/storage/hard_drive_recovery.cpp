// The hard drive recovery. A full disk is part of the test's normal course:
// the images are deleted and the failed one is written again at once. Any
// other failure of drive C: is terminal: the program ends with the images
// in place and the screen as it stands, and its exit status says it failed.
#include "equipment/storage/hard_drive_recovery.h"

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "equipment/storage/drive_message.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace {

// ---- The screen, in the order it is drawn --------------------------------------
// At the MessageArea, 18 characters each; all in bright white on black.
constexpr std::string_view kFull = "  HARDDRIVE FULL  ";
constexpr std::string_view kError = " HARDDRIVE  ERROR ";
// Over columns 19 to 61 of the progress field's middle row.
constexpr int kTerminalRow = 17, kTerminalColumn = 19;
constexpr std::string_view kTerminal = " TERMINAL HARDDRIVE ERROR..CANNOT CONTINUE ";
// Where the cursor is left when the program ends.
constexpr int kEndRow = 18, kEndColumn = 23;

constexpr std::string_view kDeleteImages = "DEL TESTFILE.*";
// Long enough for the technician to see the messages come up.
constexpr int kPauseCounts = 1000;
constexpr int kFailedStatus = 1;

}  // namespace

TrapAnswer HardDriveRecovery(ErrorCode code) {
  // Marked before anything else can run: an Esc from here on ends the
  // program through the test's way out, and still as a failed run.
  if (code != kDiskFull) MarkRunFailed();
  SetColors(15, 0);
  if (code == kDiskFull) {
    SetCursor(kMessageRow, kMessageColumn);
    PutLine(kFull);
    // The image that failed left no file open.
    CloseAll();
    RunCommand(kDeleteImages);  // the failed image's name included
    SetCursor(kMessageRow, kMessageColumn);
    PutLine(DriveMessage);
    ApplyPalette();
    return TrapAnswer::Retry;
  }
  SetCursor(kMessageRow, kMessageColumn);
  PutLine(kError);
  SetCursor(kTerminalRow, kTerminalColumn);
  SetColors(15, 0);
  PutLine(kTerminal);
  CountedPause(kPauseCounts);
  SetCursor(kEndRow, kEndColumn);
  // Nothing is deleted and the screen is neither cleared nor reset.
  EndProgram(kFailedStatus);
}
