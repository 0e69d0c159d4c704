// Whole powers by repeated squaring; other powers as e^(exponent * ln base),
// each reduced to a small argument by powers of two and summed as a series.
#include "equipment/cpu/cpu_power.h"

#include <bit>
#include <cstdint>

#include "platform/machine.h"

namespace {

constexpr double kTwo52 = 4503599627370496.0;  // from here on every double is whole
constexpr double kTwo31 = 2147483648.0;
// ln 2 in two parts (the high part has its low bits clear, so that k * kLn2High
// is exact for every k the exponential meets).
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kLn2 = 0.693147180559945309417;
constexpr double kSqrt2 = 1.41421356237309504880;
// e^x leaves the double range above ln(DBL_MAX) and reaches 0 below ln of
// the smallest denormal.
constexpr double kExpMax = 709.782712893383973096;
constexpr double kExpMin = -745.133219101941108420;

double Magnitude(double v) { return v < 0 ? -v : v; }

// 2^k as a double, for k from -1022 to 1023.
double TwoTo(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

double WholePower(double base, double exponent) {
  const double count = Magnitude(exponent);
  double result = 1.0;
  if (count < kTwo31) {
    double square = base;
    for (auto n = static_cast<std::uint32_t>(count); n != 0; n >>= 1) {
      if (n & 1u) result *= square;
      square *= square;
    }
  } else if (base != 0.0) {
    result = Exponential(count * NaturalLog(Magnitude(base)));
    if (base < 0 && !IsWhole(count / 2)) result = -result;
  } else {
    result = 0.0;
  }
  return exponent < 0 ? 1.0 / result : result;
}

}  // namespace

bool IsWhole(double value) {
  const double m = Magnitude(value);
  if (!(m < kTwo52)) return m == m;  // also true for infinity, false for NaN
  // Adding 2^52 leaves no room for a fraction: the sum rounds to a whole number.
  return (m + kTwo52) - kTwo52 == m;
}

double Floor(double value) {
  if (!(Magnitude(value) < kTwo52)) return value;
  const double nearest =
      value < 0 ? -((-value + kTwo52) - kTwo52) : (value + kTwo52) - kTwo52;
  return nearest > value ? nearest - 1.0 : nearest;
}

double NaturalLog(double value) {
  // value = m * 2^k with m between sqrt(1/2) and sqrt(2); then
  // ln m = 2 (t + t^3/3 + t^5/5 + ...) with t = (m - 1) / (m + 1), |t| < 0.172.
  int k = 0;
  if (value < 2.2250738585072014e-308) {  // denormal: scale it up first
    value *= kTwo52;
    k = -52;
  }
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  k += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m = std::bit_cast<double>(bits);
  if (m > kSqrt2) {
    m *= 0.5;
    ++k;
  }
  const double t = (m - 1.0) / (m + 1.0);
  const double t2 = t * t;
  // Terms to t^23: the next is below 1e-18 of the sum.
  double series = 1.0 / 23;
  for (int j = 21; j >= 1; j -= 2) series = 1.0 / j + t2 * series;
  const double lnM = 2.0 * t * series;
  return k * kLn2High + (lnM + k * kLn2Low);
}

double Exponential(double value) {
  if (value > kExpMax) return TwoTo(1023) * 2.0;  // infinity
  if (value < kExpMin) return 0.0;
  // value = k ln 2 + r with |r| <= ln 2 / 2; e^r by its Taylor series.
  const double q = value / kLn2;
  const int k = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
  const double r = (value - k * kLn2High) - k * kLn2Low;
  // Terms to r^16/16!: the next is below 1e-19.
  double series = 1.0;
  for (int j = 16; j >= 1; --j) series = 1.0 + r * series / j;
  if (k > 1023) return series * TwoTo(1023) * TwoTo(k - 1023);
  if (k < -1022) return series * TwoTo(-1022) * TwoTo(k + 1022);
  return series * TwoTo(k);
}

double RealPower(double base, double exponent) {
  if (IsWhole(exponent)) return WholePower(base, exponent);
  if (base == 0.0) return exponent > 0 ? 0.0 : 1.0 / base;
  return Exponential(exponent * NaturalLog(base));
}

std::optional<double> Power(double base, double exponent) {
  while (base < 0 && !IsWhole(exponent)) {
    if (RaiseError(kIllegalFunctionCall) == TrapAnswer::SkipStep) return std::nullopt;
  }
  return RealPower(base, exponent);
}
