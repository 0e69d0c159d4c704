// The video card test: what the display adapter offers (the mode probe and
// the page probe), then either the graphics pattern exercise (an adapter
// with the 640 x 200 sixteen-colour mode) or the display page exercise in
// text mode, for at least 25 ticks.
#pragma once

// What the test leaves for the rest of the run, program-wide.
struct VideoTestRecord {
  int VideoMode = 0;   // 8 when the adapter accepted mode 8 in this run, else 0
  int ProbePage = 0;   // the page the page probe is trying
  int LastPage = 0;    // the highest page the probe could select, 0 to 29
  int PageIndex = 0;   // the page the exercise works on
};
extern VideoTestRecord VideoState;

void RunVideoTest();

// A random whole number below n: the integer part of NextRandom x n, taken
// exactly, so that every value from 0 to n - 1 has the same chance.
int RandomBelow(int n);

// The test runs until this many ticks have passed, checked before each pass
// over the pages.
inline constexpr int kVideoTickLimit = 25;
