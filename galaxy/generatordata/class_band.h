// ClassBand (also ClassCriterion): one graded numeric condition of the class
// tables. A set band scores 1 at its peak and falls as a Gaussian to 0.3 at
// its low and high bounds; a strict band scores 0 outside [low, high], a
// non-strict one never falls below 0.3^36 (the value is held at five band
// widths). An absent band (all fields zero) scores 1.
//
// Bands are built once at start-up and read from any thread. A bound equal to
// the peak gives that side a steepness of 0 (the side is flat at 1).
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

struct ClassBand {
  uint8_t strict = 0;  // the hard flag
  uint8_t set = 0;     // enabled: 1 for a constructed band, 0 for a cleared one
  WideFloat low;
  WideFloat peak;
  WideFloat high;
  WideFloat lowSlope;
  WideFloat highSlope;

  ClassBand() = default;
  ClassBand(const WideFloat& low, const WideFloat& peak, const WideFloat& high, bool strict);

  // sqrt(-ln 0.3 / (bound - peak)^2) in WideFloat arithmetic.
  static WideFloat Steepness(const WideFloat& bound, const WideFloat& peak);

  void Clear() { *this = ClassBand(); }
  // The score of x in [0, 1].
  WideFloat Evaluate(const WideFloat& x) const;
};
static_assert(sizeof(ClassBand) == 44, "two flag bytes, two bytes of padding, five WideFloats");

using ClassCriterion = ClassBand;

// Open ends of the tables: -1 x 10^10 and 1 x 10^10.
inline constexpr WideFloat kOpenLow{-16777216, 10};
inline constexpr WideFloat kOpenHigh{16777216, 10};
