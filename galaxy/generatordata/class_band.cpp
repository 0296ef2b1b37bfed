/*
 * Scores a value against a band as e^-(slope * (x - peak))^2. The constructor works out one slope
 * for each side, so Evaluate only picks the side, holds x within reach and applies the
 * exponential.
 */
#include "galaxy/generatordata/class_band.h"

#include "galaxy/generator/constants.h"

namespace {

// -ln 0.3 with 0.3 built as 3 / 10.
WideFloat NegativeLnPointThree() {
  const WideFloat k = WideFloat::Divide(WideFloat::FromInt(3), WideFloat::FromInt(10));
  const WideFloat l = WideFloat::Ln(k);
  return WideFloat::FromMantissa(-l.mantissa, l.exponent);
}

}  // namespace

ClassBand::ClassBand(const WideFloat& lowBound, const WideFloat& peakValue, const WideFloat& highBound, bool hard)
    : strict(hard ? 1 : 0), set(1), low(lowBound), peak(peakValue), high(highBound) {
  lowSlope = Steepness(low, peak);
  highSlope = Steepness(high, peak);
}

WideFloat ClassBand::Steepness(const WideFloat& bound, const WideFloat& reference) {
  WideFloat d = bound;
  d -= reference;
  const WideFloat s = WideFloat::Multiply(d, d);
  return WideFloat::Sqrt(WideFloat::Divide(NegativeLnPointThree(), s));
}

WideFloat ClassBand::Evaluate(const WideFloat& x) const {
  if (set == 0) return WideFloatOne;
  WideFloat slope;
  WideFloat held;
  if (WideFloat::Less(x, peak)) {
    if (strict != 0 && WideFloat::Less(x, low)) return WideFloatZero;
    WideFloat d = peak;
    d -= low;
    // The hold point is five widths beyond the bound, six from the peak, which bounds the
    // exponent: 0.3^(6^2) = 0.3^36. With low 150 and peak 200 the floor is 150 - 250 = -100, and
    // an x of -1000 scores as -100.
    WideFloat floor = low;
    floor -= WideFloat::Multiply(WideFloat::FromInt(5), d);
    held = WideFloat::Less(x, floor) ? floor : x;
    slope = lowSlope;
  } else {
    if (strict != 0 && WideFloat::Greater(x, high)) return WideFloatZero;
    WideFloat d = high;
    d -= peak;
    WideFloat ceiling = high;
    ceiling += WideFloat::Multiply(WideFloat::FromInt(5), d);
    held = WideFloat::Greater(x, ceiling) ? ceiling : x;
    slope = highSlope;
  }
  held -= peak;
  const WideFloat y = WideFloat::Multiply(slope, held);
  const WideFloat power = WideFloat::Negate(WideFloat::Multiply(y, y));
  return WideFloat::Pow(EulerE, power);
}
