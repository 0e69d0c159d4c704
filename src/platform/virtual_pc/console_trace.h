// The trace of console operations that the headless PC keeps for its tests:
// each operation with the cursor, colours and segment of the machine before
// it, so that a test can hold the drawing order against the screen's table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class ConsoleOp : std::uint8_t {
  SetScreen, SetTextWindow, ClearScreen, SetCursor, SetColors, PutText, PutLine, PutNumber, Beep,
  SetDrawingArea, DrawCircle, FloodFill
};

struct TraceEntry {
  ConsoleOp op;
  int row, column;             // cursor before the operation
  int foreground, background;  // colours before the operation
  std::array<int, 4> args;     // the numeric arguments (unused ones 0)
  std::string text;            // PutText, PutLine; PutNumber: what it wrote
  std::uint16_t segment;       // the current segment of the machine then
  std::uint64_t checkpoint;    // slow-path checkpoints passed before it
};
