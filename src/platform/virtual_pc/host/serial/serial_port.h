// The device at a serial port's base, as the machine options choose it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/virtual_pc/machine_options.h"
#include "platform/virtual_pc/virtual_pc.h"

inline constexpr std::uint16_t kCom1Base = 0x3F8;
inline constexpr std::uint16_t kCom2Base = 0x2F8;

std::unique_ptr<PortDevice> MakeSerialPort(std::uint16_t base, const SerialPortOptions& options);
