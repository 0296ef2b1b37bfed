/*
 * Derives a planet's flattening, its relief height and an advice text for authors from its bulk
 * figures. The arithmetic stays in WideFloat, since terms such as the fifth power of a radius span
 * a huge range. Only the advice text converts to double, for printing. The three functions do not
 * call each other and keep no state.
 */
#include "galaxy/generatordata/planet_figures.h"

#include <cmath>

#include "galaxy/generator/constants.h"

namespace {

using W = WideFloat;

// The mantissa carries 24 fraction bits and the exponent is decimal: mantissa 25165824 with
// exponent 11 is 1.5 x 10^11.
double AxisValue(const W& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

}  // namespace

WideFloat Flattening(const WideFloat& density, const WideFloat& radius, const MassTypeComposition& composition,
                     const WideFloat& spinRate, const WideFloat massTypeDensity[4]) {
  const W mass = W::SumOfFour(composition.mass);
  // q is the ratio of centrifugal to gravitational acceleration at the equator.
  const W q = W::Divide(W::Multiply(W::Square(spinRate), W::Cube(radius)), W::Multiply(GravitationalConstant, mass));
  W core = WideFloatZero;
  for (int32_t k = 0; k < eMassTypes_Count; ++k) {
    // The first mass type above the threshold wins, so the index order of the types matters.
    if (W::Greater(composition[k], W::FromInt64(1, 16))) {
      core = massTypeDensity[k];
      break;
    }
  }
  // Density is modelled as b (1 - p x^2), with x running from 0 at the centre to 1 at the surface.
  // p and b are solved so that the surface has density `core` and the mean equals `density`.
  const W p = W::Divide(W::Subtract(density, core), W::Subtract(density, W::Multiply(W::FromRatio<0>(3, 5), core)));
  const W b = W::Divide(core, W::Subtract(WideFloatOne, p));
  const W r2 = W::Square(radius);
  const W r5 = W::Multiply(W::Multiply(r2, r2), radius);
  const W shape = W::Subtract(W::FromRatio<0>(4, 15), W::Multiply(W::FromRatio<0>(20, 105), p));
  // k is the moment of inertia of that profile over M R^2. A uniform body has p = 0 and gives k =
  // 0.4.
  const W k = W::Divide(W::Multiply(W::Multiply(W::Multiply(TwoPi, b), r5), shape), W::Multiply(mass, r2));
  const W fiveHalves = W::FromRatio<0>(5, 2);
  const W d = W::Subtract(fiveHalves, W::Multiply(W::FromRatio<0>(15, 4), k));
  // This is the Radau-Darwin relation. With k = 0.4, d is 1 and f is 1.25 q, the known result for
  // a uniform body.
  const W f = W::Divide(W::Multiply(fiveHalves, q), W::Add(WideFloatOne, W::Square(d)));
  return Clamp(f, WideFloatZero, W::FromInt64(1, -1));
}

WideFloat ReliefHeight(const MassTypeComposition& composition, const WideFloat& radius) {
  W fractions[eMassTypes_Count];
  MassTypeComposition::Fractions(composition, fractions);
  // 3355443 / 2^24 is 0.2, and a share of exactly that still counts as rocky.
  const bool rocky = !W::Greater(fractions[eMassTypes_Ice], W::FromMantissa(3355443, 0));
  const W strength = rocky ? W::FromInt64(5, 7) : W::FromInt64(1, 6);
  const W density = rocky ? W::FromInt(1000) : W::FromMantissa(44459622, 3);
  const W g = W::Divide(W::Multiply(GravitationalConstant, W::SumOfFour(composition.mass)), W::Square(radius));
  return W::Divide(W::Multiply(W::FromInt(2), strength), W::Multiply(g, density));
}

oStringA AuthoringDiagnostic(int32_t authoredClass, const WideFloat& temperature, const WideFloat& axis,
                             bool orbitsStar) {
  if (authoredClass >= 8 && authoredClass <= 18) {
    return oStringA(
        "Bodies position or mass needs to change, as more massive jovians generate more internal heat.\n"
        "Or re-classify the Jovian.");
  }
  // Every code outside 0, 1 and 8 to 18 ends here, negative ones included.
  if (authoredClass != 0 && authoredClass != 1) {
    return oStringA(
        "If this is an icy terrestrial then it is possible it is too small and hot to hold onto its ice, either "
        "move it to a colder position or change its class.");
  }
  const W low = W::Divide(W::Multiply(axis, W::Sqrt(W::Divide(temperature, W::FromInt(360)))), AstronomicalUnit);
  const W high = W::Divide(W::Multiply(axis, W::Sqrt(W::Divide(temperature, W::FromInt(265)))), AstronomicalUnit);
  const char* format = orbitsStar ? "Earthlike body could not be created here.\nSuggested semimajor axis range for "
                                    "body is:\nMin: %f AU    Max: %f AU"
                                  : "Earthlike body could not be created here.\nSuggested semimajor axis range for "
                                    "bodies parent is:\nMin: %f AU    Max: %f AU";
  return oStringA::FromFormat(format, AxisValue(low), AxisValue(high));
}
