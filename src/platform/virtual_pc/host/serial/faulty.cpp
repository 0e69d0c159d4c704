// The faulty read path and its own random source.
#include "platform/virtual_pc/host/serial/faulty.h"

std::uint64_t FaultyUart::Next() {
  // A 64-bit mixing step over a counter: every seed, 0 included, gives a
  // sequence of its own, well spread from the first draw on.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint8_t FaultyUart::In(std::uint16_t port) {
  std::uint8_t value = uart_.In(port);
  // Uniform in [0, 1) from the top 53 bits: rate 0 never flips, rate 1 always.
  const double draw = static_cast<double>(Next() >> 11) * 0x1.0p-53;
  if (draw < rate_) {
    value ^= static_cast<std::uint8_t>(1u << (Next() & 7));
    ++flips_;
  }
  return value;
}
