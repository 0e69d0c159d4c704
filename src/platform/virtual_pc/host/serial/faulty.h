// A failing serial card: the 8250 model behind a read path that now and then
// hands back the byte with one bit flipped. The flips come from a source of
// the port's own, seeded, so that a run with the same seed and the same
// reads flips the same bits.
#pragma once

#include <cstdint>

#include "platform/virtual_pc/host/serial/uart.h"

class FaultyUart final : public PortDevice {
 public:
  // rate: the chance, 0 to 1, that a read of any of the port's registers
  // comes back changed.
  FaultyUart(std::uint16_t base, double rate, std::uint64_t seed)
      : uart_(base), rate_(rate), state_(seed) {}
  bool Claims(std::uint16_t port) const override { return uart_.Claims(port); }
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override { uart_.Out(port, value); }

  // The UART behind the faulty read path, as the writes left it.
  const Uart8250& Model() const { return uart_; }
  std::uint64_t Flips() const { return flips_; }

 private:
  std::uint64_t Next();

  Uart8250 uart_;
  double rate_;
  std::uint64_t state_;
  std::uint64_t flips_ = 0;
};
