// The monochrome monitor's looks.
#include "platform/virtual_pc/monitor_look.h"

// Picks the look from the low three bits of each colour, leaving foreground bit 3 to choose only
// the shade.
CellLook MonochromeLook(int foreground, int background) {
  const int shape = foreground & 7;
  const std::uint8_t shade = (foreground & 8) != 0 ? kShadeBright : kShadeNormal;
  const int field = background & 7;
  if (shape == 0 && field == 0) return CellLook{kShadeOff, kShadeOff, false};
  if (shape == 0 && field == 7) return CellLook{kShadeOff, kShadeNormal, false};
  // Black on other backgrounds lands here too: 8 on 4 gives bright on off.
  return CellLook{shade, kShadeOff, shape == 1};
}
