// What the virtual PC hands the machine operations: the memory they reach.
#pragma once

#include <cstdint>

void BindMachineMemory(std::uint8_t* memory);
