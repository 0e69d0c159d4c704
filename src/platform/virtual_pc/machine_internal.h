// What the virtual PC hands the machine operations: the memory they reach.
#pragma once

#include <cstdint>

#include "platform/machine.h"

struct FailureSite;

void BindMachineMemory(std::uint8_t* memory);
// The segment of the last memory access, for the headless PC's trace.
std::uint16_t MachineCurrentSegment();

// A watch on every memory read, for the headless PC's tests; none by default.
// While one is on, every checkpoint takes the attended path.
using ReadWatch = void (*)(std::uint16_t segment, std::uint16_t offset);
void WatchMemoryReads(ReadWatch watch);
bool MemoryReadsWatched();

// The failure entry with the place of the failure, for a recorder; RaiseError
// is this with no place.
TrapAnswer RaiseAt(const FailureSite& site, ErrorCode code);
