// The actions of the host's signals, set in one way: a list of signals given
// one action (a handler, or SIG_DFL or SIG_IGN), its flags, nothing more
// blocked while it runs, and the action a signal had kept where asked.
// Async-signal-safe, so that a handler may give a signal its default back.
#pragma once

#include <signal.h>

#include <span>

using SignalHandler = void (*)(int);

// Gives every signal of the list handler with flags; kept, when given (room
// for one a signal), receives the action each had, in the list's order.
void SetSignalAction(std::span<const int> signals, SignalHandler handler, int flags = 0,
                     struct sigaction* kept = nullptr);
// The same for one signal.
void SetSignalAction(int signal, SignalHandler handler, int flags = 0,
                     struct sigaction* kept = nullptr);
// Gives a signal back the action kept for it.
void RestoreSignalAction(int signal, const struct sigaction& kept);
