/*
 * Rounds by splitting the magnitude into whole part and rest, so the result doesn't depend on the
 * floating-point rounding mode; the spill range rounds both its ends this way.
 */
#include "game/cargo/cargo_rounding.h"

#include <cmath>
#include <utility>

int32_t RoundHalfEven(float value) {
  if (!std::isfinite(value)) return 0;
  const double magnitude = std::fabs(static_cast<double>(value));
  double whole = std::floor(magnitude);
  const double rest = magnitude - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  // Limits the value before the cast, which would be undefined beyond the int32_t range.
  if (whole > 2147483647.0) whole = 2147483647.0;
  const int32_t rounded = static_cast<int32_t>(whole);
  return value < 0.0f ? -rounded : rounded;
}

SpillRange SpillCountRange(uint32_t usedSlots, const SpillRecord& record) {
  float lo = record.minFraction;
  float hi = record.maxFraction;
  if (lo > hi) std::swap(lo, hi);
  const float used = static_cast<float>(usedSlots);
  // With 10 used slots and fractions 0.25 and 0.5 the ends are 2.5 and 5, giving 2 to 5.
  return {RoundHalfEven(used * lo), RoundHalfEven(used * hi)};
}
