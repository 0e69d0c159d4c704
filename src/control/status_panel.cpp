// The ticker's arming; the panel itself comes with the test screens.
#include "control/status_panel.h"

#include "platform/console.h"

void ArmTicker() {
  BindTicker(ClockTick, TickSeconds);
  TickerOn();
}

void StopTicker() { TickerOff(); }

void DrawStatusPanel() {}
void ClockTick() {}
void RefreshStatusPanel() {}
