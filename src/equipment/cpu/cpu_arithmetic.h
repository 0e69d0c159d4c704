// The CPU arithmetic test: sums, powers and roots of small random whole
// numbers in three rows, stored and shown in single precision, for twenty
// ticks of the ticker.
#pragma once

inline constexpr int kCpuTestTicks = 20;  // 20 x 36 s, twelve minutes

// The test step of CPU FUNCTIONS.
void RunCpuTest();
// One iteration: fresh operands, then the rows 17, 18 and 19. The test runs
// it until TestTicks reaches its bound; the benchmark runs it on its own.
void RunCpuIteration();
