// Start-up, in the order the program's entry runs it.
#include "control/start_up.h"

#include "run/burn_in_state.h"
#include "run/exit_program.h"
#include "control/menu.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

// Assumes a colour display until a failed mode switch proves otherwise, then fills the shared run
// state and hands control to the menu.
constexpr std::string_view kProductName = "ZYNTRAPLEX";
constexpr std::size_t kTitleIndent = 21;  // the name fills characters 22 to 31

// Runs only if a step fails under the trap; skipping that step lets DisplayProbe go on to disarm
// it.
TrapAnswer MonochromeOnFailure(ErrorCode) {
  BurnInState.ColorMode = DisplayKind::Monochrome;
  return TrapAnswer::SkipStep;
}

}  // namespace

void DisplayProbe() {
  ArmErrorTrap(MonochromeOnFailure);
  SetScreen(kMonoGraphics);
  DisarmErrorTrap();
}

void StartUp() {
  // Must precede the probe, which writes ColorMode only on failure.
  BurnInState.ColorMode = DisplayKind::Color;
  DisplayProbe();

  BurnInState.TitleLine.Clear();
  for (std::size_t i = 0; i < kTitleIndent; ++i) BurnInState.TitleLine.Append(' ');
  // 21 blanks plus 10 letters make 31; the loop below pads the rest.
  BurnInState.TitleLine.Append(kProductName);
  while (BurnInState.TitleLine.length < kTitleLineLength) BurnInState.TitleLine.Append(' ');

  BurnInState.RunningClock.Tenths = 0;
  BurnInState.RunningClock.Hours = 0;
  BurnInState.RunningClock.TickCount = 0;

  DefineEscTrap();
  DrawMenuScreen();

  ResetMenu();
  MenuKeyLoop();
}
