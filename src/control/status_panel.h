// The running clock and the status panel in the two boxes at the upper right
// of the test screen.
#pragma once

inline constexpr int TickSeconds = 36;  // one hundredth of an hour

// Binds ClockTick with period TickSeconds and starts it afresh.
void ArmTicker();
void StopTicker();
void DrawStatusPanel();
void ClockTick();
void RefreshStatusPanel();
