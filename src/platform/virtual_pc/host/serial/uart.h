// The 8250 UART model, with the register set as the 16450 has it: eight
// registers at a base port, the divisor latch reached at base+0 and base+1
// while bit 7 of line control is set. Nothing is attached to the line: what
// is sent goes nowhere, and the modem inputs read as off, unless the modem
// control loopback bit is set, when sent bytes come back as received data
// and the modem outputs come back as the modem inputs.
#pragma once

#include <cstdint>

#include "platform/virtual_pc/virtual_pc.h"

// Offsets from the base port.
inline constexpr std::uint16_t kUartData = 0;             // receive / transmit; divisor low
inline constexpr std::uint16_t kUartInterruptEnable = 1;  // divisor high while DLAB is set
inline constexpr std::uint16_t kUartInterruptId = 2;      // read only
inline constexpr std::uint16_t kUartLineControl = 3;
inline constexpr std::uint16_t kUartModemControl = 4;
inline constexpr std::uint16_t kUartLineStatus = 5;       // read only
inline constexpr std::uint16_t kUartModemStatus = 6;      // read only
inline constexpr std::uint16_t kUartScratch = 7;
inline constexpr std::uint16_t kUartRegisterCount = 8;

// Bits the model acts on.
inline constexpr std::uint8_t kDivisorLatchAccess = 0x80;  // line control bit 7 (DLAB)
inline constexpr std::uint8_t kLoopback = 0x10;            // modem control bit 4

// What the registers hold, read without the side effects a port read has.
struct UartRegisters {
  std::uint8_t receiveBuffer = 0x00;
  std::uint8_t interruptEnable = 0x00;
  std::uint8_t lineControl = 0x03;   // 8 data bits, 1 stop bit, no parity
  std::uint8_t modemControl = 0x00;
  std::uint8_t scratch = 0x00;
  std::uint8_t divisorLow = 0x0C;    // 9600 bit/s from the 1.8432 MHz clock
  std::uint8_t divisorHigh = 0x00;
  bool dataReady = false;
  bool overrun = false;
  bool transmitterInterrupt = false;  // "holding register empty" pending
  std::uint8_t modemDeltas = 0x00;    // modem status bits 0 to 3
};

class Uart8250 final : public PortDevice {
 public:
  // The power-up state is what the BIOS leaves after its start-up: 9600 bit/s,
  // 8 data bits, no parity, 1 stop bit, all outputs off, no interrupt.
  explicit Uart8250(std::uint16_t base) : base_(base) {}
  bool Claims(std::uint16_t port) const override {
    return port >= base_ && port < base_ + kUartRegisterCount;
  }
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  std::uint16_t Base() const { return base_; }
  const UartRegisters& Registers() const { return r_; }

 private:
  bool Dlab() const { return (r_.lineControl & kDivisorLatchAccess) != 0; }
  // The modem inputs CTS, DSR, RI and DCD as modem status bits 4 to 7.
  std::uint8_t ModemInputs() const;
  std::uint8_t LineStatus() const;
  std::uint8_t InterruptId() const;

  std::uint16_t base_;
  UartRegisters r_;
};
