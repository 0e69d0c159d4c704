// The exit: stop the clock, leave a clear text screen in bright white on black.
#include "run/exit_program.h"

#include "run/status_panel.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/pc_keys.h"

namespace {
constexpr std::uint8_t kNoShift = 0;
}  // namespace

void DefineEscTrap() {
  DefineTrapKey(kNoShift, kScanEsc);
  BindTrapHandler(ExitProgram);
}

void ExitProgram() {
  ReportRun(RunEvent::Stopping);
  StopTicker();
  ClearScreen();
  SetColors(15, 0);
  SetScreen(kTextMode, 1, 0, 0);
  ClearScreen();
  EndProgram(0);
}
