// Where a failing step failed and what became of it, as the machine tells a
// recorder (the journal) about every failure that reached its failure entry.
#pragma once

#include <cstdint>
#include <string>

// The failures the program causes in its normal course, by kind.
enum class ExpectedFailure : std::uint8_t {
  None,
  SegmentOverflow,  // a segment number above 65535 (the memory scan's wrap)
  SingleOverflow,   // a value that leaves the single-precision range
  Border,           // a border colour in a graphics mode
  AdapterProbe,     // a display mode or page the adapter lacks
};

// The operation, the drive (0 A, 1 B, 2 C) or port base it worked on, and,
// for the failures the program causes in its normal course, their kind.
struct FailureSite {
  const char* operation = "step";
  int drive = -1;
  int port = -1;
  ExpectedFailure expected = ExpectedFailure::None;
};

// What became of a failure: the handler's answer, the end of the program (by
// the handler, or with no trap armed), or skipped (a step of a way out or of
// an error handler).
enum class FailureOutcome : std::uint8_t { Retry, SkipStep, Ended, SkippedInHandler, Unhandled };

// A byte written to a serial port that came back changed (from the divisor
// latch, or in loopback): COM1 or COM2, the byte sent and the byte read.
struct SerialChange {
  int com = 1;
  std::uint8_t sent = 0, received = 0;
};

// A part of a file that came back from a drive other than the program wrote
// it: found by the drive's own check, never a failure of the program's step.
struct DriveCorruption {
  int drive = 0;         // 0 A, 1 B, 2 C
  std::string file;      // its name in the drive's folder
  std::uint64_t offset = 0, length = 0;  // the block that differs
  std::uint32_t expected = 0, found = 0;  // CRC-32 of what was written and read
  bool shortFile = false;  // the file ended before what was written did
};
