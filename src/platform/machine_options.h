// The virtual PC's set-up: which parts it is assembled from. The program
// reads no options; the machine does, like a PC's set-up screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/console_model.h"

struct DriveOptions {
  std::string folder;                 // empty: the default folder
  std::optional<std::uint64_t> size;  // usable bytes; empty: the default
  bool writeProtected = false;
  bool sync = false;  // every write made durable before the next step
};

struct MachineOptions {
  Adapter adapter = Adapter::Vga;
  int floppies = 2;
  std::array<DriveOptions, 3> drives{};  // A, B, C
  bool com1 = true;
  bool com2 = true;
  double timeScale = 1.0;
};

// Bytes a 1.44 MB diskette holds for files.
inline constexpr std::uint64_t kDisketteBytes = 1'457'664;

enum class OptionsOutcome : std::uint8_t { Run, Help, Version, Error };

struct ParsedOptions {
  OptionsOutcome outcome = OptionsOutcome::Run;
  MachineOptions machine;
  std::string error;  // one line, for Error
};

ParsedOptions ParseMachineOptions(int argc, const char* const* argv);
std::string MachineOptionsHelp();
// "SIZE" with an optional K (1024) or M (1048576) suffix.
std::optional<std::uint64_t> ParseDriveSize(const std::string& text);
