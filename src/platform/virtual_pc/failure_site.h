// Where a failing step failed and what became of it, as the machine tells a
// recorder (the journal) about every failure that reached its failure entry.
#pragma once

#include <cstdint>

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
