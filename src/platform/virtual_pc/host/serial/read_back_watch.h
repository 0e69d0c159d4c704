// Watches the traffic of the serial ports for the bytes that come back: a
// byte written at a port's base+0 comes back to be read there from the
// divisor latch (line control's DLAB set) or, in loopback, as received data.
// A read that gives back another byte than the one written is a byte the
// port changed; anything written with neither set leaves on the line, and
// what is read then is no pair. The register facts are the UART model's own
// (uart.h); a port the machine lacks reads FFh, which is no pair either.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/virtual_pc/machine_options.h"

class SerialReadBackWatch {
 public:
  // The ports the machine has (COM1 at 3F8h, COM2 at 2F8h).
  SerialReadBackWatch(const SerialPortOptions& com1, const SerialPortOptions& com2);

  struct Changed {
    int com;  // 1 or 2
    std::uint8_t sent, received;
  };
  // A write or read of a port, after it; a read that gave back a changed
  // byte is told.
  std::optional<Changed> Saw(std::uint16_t port, std::uint8_t value, bool isWrite);

 private:
  // Per port: line control and modem control as last written (as the
  // machine powers up), and the byte sent that waits for its read.
  struct Watch {
    bool present = false;
    std::uint8_t lineControl = 0x03, modemControl = 0;
    bool waiting = false;
    std::uint8_t sent = 0;
  };
  std::array<Watch, 2> ports_{};
};
