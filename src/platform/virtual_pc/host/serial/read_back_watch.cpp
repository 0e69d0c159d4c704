// The serial ports' read-backs, watched.
#include "platform/virtual_pc/host/serial/read_back_watch.h"

#include "platform/virtual_pc/host/serial/serial_port.h"
#include "platform/virtual_pc/host/serial/uart.h"

// Pairs the last data-register write that can come back with the next data read of the same port.
// Control writes update a per-port copy, and that copy decides at the data write whether a pair
// opens, so calls must come in bus order. A port absent from the options is never paired.
SerialReadBackWatch::SerialReadBackWatch(const SerialPortOptions& com1,
                                         const SerialPortOptions& com2) {
  ports_[0].present = com1.Present();
  ports_[1].present = com2.Present();
}

std::optional<SerialReadBackWatch::Changed> SerialReadBackWatch::Saw(std::uint16_t port,
                                                                     std::uint8_t value,
                                                                     bool isWrite) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const std::uint16_t base = i == 0 ? kCom1Base : kCom2Base;
    if (port < base || port >= base + kUartRegisterCount) continue;
    Watch& w = ports_[i];
    if (!w.present) return std::nullopt;
    const int reg = port - base;
    if (isWrite && reg == kUartLineControl) w.lineControl = value;
    if (isWrite && reg == kUartModemControl) w.modemControl = value;
    if (reg != kUartData) return std::nullopt;
    if (isWrite) {
      // Set on every data write, so a plain send also cancels a pair still open.
      w.waiting = (w.lineControl & kDivisorLatchAccess) != 0 || (w.modemControl & kLoopback) != 0;
      w.sent = value;
      return std::nullopt;
    }
    if (!w.waiting) return std::nullopt;
    // Closed before the comparison, so one write answers for one read: 41h sent and 43h read on
    // COM1 gives {1, 41h, 43h}.
    w.waiting = false;
    if (value == w.sent) return std::nullopt;
    return Changed{static_cast<int>(i) + 1, w.sent, value};
  }
  return std::nullopt;
}
