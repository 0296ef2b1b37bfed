// Checks shared by the generator's formula tests: exact WideFloat bits and
// closeness to a double.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "galaxy/generator/wide_float.h"

namespace wide_float_checks {

inline double ToDouble(const WideFloat& v) {
  return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent);
}

inline WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

inline ::testing::AssertionResult SameBits(const WideFloat& got, const WideFloat& expected) {
  if (got.mantissa == expected.mantissa && got.exponent == expected.exponent) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got {" << got.mantissa << ", " << got.exponent << "}, expected {"
                                       << expected.mantissa << ", " << expected.exponent << "}";
}

inline ::testing::AssertionResult Near(const WideFloat& got, double expected, double relative) {
  const double value = ToDouble(got);
  if (std::fabs(value - expected) <= relative * std::fabs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << value << " is not within " << relative << " of " << expected;
}

// A random source that hands out a fixed list of numbers and counts them.
struct ScriptedRandom {
  std::vector<uint32_t> numbers;
  size_t taken = 0;
  uint32_t Next() { return numbers.at(taken++); }
};

}  // namespace wide_float_checks
