// The video card test's opening: the Esc trap, the two probes that find out
// what the adapter offers, and the choice of exercise; and its closing.
#include "equipment/video/video_card.h"

#include "run/burn_in_state.h"
#include "run/status_panel.h"
#include "equipment/video/graphics_pattern.h"
#include "equipment/video/page_exercise.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

// The page probe tries pages 0 to 29: 30 attempts.
constexpr int kPageAttempts = 30;

// The adapter refused mode 8: the test goes on in text mode.
TrapAnswer ModeProbeTrap(ErrorCode) {
  VideoState.VideoMode = kTextMode;
  return TrapAnswer::SkipStep;
}

// Undoes a page the mode lacks; armed until the closing steps, so that it
// also swallows every later failure (the border of the colour calls in mode
// 8 among them) by skipping the failing step.
TrapAnswer PageProbeTrap(ErrorCode) {
  VideoState.ProbePage = VideoState.ProbePage - 1;
  return TrapAnswer::SkipStep;
}

}  // namespace

void RunVideoTest() {
  // The Esc handler bound last stays in force.
  EnableTrapKey();
  BurnInState.TestTicks = 0;

  ArmErrorTrap(ModeProbeTrap);
  VideoState.VideoMode = kColorGraphics;
  SetScreen(VideoState.VideoMode);

  ArmErrorTrap(PageProbeTrap);
  VideoState.ProbePage = -1;
  for (int attempt = 1; attempt <= kPageAttempts; ++attempt) {
    VideoState.ProbePage = VideoState.ProbePage + 1;
    SetScreen(VideoState.VideoMode, 0, VideoState.ProbePage, 0);
  }
  // Pages 0 to n - 1: the first n attempts succeed, each later one fails.
  VideoState.LastPage = VideoState.ProbePage;

  if (VideoState.VideoMode == kColorGraphics) {
    RunGraphicsPattern();
  } else {
    RunPageExercise();
  }

  // Closing: the display mode, the pages and the colours stay as they are;
  // the next test sets its own.
  StopTicker();
  DisarmErrorTrap();
  DisableTrapKey();
}
