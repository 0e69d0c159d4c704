// What the video card test shares with its two exercises and leaves for the
// rest of the run: the mode the adapter accepted, the pages it offers, the
// page being worked on; and the helpers both exercises use.
#pragma once

// What the test leaves for the rest of the run, program-wide.
struct VideoTestRecord {
  int VideoMode = 0;   // 8 when the adapter accepted mode 8 in this run, else 0
  int ProbePage = 0;   // the page the page probe is trying
  int LastPage = 0;    // the highest page the probe could select, 0 to 29
  int PageIndex = 0;   // the page the exercise works on
};
extern VideoTestRecord VideoState;

// A random whole number below n: the integer part of NextRandom x n, taken
// exactly, so that every value from 0 to n - 1 has the same chance.
int RandomBelow(int n);

// The test runs until this many ticks have passed, checked before each pass
// over the pages.
inline constexpr int kVideoTickLimit = 25;
