// The floppy drive test: on each chosen drive a small source file is built,
// then its first ten lines are copied again and again into a growing copy
// file, the source opened anew for every copy, three passes over the
// progress field; then both files are deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The scratch files, in the current directory of the drive under test.
inline constexpr std::string_view kSourceFile = "SOURCE.ASC";
inline constexpr std::string_view kCopyFile = "TESTFILE.ASC";
inline constexpr int kSourceChannel = 1;
inline constexpr int kCopyChannel = 2;
// Every line of both files: 229 times "N", then CR LF.
inline constexpr std::size_t kSourceLineLength = 229;
inline constexpr std::uint8_t kSourceLineChar = 'N';

// The test step of FLOPPY DRIVES: the drives that FloppyChoice names (1 A,
// 2 B, 3 A then B, 0 none), each exercised completely.
void RunFloppyTest();
// One complete exercise of the current drive; used by RunFloppyTest.
void ExerciseFloppyDrive();
// The Esc handler while the test runs: closes both channels, deletes both
// scratch files on the current drive, ends the program.
[[noreturn]] void FloppyEscape();
