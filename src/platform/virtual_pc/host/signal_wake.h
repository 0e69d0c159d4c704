// How a signal's handler wakes the host thread that waits on the terminal
// and its wake-up pipe: one byte (the signal's number) written to the pipe,
// which a handler may do. The terminal host names its pipe here while it
// runs; a part that hears a signal of its own (the picture signal) wakes it
// without knowing which host that is.
#pragma once

// The pipe's writing end, or -1 when no host thread runs.
void SetSignalWakeFd(int fd);
// Writes the signal's number to the pipe when there is one (async-signal-safe;
// a byte a full pipe cannot take is one among many still to be read).
void WakeForSignal(int signal);
