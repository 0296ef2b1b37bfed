/*
 * Tests ComputeGeology, which turns a body's composition, size, spin, age and orbit into heat
 * indices, internal temperature, magnetic field and a phase, activity and amounts for each
 * material. Inputs builds an Earth-like body that the tests then bend, while HeatIndex, TidalIndex
 * and DominantIntensity restate the rules in doubles for comparison. The composition decides
 * first: gas-rich bodies have no surface, and the rest are treated as icy, rocky or metallic.
 * Authored data then either rescales the volcanic activity or replaces the computed geology
 * altogether. The phase rule and the magnetosphere formula are also tested directly.
 */
#include "galaxy/generatordata/body_geology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/formulas.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace body_geology_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;
constexpr double kAu = 1.49598e11;
constexpr double kSolarLuminosity = 3.839e26;
// 365.25 days of 86400 seconds.
constexpr double kYear = 31557600.0;
constexpr double kDay = 86400.0;

double D(const WideFloat& v) { return ToDouble(v); }

// The heat index in doubles.
double HeatIndex(double f0, double f1, double m, double r, double ageGyr) {
  // Takes the metal fraction, the rock fraction, then mass and radius in Earths. Tiny bodies stop
  // here, before the divisions by r.
  if (r < 0.001) return 0.0;
  // Scaled so that the Earth gives 1: at 4.7 Gyr and r = 1 the two exponentials cancel, and 0.32 x
  // 40 + 0.68 = 13.48 cancels w, leaving 0.2 + 0.8. Smaller bodies cool faster because the age is
  // divided by r.
  const double decay = std::exp(0.47) * std::exp(-0.1 * ageGyr / r);
  const double w = 1.0 / 13.48;
  return 0.2 * decay * m * m / r + 0.8 * decay * (f0 * m * 40 * w + f1 * m * w);
}

double TidalIndex(double primaryKg, double aMetres, double e) {
  const double d = aMetres / kAu;
  // The pull falls with the cube of the distance and grows as the eccentricity nears 1, where the
  // divisor would vanish. For the Earth and the Sun it is about 2.4e-5.
  return 7e-11 * (primaryKg / kEarthMass) / ((1 - e) * d * d * d);
}

// An Earth-sized body on the Earth's orbit, one turn a day, 4.7 Gyr old,
// with the given mass fractions (Gas, Ice, Rock, Metal).
GeologyInputs Inputs(double gas, double ice, double rock, double metal, double massEarth = 1.0) {
  // Only the masses follow massEarth. The radius stays one Earth radius, so tests of small or
  // heavy bodies set it themselves where it matters.
  GeologyInputs in;
  const double kg = massEarth * kEarthMass;
  const double share[4] = {gas, ice, rock, metal};
  for (int k = 0; k < 4; ++k) in.composition[k] = share[k] == 0 ? WideFloatZero : W(share[k] * kg);
  in.radius = W(kEarthRadius);
  in.spinRate = W(2 * M_PI / kDay);
  in.systemAge = W(4.7e9 * kYear);
  in.primaryMass = W(1.98892e30);
  in.semiMajorAxis = W(kAu);
  in.eccentricity = W(0.0167);
  // Luminosity over distance squared without the 4 pi, so about 17,150 at the Earth and not the
  // usual 1,365. MagnetosphereRadius is tested with the same convention.
  in.flux = W(kSolarLuminosity / (kAu * kAu));
  return in;
}

