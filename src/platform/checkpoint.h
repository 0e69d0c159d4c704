// The checkpoint that begins every platform operation and every step the
// program counts itself. With nothing due it is one relaxed load and a
// branch; host threads and signal handlers only raise the attention flag.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint8_t> gAttention;

// Delivers what is due (trapped keys, ticker periods, a display frame) in the
// program's thread. Handlers that do not return end the program from here.
void DeliverDue();

inline void Checkpoint() {
  if (__builtin_expect(gAttention.load(std::memory_order_relaxed) != 0, 0)) DeliverDue();
}
