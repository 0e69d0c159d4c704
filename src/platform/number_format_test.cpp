#include "platform/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

// Everything below is this file's own, kept apart from the test files built with it.
namespace number_format_test {

namespace {

std::string Format(float value) {
  char out[kNumberTextMax];
  std::memset(out, '#', sizeof out);
  const std::size_t length = FormatNumber(value, out);
  EXPECT_LE(length, kNumberTextMax);
  return std::string(out, length);
}

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct Case {
  float value;
  const char* text;
  const char* why;
};

// Floats written as hex where the decimal spelling would not say which float.
const Case kCases[] = {
    // The examples of the rule.
    {0.0f, " 0 ", "zero"},
    {7.5f, " 7.5 ", "a fraction"},
    {0.5f, " .5 ", "no zero before the point"},
    {-4.0f, "-4 ", "a negative whole number"},
    {10000000.0f, " 1E+07 ", "eight whole digits need the exponent"},
    {0.00012345f, " 1.2345E-04 ", "e below -7"},
    {4.750104E+21f, " 4.750104E+21 ", "seven digits and an exponent"},
    {12.0f, " 12 ", "four columns"},
    {1000000.0f, " 1000000 ", "nine columns"},
    {3.4E+38f, " 3.4E+38 ", "a large exponent"},
    {1E-07f, " .0000001 ", "the smallest fixed form"},
    {1.5E-08f, " 1.5E-08 ", "e of -9"},
    {FLT_MAX, " 3.402823E+38 ", "the widest form"},

    // Zero of both signs.
    {-0.0f, " 0 ", "negative zero is written as zero"},

    // Rounding half up at the eighth digit, the carry rippling.
    {1234567.5f, " 1234568 ", "an exact half goes up"},
    {1234568.5f, " 1234569 ", "half up, not half to even"},
    {-1234567.5f, "-1234568 ", "half up on the magnitude"},
    {1234567.25f, " 1234567 ", "below half goes down"},
    {1859999.5f, " 1860000 ", "an exact half carries through three nines"},
    {3.01999974f, " 3.02 ", "3.0199997|4... carries through four nines"},
    {509.999969f, " 510 ", "5.0999996|9... carries and drops the point"},
    {13799.9961f, " 13800 ", "1379999|6 carries"},
    {0x1.cd2b28p-54f, " 1E-16 ", "9.999999|5068... carries into a new digit"},
    {0x1.e392p-74f, " 1E-22 ", "9.999999|6826... carries into a new digit"},
    {0x1.9f623cp-107f, " 1E-32 ", "9.999999|5027... carries into a new digit"},
    {-0x1.cd2b28p-54f, "-1E-16 ", "a negative carry into a new digit"},
    // 9999999.5 is no float: the literal is 10000000 (ties to even).
    {9999999.5f, " 1E+07 ", "the float is 10000000"},
    // 0.99999999 is no float either: the nearest is 1.
    {0.99999999f, " 1 ", "the float is 1"},
    {0x1.fffffep-1f, " .9999999 ", "the float below 1 is .99999994039..."},
    // 99999995 is the float 99999992 (floats there are 8 apart).
    {99999995.0f, " 9.999999E+07 ", "the float is 99999992"},
    {100000000.0f, " 1E+08 ", "1E+08 itself"},

    // Just below and above 1E+07.
    {9999999.0f, " 9999999 ", "the largest seven-digit whole number"},
    {10000001.0f, " 1E+07 ", "10000001 rounds at its eighth digit"},
    {10000005.0f, " 1.000001E+07 ", "10000005 rounds up at its eighth digit"},
    {-9999999.0f, "-9999999 ", "negative, fixed"},
    {-10000001.0f, "-1E+07 ", "negative, exponent"},

    // Just below and above .0000001 (1E-07 as a float is 1.00000001168...E-07).
    {0x1.ad7f2ap-24f, " .0000001 ", "1E-07 is the float 0x1.ad7f2ap-24"},
    {0x1.ad7f28p-24f, " 9.999999E-08 ", "the float below 1E-07 (9.9999994063...E-08)"},
    {0x1.ad7f2cp-24f, " .0000001 ", "the float above 1E-07 (1.0000000827...E-07)"},
    {0x1.ad7f36p-24f, " .0000001 ", "1.0000004|380...E-07 still rounds to 1E-07"},
    {0x1.ad7f38p-24f, " 1.000001E-07 ", "1.0000005|090...E-07 rounds up: exponent form"},
    {-1E-07f, "-.0000001 ", "negative, the smallest fixed form"},

    // The ends of the float range.
    {FromBits(1), " 1.401298E-45 ", "the smallest denormal"},
    {FromBits(0x80000001u), "-1.401298E-45 ", "the smallest negative denormal"},
    {FLT_MIN, " 1.175494E-38 ", "the smallest normal"},
    {FromBits(0x007FFFFFu), " 1.175494E-38 ", "the largest denormal"},
    {-FLT_MAX, "-3.402823E+38 ", "the widest negative form"},
    {-FLT_MIN, "-1.175494E-38 ", "the smallest negative normal"},

    // Negative values of each form.
    {-7.5f, "-7.5 ", "negative fraction"},
    {-0.5f, "-.5 ", "negative fraction below one"},
    {-1000000.0f, "-1000000 ", "negative trailing zeros"},
    {-0.00012345f, "-1.2345E-04 ", "negative small exponent"},
    {-4.750104E+21f, "-4.750104E+21 ", "negative large exponent"},
    {-1.5E-08f, "-1.5E-08 ", "negative e of -9"},

    // The edges of the fixed form.
    {0.1234567f, " .1234567 ", "n + e = 0, e = -7"},
    {0.01234567f, " 1.234567E-02 ", "e = -8 needs the exponent"},
    {0.0123456f, " .0123456 ", "e = -7 with a zero after the point"},
    {1.234567f, " 1.234567 ", "point after the first digit"},
    {123456.7f, " 123456.7 ", "point before the last digit"},
    {1234567.0f, " 1234567 ", "seven digits, no point"},
    {12345670.0f, " 1.234567E+07 ", "n + e = 8"},
    {0.1f, " .1 ", "one tenth"},
    {0.3f, " .3 ", "0.3 is 0.300000011920..."},
    {1.1f, " 1.1 ", "1.1 is 1.10000002384..."},
    {100.0f, " 100 ", "trailing zeros written"},
    {1.0f, " 1 ", "one"},
    {1E+06f, " 1000000 ", "e = 6"},
    {16777216.0f, " 1.677722E+07 ", "2^24, rounded up"},
    {1E+10f, " 1E+10 ", "an exact power of ten"},
    {1E-10f, " 1E-10 ", "a two-digit negative exponent"},
    // Denormals have fewer than seven digits of their own: the float nearest
    // 3E-39 is 3.0000006459...E-39.
    {3.0E-39f, " 3.000001E-39 ", "a denormal"},
};

TEST(NumberFormatTest, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Format(c.value), c.text) << c.why << " (" << std::hexfloat << c.value << ")";
  }
}

