// No serial port at a base: nothing drives the bus there, so every read
// gives FFh and every write is lost, as on a PC without the card.
#pragma once

#include <cstdint>

#include "platform/virtual_pc/host/serial/uart.h"

class NoSerialPort final : public PortDevice {
 public:
  explicit NoSerialPort(std::uint16_t base) : base_(base) {}
  bool Claims(std::uint16_t port) const override {
    return port >= base_ && port < base_ + kUartRegisterCount;
  }
  std::uint8_t In(std::uint16_t) override { return 0xFF; }
  void Out(std::uint16_t, std::uint8_t) override {}

 private:
  std::uint16_t base_;
};
