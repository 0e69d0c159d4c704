// The floppy drive test's recovery. A full diskette is part of the test's
// normal course: the copy file is deleted and made again, empty, and the
// write that failed goes on into it. A protected or missing diskette, or any
// other fault, waits on the prompt until the operator has seen to it and
// typed "C"; the field is then painted afresh and the failed step retried.
//
// Its own steps are expected to work. One that fails (the copy file is not
// there yet when the diskette fills while the source is written) is skipped
// by the machine, so the file counts as deleted and the handler keeps its
// meaning: the retried write then fails again, and the handler repeats until
// the operator presses Esc.
#include "equipment/storage/floppy_recovery.h"

#include <string_view>

#include "run/frame.h"
#include "equipment/storage/drive_message.h"
#include "equipment/storage/floppy_drive.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace {

// ---- The screen, in the order it is drawn (all bright white on black) --------
constexpr int kForeground = 15, kBackground = 0;
// At the MessageArea (row 12, column 31), over DriveMessage.
constexpr std::string_view kFullText = "   DISK IS FULL   ";
constexpr std::string_view kProtectedText = "  DISK PROTECTED  ";
constexpr std::string_view kErrorText = "   SYSTEM ERROR   ";
// The ContinuePrompt, over columns 19 to 61 of the field's middle row.
constexpr int kPromptRow = 17, kPromptColumn = 19;
constexpr std::string_view kPromptText = " CHECK DRIVE AND DISK...TYPE C TO CONTINUE ";
static_assert(kFullText.size() == kMessageWidth && kProtectedText.size() == kMessageWidth &&
              kErrorText.size() == kMessageWidth && kPromptText.size() == 43);

// The keys that end the wait; every other key is read and dropped.
bool ContinueKey(std::string_view key) { return key == "C" || key == "c"; }

}  // namespace

void ContinuePrompt() {
  SetColors(kForeground, kBackground);
  SetCursor(kPromptRow, kPromptColumn);
  PutLine(kPromptText);
  SetColors(kForeground, kBackground);
}

TrapAnswer FloppyRecovery(ErrorCode code) {
  SetColors(kForeground, kBackground);
  SetCursor(kMessageRow, kMessageColumn);
  if (code == kDiskFull) {
    PutLine(kFullText);
    CloseChannel(kCopyChannel);
    DeleteFiles(kCopyFile);
    OpenFile(kCopyFile, FileMode::Append, kCopyChannel);
    ShowMessage(DriveMessage);
    return TrapAnswer::Retry;
  }
  PutLine(code == kPermissionDenied ? kProtectedText : kErrorText);
  Beep();
  ContinuePrompt();
  while (!ContinueKey(PollKey())) {
  }
  SetCursor(kMessageRow, kMessageColumn);
  PutLine(DriveMessage);
  // In the colours in force: the prompt goes, and so do this pass's marks.
  RepaintProgressField();
  ShowMessage(DriveMessage);
  return TrapAnswer::Retry;
}
