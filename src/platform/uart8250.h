// The 8250 UART model: the register set of the chip at a base port, with the
// divisor latch reached at base+0 and base+1 while bit 7 of line control is
// set. Nothing is attached to the line: what is sent goes nowhere, unless the
// modem control loopback bit is set, when it comes back as received data.
#pragma once

#include <cstdint>

#include "platform/virtual_pc.h"

class Uart8250 final : public PortDevice {
 public:
  explicit Uart8250(std::uint16_t base) : base_(base) {}
  bool Claims(std::uint16_t port) const override { return port >= base_ && port <= base_ + 7; }
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

 private:
  bool Dlab() const { return (lineControl_ & 0x80) != 0; }
  std::uint16_t base_;
  std::uint8_t divisorLow_ = 0x0C, divisorHigh_ = 0;  // 9600 baud after reset by most BIOSes
  std::uint8_t interruptEnable_ = 0, lineControl_ = 0x03, modemControl_ = 0, scratch_ = 0;
  std::uint8_t received_ = 0;
  bool dataReady_ = false;
};
