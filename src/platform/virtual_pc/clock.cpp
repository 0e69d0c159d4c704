// The host's clocks behind the wall clock.
#include "platform/virtual_pc/clock.h"

#include <ctime>

// The starting point is arbitrary, so only the difference between two readings means anything.
std::int64_t WallClock::MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

std::int64_t WallClock::NanosSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &local);
  const std::int64_t whole = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // At a leap second, 23:59:60, whole reaches 86400; the remainder wraps that to 0, keeping the
  // result below one day.
  return (whole * kNanosPerSecond + ts.tv_nsec) % kNanosPerDay;
}
