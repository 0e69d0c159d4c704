// What the monitor makes of a text cell's colours. A colour monitor shows
// them as they are. The monochrome adapter's monitor has no colours: it
// shows each cell in one of a few looks, decided by the colour bits, and a
// display (the terminal, a picture) shows those looks in three shades of
// the colour table: off (0), normal (7) and bright (15).
#pragma once

#include <cstdint>

#include "platform/virtual_pc/console_model.h"

inline constexpr std::uint8_t kShadeOff = 0;
inline constexpr std::uint8_t kShadeNormal = 7;
inline constexpr std::uint8_t kShadeBright = 15;

struct CellLook {
  std::uint8_t foreground, background;
  bool underline;
  bool operator==(const CellLook&) const = default;
};

// The monochrome looks, from the cell's foreground (0 to 15) and its shown
// background (0 to 7), as the monochrome card decodes them:
// - foreground 0 or 8 on background 0: not shown (off on off);
// - foreground 0 or 8 on background 7: reverse, off on normal;
// - foreground 1 or 9 (blue, light blue): underlined, normal or bright on off;
// - every other pair: normal on off, bright when the foreground is 8 to 15.
// Background colours other than 7 show as off.
CellLook MonochromeLook(int foreground, int background);

// The look of a cell on the adapter's monitor (inline: the terminal's
// frames ask it for every changed cell).
inline CellLook MonitorLook(Adapter adapter, const Cell& cell) {
  if (adapter == Adapter::Mda) return MonochromeLook(cell.foreground, cell.background);
  return CellLook{cell.foreground, static_cast<std::uint8_t>(cell.background & 7), false};
}
