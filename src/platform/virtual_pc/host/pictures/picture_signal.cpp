// The picture signal's handler: one lock-free flag.
#include "platform/virtual_pc/host/pictures/picture_signal.h"

#include <signal.h>

#include <atomic>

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

void SetAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace

void ListenForPictureSignal(bool wanted) {
  gPictureAsked.store(false);
  SetAction(wanted ? OnPictureSignal : SIG_IGN);
}

void StopListeningForPictureSignal() { SetAction(SIG_DFL); }

bool PictureAsked() {
  if (!gPictureAsked.load(std::memory_order_relaxed)) return false;
  return gPictureAsked.exchange(false);
}
