// The program's number format, rounded exactly from the float's binary value.
//
// A float is m * 2^k with m < 2^24 and k from -149 to 104. Its exact decimal
// value is the integer N = m * 2^k (k >= 0) or N = m * 5^-k times 10^k
// (k < 0), so one fixed-size big integer gives every digit. Rounding to seven
// digits, half up at the eighth, then needs only the first eight of them.
//
// Most floats need not go that far: one correctly rounded double operation
// scales the value to eight whole digits, and unless the result lies within
// its rounding error of a whole number, its floor is the exact one.
//
// Portable: no runtime library, no heap, no 64-bit division (a 32-bit PC
// would call a helper for it); the big integer is divided by 10000 through
// its 16-bit halves so every division is 32 bits by 32 bits.
#include "platform/number_format.h"

#include <bit>
#include <cstdint>

namespace {

// m * 5^149 < 2^24 * 2^346 and m * 2^104 < 2^128: twelve limbs hold both.
constexpr int kLimbs = 12;
// N has at most 112 digits (2^24 * 5^149 < 10^112).
constexpr int kMaxDigits = 120;
constexpr int kSignificant = 7;

struct BigNumber {
  std::uint32_t limb[kLimbs] = {};  // Least significant first.
  int used = 0;                     // Limbs in use; the top one is nonzero.

  void Trim() {
    while (used > 0 && limb[used - 1] == 0) --used;
  }

  void Multiply(std::uint32_t factor) {
    std::uint32_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb[i]) * factor + carry;
      limb[i] = static_cast<std::uint32_t>(product);
      carry = static_cast<std::uint32_t>(product >> 32);
    }
    if (carry != 0) limb[used++] = carry;
  }

  // Divides by 10000 in place; returns the remainder.
  std::uint32_t DivideBy10000() {
    std::uint32_t rest = 0;
    for (int i = used - 1; i >= 0; --i) {
      const std::uint32_t high = (rest << 16) | (limb[i] >> 16);
      rest = high % 10000;
      const std::uint32_t low = (rest << 16) | (limb[i] & 0xFFFFu);
      rest = low % 10000;
      limb[i] = ((high / 10000) << 16) | (low / 10000);
    }
    Trim();
    return rest;
  }
};

// The decimal digits of a nonzero N, most significant first; returns the count.
int DecimalDigits(BigNumber number, char* digits) {
  char reversed[kMaxDigits + 4];
  int count = 0;
  while (number.used > 0) {
    std::uint32_t group = number.DivideBy10000();
    for (int i = 0; i < 4; ++i) {
      reversed[count++] = static_cast<char>(group % 10);
      group /= 10;
    }
  }
  while (count > 0 && reversed[count - 1] == 0) --count;  // Zeros of the top group.
  for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  return count;
}

// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// The first eight significant digits of m * 2^k as one whole number, and the
// power of ten of the last of them, from a single rounded double operation.
// The scaled value is below 2^27, so that operation is off by at most
// 2^-27 (about 7.5e-9); where the scaled value is that close to a whole
// number and need not be one, the floor could be wrong and the caller takes
// the exact way instead. Returns false then, and for scales a double cannot
// take exactly.
bool FirstEightDigits(std::uint32_t mantissa, int power_of_two, std::uint32_t& eight,
                      int& last_power) {
  // Without its trailing zero bits the mantissa tells when the scaled value
  // is a whole number (13 is 13 * 2^0, not 13631488 * 2^-20).
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  power_of_two += zeros;
  const double value = static_cast<double>(mantissa) * std::bit_cast<double>(
      static_cast<std::uint64_t>(1023 + power_of_two) << 52);
  // The power of two of the value's leading bit, and from it a first guess
  // of its power of ten (floor of the power of two times log10 2).
  const int leading = power_of_two + 31 - std::countl_zero(mantissa);
  int scale = 7 - ((leading * 1233) >> 12);
  constexpr double kNear = 1e-8;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (scale > kLargestExactPower || scale < -kLargestExactPower) return false;
    const double scaled = scale >= 0 ? value * kExactPowersOfTen[scale]
                                     : value / kExactPowersOfTen[-scale];
    const double whole = static_cast<double>(static_cast<std::uint32_t>(scaled));
    if (whole < 1e7) {
      ++scale;
      continue;
    }
    if (whole >= 1e8) {
      --scale;
      continue;
    }
    // Exact when the scaled value is m * 5^scale * 2^(k + scale) with no
    // fraction: then the multiplication was exact too (below 2^53).
    const bool exact = scale >= 0 && power_of_two + scale >= 0;
    const double fraction = scaled - whole;
    if (!exact && (fraction < kNear || fraction > 1 - kNear)) return false;
    eight = static_cast<std::uint32_t>(whole);
    last_power = -scale;
    return true;
  }
  return false;
}

