/*
 * Derives a body's interior heat, the phase and activity of each material and the magnetic field
 * from its bulk inputs. ComputeGeology takes one of three paths: an authored record is copied and
 * ends the work, a gas-rich body goes to GasRichGeology, and a solid body is classed by its mass
 * fractions before its heat, materials and field are worked out in that order. Each path clears
 * the output before filling it. Only the solid path can end in ApplyAuthoredVolcanism, which needs
 * the phases and activities already in place.
 */
#include "galaxy/generatordata/body_geology.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"

namespace {

using W = WideFloat;

// n x 10^k: Lit(32, -2) is 0.32.
W Lit(int64_t n, int32_t k = 0) { return W::FromInt64(n, k); }
W Exp(const W& x) { return W::Pow(EulerE, x); }
W Mul(const W& a, const W& b) { return W::Multiply(a, b); }
W Div(const W& a, const W& b) { return W::Divide(a, b); }
W Add(const W& a, const W& b) { return W::Add(a, b); }
W Sub(const W& a, const W& b) { return W::Subtract(a, b); }

enum class BodyClass { kIcy, kRocky, kMetallic };

// 7 + 1/2: the peak activity.
W PeakActivity() { return Add(Lit(7), W::FromRatio<0>(1, 2)); }

// Activity and vaporisation of a gas at x = Ti / Tb - 1 above its boiling
// point. x at or below 0 (a temperature so close to boiling that the ratio
// truncates to 1) has no activity: the logarithm below is only taken of a
// positive x.
void GasActivity(const W& x, MaterialState* state) {
  if (W::Greater(x, Lit(50)) || !W::Greater(x, WideFloatZero)) {
    state->activity = WideFloatZero;
  } else {
    // The curve is scale * x * e^(-x^2 / 200), with x folded into the exponent as ln x. It peaks
    // at x = 10, where scale cancels the 10 * e^-0.5 and leaves 7.5.
    const W scale = Div(PeakActivity(), Mul(Lit(10), Exp(Lit(-5, -1))));
    const W spread = Div(WideFloatOne, Mul(Lit(2), Lit(1, 2)));
    state->activity = Mul(scale, Exp(Sub(W::Ln(x), Mul(W::Square(x), spread))));
  }
  // Set even where the activity was cut to 0: e^(0.6x) - 1 keeps growing past x = 50.
  state->vaporisation = Sub(Exp(Mul(Lit(6, -1), x)), WideFloatOne);
}

// y is the position between melting (0) and boiling (1). The division by e^0.5 - 1 pins the ends
// at 0 and 7.5; halfway gives about 3.3.
W LiquidActivity(const W& y) {
  const W half = Lit(5, -1);
  return Mul(Div(Sub(Exp(Mul(half, y)), WideFloatOne), Sub(Exp(half), WideFloatOne)), PeakActivity());
}

// Rescales the activities into the authored strength's band.
void ApplyAuthoredVolcanism(GeologyState* out, uint8_t strength, const W& massEarth) {
  // The dominant intensity: the largest liquid one if any material is
  // liquid, else the largest gas one.
  W best = WideFloatZero;
  // Phase 2 here means no liquid seen yet. The first liquid replaces any gas result, even a larger
  // one, and from then on gases are ignored.
  int32_t bestPhase = 2;
  for (const MaterialState& m : out->materials.entries) {
    const W intensity = SaturationCurve(m.activity, m.primaryAmount, massEarth);
    if (m.phase == 1) {
      if (bestPhase == 2 || W::Greater(intensity, best)) {
        best = intensity;
        bestPhase = 1;
      }
    } else if (m.phase == 2 && bestPhase == 2 && W::Greater(intensity, best)) {
      best = intensity;
    }
  }
  // A band starts where the band of the code below ends. The index stays valid because
  // ComputeGeology calls this only for codes below kVolcanismStrengthUnset.
  const W lo = strength == 0 ? WideFloatZero : VolcanismStrengthBounds[strength - 1];
  const W& hi = VolcanismStrengthBounds[strength];
  // Nothing erupts, so there is nothing to scale, and the division by best below would have a zero
  // divisor.
  if (best.IsZero()) return;
  if (!W::Less(best, lo) && !W::Greater(best, hi)) return;
  W target = Div(Add(lo, hi), Lit(2));
  if (W::Greater(target, Lit(6))) target = Lit(6);
  const W factor = Div(target, best);
  // One factor for all materials keeps the ratios between their activities; phases and
  // vaporisation are untouched.
  for (MaterialState& m : out->materials.entries) m.activity = Mul(m.activity, factor);
}

void GasRichGeology(GeologyState* out, const GeologyInputs& in) {
  out->Clear();
  MaterialState gas;
  gas.phase = 2;
  GeologyState::FillMaterials(out->materials, gas);
  out->hasSolidSurface = 0;
  out->internalHeatIndex = WideFloatZero;
  out->totalHeatIndex = WideFloatZero;
  out->internalTemperature = WideFloatZero;
  const W m = Div(W::SumOfFour(in.composition.mass), EarthMass);
  const W m2 = W::Square(m);
  const W m3 = Mul(m2, m);
  // Cubic in Earth masses, rising over all positive m: ten Earth masses give 0.639 - 0.978 + 14.7
  // = 14.361.
  const W x = Add(Sub(Mul(Lit(639, -6), m3), Mul(Lit(978, -5), m2)), Mul(Lit(147, -2), m));
  out->magneticMoment = x;
  out->magnetosphereRadius = MagnetosphereRadius(in.flux, x);
}

}  // namespace

