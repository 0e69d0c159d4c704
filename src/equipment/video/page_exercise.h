// The display page exercise in text mode: the pattern window of page 0
// filled with random characters in random colours for each page number,
// while every other page is written without being shown.
#pragma once

// Runs from the ticker's arming to the end of the time bound.
void RunPageExercise();

// The pattern window of the text mode: rows 14 to 19, columns 12 to 68.
inline constexpr int kPatternTop = 14, kPatternBottom = 19;
inline constexpr int kPatternLeft = 12, kPatternRight = 68;