TEST(BodyGeologyTest, EarthLikeBodyHasUnitHeatFieldAndTenRadiusMagnetosphere) {
  GeologyState g;
  ComputeGeology(&g, Inputs(0, 0, 0.68, 0.32));
  const double tidal = TidalIndex(1.98892e30, kAu, 0.0167);
  EXPECT_EQ(g.hasSolidSurface, 1);
  EXPECT_TRUE(Near(g.internalHeatIndex, 1.0, 2e-3));
  EXPECT_TRUE(Near(g.totalHeatIndex, 1.0 + tidal, 2e-3));
  EXPECT_TRUE(Near(g.internalTemperature, 1200 + 1500 * tidal, 2e-3));
  EXPECT_TRUE(Near(g.magneticMoment, 1.0, 3e-3));
  EXPECT_TRUE(Near(g.magnetosphereRadius, 10 * kEarthRadius, 3e-3));
  // A rocky body without ice is pure: the materials that make up more than a
  // fifth of rock are major, and the amounts come from the rock column.
  for (int i = 0; i < eMaterials_Count; ++i) {
    SCOPED_TRACE(MaterialTable[i].name);
    const MaterialState& s = g.materials.entries[i];
    // The bound is strict: a material at exactly a fifth of rock is not major.
    EXPECT_EQ(s.isMajor, D(MaterialTable[i].rockFraction) > 0.2 ? 1 : 0);
    EXPECT_NEAR(D(s.primaryAmount), D(MaterialTable[i].rockFraction) * 0.68, 1e-5);
    EXPECT_TRUE(s.secondaryAmount.IsZero());
    WideFloat melting, boiling;
    MaterialPhaseTemperatures(MaterialTable[i], W(1e5), &melting, &boiling);
    const double ti = D(g.internalTemperature);
    // Phases are 0 solid, 1 liquid and 2 gas. Both comparisons are strict, so a material exactly
    // at its boiling point still counts as liquid.
    EXPECT_EQ(s.phase, ti > D(boiling) ? 2 : ti > D(melting) ? 1 : 0);
  }
}