void SetMaterialPhase(const WideFloat& temperature, const WideFloat& melting, const WideFloat& boiling,
                      MaterialState* state) {
  // Boiling is tested first, so a material whose boiling point lies at or below its melting point
  // goes straight from solid to gas. It also means the liquid branch runs only when boiling is
  // above melting, which keeps its divisor from being zero.
  if (W::Greater(temperature, boiling)) {
    state->phase = 2;
    GasActivity(Sub(Div(temperature, boiling), WideFloatOne), state);
  } else if (W::Greater(temperature, melting)) {
    state->phase = 1;
    state->activity = LiquidActivity(Div(Sub(temperature, melting), Sub(boiling, melting)));
    state->vaporisation = WideFloatZero;
  } else {
    state->phase = 0;
    state->activity = WideFloatZero;
    state->vaporisation = WideFloatZero;
  }
}

// Scales as (moment^2 / s)^(1/6), where s is the flux relative to the Sun's at one astronomical
// unit. A moment of 8 at s = 1 gives 64^(1/6) = 2, so 20 Earth radii. Squaring drops the sign that
// a retrograde spin gives the moment.
WideFloat MagnetosphereRadius(const WideFloat& flux, const WideFloat& moment) {
  const W r0 = Mul(EarthRadius, Lit(10));
  const W k = Div(Mul(AstronomicalUnit, AstronomicalUnit), SolarLuminosity);
  const W floor = Lit(1, -2);
  const W s = Mul(W::Less(flux, floor) ? floor : flux, k);
  return Mul(W::Pow(Div(Mul(moment, moment), s), Div(WideFloatOne, Lit(6))), r0);
}

void GeologyFromAuthored(GeologyState* out, const MassTypeComposition& composition, const AuthoredGeology& authored) {
  out->Clear();
  const W m = Div(W::SumOfFour(composition.mass), EarthMass);
  W fractions[eMassTypes_Count];
  MassTypeComposition::Fractions(composition, fractions);
  // Strictly below a tenth: a body at exactly 0.1 has no solid surface here, while ComputeGeology
  // sends only fractions above 0.1 to the gas-rich path.
  out->hasSolidSurface = W::Less(fractions[eMassTypes_Gas], Lit(1, -1)) ? 1 : 0;
  for (uint32_t i = 0; i < MaterialStateArray::kCount; ++i) {
    MaterialState& s = out->materials.entries[i];
    s.activity = W::FromFloat(authored.materials[i].activity, 0);
    s.vaporisation = WideFloatZero;
    // Each material is given the whole body's mass in Earth masses, not a share of it.
    s.primaryAmount = m;
    s.isMajor = 0;
    s.secondaryAmount = WideFloatZero;
    s.phase = authored.materials[i].phase;
  }
  out->internalHeatIndex = W::FromFloat(authored.internalHeatIndex, 0);
  out->totalHeatIndex = W::FromFloat(authored.totalHeatIndex, 0);
  out->magneticMoment = W::FromFloat(authored.magneticMoment, 0);
  out->magnetosphereRadius = W::FromFloat(authored.magnetosphereRadius, 0);
  out->internalTemperature = W::FromFloat(authored.internalTemperature, 0);
}

