// Choosing the serial back-end.
#include "platform/virtual_pc/host/serial/serial_port.h"

#include "platform/virtual_pc/host/serial/faulty.h"
#include "platform/virtual_pc/host/serial/none.h"
#include "platform/virtual_pc/host/serial/uart.h"

// Turns the option's kind into a newly built device the caller owns; the fault rate and seed count
// for the faulty card alone.
std::unique_ptr<PortDevice> MakeSerialPort(std::uint16_t base, const SerialPortOptions& options) {
  switch (options.kind) {
    case SerialKind::None: return std::make_unique<NoSerialPort>(base);
    case SerialKind::Faulty:
      return std::make_unique<FaultyUart>(base, options.faultRate, options.faultSeed);
    case SerialKind::Uart: break;
  }
  // After the switch, so a value matching no case gets the plain UART too.
  return std::make_unique<Uart8250>(base);
}