// The column is that of the body's class. Major flags need a nearly unmixed body: half a percent
// of the next lighter solid type is tolerated, 2 percent is not. Gas does not count against
// purity, as the case with a tenth gas shows, and the icy body is pure despite its rock and metal.
TEST(BodyGeologyTest, BodyClassesPickTheirColumnsAndMajorFlags) {
  struct Case {
    const char* name;
    double gas, ice, rock, metal;
    int column;  // 1 Ice, 2 Rock, 3 Metal: the primary amounts' column
    bool pure;   // major flags set
  } cases[] = {
      {"icy", 0, 0.5, 0.4, 0.1, 1, true},
      {"rocky with 0.5 % ice", 0, 0.005, 0.795, 0.2, 2, true},
      {"rocky with 2 % ice", 0, 0.02, 0.78, 0.2, 2, false},
      {"metallic, not pure", 0, 0, 0.3, 0.7, 3, false},
      {"metallic, pure", 0, 0, 0.005, 0.995, 3, true},
      {"exactly a tenth gas is solid", 0.1, 0, 0.9, 0, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeologyInputs in = Inputs(c.gas, c.ice, c.rock, c.metal);
    // Going through doubles could leave the gas fraction a hair above the limit and make the body
    // gas-rich. Masses of 1e23 and 9e23 keep it at exactly a tenth.
    if (c.gas == 0.1) {
      // Masses whose fractions are exactly 0.1 and 0.9.
      in.composition[eMassTypes_Gas] = WideFloat::FromInt64(1, 23);
      in.composition[eMassTypes_Rock] = WideFloat::FromInt64(9, 23);
    }
    GeologyState g;
    ComputeGeology(&g, in);
    EXPECT_EQ(g.hasSolidSurface, 1);
    const double fraction[4] = {c.gas, c.ice, c.rock, c.metal};
    // Taken from the actual masses because the replaced ones add up to 1e24 kg, about 0.17 Earths
    // and not 1.
    const double m = D(WideFloat::SumOfFour(in.composition.mass)) / kEarthMass;
    bool anyMajor = false;
    for (int i = 0; i < eMaterials_Count; ++i) {
      const MaterialProperties& p = MaterialTable[i];
      const double column[4] = {0, D(p.iceFraction), D(p.rockFraction), D(p.metalFraction)};
      const MaterialState& s = g.materials.entries[i];
      EXPECT_NEAR(D(s.primaryAmount), column[c.column] * fraction[c.column] * m, 1e-5 * m) << p.name;
      double secondary = 0;
      // Sums the solid types lighter than the body's own and leaves out gas at index 0. A rocky
      // body with 2 percent ice gets the ice column x 0.02; an icy body gets nothing.
      for (int k = 1; k < c.column; ++k) secondary += column[k] * fraction[k] * m;
      EXPECT_NEAR(D(s.secondaryAmount), secondary, 1e-5 * m) << p.name;
      EXPECT_EQ(s.isMajor, c.pure && column[c.column] > 0.2 ? 1 : 0) << p.name;
      anyMajor = anyMajor || s.isMajor;
    }
    EXPECT_EQ(anyMajor, c.pure);
  }
}

TEST(BodyGeologyTest, HeatIndicesAndMomentsByClass) {
  const double rot = 1.0;  // turns a day
  const double tidal = TidalIndex(1.98892e30, kAu, 0.0167);
  struct Case {
    const char* name;
    double ice, rock, metal;
    double spinSign;
  } cases[] = {{"icy", 0.5, 0.4, 0.1, 1},    {"icy, retrograde", 0.5, 0.4, 0.1, -1},
               {"rocky", 0, 0.7, 0.3, 1},    {"rocky, retrograde", 0, 0.7, 0.3, -1},
               {"metallic", 0, 0.3, 0.7, 1}, {"metallic, retrograde", 0, 0.3, 0.7, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeologyInputs in = Inputs(0, c.ice, c.rock, c.metal);
    in.spinRate = W(c.spinSign * 2 * M_PI / kDay);
    GeologyState g;
    ComputeGeology(&g, in);
    const double b = HeatIndex(c.metal, c.rock, 1, 1, 4.7);
    double internal, total, moment;
    // These comparisons only tell the three table rows apart; they are not the limits that
    // ComputeGeology uses.
    if (c.ice > 0.4) {
      internal = 4 * b;
      total = (4 * b + tidal) / 4;
      moment = (4 * b + tidal * tidal) * rot;  // the magnitude of the spin
    } else if (c.ice + c.rock > 0.6) {
      internal = b;
      total = b + tidal;
      moment = std::pow(c.metal / 0.32, 2) * c.spinSign * rot * b;
    } else {
      // The internal index is zero, yet the magnetic moment below still uses b. With 0.7 metal, b
      // is about 1.88 and the moment about 4.7, negative when the spin is retrograde.
      internal = 0;
      total = 0.01 * tidal;
      moment = c.spinSign * rot * b * 2.5;
    }
    if (internal == 0) {
      EXPECT_TRUE(g.internalHeatIndex.IsZero());
    } else {
      EXPECT_TRUE(Near(g.internalHeatIndex, internal, 2e-3));
    }
    EXPECT_TRUE(Near(g.totalHeatIndex, total, 2e-3));
    EXPECT_TRUE(Near(g.magneticMoment, moment, 3e-3));
    // Squaring before the sixth root gives the cube root of the magnitude, so a retrograde,
    // negative moment still yields a real radius: -8 gives 20 Earth radii.
    EXPECT_TRUE(Near(g.magnetosphereRadius, 10 * kEarthRadius * std::pow(moment * moment, 1.0 / 6), 3e-3));
  }
}

TEST(BodyGeologyTest, InternalTemperatureStaysWithinTwentyAndTenThousand) {
  // A metre-sized body far out: no decay term, almost no tides.
  GeologyInputs cold = Inputs(0, 0, 0.7, 0.3, 1e-20);
  // One metre is about 1.6e-7 Earth radii, far below the 0.001 under which the heat index is zero.
  cold.radius = W(1.0);
  cold.semiMajorAxis = W(100 * kAu);
  GeologyState g;
  ComputeGeology(&g, cold);
  EXPECT_TRUE(SameBits(g.internalTemperature, WideFloat::FromInt(20)));
  EXPECT_TRUE(g.internalHeatIndex.IsZero());
  // Skimming a heavy primary on a nearly open orbit.
  GeologyInputs hot = Inputs(0, 0, 0.7, 0.3);
  // The cubed distance shrinks by 1e9 and 1 - e is 0.1, so the tidal index reaches about 2.3e5 and
  // the temperature has to be capped.
  hot.semiMajorAxis = W(0.001 * kAu);
  hot.eccentricity = W(0.9);
  ComputeGeology(&g, hot);
  EXPECT_TRUE(SameBits(g.internalTemperature, WideFloat::FromInt(10000)));
  // Everything but iron and silicates boils at 10,000 K.
  EXPECT_EQ(g.materials.entries[eMaterials_Water].phase, 2);
}

TEST(BodyGeologyTest, GasRichBodyHasNoSurfaceAndAFieldFromItsMass) {
  // 11 percent gas is just over the limit of a tenth. The three masses let different terms lead:
  // at 0.5 Earths the linear term gives nearly all of the 0.73, at 300 the cubic one gives 17,253
  // of about 16,800 before the square term takes some back.
  for (double massEarth : {0.5, 20.0, 300.0}) {
    SCOPED_TRACE(massEarth);
    GeologyInputs in = Inputs(0.11, 0, 0.59, 0.3, massEarth);
    GeologyState g;
    ComputeGeology(&g, in);
    EXPECT_EQ(g.hasSolidSurface, 0);
    for (const MaterialState& s : g.materials.entries) {
      EXPECT_EQ(s.phase, 2);
      EXPECT_TRUE(s.activity.IsZero());
      EXPECT_TRUE(s.primaryAmount.IsZero());
      EXPECT_TRUE(s.secondaryAmount.IsZero());
      EXPECT_EQ(s.isMajor, 0);
    }
    EXPECT_TRUE(g.internalTemperature.IsZero());
    EXPECT_TRUE(g.internalHeatIndex.IsZero());
    EXPECT_TRUE(g.totalHeatIndex.IsZero());
    const double m = massEarth;
    const double x = 0.000639 * m * m * m - 0.00978 * m * m + 1.47 * m;
    EXPECT_TRUE(Near(g.magneticMoment, x, 2e-3));
    // An authored strength has no say over a gas-rich body.
    in.authoredVolcanismStrength = 0;
    GeologyState again;
    ComputeGeology(&again, in);
    EXPECT_TRUE(SameBits(again.magneticMoment, g.magneticMoment));
  }
}

TEST(BodyGeologyTest, MaterialPhasesAndActivities) {
  const WideFloat melting = WideFloat::FromInt(273);
  const WideFloat boiling = WideFloat::FromInt(373);
  struct Case {
    const char* name;
    WideFloat temperature;
    WideFloat boilingPoint;
    int phase;
    // For a liquid, (exp(u / 2) - 1) / (exp(0.5) - 1) x 7.5, with u running from 0 at melting to 1
    // at boiling; half way gives about 3.3. For a gas, x = T / boiling - 1 and the curve x
    // exp(-x^2 / 200) peaks at x = 10, scaled to 7.5 there. So activity drops from 7.5 to about
    // 0.003 just past boiling and climbs again. At x = 51 the curve alone would still give about
    // 0.00014, but the result is cut to exactly 0.
    double activity;
    // exp(0.6 x) - 1 with the same x, for gases only. Unlike the activity it is not cut off: at x
    // = 51 it is still exp(30.6) - 1.
    double vaporisation;
  } cases[] = {
      {"at melting: solid", melting, boiling, 0, 0, 0},
      {"half way: liquid", WideFloat::FromInt(323), boiling, 1, (std::exp(0.25) - 1) / (std::exp(0.5) - 1) * 7.5, 0},
      {"at boiling: liquid at the peak", boiling, boiling, 1, 7.5, 0},
      {"a degree above: gas, hardly active", WideFloat::FromInt(374), boiling, 2,
       7.5 / (10 * std::exp(-0.5)) / 373 * std::exp(-1.0 / (373.0 * 373 * 200)), std::exp(0.6 / 373) - 1},
      {"eleven times boiling: the gas peak", WideFloat::FromInt(4103), boiling, 2, 7.5, std::exp(6.0) - 1},
      {"52 times boiling: no activity", WideFloat::FromInt(52 * 373), boiling, 2, 0, std::exp(30.6) - 1},
      // Above boiling by less than the ratio resolves: x is 0, no activity.
      {"ratio rounds to 1", WideFloat{167772151, 2}, WideFloat{167772150, 2}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialState s;
    s.activity = WideFloatOne;  // overwritten in every phase
    s.vaporisation = WideFloatOne;
    SetMaterialPhase(c.temperature, melting, c.boilingPoint, &s);
    EXPECT_EQ(s.phase, c.phase);
    if (c.activity == 0) {
      EXPECT_TRUE(SameBits(s.activity, WideFloatZero));
    } else {
      EXPECT_TRUE(Near(s.activity, c.activity, 2e-3));
    }
    if (c.vaporisation == 0) {
      EXPECT_TRUE(SameBits(s.vaporisation, WideFloatZero));
    } else {
      EXPECT_TRUE(Near(s.vaporisation, c.vaporisation, 5e-3));
    }
  }
}

// The dominant intensity by the rule: the largest liquid one if any
// material is liquid, else the largest gas one.
double DominantIntensity(const GeologyState& g) {
  // The body's mass in Earths, fixed at 1, so this helper fits only bodies built with the default
  // massEarth.
  const WideFloat m = WideFloat::Divide(WideFloat::FromInt(1), WideFloatOne);
  // Starting at -1 tells no liquid apart from a liquid of intensity 0. Any liquid, however weak,
  // takes precedence over every gas.
  double liquid = -1, gas = 0;
  for (const MaterialState& s : g.materials.entries) {
    const double i = D(SaturationCurve(s.activity, s.primaryAmount, m));
    if (s.phase == 1) liquid = std::max(liquid, i);
    if (s.phase == 2) gas = std::max(gas, i);
  }
  return liquid >= 0 ? liquid : gas;
}

TEST(BodyGeologyTest, AuthoredVolcanismRescalesIntoItsBand) {
  // A warm rocky body: several liquids and gases.
  GeologyInputs in = Inputs(0, 0, 0.68, 0.32);
  GeologyState base;
  ComputeGeology(&base, in);
  const double best = DominantIntensity(base);
  // best is the divisor of the rescaling factor below, so a zero has to end the test here.
  ASSERT_GT(best, 0.0);
  struct Case {
    // Selects the band lo to hi that the dominant intensity must lie in. Strengths of 4 and above
    // have no band and leave the activities bit for bit as computed.
    uint8_t strength;
    double lo, hi;
  } cases[] = {{0, 0, 0.2}, {1, 0.2, 0.7}, {2, 0.7, 1.499999821}, {3, 1.499999821, 1e100}, {4, 0, 0}, {9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.strength));
    in.authoredVolcanismStrength = c.strength;
    GeologyState g;
    ComputeGeology(&g, in);
    double factor = 1.0;
    // An intensity outside the band moves to the band's middle, capped at 6: strength 1 aims at
    // 0.45, while strength 3, open upwards, always meets the cap. One factor applies to all
    // materials, so their proportions stay: a dominant 3.0 under strength 1 would scale everything
    // by 0.15.
    if (c.strength < 4 && (best < c.lo || best > c.hi)) factor = std::min((c.lo + c.hi) / 2, 6.0) / best;
    for (int i = 0; i < eMaterials_Count; ++i) {
      if (factor == 1.0) {
        EXPECT_TRUE(SameBits(g.materials.entries[i].activity, base.materials.entries[i].activity));
      } else {
        EXPECT_NEAR(D(g.materials.entries[i].activity), D(base.materials.entries[i].activity) * factor,
                    1e-3 * (1 + D(base.materials.entries[i].activity)));
      }
    }
    if (c.strength < 4 && factor != 1.0) {
      // Measured afresh from the rescaled state, which shows that the dominant material really
      // lands on the target and not merely that the activities were multiplied.
      EXPECT_NEAR(DominantIntensity(g), std::min((c.lo + c.hi) / 2, 6.0), 5e-3);
    }
  }
  // A cold body has nothing erupting: a dominant intensity of 0 is never
  // rescaled.
  GeologyInputs cold = Inputs(0, 0, 0.7, 0.3, 1e-20);
  cold.radius = W(1.0);
  cold.semiMajorAxis = W(100 * kAu);
  GeologyState plain, authored;
  ComputeGeology(&plain, cold);
  cold.authoredVolcanismStrength = 3;
  ComputeGeology(&authored, cold);
  for (int i = 0; i < eMaterials_Count; ++i) {
    EXPECT_TRUE(SameBits(authored.materials.entries[i].activity, plain.materials.entries[i].activity));
  }
}

TEST(BodyGeologyTest, AuthoredGeologyIsCopied) {
  AuthoredGeology a{};
  for (int i = 0; i < 13; ++i) {
    // Halves and small whole numbers are exact in a float, so the comparisons by bits below do not
    // depend on rounding.
    a.materials[i].activity = 0.5f * static_cast<float>(i);
    a.materials[i].phase = static_cast<uint8_t>(i % 3);
  }
  a.internalHeatIndex = 1.5f;
  a.totalHeatIndex = 2.5f;
  a.magneticMoment = 0.75f;
  a.magnetosphereRadius = 6.0e7f;
  a.internalTemperature = 900.0f;
  GeologyInputs in = Inputs(0, 0, 0.9, 0.1, 2.0);
  // Exactly a tenth gas has a surface when computed, but not when authored.
  in.composition[eMassTypes_Gas] = WideFloat::FromInt64(1, 23);
  in.composition[eMassTypes_Rock] = WideFloat::FromInt64(9, 23);
  // Inputs put 0.2 Earth masses of metal here; left in place, they would push the gas share below
  // a tenth.
  in.composition[eMassTypes_Metal] = WideFloatZero;
  // Only the address is stored, so a must stay alive until ComputeGeology has run.
  in.authoredGeology = &a;
  in.authoredVolcanismStrength = 0;  // the override wins over the strength
  GeologyState g;
  ComputeGeology(&g, in);
  EXPECT_EQ(g.hasSolidSurface, 0);
  // 1e23 + 9e23 kg is 1e24, about 0.17 Earths. With authored geology each material gets this whole
  // body mass as its primary amount instead of a share from the material table.
  const WideFloat m = WideFloat::Divide(WideFloat::FromInt64(1, 24), EarthMass);
  for (int i = 0; i < 13; ++i) {
    const MaterialState& s = g.materials.entries[i];
    EXPECT_TRUE(SameBits(s.activity, WideFloat::FromFloat(0.5f * static_cast<float>(i), 0)));
    EXPECT_EQ(s.phase, i % 3);
    EXPECT_TRUE(SameBits(s.primaryAmount, m));
    EXPECT_TRUE(s.secondaryAmount.IsZero());
    EXPECT_TRUE(s.vaporisation.IsZero());
  }
  EXPECT_TRUE(SameBits(g.internalHeatIndex, WideFloat::FromFloat(1.5f, 0)));
  EXPECT_TRUE(SameBits(g.totalHeatIndex, WideFloat::FromFloat(2.5f, 0)));
  EXPECT_TRUE(SameBits(g.magneticMoment, WideFloat::FromFloat(0.75f, 0)));
  EXPECT_TRUE(SameBits(g.magnetosphereRadius, WideFloat::FromFloat(6.0e7f, 0)));
  EXPECT_TRUE(SameBits(g.internalTemperature, WideFloat::FromFloat(900.0f, 0)));
}

TEST(BodyGeologyTest, MagnetosphereRadiusFloorsTheFlux) {
  const double solarFlux = kSolarLuminosity / (kAu * kAu);
  // Sunlight at the Earth's distance and a unit moment are the reference point, giving 10 Earth
  // radii.
  EXPECT_TRUE(Near(MagnetosphereRadius(W(solarFlux), WideFloatOne), 10 * kEarthRadius, 2e-3));
  EXPECT_TRUE(MagnetosphereRadius(W(solarFlux), WideFloatZero).IsZero());
  // Below 0.01 W/m^2 the floor holds: the same radius as at 0.01.
  const WideFloat atFloor = MagnetosphereRadius(W(0.01), W(2));
  EXPECT_TRUE(SameBits(MagnetosphereRadius(W(1e-6), W(2)), atFloor));
  EXPECT_TRUE(SameBits(MagnetosphereRadius(WideFloatZero, W(2)), atFloor));
  // The moment enters squared, 2 x 2 = 4, over the flux ratio 0.01 / 17,150; the sixth root is
  // about 13.8, hence some 138 Earth radii.
  EXPECT_TRUE(Near(atFloor, 10 * kEarthRadius * std::pow(4 / (0.01 / solarFlux), 1.0 / 6), 3e-3));
}

}  // namespace body_geology_test
