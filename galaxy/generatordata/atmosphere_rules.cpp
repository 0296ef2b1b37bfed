/*
 * Adjusts a planet's gases until temperature and surface pressure meet a set of atmosphere rules.
 * RealiseAtmosphereRules picks starting amounts, then loops: each pass after the first judges the
 * last temperature and pressure, changes the amounts once, and evaluates them again with
 * GreenhouseFactor and GasPhaseSplit. Pressure is corrected before temperature. Success writes the
 * results to the body; failure puts the material amounts back and appends advice to the message.
 */
#include "galaxy/generatordata/atmosphere_rules.h"

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/surface_equilibrium.h"

namespace {

using W = WideFloat;

W Max(const W& a, const W& b) { return W::Less(a, b) ? b : a; }

// Turns 8.24 mantissa and decimal exponent into a double for the messages: mantissa 25165824 is
// 1.5, so with exponent 2 the value is 150.
double FactorValue(const W& v) { return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent); }

enum class Failure { kNone, kTooCold, kTooWarm, kThickness };

}  // namespace

// The gas mass, in Earth atmospheres, that presses this hard: mass grows with area and falls with
// gravity. One standard atmosphere at Earth gravity on twice Earth's radius needs 4.
WideFloat AmountForPressure(const WideFloat& pressure, const WideFloat& gravityEarth, const WideFloat& radiusEarth) {
  return W::Divide(W::Multiply(pressure, W::Multiply(radiusEarth, radiusEarth)),
                   W::Multiply(StandardAtmosphere, gravityEarth));
}

void ThicknessPressureRange(int32_t thickness, const WideFloat& massKg, WideFloat* minimum, WideFloat* maximum,
                            WideFloat* upperBound) {
  if (thickness < 0) thickness = 0;
  if (thickness > 3) thickness = 3;
  *minimum = thickness == 0 ? WideFloatZero : ThicknessPressureBounds[thickness - 1];
  *maximum = ThicknessPressureBounds[thickness];
  *upperBound = *maximum;
  // A table maximum above 1e10 acts as open-ended, so the usable bound scales with the body: half
  // an Earth mass gives 50 standard atmospheres. *maximum keeps the table value.
  if (W::Greater(*maximum, W::FromInt64(1, 10))) {
    *upperBound = W::Multiply(W::Multiply(W::FromInt(100), W::Divide(massKg, EarthMass)), StandardAtmosphere);
  }
}

// Thickness 2 and any value without its own case, including 4, are named Normal.
const char* AtmosphereThicknessName(int32_t thickness) {
  switch (thickness) {
    case 0:
      return "eAtmosphereThickness_None";
    case 1:
      return "eAtmosphereThickness_Thin";
    case 3:
      return "eAtmosphereThickness_Thick";
    default:
      return "eAtmosphereThickness_Normal";
  }
}

