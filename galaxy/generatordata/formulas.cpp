/*
 * Evaluates orbital, tidal and material phase formulas in WideFloat arithmetic, without shared
 * mutable state. The orbital functions stand alone, while the phase and vapour functions build on
 * the helpers for powers of e and for the phase line. Zero checks come before the divisions they
 * guard, and the grouping of operations is part of the result.
 */
#include "galaxy/generatordata/formulas.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"

namespace formulas_detail {

// e^y with the generator's power of e.
WideFloat ExpE(const WideFloat& y) { return WideFloat::Pow(EulerE, y); }

// -1 / ((Ln(P / Pt) x Rm) / L - 1 / Tt): the phase-change temperature of a
// Clausius-Clapeyron line through the triple point.
WideFloat PhaseLine(const WideFloat& lnPressureRatio, const WideFloat& rm, const WideFloat& heat,
                    const WideFloat& tripleTemperature) {
  // At the triple pressure the logarithm is 0, d becomes -1 / Tt and the result is exactly the
  // triple point up to rounding. Both heat and tripleTemperature must be nonzero.
  WideFloat d = WideFloat::Divide(WideFloat::Multiply(lnPressureRatio, rm), heat);
  d -= WideFloat::Divide(WideFloatOne, tripleTemperature);
  return WideFloat::Divide(WideFloatLiterals::kMinus1, d);
}

}  // namespace formulas_detail

WideFloat OrbitalPeriod(const WideFloat& a, const WideFloat& mass) {
  const WideFloat cube = WideFloat::Multiply(a, WideFloat::Multiply(a, a));
  const WideFloat mu = WideFloat::Multiply(mass, GravitationalConstant);
  // Testing the product rather than the mass guards the actual divisor.
  if (mu.IsZero()) return WideFloatZero;
  return WideFloat::Multiply(TwoPi, WideFloat::Sqrt(WideFloat::Divide(cube, mu)));
}

// Inverts OrbitalPeriod up to rounding. The mass is a factor here, not a divisor, so it needs no
// zero check.
WideFloat SemiMajorAxisForPeriod(const WideFloat& period, const WideFloat& mass) {
  const WideFloat turns = WideFloat::Divide(period, TwoPi);
  const WideFloat square = WideFloat::Multiply(turns, turns);
  return WideFloat::Cbrt(WideFloat::Multiply(WideFloat::Multiply(mass, GravitationalConstant), square));
}

// Same law as OrbitalPeriod with the masses added, but a^1.5 is formed from the root of a. The
// rounding can differ, so the two are not interchangeable digit for digit.
WideFloat PairPeriod(const WideFloat& a, const WideFloat& m1, const WideFloat& m2) {
  const WideFloat s = WideFloat::Sqrt(a);
  const WideFloat cube = WideFloat::Multiply(s, WideFloat::Multiply(s, s));
  const WideFloat root = WideFloat::Sqrt(WideFloat::Multiply(GravitationalConstant, WideFloat::Add(m1, m2)));
  if (root.IsZero()) return WideFloatZero;
  return WideFloat::Multiply(TwoPi, WideFloat::Divide(cube, root));
}

WideFloat StabilityLimit(const WideFloat& m1, const WideFloat& m2, const WideFloat& a, const WideFloat& e) {
  const WideFloat s1 = WideFloat::Sqrt(m1);
  const WideFloat s2 = WideFloat::Sqrt(m2);
  const WideFloat sum = WideFloat::Add(s1, s2);
  if (sum.IsZero()) return WideFloatZero;
  // a x (1 - e) is the closest approach, where the partner's pull is strongest. With masses 4 and
  // 1, a = 9 and e = 0, the result is 9 x 2 / 3 = 6: the pulls 4 / 36 and 1 / 9 match.
  const WideFloat reach = WideFloat::Multiply(a, WideFloat::Subtract(WideFloatOne, e));
  return WideFloat::Divide(WideFloat::Multiply(reach, s1), sum);
}

WideFloat HillRadius(const WideFloat& primaryMass, const WideFloat& a, const WideFloat& e, const WideFloat& mass) {
  const WideFloat three = WideFloat::FromInt(3, 0);
  const WideFloat denominator = WideFloat::Multiply(primaryMass, three);
  if (denominator.IsZero()) return WideFloatZero;
  // A mass ratio of 3e-6 gives Cbrt(1e-6) = 0.01, so the radius is a hundredth of the closest
  // approach.
  const WideFloat root = WideFloat::Cbrt(WideFloat::Divide(mass, denominator));
  return WideFloat::Multiply(root, WideFloat::Multiply(a, WideFloat::Subtract(WideFloatOne, e)));
}

WideFloat RocheLimit(const WideFloat& density, const WideFloat& radius, const WideFloat& satelliteDensity, bool fluid) {
  if (satelliteDensity.IsZero()) return WideFloatZero;
  // With equal densities the cube root is 1 and the limit is k radii, about 2.455 for a fluid
  // satellite or 1.44 for a rigid one. A satellite eight times denser than the primary halves it.
  const WideFloat k = WideFloat::FromMantissa(fluid ? kRocheFactorFluid : kRocheFactorRigid, 0);
  return WideFloat::Multiply(WideFloat::Multiply(radius, k),
                             WideFloat::Cbrt(WideFloat::Divide(density, satelliteDensity)));
}

