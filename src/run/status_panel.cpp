// The running clock: counting ticks into tenths and hours, and the panel
// that shows it with the time of day.
#include "run/status_panel.h"

#include <string_view>

#include "run/burn_in_state.h"
#include "platform/console.h"

namespace {

// ---- The panel, in the order it is drawn (all bright white on black) --------

constexpr int kTimeRow = 4;
constexpr int kTimeLabelColumn = 48;
constexpr std::string_view kTimeLabel = "  SYSTEM TIME: ";
constexpr int kTimeTextColumn = 63;  // BurnInState.TimeText, eight characters

constexpr int kRunningRow = 8;
constexpr int kRunningLabelColumn = 48;
// The blanks from column 62 to 71 clear what a longer number left before.
constexpr std::string_view kRunningLabel = " RUNNING TIME:          ";
constexpr int kColonColumn = 61;  // the label's colon
// The hours number at HoursColumn; then the tenths number (blank, digit,
// blank) from column 66, "HRS" right behind it in columns 69 to 71, and
// last the point over the blank in front of the tenths digit.
constexpr int kTenthsColumn = 66;
constexpr std::string_view kHoursUnit = "HRS";
constexpr int kPointColumn = 66;
constexpr std::string_view kPoint = ".";
constexpr std::string_view kColon = ":";

// The box holds four hours digits in columns 62 to 65. From 1000 hours on
// the number's leading blank falls on the label's colon, which is written
// again after it; from 10000 hours on (more than a year) the panel holds
// at the largest reading it can show.
constexpr std::int32_t kHoursShownMax = 9999;
constexpr std::int32_t kTenthsShownMax = 9;

static_assert(kTimeLabel.size() == 15 && kRunningLabel.size() == 24);

// ---- The running clock's roll-over ------------------------------------------

constexpr std::int32_t kTicksPerTenth = 10;
constexpr std::int32_t kTenthsPerHour = 10;

void PutAt(int row, int column, std::string_view text) {
  SetCursor(row, column);
  PutLine(text);
}

void DrawSystemTime() {
  PutAt(kTimeRow, kTimeLabelColumn, kTimeLabel);
  PutAt(kTimeRow, kTimeTextColumn, BurnInState.TimeText);
}

void DrawRunningTime() {
  std::int32_t hours = BurnInState.RunningClock.Hours;
  std::int32_t tenths = BurnInState.RunningClock.Tenths;
  if (hours > kHoursShownMax) {
    hours = kHoursShownMax;
    tenths = kTenthsShownMax;
  }
  PutAt(kRunningRow, kRunningLabelColumn, kRunningLabel);
  SetCursor(kRunningRow, HoursColumn(hours));
  PutNumber(hours);
  if (HoursColumn(hours) <= kColonColumn) PutAt(kRunningRow, kColonColumn, kColon);
  SetCursor(kRunningRow, kTenthsColumn);
  PutNumber(tenths);
  PutLine(kHoursUnit);
  PutAt(kRunningRow, kPointColumn, kPoint);
}

}  // namespace

int HoursColumn(std::int32_t hours) {
  // The number is a blank, its digits and a blank: it starts one column
  // before its first digit.
  if (hours < 10) return 64;
  if (hours < 100) return 63;
  if (hours < 1000) return 62;
  return 61;
}

void ArmTicker() {
  BindTicker(ClockTick, TickSeconds);
  TickerOn();
}

void StopTicker() { TickerOff(); }

void DrawStatusPanel() {
  SetColors(15, 0);
  DrawSystemTime();
  DrawRunningTime();
  SetColors(15, 0);
}

void ClockTick() {
  BurnInState.TimeText = TimeOfDay();
  BurnInState.RunningClock.TickCount = BurnInState.RunningClock.TickCount + 1;
  BurnInState.TestTicks = BurnInState.TestTicks + 1;
  RefreshStatusPanel();
}

void RefreshStatusPanel() {
  const int row = CursorRow();
  const int column = CursorColumn();
  SetColors(15, 0);
  DrawSystemTime();

  // Equality, not "at least": a second call without a new tick changes
  // nothing, so a test may refresh several display pages after one tick.
  RunningClockCounters& clock = BurnInState.RunningClock;
  if (clock.TickCount == kTicksPerTenth) clock.Tenths = clock.Tenths + 1;
  if (clock.TickCount == kTicksPerTenth) clock.TickCount = 0;
  if (clock.Tenths == kTenthsPerHour) clock.Hours = clock.Hours + 1;
  if (clock.Tenths == kTenthsPerHour) clock.Tenths = 0;

  DrawRunningTime();
  SetCursor(row, column);
  ApplyPalette();
}