// On failure the flags, state, temperature and pressure of the atmosphere are untouched, but
// gasTotal keeps the value of the last evaluation.
bool RealiseAtmosphereRules(BodyContext& ctx, const AtmosphereRules& rules, int32_t authoredThickness,
                            WideFloat& gasTotal, oStringA* message) {
  BodyAtmosphere& a = ctx.atmosphere;
  MaterialAmounts* m = a.materials;
  const W gE = ctx.gravityEarth;
  const W rE = ctx.radiusEarth;
  auto amount = [&](const W& p) { return AmountForPressure(p, gE, rE); };
  const W s = W::Multiply(rE, rE);
  // Holds 13 records, so eMaterials_Count must not grow beyond that without enlarging it.
  MaterialAmounts saved[13];
  for (int32_t i = 0; i < eMaterials_Count; ++i) saved[i] = m[i];

  const int32_t main = rules.oceanMaterial;
  const int32_t filler = rules.fillGas;
  const int32_t greenhouse = rules.traceGas;
  const uint32_t bit = rules.lifeMask;
  // With the bit already set, the present amounts are kept and only clamped into the allowed
  // partial pressures. Otherwise all materials are emptied and the main one, oxygen and the filler
  // are seeded.
  if (a.liquidFlags & bit) {
    for (int32_t i = 0; i < eMaterials_Count; ++i) {
      m[i].total = Clamp(m[i].total, amount(rules.minPartialPressure[i]), amount(rules.maxPartialPressure[i]));
    }
  } else {
    for (int32_t i = 0; i < eMaterials_Count; ++i) m[i] = MaterialAmounts{};
    m[main].total = W::Multiply(W::Multiply(W::FromInt(262), rules.oceanFactor), s);
    const W two = W::FromInt(2);
    m[eMaterials_Oxygen].total = amount(W::Divide(
        W::Add(rules.minPartialPressure[eMaterials_Oxygen], rules.maxPartialPressure[eMaterials_Oxygen]), two));
    m[filler].total =
        amount(W::Divide(W::Add(rules.minPartialPressure[filler], rules.maxPartialPressure[filler]), two));
  }
  // Applies to both branches and replaces the clamped amount: the greenhouse gas starts at a tenth
  // of its maximum.
  m[greenhouse].total = amount(W::Divide(rules.maxPartialPressure[greenhouse], W::FromInt(10)));

  W pMin = rules.minSurfacePressure;
  W pMax = rules.maxSurfacePressure;
  // 4 leaves the rules' own pressure range in force; other values replace it, with pMax taking the
  // mass-scaled upper bound.
  if (authoredThickness != 4) {
    W maximum;
    ThicknessPressureRange(authoredThickness, W::SumOfFour(ctx.composition.mass), &pMin, &maximum, &pMax);
  }

  const W half = W::FromRatio<0>(1, 2);
  const W two = W::FromInt(2);
  const W hundred = W::FromInt(100);
  W t = WideFloatZero;
  W p = WideFloatZero;
  bool first = true;
  Failure failure = Failure::kThickness;  // also the end of the pass limit
  // Captures p by reference, so the split uses the pressure of the latest evaluation.
  auto splitMain = [&](const W& temperature) { GasPhaseSplit(m, main, temperature, p, gE, rE); };
  auto reduceFiller = [&]() {
    // The minimum step of 0.01 lets halving reach zero: 0.015 falls to 0.005, and the next call
    // empties it.
    const W d = Max(W::Divide(m[filler].total, two), W::FromInt64(1, -2));
    if (W::Greater(m[filler].total, d)) {
      m[filler].total = W::Subtract(m[filler].total, d);
      m[filler].gas = W::Subtract(m[filler].gas, d);
    } else {
      m[filler].total = WideFloatZero;
      m[filler].gas = WideFloatZero;
    }
  };
  // The first pass only evaluates. Success is tested at the start of a pass, so the last pass's
  // evaluation is never judged and the loop ends with kThickness.
  for (int32_t pass = 0; pass < kMaxRulePasses; ++pass) {
    if (!first) {
      if (W::Less(p, pMin)) {
        // Grows the filler by half, but by at least 0.1, so an empty filler can start: 0 becomes
        // 0.1, and 1 becomes 1.5.
        const W d = Max(W::Divide(m[filler].total, two), W::FromInt64(1, -1));
        m[filler].total += d;
        m[filler].gas += d;
      } else if (W::Greater(p, pMax)) {
        // Filler goes first while the planet is not too warm. When it is too warm or the filler is
        // gone, the main material is halved as long as it exceeds s, the squared Earth radii.
        if (!m[filler].total.IsZero() && !W::Greater(t, rules.maxTemperature)) {
          reduceFiller();
        } else if (W::Greater(m[main].total, s)) {
          m[main].total = W::Divide(m[main].total, two);
          splitMain(W::Less(t, rules.maxTemperature) ? t : rules.maxTemperature);
          reduceFiller();
        } else if (m[filler].total.IsZero()) {
          failure = Failure::kThickness;
          break;
        } else {
          reduceFiller();
        }
      } else if (W::Less(t, rules.coldLimit)) {
        // Below coldLimit no greenhouse gas is tried.
        failure = Failure::kTooCold;
        break;
      } else if (W::Less(t, rules.minTemperature)) {
        // Estimated partial pressure of the greenhouse gas; once it passes the maximum, adding
        // more is no longer allowed.
        const W share = W::Multiply(W::Divide(m[greenhouse].total, gasTotal), p);
        if (W::Greater(share, rules.maxPartialPressure[greenhouse])) {
          failure = Failure::kTooCold;
          break;
        }
        const W d = Max(W::Divide(m[greenhouse].total, two),
                        amount(W::Divide(rules.maxPartialPressure[greenhouse], W::FromInt(10))));
        m[greenhouse].total += d;
        m[greenhouse].gas += d;
        splitMain(rules.maxTemperature);
      } else if (!W::Greater(t, rules.maxTemperature)) {
        a.liquidFlags |= bit;
        a.surfaceTemperature = t;
        a.surfacePressure = p;
        a.state = bit == 1 ? 3 : 0;
        return true;
      } else {
        // Greenhouse gas and main material may both shrink in one pass; the planet counts as too
        // warm only when neither can.
        bool reduced = false;
        if (W::Greater(m[greenhouse].total, WideFloatZero)) {
          reduced = true;
          const W d = Max(W::Divide(m[greenhouse].total, two), W::FromInt64(1, -4));
          if (W::Greater(d, m[greenhouse].total)) {
            m[greenhouse].total = WideFloatZero;
            m[greenhouse].gas = WideFloatZero;
          } else {
            m[greenhouse].total = W::Subtract(m[greenhouse].total, d);
            m[greenhouse].gas = W::Subtract(m[greenhouse].gas, d);
          }
        }
        if (W::Greater(m[main].total, s)) {
          m[main].total = W::Divide(m[main].total, two);
          splitMain(rules.maxTemperature);
        } else if (!reduced) {
          failure = Failure::kTooWarm;
          break;
        }
      }
    }

    // Greenhouse temperature and phase split, iterated.
    W factor;
    GreenhouseFactor(m, gE, rE, &factor, &gasTotal, &p, WideFloatOne);
    t = W::Multiply(factor, a.equilibriumTemperature);
    for (int iteration = 0; iteration < 10; ++iteration) {
      // Keeps the split pressure at 100 or more, even when there is hardly any gas yet.
      const W splitPressure = W::Less(p, hundred) ? hundred : p;
      for (int32_t i = 0; i < eMaterials_Count; ++i) GasPhaseSplit(m, i, t, splitPressure, gE, rE);
      const W before = gasTotal;
      GreenhouseFactor(m, gE, rE, &factor, &gasTotal, &p, WideFloatOne);
      t = W::Multiply(factor, a.equilibriumTemperature);
      // Must come before the ratio, which divides by gasTotal.
      if (gasTotal.IsZero()) break;
      // In the very first round, before was taken from amounts not yet split here, so it cannot
      // show convergence. Later rounds stop when the gas total changes by less than a factor of
      // two: 3 to 2 stops, 10 to 2 goes on.
      if (!(first && iteration == 0)) {
        const W ratio = W::Divide(before, gasTotal);
        if (W::Less(half, ratio) && W::Less(ratio, two)) break;
      }
    }
    first = false;
  }

  if (message != nullptr) {
    switch (failure) {
      case Failure::kTooCold: {
        // Equilibrium temperature falls with the square root of distance, hence the square: 200
        // against a minimum of 250 suggests 0.64 times the distance.
        const W f = W::Square(W::Divide(t, rules.minTemperature));
        *message += oStringA::FromFormat(
            "Planet is too cold to be an %s, move it somewhere warmer\nSuggested maximum distance from star is %f "
            "times the current distance",
            rules.name, FactorValue(f));
        break;
      }
      case Failure::kTooWarm: {
        const W f = W::Square(W::Divide(t, rules.maxTemperature));
        *message += oStringA::FromFormat(
            "Planet is too warm to be an %s, move it somewhere colder\nSuggested minimum distance from star is %f "
            "times the current distance",
            rules.name, FactorValue(f));
        break;
      }
      default:
        *message += oStringA::FromFormat(
            "Unable to create %s body with the required atmosphere thickness\nThe cause of this is hard to figure "
            "out\nSuggest moving further out as most causes seem to be too hot\nSkipping trying to set this "
            "atmosphere\nRequired thickness: %s",
            rules.name, AtmosphereThicknessName(authoredThickness));
        break;
    }
  }
  for (int32_t i = 0; i < eMaterials_Count; ++i) m[i] = saved[i];
  return false;
}
