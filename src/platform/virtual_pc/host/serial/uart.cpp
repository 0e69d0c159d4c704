// Register reads and writes of the 8250 model.
#include "platform/virtual_pc/host/serial/uart.h"

namespace {

// Line status bits.
constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kOverrunError = 0x02;
constexpr std::uint8_t kHoldingEmpty = 0x20;      // THRE
constexpr std::uint8_t kTransmitterEmpty = 0x40;  // TEMT

// Interrupt enable bits and the identification codes, highest priority first.
constexpr std::uint8_t kEnableReceived = 0x01, kEnableHoldingEmpty = 0x02,
                       kEnableLineStatus = 0x04, kEnableModemStatus = 0x08;
constexpr std::uint8_t kIdNone = 0x01, kIdLineStatus = 0x06, kIdReceived = 0x04,
                       kIdHoldingEmpty = 0x02, kIdModemStatus = 0x00;

// Modem control outputs and the modem status inputs they feed in loopback.
constexpr std::uint8_t kDtr = 0x01, kRts = 0x02, kOut1 = 0x04, kOut2 = 0x08;
constexpr std::uint8_t kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80;
// Delta bits of modem status: DCTS, DDSR, TERI (RI went off), DDCD.
constexpr std::uint8_t kDeltaCts = 0x01, kDeltaDsr = 0x02, kTrailingRi = 0x04, kDeltaDcd = 0x08;

}  // namespace

std::uint8_t Uart8250::ModemInputs() const {
  // Nothing is plugged into the connector: every input is off.
  if ((r_.modemControl & kLoopback) == 0) return 0;
  const std::uint8_t m = r_.modemControl;
  return static_cast<std::uint8_t>(((m & kRts) ? kCts : 0) | ((m & kDtr) ? kDsr : 0) |
                                   ((m & kOut1) ? kRi : 0) | ((m & kOut2) ? kDcd : 0));
}

std::uint8_t Uart8250::LineStatus() const {
  // A byte written leaves at once: the transmitter is always empty again.
  return static_cast<std::uint8_t>(kHoldingEmpty | kTransmitterEmpty |
                                   (r_.dataReady ? kDataReady : 0) |
                                   (r_.overrun ? kOverrunError : 0));
}

std::uint8_t Uart8250::InterruptId() const {
  const std::uint8_t enable = r_.interruptEnable;
  if ((enable & kEnableLineStatus) && r_.overrun) return kIdLineStatus;
  if ((enable & kEnableReceived) && r_.dataReady) return kIdReceived;
  if ((enable & kEnableHoldingEmpty) && r_.transmitterInterrupt) return kIdHoldingEmpty;
  if ((enable & kEnableModemStatus) && r_.modemDeltas != 0) return kIdModemStatus;
  return kIdNone;
}

std::uint8_t Uart8250::In(std::uint16_t port) {
  switch (port - base_) {
    case kUartData:
      if (Dlab()) return r_.divisorLow;
      r_.dataReady = false;
      return r_.receiveBuffer;
    case kUartInterruptEnable: return Dlab() ? r_.divisorHigh : r_.interruptEnable;
    case kUartInterruptId: {
      const std::uint8_t id = InterruptId();
      // Reading the identification that names the empty holding register
      // clears that interrupt; the others clear where their cause is read.
      if (id == kIdHoldingEmpty) r_.transmitterInterrupt = false;
      return id;
    }
    case kUartLineControl: return r_.lineControl;
    case kUartModemControl: return r_.modemControl;
    case kUartLineStatus: {
      const std::uint8_t status = LineStatus();
      r_.overrun = false;  // error bits clear when read
      return status;
    }
    case kUartModemStatus: {
      const std::uint8_t status = static_cast<std::uint8_t>(ModemInputs() | r_.modemDeltas);
      r_.modemDeltas = 0;
      return status;
    }
    case kUartScratch: return r_.scratch;
    default: return 0xFF;
  }
}

void Uart8250::Out(std::uint16_t port, std::uint8_t value) {
  switch (port - base_) {
    case kUartData:
      if (Dlab()) {
        r_.divisorLow = value;
        return;
      }
      if (r_.modemControl & kLoopback) {
        if (r_.dataReady) r_.overrun = true;  // the byte before was never read
        r_.receiveBuffer = value;
        r_.dataReady = true;
      }
      r_.transmitterInterrupt = true;  // sent, and the holding register is empty again
      return;
    case kUartInterruptEnable:
      if (Dlab()) {
        r_.divisorHigh = value;
        return;
      }
      // Enabling the holding-register interrupt while it is empty raises it.
      if ((value & kEnableHoldingEmpty) && !(r_.interruptEnable & kEnableHoldingEmpty))
        r_.transmitterInterrupt = true;
      r_.interruptEnable = value & 0x0F;
      return;
    case kUartLineControl: r_.lineControl = value; return;
    case kUartModemControl: {
      const std::uint8_t before = ModemInputs();
      r_.modemControl = value & 0x1F;
      const std::uint8_t after = ModemInputs();
      const std::uint8_t changed = before ^ after;
      r_.modemDeltas |= static_cast<std::uint8_t>(((changed & kCts) ? kDeltaCts : 0) |
                                                  ((changed & kDsr) ? kDeltaDsr : 0) |
                                                  ((changed & kDcd) ? kDeltaDcd : 0) |
                                                  ((before & kRi) && !(after & kRi) ? kTrailingRi : 0));
      return;
    }
    case kUartScratch: r_.scratch = value; return;
    default: return;  // interrupt id, line and modem status are read only
  }
}
