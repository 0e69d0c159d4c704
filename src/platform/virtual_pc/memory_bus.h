// The memory of the current machine as the memory operations reach it
// (machine.cpp), bound by the machine when it is built: kept apart from the
// VirtualPc, in plain variables, so that a read is a load or two.
#pragma once

#include <cstdint>

extern std::uint8_t* gBusMemory;
extern std::uint16_t gBusSegment;  // the segment of the last access

// A watch on every memory read, for the headless PC's tests; none by default.
// While one is on, every checkpoint takes the attended path.
using ReadWatch = void (*)(std::uint16_t segment, std::uint16_t offset);
extern ReadWatch gBusReadWatch;

void BindMachineMemory(std::uint8_t* memory);
// The segment of the last memory access, for the headless PC's trace.
inline std::uint16_t MachineCurrentSegment() { return gBusSegment; }
void WatchMemoryReads(ReadWatch watch);
inline bool MemoryReadsWatched() { return gBusReadWatch != nullptr; }