void ComputeGeology(GeologyState* out, const GeologyInputs& in) {
  if (in.authoredGeology != nullptr) {
    GeologyFromAuthored(out, in.composition, *in.authoredGeology);
    return;
  }
  W f[eMassTypes_Count];  // Metal, Rock, Ice, Gas
  // Indexed by the positions noted above, unlike the Fractions result in GeologyFromAuthored,
  // which is indexed by the eMassTypes_ constants.
  MassTypeComposition::FractionsReversed(in.composition, f);
  if (W::Greater(f[3], Lit(1, -1))) {
    GasRichGeology(out, in);
    return;
  }

  BodyClass bodyClass;
  bool pure;
  // Tested in order, ice first. Ice 0.3, rock 0.5 and metal 0.2 fail the first test, then pass the
  // second with 0.8 and are rocky but not pure, so no material gets isMajor.
  if (W::Greater(f[2], Lit(4, -1))) {
    bodyClass = BodyClass::kIcy;
    pure = true;
  } else if (W::Greater(Add(f[2], f[1]), Lit(6, -1))) {
    bodyClass = BodyClass::kRocky;
    pure = W::Less(f[2], Lit(1, -2));
  } else {
    bodyClass = BodyClass::kMetallic;
    pure = W::Greater(f[0], Lit(99, -2));
  }

  // Tidal index, size, mass and the decay of the interior's heat with age.
  const W distance = Div(in.semiMajorAxis, AstronomicalUnit);
  // Falls with the cube of the distance: one Earth mass at 0.001 astronomical units on a circular
  // orbit gives 7e-11 / 1e-9 = 0.07, worth 105 degrees in ti below.
  const W tidal = Div(Mul(Lit(7, -11), Div(in.primaryMass, EarthMass)),
                      Mul(Sub(WideFloatOne, in.eccentricity), Mul(W::Square(distance), distance)));
  const W r = Div(in.radius, EarthRadius);
  const W m = Div(W::SumOfFour(in.composition.mass), EarthMass);
  // k0 is e^0.47, which makes decay exactly cancel to 1 for one Earth radius at an age of 4.7
  // billion years. At half that radius the same age leaves e^-0.47, about 0.63.
  const W k0 = Div(WideFloatOne, Exp(Mul(Lit(-1, -1), Add(Lit(4), Lit(7, -1)))));
  const W age = Div(in.systemAge, Mul(Lit(1, 9), SecondsPerYear));
  // Below a thousandth of an Earth radius the divisions by r are skipped and heat becomes 0,
  // leaving only the tide to warm the body.
  const bool tiny = W::Less(r, Lit(1, -3));
  const W decay = tiny ? WideFloatZero : Mul(k0, Exp(Div(Mul(Lit(-1, -1), age), r)));

  // Internal heat index: 1 for an Earth-like body.
  const W c = Add(Mul(Lit(32, -2), Lit(40)), Lit(68, -2));
  const W w = Div(WideFloatOne, c);
  const W p1 = tiny ? WideFloatZero : Div(Mul(Mul(Lit(2, -1), decay), W::Square(m)), r);
  const W p2 = Add(Mul(Mul(f[0], m), Mul(Lit(40), w)), Mul(Mul(f[1], m), w));
  const W heat = Add(p1, Mul(Mul(Lit(8, -1), decay), p2));

  out->Clear();
  out->hasSolidSurface = 1;
  const W ti = Clamp(Add(Mul(Lit(1200), heat), Mul(Lit(1500), tidal)), Lit(20), Lit(10000));
  out->internalTemperature = ti;

  const W pressure = Lit(1, 5);
  for (int32_t i = 0; i < eMaterials_Count; ++i) {
    const MaterialProperties& g = MaterialTable[i];
    MaterialState& s = out->materials.entries[i];
    s.isMajor = 0;
    W melting, boiling;
    MaterialPhaseTemperatures(g, pressure, &melting, &boiling);
    SetMaterialPhase(ti, melting, boiling, &s);
    W test;
    switch (bodyClass) {
      case BodyClass::kIcy:
        s.primaryAmount = Mul(Mul(g.iceFraction, f[2]), m);
        s.secondaryAmount = WideFloatZero;
        test = g.iceFraction;
        break;
      case BodyClass::kRocky:
        s.primaryAmount = Mul(Mul(g.rockFraction, f[1]), m);
        s.secondaryAmount = Add(WideFloatZero, Mul(Mul(g.iceFraction, f[2]), m));
        test = g.rockFraction;
        break;
      case BodyClass::kMetallic:
        s.primaryAmount = Mul(Mul(g.metalFraction, f[0]), m);
        s.secondaryAmount =
            Add(Add(WideFloatZero, Mul(Mul(g.rockFraction, f[1]), m)), Mul(Mul(g.iceFraction, f[2]), m));
        test = g.metalFraction;
        break;
    }
    if (pure && W::Greater(test, Lit(2, -1))) s.isMajor = 1;
  }

  // Heat indices and the magnetic moment.
  const W rot = Div(Mul(in.spinRate, SecondsPerDay), TwoPi);
  W moment;
  switch (bodyClass) {
    case BodyClass::kIcy: {
      // Heat 0.5 and tide 0.4 give an internal index of 2 and a total of 2.4 / 4 = 0.6.
      const W fourB = Mul(Lit(4), heat);
      out->internalHeatIndex = fourB;
      out->totalHeatIndex = Div(Add(fourB, tidal), Lit(4));
      const W spin = W::Less(in.spinRate, WideFloatZero) ? W::Negate(in.spinRate) : in.spinRate;
      moment = Mul(Add(fourB, W::Square(tidal)), Div(Mul(spin, SecondsPerDay), TwoPi));
      break;
    }
    case BodyClass::kRocky:
      out->internalHeatIndex = heat;
      out->totalHeatIndex = Add(heat, tidal);
      moment = Mul(W::Square(Div(f[0], Lit(32, -2))), Mul(rot, heat));
      break;
    case BodyClass::kMetallic:
      out->internalHeatIndex = WideFloatZero;
      out->totalHeatIndex = Mul(Lit(1, -2), tidal);
      moment = Mul(Mul(rot, heat), Lit(25, -1));
      break;
  }
  out->magneticMoment = moment;
  out->magnetosphereRadius = MagnetosphereRadius(in.flux, moment);

  // Runs last and changes activities only, so temperature, heat indices and field still describe
  // the computed body.
  if (in.authoredVolcanismStrength < kVolcanismStrengthUnset) {
    ApplyAuthoredVolcanism(out, in.authoredVolcanismStrength, m);
  }
}
