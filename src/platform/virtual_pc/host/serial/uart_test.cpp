// The serial back-ends against the register table of the 8250 family as the
// 16450 has it: each register's power-up value and what a write leaves, the
// divisor latch behind bit 7 of line control, loopback, scratch; no port
// (FFh everywhere); and the faulty card's single-bit flips from its seed.
#include "platform/virtual_pc/host/serial/uart.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "platform/virtual_pc/host/serial/faulty.h"
#include "platform/virtual_pc/host/serial/none.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace uart_test {

namespace {

constexpr std::uint16_t kBase = 0x3F8;

std::uint16_t At(std::uint16_t offset) { return static_cast<std::uint16_t>(kBase + offset); }

TEST(UartTest, EachRegisterAtPowerUpAndAfterAWrite) {
  struct Case {
    bool dlab;                // line control bit 7 set first (line control then 83h)
    std::uint16_t offset;
    std::uint8_t powerUp;     // read before the write
    std::uint8_t written;
    std::uint8_t readBack;    // read after it
  };
  const Case cases[] = {
      {false, kUartData, 0x00, 0x41, 0x00},             // sent on a line with nothing on it
      {false, kUartInterruptEnable, 0x00, 0xFF, 0x0F},  // four enable bits
      {false, kUartInterruptId, 0x01, 0xFF, 0x01},      // read only: no interrupt pending
      {false, kUartLineControl, 0x03, 0x1B, 0x1B},      // every bit kept
      {false, kUartModemControl, 0x00, 0xEF, 0x0F},     // five bits, loopback left off
      {false, kUartLineStatus, 0x60, 0x00, 0x60},       // read only: transmitter empty
      {false, kUartModemStatus, 0x00, 0xFF, 0x00},      // read only: no input is on
      {false, kUartScratch, 0x00, 0xA5, 0xA5},
      {true, kUartData, 0x0C, 0x60, 0x60},              // divisor low: 9600, then 1200 bit/s
      {true, kUartInterruptEnable, 0x00, 0x01, 0x01},   // divisor high
      {true, kUartInterruptId, 0x01, 0x00, 0x01},
      {true, kUartLineControl, 0x83, 0x80, 0x80},
      {true, kUartModemControl, 0x00, 0x03, 0x03},
      {true, kUartLineStatus, 0x60, 0xFF, 0x60},
      {true, kUartModemStatus, 0x00, 0x00, 0x00},
      {true, kUartScratch, 0x00, 0x5A, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << (c.dlab ? " DLAB" : ""));
    Uart8250 uart(kBase);
    if (c.dlab) uart.Out(At(kUartLineControl), 0x83);
    EXPECT_EQ(uart.In(At(c.offset)), c.powerUp);
    uart.Out(At(c.offset), c.written);
    EXPECT_EQ(uart.In(At(c.offset)), c.readBack);
  }
}

TEST(UartTest, ClaimsItsEightPortsOnly) {
  Uart8250 uart(kBase);
  NoSerialPort none(kBase);
  for (const PortDevice* device : {static_cast<const PortDevice*>(&uart),
                                   static_cast<const PortDevice*>(&none)}) {
    EXPECT_FALSE(device->Claims(kBase - 1));
    for (std::uint16_t offset = 0; offset < 8; ++offset) EXPECT_TRUE(device->Claims(At(offset)));
    EXPECT_FALSE(device->Claims(At(8)));
  }
}

TEST(UartTest, DivisorLatchBytesReadBackAsWrittenAndHideNothing) {
  Uart8250 uart(kBase);
  uart.Out(At(kUartInterruptEnable), 0x05);
  uart.Out(At(kUartLineControl), 0x80);
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    uart.Out(At(kUartData), byte);
    ASSERT_EQ(uart.In(At(kUartData)), byte);
    uart.Out(At(kUartInterruptEnable), static_cast<std::uint8_t>(255 - value));
    ASSERT_EQ(uart.In(At(kUartInterruptEnable)), 255 - value);
  }
  // Bit 7 off: the interrupt enable register and the receive buffer are
  // what they were; bit 7 on again: the divisor is what was written last.
  uart.Out(At(kUartLineControl), 0x03);
  EXPECT_EQ(uart.In(At(kUartInterruptEnable)), 0x05);
  EXPECT_EQ(uart.In(At(kUartData)), 0x00);
  uart.Out(At(kUartLineControl), 0x83);
  EXPECT_EQ(uart.In(At(kUartData)), 0xFF);
  EXPECT_EQ(uart.In(At(kUartInterruptEnable)), 0x00);
  EXPECT_EQ(uart.Registers().divisorLow, 0xFF);
  EXPECT_EQ(uart.Registers().interruptEnable, 0x05);
}

TEST(UartTest, LoopbackReceivesWhatIsSentAndFlagsAnOverrun) {
  Uart8250 uart(kBase);
  uart.Out(At(kUartData), 'x');  // loopback off: the byte leaves on the line
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x60);
  uart.Out(At(kUartModemControl), kLoopback);
  uart.Out(At(kUartData), 'A');
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x61);  // data ready
  EXPECT_EQ(uart.In(At(kUartData)), 'A');
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x60);
  uart.Out(At(kUartData), 'B');
  uart.Out(At(kUartData), 'C');                   // 'B' was never read
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x63);  // overrun, cleared by this read
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x61);
  EXPECT_EQ(uart.In(At(kUartData)), 'C');
  // With the divisor latch open the data port reaches the latch, not the line.
  uart.Out(At(kUartLineControl), 0x80);
  uart.Out(At(kUartData), 'D');
  EXPECT_EQ(uart.In(At(kUartLineStatus)), 0x60);
  EXPECT_EQ(uart.In(At(kUartData)), 'D');
}

