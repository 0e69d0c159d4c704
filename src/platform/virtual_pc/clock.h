// Time for the virtual PC: monotonic periods (the ticker) and the local time
// of day. The wall clock serves a real run; the manual clock serves tests,
// which advance it themselves.
#pragma once

#include <cstdint>

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerDay = 86'400 * kNanosPerSecond;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t MonotonicNanos() = 0;
  // Local time of day, 0 to one day.
  virtual std::int64_t NanosSinceMidnight() = 0;
};

class WallClock final : public Clock {
 public:
  std::int64_t MonotonicNanos() override;
  std::int64_t NanosSinceMidnight() override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startOfDayNanos = 8 * 3600 * kNanosPerSecond)
      : timeOfDay_(startOfDayNanos) {}
  std::int64_t MonotonicNanos() override { return monotonic_; }
  std::int64_t NanosSinceMidnight() override { return timeOfDay_; }
  void Advance(std::int64_t nanos) {
    monotonic_ += nanos;
    timeOfDay_ = (timeOfDay_ + nanos) % kNanosPerDay;
  }
  void AdvanceSeconds(double seconds) {
    Advance(static_cast<std::int64_t>(seconds * static_cast<double>(kNanosPerSecond)));
  }

 private:
  std::int64_t monotonic_ = 0;
  std::int64_t timeOfDay_;
};
