// Machine access and failure traps: real-mode memory, the BIOS data area,
// I/O ports, the error trap through which every failing step is reported,
// and the end of the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/checkpoint.h"

// ---- Error codes ------------------------------------------------------------

using ErrorCode = std::int16_t;

inline constexpr ErrorCode kIllegalFunctionCall = 5;
inline constexpr ErrorCode kOverflow = 6;
inline constexpr ErrorCode kOutOfMemory = 7;
inline constexpr ErrorCode kFileNotFound = 53;
inline constexpr ErrorCode kFileAlreadyOpen = 55;
inline constexpr ErrorCode kDeviceIoError = 57;
inline constexpr ErrorCode kDiskFull = 61;
inline constexpr ErrorCode kPermissionDenied = 70;
inline constexpr ErrorCode kInputPastEnd = 62;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kPathFileAccessError = 75;
inline constexpr ErrorCode kPathNotFound = 76;

// The message that goes with a code; "Unprintable error" for one not in the table.
std::string_view ErrorMessage(ErrorCode code);

// ---- Memory and ports -------------------------------------------------------

// BIOS data area places, as segment 0 and offset.
inline constexpr std::uint16_t kEquipmentByte = 1040;     // 0040:0010
inline constexpr std::uint16_t kKeyboardFlagByte = 1047;  // 0040:0017

// Linear address 16 x segment + offset. A segment above 65535 fails with 6
// before any access. Both make their segment the current segment. Every call
// reaches memory: none is merged or dropped.
std::uint8_t PeekByte(std::int32_t segment, std::uint16_t offset);
void PokeByte(std::int32_t segment, std::uint16_t offset, std::uint8_t value);
std::uint16_t CurrentSegment();

// A port no device claims reads FFh.
std::uint8_t InPort(std::uint16_t port);
void OutPort(std::uint16_t port, std::uint8_t value);

// ---- The error trap -----------------------------------------------------------

enum class TrapAnswer : std::uint8_t { Retry, SkipStep };
using ErrorTrapHandler = TrapAnswer (*)(ErrorCode code);

// Replaces the handler armed before.
void ArmErrorTrap(ErrorTrapHandler handler);
void DisarmErrorTrap();

// The failure entry of every step: hands the code to the armed handler and
// gives back its answer; with none armed, ends the program with the code's
// message. A handler may also end the program itself.
TrapAnswer RaiseError(ErrorCode code);

// The program's own steps that can fail, one helper each.

// Stores value, converted to the nearest single-precision number, into target.
// A value that leaves the single-precision range fails with 6; on SkipStep the
// target keeps what it held.
void StoreSingle(float& target, double value);
// Stores a segment number; one above 65535 (or below 0) fails with 6.
void StoreSegment(std::uint16_t& target, std::int32_t value);

// Whether a value converted to single precision stays finite.
constexpr bool FitsSingle(double value) {
  // The largest double that rounds to the largest finite single: anything
  // from the midpoint 2^128 - 2^103 on rounds to infinity.
  constexpr double kLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  return value < kLimit && value > -kLimit;  // also false for NaN
}

// ---- What the run reports to the machine ---------------------------------------

// Where the run stands, told by the cycle and the exit: a recorder attached to
// the machine (a journal, a last picture of the screen) listens; on a PC
// without one it does nothing, and it is no step of the program (no
// checkpoint). item: the equipment item of a test (its
// number in the menu's order, 0 to 5), else -1.
enum class RunEvent : std::uint8_t { TestStarts, TestEnds, PassEnds, Stopping };
void ReportRun(RunEvent event, int item = -1);

// ---- End of the program -------------------------------------------------------

// Closes every open channel and ends the program with that status.
[[noreturn]] void EndProgram(int status);

// The run has met a failure that it cannot go on from (the hard drive's
// terminal error): however the program ends from now on, through EndProgram
// with any status, the Esc way out included, its exit status is 1, never 0,
// and the last screen is kept for the technician to read where the machine
// can show it after the program. No step of the program (no checkpoint), so
// that nothing can end the run between the failure and the mark. On a PC
// without an exit status it only keeps the screen.
void MarkRunFailed();
