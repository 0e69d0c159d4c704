// The video test's screen, drawn on the active page by both exercises: the
// test screen frame, the monitor pictogram, the status panel and the page
// number in the message area.
#pragma once

#include <string_view>

// The message area reads this label and the page number.
inline constexpr std::string_view kWindowPageLabel = "  WINDOW PAGE: ";

void DrawPageScreen();
// A monitor in double lines with a stand and "  VIDEO TEST  " on its screen.
// Leaves Palette at light cyan on black and the colours at bright white.
void VideoPictogram();
