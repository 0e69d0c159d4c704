// The generator behind NextRandom and SeedRandom, the same on every PC the
// program runs on, so that one seed gives one sequence everywhere.
#pragma once

#include <bit>
#include <cstdint>

// The generator's state when the machine starts, before any SeedRandom.
inline constexpr std::uint32_t kRandomStateAtStart = 0x2545F491u;

// A 32-bit linear congruential generator; its top 24 bits make the value,
// uniform in [0, 1).
inline float NextRandomValue(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / 16777216.0f;
}

// Mixes every bit of the seed, so that seeds a clock tick apart start far
// apart in the sequence.
inline std::uint32_t RandomStateFor(float seed) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(seed);
  bits ^= bits >> 16;
  bits *= 0x7FEB352Du;
  bits ^= bits >> 15;
  bits *= 0x846CA68Bu;
  bits ^= bits >> 16;
  return bits;
}
