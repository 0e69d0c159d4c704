// What a virtual PC is plugged into: a terminal, or the headless harness for
// tests. The host keeps the machine's time and brings in what comes from
// outside (keys, frames to show, the end of a wait) at the program's
// checkpoints.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/virtual_pc/clock.h"

class VirtualPc;

class Host {
 public:
  virtual ~Host() = default;
  virtual Clock& GetClock() = 0;
  // In the program's thread, at every checkpoint that found the attention
  // flag raised, before anything is delivered: bring in arrived keys
  // (VirtualPc::PressKey), run a script, show a frame.
  virtual void Pump(VirtualPc& pc) = 0;
  virtual void Bell() {}
  // The next ticker deadline on the monotonic clock (INT64_MAX when off): a
  // host with a timer raises the attention flag then.
  virtual void ScheduleWake(std::int64_t monotonicNanos) { (void)monotonicNanos; }
  // PollKey keeps finding the buffer empty: the host may wait, instead of
  // spinning, until a key or anything else that needs the program's
  // attention comes (a ticker period, a frame, a signal, a pause's deadline).
  virtual void Idle(VirtualPc& pc) { (void)pc; }
  // A counted pause is ahead of the clock: wait, without spinning, until the
  // monotonic clock reaches the deadline or something needs the program's
  // attention (a key, a ticker period, a frame, a signal). A host may sleep
  // on past the deadline, up to the pause's end (pc.pause.end), while
  // nothing is due sooner; it raises the attention flag for what came due
  // while it slept. A host with a manual clock moves it to the deadline.
  virtual void WaitUntil(VirtualPc& pc, std::int64_t monotonicNanos) {
    (void)pc;
    (void)monotonicNanos;
  }

  // Run in the program's thread at every Pump that does not end the program,
  // before keys are brought in (a picture asked by a signal is taken there,
  // the metrics file written when it is due), in the order added.
  std::vector<std::function<void(VirtualPc&)>> onPump;
};
