// The running clock and the status panel in the two boxes at the upper right
// of the test screen: the system time on row 4, the running time in hours
// and tenths on row 8.
#pragma once

#include <cstdint>

inline constexpr int TickSeconds = 36;  // one hundredth of an hour

// Binds ClockTick with period TickSeconds and starts it afresh.
void ArmTicker();
void StopTicker();
// Draws the panel from BurnInState without counting anything.
void DrawStatusPanel();
// The ticker handler: one tick of the running clock and of TestTicks, the
// time of day read, the panel redrawn.
void ClockTick();
// Rolls the running clock over and redraws the panel; the cursor stays where
// it was and the colours are the Palette's afterwards.
void RefreshStatusPanel();

// The column where the running time's hours number starts: its last digit
// always lands in column 65.
int HoursColumn(std::int32_t hours);