TEST(NumberFormatTest, WidestFormIsFourteen) {
  EXPECT_EQ(Format(FLT_MAX).size(), 14u);
  EXPECT_EQ(Format(-FLT_MAX).size(), 14u);
  EXPECT_EQ(Format(12.0f).size(), 4u);
  EXPECT_EQ(Format(1000000.0f).size(), 9u);
}

// The oracle: the exact decimal value of the float from the C library (a float
// has at most 112 significant digits, so %.120e prints every one with no
// rounding), rounded half up at the eighth digit and laid out by the rule.
std::string Oracle(float value) {
  if (value == 0.0f) return " 0 ";
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(value));
  const char* p = exact;
  std::string sign = " ";
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  // p: "d.ddd...e+XX"
  std::string digits(1, p[0]);
  digits.append(p + 2, 120);
  const int first_power = std::atoi(std::strchr(p, 'e') + 1);

  long seven = std::stol(digits.substr(0, 7));
  int power = first_power;  // Of the first digit of seven.
  if (digits[7] >= '5') ++seven;
  if (seven == 10000000) {
    seven = 1000000;
    ++power;
  }
  std::string d = std::to_string(seven);
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  const int n = static_cast<int>(d.size());
  const int e = power - (n - 1);

  std::string body;
  if (e >= -7 && e <= 7 && n + e <= 7) {
    if (e >= 0) {
      body.append(d).append(static_cast<std::size_t>(e), '0');
    } else {
      // Zeros in front until there is a digit for every decimal place,
      // then the point before the last -e of them.
      const std::size_t places = static_cast<std::size_t>(-e);
      std::string padded(places > d.size() ? places - d.size() : 0, '0');
      padded.append(d);
      body.append(padded, 0, padded.size() - places).append(1, '.');
      body.append(padded, padded.size() - places, places);
    }
  } else {
    body.append(1, d[0]);
    if (n > 1) body.append(1, '.').append(d, 1, std::string::npos);
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E%+03d", power);
    body.append(exponent);
  }
  return sign + body + " ";
}

TEST(NumberFormatTest, OracleAgreesOnTheTable) {
  for (const Case& c : kCases) EXPECT_EQ(Oracle(c.value), c.text) << c.why;
}

TEST(NumberFormatTest, RandomFloatsMatchTheExactOracle) {
  std::mt19937 random(20240601u);
  int failures = 0;
  int checked = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    // Random bits cover every exponent evenly; skip infinity and NaN.
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    if (((bits >> 23) & 0xFFu) == 0xFFu) continue;
    const float value = FromBits(bits);
    const std::string got = Format(value);
    const std::string want = Oracle(value);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << value << ": got '" << got << "', want '" << want << "'";
    }
    ++checked;
  }
  EXPECT_GT(checked, 199000);
}

TEST(NumberFormatTest, NeighboursOfPowersOfTenMatchTheOracle) {
  // Where the forms change and the carries ripple: the floats around 10^a
  // and around 10^a * (1 - 5e-8), where the eighth digit decides a carry.
  for (int a = -45; a <= 38; ++a) {
    for (double scale : {1.0, 1.0 - 5e-8}) {
      char literal[64];
      std::snprintf(literal, sizeof literal, "%.17ge%d", scale, a);
      const float centre = std::strtof(literal, nullptr);
      if (centre == 0.0f || centre > FLT_MAX) continue;
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(centre);
      for (std::uint32_t b = bits > 3 ? bits - 3 : 1; b <= bits + 3; ++b) {
        if (((b >> 23) & 0xFFu) == 0xFFu) continue;
        const float value = FromBits(b);
        EXPECT_EQ(Format(value), Oracle(value)) << std::hexfloat << value;
        EXPECT_EQ(Format(-value), Oracle(-value)) << std::hexfloat << -value;
      }
    }
  }
}

TEST(NumberFormatTest, LeavesTheRestOfTheBufferAlone) {
  char out[kNumberTextMax + 4];
  std::memset(out, '#', sizeof out);
  const std::size_t length = FormatNumber(-FLT_MAX, out);
  ASSERT_EQ(length, 14u);
  for (std::size_t i = length; i < sizeof out; ++i) EXPECT_EQ(out[i], '#');
}

}  // namespace

}  // namespace number_format_test
