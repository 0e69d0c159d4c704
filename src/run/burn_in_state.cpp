// The program-wide record and the colour choice for colour and monochrome.
#include "run/burn_in_state.h"

#include "platform/console.h"

BurnInStateRecord BurnInState;

void ApplyPalette() {
  if (BurnInState.ColorMode == DisplayKind::Color) {
    SetColors(BurnInState.Palette.foreground, BurnInState.Palette.background,
              BurnInState.Palette.border);
  } else {
    SetColors(15, 0);
  }
}

void ApplyColorPair(int foreground, int background) {
  if (BurnInState.ColorMode == DisplayKind::Color) {
    SetColors(foreground, background, 0);
  } else {
    SetColors(15, 0);
  }
}
