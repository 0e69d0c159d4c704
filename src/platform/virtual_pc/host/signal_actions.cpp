// Signal actions through sigaction(2), whose calls are all async-signal-safe.
#include "platform/virtual_pc/host/signal_actions.h"

// Fills in one action and installs it signal by signal, with the action signals[i] had going to
// kept[i]. The single-signal form runs through the same loop.
void SetSignalAction(std::span<const int> signals, SignalHandler handler, int flags,
                     struct sigaction* kept) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  for (std::size_t i = 0; i < signals.size(); ++i)
    sigaction(signals[i], &action, kept != nullptr ? kept + i : nullptr);
}

void SetSignalAction(int signal, SignalHandler handler, int flags, struct sigaction* kept) {
  // A list of one over the parameter itself, which outlives the call.
  SetSignalAction(std::span<const int>(&signal, 1), handler, flags, kept);
}

void RestoreSignalAction(int signal, const struct sigaction& kept) {
  // The action being replaced is not kept.
  sigaction(signal, &kept, nullptr);
}
