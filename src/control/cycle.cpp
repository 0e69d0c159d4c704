// The burn-in cycle; the tests join it as they are built.
#include "control/cycle.h"

#include "platform/console.h"

void RunBurnInCycle() {
  for (;;) {
    Checkpoint();
  }
}
