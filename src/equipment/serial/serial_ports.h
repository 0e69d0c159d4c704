// The serial port test: COM1 and COM2 probed at the register level, then
// each port that answered swept for 25 ticks with a running sequence of
// character codes written into its divisor latch and read straight back,
// the sent and the received character shown side by side.
#pragma once

#include <cstdint>

inline constexpr int kSerialTestTicks = 25;  // per port: 25 x 36 s, fifteen minutes

// The test step of SERIAL PORTS.
void RunSerialPortTest();

// The two phases of the test, in their order.
enum class SerialPhase : std::uint8_t { Com1, Com2 };

// The first code of a phase's sequence, and the code after ch in it.
inline constexpr int kFirstSerialCode = 33;
constexpr int NextSerialCode(int ch) {
  ++ch;
  if (ch == 91) ch = 97;
  if (ch == 254) ch = 33;
  return ch;
}

// The five writes that set a port up, and the probe that follows them.
void SetUpSerialPort(std::uint16_t base);
bool ProbeSerialPort(std::uint16_t base);
// One sweep of the field on the phase's port: 120 pairs, the sequence going
// on from ch, which is left at the code after the last one written. The
// test calls it between clears; the benchmark measures it on its own.
void SerialSweep(SerialPhase phase, int& ch);
