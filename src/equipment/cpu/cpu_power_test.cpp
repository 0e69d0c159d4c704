// The CPU test's powers against the host's maths library, and the rule for
// negative bases through the error trap.
#include "equipment/cpu/cpu_power.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/virtual_pc/headless/headless_pc.h"
#include "platform/machine.h"

// Everything below is this file's own, kept apart from the test files built with it.
namespace cpu_power_test {

namespace {

// Within a few units in the last place of a double.
void ExpectClose(double got, double want, const char* what) {
  if (want == 0.0 || std::isinf(want)) {
    EXPECT_EQ(got, want) << what;
  } else {
    EXPECT_LE(std::fabs(got - want) / std::fabs(want), 4 * DBL_EPSILON) << what << " " << got;
  }
}

TEST(CpuPowerTest, LogarithmAndExponentialOverTheDoubleRange) {
  for (double v : {1e-310, 2.2250738585072014e-308, 1e-300, 1e-5, 0.3, 0.7071, 1.0, 1.4143, 2.0,
                   3.0, 10.0, 12345.678, 3.4028234663852886e38, 1e300, 1.7e308}) {
    ExpectClose(NaturalLog(v), std::log(v), "ln");
  }
  EXPECT_EQ(NaturalLog(1.0), 0.0);
  for (double v : {-745.0, -700.0, -20.5, -1.0, -1e-9, 0.0, 1e-9, 0.5, 1.0, 2.302585, 88.7,
                   500.25, 709.7}) {
    ExpectClose(Exponential(v), std::exp(v), "exp");
  }
  EXPECT_EQ(Exponential(710.0), HUGE_VAL);
  EXPECT_EQ(Exponential(-746.0), 0.0);
}

TEST(CpuPowerTest, PowersAsTheTestUsesThem) {
  struct Case { double base, exponent; };
  const Case cases[] = {
      {12, 6},        {4100, 6},    {3.4028234663852886e38, 6},  // whole powers up to the largest
      {-12, 1},       {-24, 2},     {-552, 3},  {-2, 5},          // negative bases, whole exponents
      {4, 1.0 / 2},   {4, 1.0 / 3}, {2, 1.0 / 6}, {1.2599210739135742, 1.0 / 5},  // roots
      {41.4, 0.75},   {7.5, -2},    {3, 0},
  };
  for (const Case& c : cases) ExpectClose(RealPower(c.base, c.exponent), std::pow(c.base, c.exponent), "pow");
  EXPECT_EQ(RealPower(0, 6), 0.0);
  EXPECT_EQ(RealPower(0, 1.0 / 3), 0.0);  // 0^e = 0 for e > 0
  EXPECT_EQ(RealPower(-3, 3), -27.0);
  EXPECT_EQ(RealPower(-3, 4), 81.0);
}

// Every root the test takes ends as the same single-precision value as the
// library's: the roots of the operands and of the roots before them.
TEST(CpuPowerTest, RootsConvertToTheSameSingleAsTheLibrary) {
  int mismatches = 0;
  for (int operand = 0; operand <= 4; ++operand) {
    float ours = static_cast<float>(operand), theirs = ours;
    for (int n = 1; n <= 6; ++n) {
      ours = static_cast<float>(RealPower(ours, 1.0 / n));
      theirs = static_cast<float>(std::pow(static_cast<double>(theirs), 1.0 / n));
      if (ours != theirs) ++mismatches;
    }
  }
  for (int k = 1; k <= 4000; ++k) {
    const double base = k / 64.0;
    for (int n = 2; n <= 6; ++n) {
      if (static_cast<float>(RealPower(base, 1.0 / n)) !=
          static_cast<float>(std::pow(base, 1.0 / n)))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CpuPowerTest, WholeNumbersAndFloor) {
  struct Case { double value; bool whole; double floor; };
  const Case cases[] = {
      {0, true, 0},          {3, true, 3},       {-4, true, -4},         {0.5, false, 0},
      {4.999999, false, 4},  {-0.5, false, -1},  {-2.25, false, -3},     {1.0 / 3, false, 0},
      {4503599627370495.5, false, 4503599627370495.0},  {1.5e19, true, 1.5e19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWhole(c.value), c.whole) << c.value;
    EXPECT_EQ(Floor(c.value), c.floor) << c.value;
  }
}

std::vector<ErrorCode> gCodes;
TrapAnswer RecordAndSkip(ErrorCode code) {
  gCodes.push_back(code);
  return TrapAnswer::SkipStep;
}

TEST(CpuPowerTest, NegativeBaseWithFractionalExponentFailsWith5) {
  HeadlessPc h;
  gCodes.clear();
  ArmErrorTrap(RecordAndSkip);
  EXPECT_EQ(Power(-8, 1.0 / 3), std::nullopt);
  EXPECT_EQ(Power(-8, 3), std::optional<double>(-512));
  EXPECT_EQ(Power(8, 1.0 / 3), std::optional<double>(RealPower(8, 1.0 / 3)));
  EXPECT_EQ(gCodes, std::vector<ErrorCode>{kIllegalFunctionCall});

  // With no trap armed the program ends with the message.
  DisarmErrorTrap();
  const RunResult result = h.Run([] { (void)Power(-2, 0.5); });
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.message, "Illegal function call");
}

}  // namespace

}  // namespace cpu_power_test
