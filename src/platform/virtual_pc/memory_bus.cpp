// The memory bus's variables.
#include "platform/virtual_pc/memory_bus.h"

#include "platform/checkpoint.h"

std::uint8_t* gBusMemory = nullptr;
std::uint16_t gBusSegment = 0;
ReadWatch gBusReadWatch = nullptr;

void BindMachineMemory(std::uint8_t* memory) {
  gBusMemory = memory;
  gBusSegment = 0;
}

void WatchMemoryReads(ReadWatch watch) {
  gBusReadWatch = watch;
  // A watched read takes the attended path; the machine keeps the attention
  // raised for as long as the watch is on.
  if (watch != nullptr) gAttention.store(1, std::memory_order_relaxed);
}
