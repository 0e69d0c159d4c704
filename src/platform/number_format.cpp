// The program's number format, rounded exactly from the float's binary value.
//
// A float is m * 2^k with m < 2^24 and k from -149 to 104. Its exact decimal
// value is the integer N = m * 2^k (k >= 0) or N = m * 5^-k times 10^k
// (k < 0), so one fixed-size big integer gives every digit. Rounding to seven
// digits, half up at the eighth, then needs only the first eight of them.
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

  // N and the power of ten of its last digit.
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

  // Seven digits, rounded half up at the eighth.
  char digit[kSignificant];
  for (int i = 0; i < kSignificant; ++i) digit[i] = i < count ? all[i] : 0;
  int last_power = power_of_ten + count - kSignificant;  // Of digit[6].
  if (count > kSignificant && all[kSignificant] >= 5) {
    int i = kSignificant - 1;
    while (i >= 0 && digit[i] == 9) digit[i--] = 0;
    if (i >= 0) {
      ++digit[i];
    } else {  // 9999999 became 10000000: one digit fewer at the bottom.
      digit[0] = 1;
      ++last_power;
    }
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
