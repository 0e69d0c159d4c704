// The video card test: what the display adapter offers (the mode probe and
// the page probe), then either the graphics pattern exercise (an adapter
// with the 640 x 200 sixteen-colour mode) or the display page exercise in
// text mode, for at least 25 ticks.
#pragma once

// What the test leaves for the rest of the run (VideoState).
#include "equipment/video/video_state.h"

void RunVideoTest();
