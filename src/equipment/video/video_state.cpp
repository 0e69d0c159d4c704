// The video card test's shared record and random choice.
#include "equipment/video/video_state.h"

#include "platform/console.h"

VideoTestRecord VideoState;

int RandomBelow(int n) {
  return static_cast<int>(static_cast<double>(NextRandom()) * static_cast<double>(n));
}
