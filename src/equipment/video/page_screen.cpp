// The video test's page screen and the monitor pictogram, as cell tables in
// the order they are drawn.
#include "equipment/video/page_screen.h"

#include <array>

#include "run/frame.h"
#include "run/status_panel.h"
#include "equipment/video/video_state.h"
#include "platform/console.h"

namespace {

// ---- The monitor, in the order it is drawn ------------------------------------
// Code page 437: 205 and 186 double lines, 201 187 200 188 double corners,
// 209 where the stand meets the screen's bottom line, 196 the stand's foot,
// 192 and 217 its ends.
constexpr std::array kMonitor = {
    //     rows    columns  char  colour step before the row
    CellRun{4, 4, 12, 28, 205, PaletteStep(11, 0)},
    CellRun{8, 8, 12, 28, 205},
    CellRun{4, 4, 11, 11, 201},
    CellRun{4, 4, 29, 29, 187},
    CellRun{8, 8, 11, 11, 200},
    CellRun{8, 8, 29, 29, 188},
    CellRun{5, 7, 11, 11, 186},
    CellRun{5, 7, 29, 29, 186},
    CellRun{9, 9, 13, 27, 196},
    CellRun{8, 8, 12, 12, 209},
    CellRun{8, 8, 28, 28, 209},
    CellRun{9, 9, 12, 12, 192},
    CellRun{9, 9, 28, 28, 217},
};
// Then the title on the monitor's screen, bright white on black.
constexpr int kTitleRow = 6, kTitleColumn = 14;
constexpr std::string_view kTitle = "  VIDEO TEST  ";

static_assert(kWindowPageLabel.size() == 15 && kTitle.size() == 14);

}  // namespace

void VideoPictogram() {
  DrawCellRuns(kMonitor);
  SetColors(15, 0);
  SetCursor(kTitleRow, kTitleColumn);
  PutLine(kTitle);
}

void DrawPageScreen() {
  SetTextWindow(1, kScreenRows);
  ClearScreen();
  DrawTestScreenFrame();
  VideoPictogram();
  DrawStatusPanel();
  // The label and the number fill the 18 cells of the message area.
  SetCursor(kMessageRow, kMessageColumn);
  PutText(kWindowPageLabel);
  PutNumber(VideoState.PageIndex, LineEnd::NewLine);
}