// The digits of N (the exact value) from the big integer, all of them: the
// first eight with the power of ten of the eighth.
void FirstEightDigitsExactly(std::uint32_t mantissa, int power_of_two, std::uint32_t& eight,
                             int& last_power) {
  BigNumber number;
  int power_of_ten = 0;
  if (power_of_two >= 0) {
    const int word = power_of_two / 32;
    const std::uint64_t shifted = static_cast<std::uint64_t>(mantissa) << (power_of_two % 32);
    number.limb[word] = static_cast<std::uint32_t>(shifted);
    number.limb[word + 1] = static_cast<std::uint32_t>(shifted >> 32);
    number.used = word + 2;
  } else {
    number.limb[0] = mantissa;
    number.used = 1;
    constexpr std::uint32_t kFiveTo13 = 1220703125u;  // The largest power of 5 in 32 bits.
    int fives = -power_of_two;
    for (; fives >= 13; fives -= 13) number.Multiply(kFiveTo13);
    std::uint32_t rest = 1;
    for (; fives > 0; --fives) rest *= 5;
    number.Multiply(rest);
    power_of_ten = power_of_two;
  }
  number.Trim();

  char all[kMaxDigits];
  const int count = DecimalDigits(number, all);
  eight = 0;
  for (int i = 0; i < 8; ++i) eight = eight * 10 + static_cast<std::uint32_t>(i < count ? all[i] : 0);
  last_power = power_of_ten + count - 8;
}

}  // namespace

// A value outside the contract (infinity, NaN) still writes a number of
// bounded width: its bits are read as if the exponent were an ordinary one.
std::size_t FormatNumber(float value, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t exponent_bits = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  std::size_t length = 0;

  if (exponent_bits == 0 && mantissa == 0) {  // Zero of either sign.
    out[length++] = ' ';
    out[length++] = '0';
    out[length++] = ' ';
    return length;
  }
  int power_of_two;
  if (exponent_bits == 0) {
    power_of_two = -149;  // Denormal.
  } else {
    mantissa |= 0x800000u;
    power_of_two = static_cast<int>(exponent_bits) - 150;
  }

  // The first eight digits: quickly where one double operation settles them,
  // else from the exact value.
  std::uint32_t eight = 0;
  int last_power = 0;
  if (!FirstEightDigits(mantissa, power_of_two, eight, last_power))
    FirstEightDigitsExactly(mantissa, power_of_two, eight, last_power);

  // Seven digits, rounded half up at the eighth.
  std::uint32_t seven = eight / 10 + (eight % 10 >= 5 ? 1 : 0);
  ++last_power;  // Of the seventh digit.
  if (seven == 10000000u) {  // 9999999 became 10000000: one digit fewer at the bottom.
    seven = 1000000u;
    ++last_power;
  }
  char digit[kSignificant];
  for (int i = kSignificant - 1; i >= 0; --i) {
    digit[i] = static_cast<char>(seven % 10);
    seven /= 10;
  }
  int n = kSignificant;
  while (n > 1 && digit[n - 1] == 0) {
    --n;
    ++last_power;
  }
  const int e = last_power;

  out[length++] = negative ? '-' : ' ';
  if (e >= -7 && e <= 7 && n + e <= 7) {
    const int whole = n + e;  // Digits before the point.
    if (whole <= 0) {
      out[length++] = '.';
      for (int i = 0; i < -whole; ++i) out[length++] = '0';
      for (int i = 0; i < n; ++i) out[length++] = static_cast<char>('0' + digit[i]);
    } else {
      for (int i = 0; i < n; ++i) {
        if (i == whole) out[length++] = '.';
        out[length++] = static_cast<char>('0' + digit[i]);
      }
      for (int i = n; i < whole; ++i) out[length++] = '0';
    }
  } else {
    out[length++] = static_cast<char>('0' + digit[0]);
    if (n > 1) {
      out[length++] = '.';
      for (int i = 1; i < n; ++i) out[length++] = static_cast<char>('0' + digit[i]);
    }
    int scale = e + n - 1;  // The power of ten of the first digit.
    out[length++] = 'E';
    out[length++] = scale < 0 ? '-' : '+';
    if (scale < 0) scale = -scale;
    if (scale >= 100) {  // Never for a float (|scale| <= 45); kept for safety.
      out[length++] = static_cast<char>('0' + scale / 100);
      scale %= 100;
    }
    out[length++] = static_cast<char>('0' + scale / 10);
    out[length++] = static_cast<char>('0' + scale % 10);
  }
  out[length++] = ' ';
  return length;
}