TEST(UartTest, LoopbackTurnsTheModemOutputsIntoItsInputs) {
  struct Case { std::uint8_t outputs; std::uint8_t inputs; };
  // DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
  const Case cases[] = {{0x00, 0x00}, {0x01, 0x20}, {0x02, 0x10}, {0x04, 0x40},
                        {0x08, 0x80}, {0x0F, 0xF0}, {0x05, 0x60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.outputs));
    Uart8250 uart(kBase);
    uart.Out(At(kUartModemControl), c.outputs);  // loopback off: nothing comes back
    EXPECT_EQ(uart.In(At(kUartModemStatus)), 0x00);
    uart.Out(At(kUartModemControl), static_cast<std::uint8_t>(kLoopback | c.outputs));
    (void)uart.In(At(kUartModemStatus));  // the change bits of the switch
    EXPECT_EQ(uart.In(At(kUartModemStatus)), c.inputs);
  }
}

TEST(UartTest, ModemStatusChangeBitsUntilRead) {
  Uart8250 uart(kBase);
  uart.Out(At(kUartModemControl), kLoopback);
  uart.Out(At(kUartModemControl), kLoopback | 0x0F);  // every input comes on
  EXPECT_EQ(uart.In(At(kUartModemStatus)), 0xFB);     // DCTS, DDSR, DDCD; RI rose
  EXPECT_EQ(uart.In(At(kUartModemStatus)), 0xF0);
  uart.Out(At(kUartModemControl), kLoopback);         // every input goes off
  EXPECT_EQ(uart.In(At(kUartModemStatus)), 0x0F);     // RI's trailing edge too
  EXPECT_EQ(uart.In(At(kUartModemStatus)), 0x00);
}

TEST(UartTest, InterruptIdentificationByPriority) {
  Uart8250 uart(kBase);
  uart.Out(At(kUartInterruptEnable), 0x02);  // holding register empty
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x02);
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x01);  // reading it cleared it
  uart.Out(At(kUartModemControl), kLoopback);
  uart.Out(At(kUartInterruptEnable), 0x0F);
  uart.Out(At(kUartData), 'A');
  uart.Out(At(kUartData), 'B');                    // overrun
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x06);  // line status first
  (void)uart.In(At(kUartLineStatus));
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x04);  // then received data
  (void)uart.In(At(kUartData));
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x02);  // then the empty holding register
  uart.Out(At(kUartModemControl), 0x12);  // loopback and RTS: CTS changes
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x00);  // then modem status
  (void)uart.In(At(kUartModemStatus));
  EXPECT_EQ(uart.In(At(kUartInterruptId)), 0x01);
}

TEST(UartTest, NoPortReadsFFAndTakesNoWrite) {
  NoSerialPort none(kBase);
  for (std::uint16_t offset = 0; offset < 8; ++offset) {
    EXPECT_EQ(none.In(At(offset)), 0xFF);
    none.Out(At(offset), 0x00);
    EXPECT_EQ(none.In(At(offset)), 0xFF);
  }
}

// The reads of a fixed script on a port: set-up, then bytes through the latch.
std::vector<std::uint8_t> ScriptReads(PortDevice& port, int reads) {
  std::vector<std::uint8_t> values;
  port.Out(At(kUartLineControl), 0x80);
  for (int i = 0; i < reads; ++i) {
    port.Out(At(kUartData), static_cast<std::uint8_t>(33 + i % 200));
    values.push_back(port.In(At(kUartData)));
    values.push_back(port.In(At(static_cast<std::uint16_t>(i % 8))));
  }
  return values;
}

TEST(UartTest, FaultyPortFlipsOneBitAtItsRateFromItsSeed) {
  constexpr int kReads = 10'000;
  Uart8250 plain(kBase);
  const auto truth = ScriptReads(plain, kReads);
  struct Case { double rate; std::uint64_t seed; int leastFlips, mostFlips; };
  const Case cases[] = {{0.0, 1, 0, 0}, {1.0, 1, 2 * kReads, 2 * kReads}, {0.02, 7, 300, 500},
                        {0.02, 0, 300, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    FaultyUart faulty(kBase, c.rate, c.seed);
    const auto got = ScriptReads(faulty, kReads);
    int flips = 0;
    std::array<int, 8> bits{};
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto diff = static_cast<std::uint8_t>(got[i] ^ truth[i]);
      if (diff == 0) continue;
      ASSERT_EQ(std::popcount(diff), 1) << i;
      ++flips;
      ++bits[static_cast<std::size_t>(std::countr_zero(diff))];
    }
    EXPECT_GE(flips, c.leastFlips);
    EXPECT_LE(flips, c.mostFlips);
    EXPECT_EQ(static_cast<std::uint64_t>(flips), faulty.Flips());
    if (flips >= 300) {
      for (int n : bits) EXPECT_GT(n, 0);  // every bit of the byte can go
    }
    // Writes reach the model unchanged: the last byte written is in the latch.
    EXPECT_EQ(faulty.Model().Registers().divisorLow, 33 + (kReads - 1) % 200);
  }
}

TEST(UartTest, FaultyPortRepeatsWithItsSeedAndDiffersWithAnother) {
  FaultyUart a(kBase, 0.05, 12345), b(kBase, 0.05, 12345), c(kBase, 0.05, 12346);
  const auto first = ScriptReads(a, 2000);
  EXPECT_EQ(ScriptReads(b, 2000), first);
  EXPECT_NE(ScriptReads(c, 2000), first);
}

}  // namespace

}  // namespace uart_test
