// The display page exercise: page 0 stays on view with the test screen and a
// new random pattern for each page number, while pages 1 to LastPage are
// filled in turn with one character each, never shown.
#include "equipment/video/page_exercise.h"

#include "run/burn_in_state.h"
#include "run/frame.h"
#include "run/status_panel.h"
#include "equipment/video/page_screen.h"
#include "equipment/video/video_state.h"
#include "platform/checkpoint.h"
#include "platform/console.h"
#include "platform/text.h"

namespace {

// The frame's left border at row 9, written again in bright white for
// every page number.
constexpr int kBorderRow = 9, kBorderColumn = 1;
constexpr std::uint8_t kBorder = 186;

// Pattern characters are codes 48 to 254, their colours 1 to 15 on black.
constexpr int kFirstCode = 48, kCodes = 207;
constexpr int kFirstColor = 1, kColors = 15;

// The hidden page's rows 1 to 24, every column.
constexpr int kHiddenRows = 24;

std::uint8_t PatternCharacter = kFirstCode;
int PatternColor = kFirstColor;
int TargetPage = 1;

void FillPatternWindow() {
  for (int row = kPatternTop; row <= kPatternBottom; ++row) {
    for (int column = kPatternLeft; column <= kPatternRight; ++column) {
      // The character first, its colour second.
      PatternCharacter = static_cast<std::uint8_t>(kFirstCode + RandomBelow(kCodes));
      PatternColor = kFirstColor + RandomBelow(kColors);
      // Directly, so a monochrome display gets the colours too.
      SetColors(PatternColor, 0);
      SetCursor(row, column);
      PutLine(CharText(PatternCharacter));
    }
  }
}

// Every cell of rows 1 to 24 of the active page gets the character, each
// placed with the cursor and written without a line end, so nothing
// scrolls. With a single page the loop still takes its 1,920 steps and
// writes nothing.
void FillHiddenPage() {
  for (int row = 1; row <= kHiddenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      Checkpoint();  // the step that compares LastPage
      if (VideoState.LastPage > 0) {
        SetCursor(row, column);
        PutText(CharText(PatternCharacter));
      }
    }
  }
}

}  // namespace

void RunPageExercise() {
  ArmTicker();
  SetScreen(kTextMode, 1, 0, 0);
  SetTextWindow(1, 24);
  DrawPageScreen();
  BurnInState.TimeText = TimeOfDay();
  DrawStatusPanel();

  while (BurnInState.TestTicks < kVideoTickLimit) {
    // A pass once begun is finished. PageIndex stays within the pages the
    // probe found, also after the last one.
    for (int page = 0; page <= VideoState.LastPage; ++page) {
      VideoState.PageIndex = page;
      SetScreen(kTextMode, 1, 0, 0);
      SetCursor(kMessageRow, kMessageColumn);
      SetColors(15, 0);
      PutText(kWindowPageLabel);
      PutNumber(VideoState.PageIndex, LineEnd::NewLine);
      SetCursor(kBorderRow, kBorderColumn);
      PutLine(CharText(kBorder));

      FillPatternWindow();

      TargetPage = VideoState.PageIndex == 0 ? 1 : VideoState.PageIndex;
      if (VideoState.LastPage > 0) {
        SetScreen(kTextMode, 1, TargetPage, 0);
        SetTextWindow(1, 24);
      }
      PatternCharacter = static_cast<std::uint8_t>(kFirstCode + RandomBelow(kCodes));
      FillHiddenPage();
    }
  }
}