void MaterialPhaseTemperatures(const MaterialProperties& material, const WideFloat& pressure, WideFloat* melting,
                               WideFloat* boiling) {
  using formulas_detail::PhaseLine;
  // No pressure, no phase line: the logarithm below is only taken of a
  // positive ratio.
  if (!WideFloat::Greater(pressure, WideFloatZero)) {
    *melting = WideFloatZero;
    *boiling = WideFloatZero;
    return;
  }
  const WideFloat lnRatio = WideFloat::Ln(WideFloat::Divide(pressure, material.triplePressure));
  // Below the triple pressure there is no liquid, so melting and boiling share one temperature. At
  // exactly the triple pressure the code goes on, and both formulas give the triple temperature.
  if (WideFloat::Less(pressure, material.triplePressure)) {
    const WideFloat sublimation =
        PhaseLine(lnRatio, material.specificGasConstant, material.heatOfSublimation, material.tripleTemperature);
    *melting = sublimation;
    *boiling = sublimation;
    return;
  }
  // Above the critical pressure liquid and gas no longer differ, so boiling stays at the critical
  // temperature instead of following the line further.
  if (WideFloat::Greater(pressure, material.criticalPressure)) {
    *boiling = material.criticalTemperature;
  } else {
    *boiling =
        PhaseLine(lnRatio, material.specificGasConstant, material.heatOfVaporisation, material.tripleTemperature);
  }
  // The excess is never negative here, so the sign of meltVolumeChange decides the direction: a
  // power of 0.01 raises the melting point by about 1%, while a material that shrinks on melting
  // gets a lower one.
  const WideFloat excess = WideFloat::Subtract(pressure, material.triplePressure);
  const WideFloat power =
      WideFloat::Divide(WideFloat::Multiply(excess, material.meltVolumeChange), material.heatOfFusion);
  *melting = WideFloat::Multiply(formulas_detail::ExpE(power), material.tripleTemperature);
}

WideFloat LiquidVapourAmount(const MaterialProperties& material, const WideFloat& amount, const WideFloat& temperature,
                             const WideFloat& gravity, const WideFloat& radius) {
  using formulas_detail::ExpE;
  if (amount.IsZero()) return WideFloatZero;
  if (temperature.IsZero() || radius.IsZero() || gravity.IsZero()) return WideFloatZero;
  // Vapour pressure on the liquid-vapour line through the triple point.
  const WideFloat slope =
      WideFloat::Divide(WideFloat::Negate(material.heatOfVaporisation), material.specificGasConstant);
  // Zero at the triple temperature, where pv equals the triple pressure. Warmer liquid makes this
  // negative, and the negative slope turns it into a higher vapour pressure.
  const WideFloat inverse = WideFloat::Subtract(WideFloat::Divide(WideFloatOne, temperature),
                                                WideFloat::Divide(WideFloatOne, material.tripleTemperature));
  const WideFloat pv = WideFloat::Multiply(ExpE(WideFloat::Multiply(slope, inverse)), material.triplePressure);
  // Ocean depth measure of the amount.
  const WideFloat r2 = WideFloat::Multiply(radius, radius);
  // Converts the amount to Earth oceans per squared Earth radius, so one Earth ocean on an
  // Earth-sized body gives x = 1 and f = (1 - e^-1.2) x 0.214, about 0.15.
  const WideFloat x =
      WideFloat::Divide(WideFloat::Divide(WideFloat::Multiply(amount, EarthAtmosphereMass), EarthOceanMass), r2);
  const WideFloat share = WideFloat::FromInt64(214, -3);
  WideFloat f;
  // At x = 5 the exponential form has reached 99.75% of the share, so switching to the constant
  // makes only a small step.
  if (WideFloat::Greater(x, WideFloat::FromInt64(5, 0))) {
    f = share;
  } else {
    const WideFloat rate = WideFloat::Add(WideFloatOne, WideFloat::FromInt64(2, -1));
    const WideFloat decay = ExpE(WideFloat::Multiply(WideFloat::Negate(rate), x));
    f = WideFloat::Multiply(WideFloat::Subtract(WideFloatOne, decay), share);
  }
  // Pressure times area over gravity gives a mass; with r2, gravity and pressure all relative to
  // Earth, it comes out in Earth atmosphere masses.
  return WideFloat::Divide(WideFloat::Multiply(r2, WideFloat::Multiply(f, pv)),
                           WideFloat::Multiply(gravity, StandardAtmosphere));
}

WideFloat SaturationCurve(const WideFloat& a, const WideFloat& b, const WideFloat& c) {
  using formulas_detail::ExpE;
  if (c.IsZero()) return WideFloatZero;
  const WideFloat r = WideFloat::Divide(b, c);
  const WideFloat minusTen = WideFloat::FromInt(-10, 0);
  // Both differences are negative for positive r, so their quotient is positive. At r = 0.1 the
  // curve already reaches about 0.63 a; r is not clamped, so b beyond c ends slightly above a.
  const WideFloat rise = WideFloat::Subtract(ExpE(WideFloat::Multiply(minusTen, r)), WideFloatOne);
  const WideFloat full = WideFloat::Subtract(ExpE(minusTen), WideFloatOne);
  return WideFloat::Multiply(a, WideFloat::Divide(rise, full));
}
