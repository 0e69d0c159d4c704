// Powers for the CPU arithmetic test, in double precision, with the rule for
// negative bases. The program carries no maths library, so the power of a
// fractional exponent is worked out here from its own logarithm and
// exponential.
#pragma once

#include <optional>

// Whether a number is a whole number.
bool IsWhole(double value);
// The largest whole number not above value.
double Floor(double value);

// base^exponent: the ordinary power for base >= 0 (0^e = 0 for e > 0); for a
// negative base and a whole exponent |base|^exponent, negated when the
// exponent is odd. A negative base with a fractional exponent has no real
// power: the caller keeps it away (Power below).
double RealPower(double base, double exponent);

// The power as a step of the test: a negative base with a fractional
// exponent fails with 5 (illegal function call) through the error trap; on
// SkipStep there is no value and the step that wanted it has no effect.
std::optional<double> Power(double base, double exponent);

// The natural logarithm of a positive number and e^x, to within a few units
// in the last place of a double.
double NaturalLog(double value);
double Exponential(double value);
