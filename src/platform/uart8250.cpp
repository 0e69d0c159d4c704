// Register reads and writes of the 8250 model.
#include "platform/uart8250.h"

namespace {
// Offsets from the base port.
constexpr int kData = 0, kInterruptEnable = 1, kInterruptId = 2, kLineControl = 3,
              kModemControl = 4, kLineStatus = 5, kModemStatus = 6, kScratch = 7;
constexpr std::uint8_t kLoopback = 0x10;
}  // namespace

std::uint8_t Uart8250::In(std::uint16_t port) {
  switch (port - base_) {
    case kData:
      if (Dlab()) return divisorLow_;
      dataReady_ = false;
      return received_;
    case kInterruptEnable: return Dlab() ? divisorHigh_ : interruptEnable_;
    case kInterruptId: return 0x01;  // no interrupt pending
    case kLineControl: return lineControl_;
    case kModemControl: return modemControl_;
    case kLineStatus:
      // Transmitter holding register and shift register empty.
      return static_cast<std::uint8_t>(0x60 | (dataReady_ ? 0x01 : 0x00));
    case kModemStatus:
      if (modemControl_ & kLoopback) {
        // In loopback the outputs DTR, RTS, OUT1, OUT2 come back as DSR, CTS, RI, DCD.
        const std::uint8_t m = modemControl_;
        return static_cast<std::uint8_t>(((m & 0x01) << 5) | ((m & 0x02) << 3) |
                                         ((m & 0x04) << 4) | ((m & 0x08) << 4));
      }
      return 0x00;
    case kScratch: return scratch_;
    default: return 0xFF;
  }
}

void Uart8250::Out(std::uint16_t port, std::uint8_t value) {
  switch (port - base_) {
    case kData:
      if (Dlab()) {
        divisorLow_ = value;
      } else if (modemControl_ & kLoopback) {
        received_ = value;
        dataReady_ = true;
      }
      return;
    case kInterruptEnable:
      if (Dlab()) divisorHigh_ = value; else interruptEnable_ = value & 0x0F;
      return;
    case kLineControl: lineControl_ = value; return;
    case kModemControl: modemControl_ = value & 0x1F; return;
    case kScratch: scratch_ = value; return;
    default: return;  // interrupt id, line and modem status are read-only
  }
}
