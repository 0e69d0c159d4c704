// The picture signal's handler: one lock-free flag.
#include "platform/virtual_pc/host/pictures/picture_signal.h"

#include <signal.h>

#include <atomic>

#include "platform/virtual_pc/host/signal_actions.h"
#include "platform/virtual_pc/host/signal_wake.h"
#include "platform/virtual_pc/virtual_pc.h"

namespace {

std::atomic<bool> gPictureAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnPictureSignal(int signal) {
  gPictureAsked.store(true, std::memory_order_relaxed);
  VirtualPc::RaiseAttention();
  // A program asleep in a wait for a key is woken through the host thread,
  // which the signal's byte on its wake pipe brings round.
  WakeForSignal(signal);
}

}  // namespace

void ListenForPictureSignal(bool wanted) {
  gPictureAsked.store(false);
  SetSignalAction(SIGUSR1, wanted ? OnPictureSignal : SIG_IGN, SA_RESTART);
}

void StopListeningForPictureSignal() { SetSignalAction(SIGUSR1, SIG_DFL, SA_RESTART); }

bool PictureAsked() {
  if (!gPictureAsked.load(std::memory_order_relaxed)) return false;
  return gPictureAsked.exchange(false);
}
