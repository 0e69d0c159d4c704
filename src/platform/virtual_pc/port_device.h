// A device on the virtual PC's port bus (the UART models and their kin):
// it claims the ports of its base and answers reads and writes of them.
#pragma once

#include <cstdint>

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual bool Claims(std::uint16_t port) const = 0;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
};
