/*
 * Compares the planet formulas with the same quantities worked out in plain doubles, using an
 * Earth-sized body as the example. Flattening and relief height take a composition in kilograms by
 * mass type, which a helper makes from shares of the Earth's mass. The last test reads the
 * authoring messages as text and parses the suggested orbit range back out of one.
 */
#include "galaxy/generatordata/planet_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "galaxy/generator/constants.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace planet_figures_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;

std::string S(const oStringA& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

const WideFloat kDensities[4] = {WideFloat::FromInt(100), WideFloat::FromInt(1000), WideFloat::FromInt(2600),
                                 WideFloat::FromInt(7874)};

// Shares are fractions of the Earth's mass. A share of 0 leaves the entry as the zero it was
// initialised to.
MassTypeComposition Composition(double ice, double rock, double metal) {
  MassTypeComposition c{};
  if (ice > 0) c[eMassTypes_Ice] = W(ice * kEarthMass);
  if (rock > 0) c[eMassTypes_Rock] = W(rock * kEarthMass);
  if (metal > 0) c[eMassTypes_Metal] = W(metal * kEarthMass);
  return c;
}

TEST(PlanetFiguresTest, FlatteningFollowsSpinAndIsCapped) {
  const MassTypeComposition earth = Composition(0, 0.68, 0.32);
  const double rho = 5514;
  // The first mass type above 1e16 kg gives the core density: rock here.
  auto rockModel = [&](double w) {
    const double m = kEarthMass, r = kEarthRadius, core = 2600;
    const double q = w * w * r * r * r / (6.67398e-11 * m);
    const double p = (rho - core) / (rho - 0.6 * core);
    const double b = core / (1 - p);
    const double k = 2 * M_PI * b * std::pow(r, 5) * (4.0 / 15 - 20.0 / 105 * p) / (m * r * r);
    return 2.5 * q / (1 + std::pow(2.5 - 3.75 * k, 2));
  };
  // The sidereal day in seconds, turned into radians per second. It gives q of about 0.00345 and a
  // flattening near 0.0034, far below the cap.
  const double day = 2 * M_PI / 86164.0;
  const WideFloat f = Flattening(W(rho), W(kEarthRadius), earth, W(day), kDensities);
  EXPECT_TRUE(Near(f, rockModel(day), 2e-3));
  // A fast rotator is capped at 0.1; no spin gives 0.
  EXPECT_TRUE(SameBits(Flattening(W(rho), W(kEarthRadius), earth, W(1e-2), kDensities), WideFloat::FromInt64(1, -1)));
  EXPECT_TRUE(Flattening(W(rho), W(kEarthRadius), earth, WideFloatZero, kDensities).IsZero());
}

TEST(PlanetFiguresTest, ReliefHeightByIceFraction) {
  struct Case {
    const char* name;
    MassTypeComposition c;
    bool rocky;
  } cases[] = {{"no ice", Composition(0, 0.68, 0.32), true},
               {"a fifth of ice", Composition(0.2, 0.48, 0.32), true},
               {"half ice", Composition(0.5, 0.3, 0.2), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double g = 6.67398e-11 * kEarthMass / (kEarthRadius * kEarthRadius);
    // With g near 9.82 the rocky case comes to about 10200 m and the icy one to about 77 m. A
    // fifth of ice still counts as rocky, half does not.
    const double expected = c.rocky ? 2 * 5e7 / (g * 1000) : 2 * 1e6 / (g * 2650);
    EXPECT_TRUE(Near(ReliefHeight(c.c, W(kEarthRadius)), expected, 1e-3));
  }
}

TEST(PlanetFiguresTest, AuthoringDiagnostics) {
  EXPECT_EQ(S(AuthoringDiagnostic(12, W(300), AstronomicalUnit, true)),
            "Bodies position or mass needs to change, as more massive jovians generate more internal heat.\n"
            "Or re-classify the Jovian.");
  EXPECT_EQ(S(AuthoringDiagnostic(6, W(300), AstronomicalUnit, true)).rfind("If this is an icy terrestrial", 0), 0u);
  const std::string earth = S(AuthoringDiagnostic(0, W(300), AstronomicalUnit, true));
  EXPECT_EQ(earth.rfind("Earthlike body could not be created here.\nSuggested semimajor axis range for body is:\n", 0),
            0u);
  double lo = 0, hi = 0;
  // Both numbers must parse before they are compared, otherwise lo and hi would still be the zeros
  // set above.
  ASSERT_EQ(std::sscanf(earth.c_str() + earth.find("Min:"), "Min: %lf AU    Max: %lf AU", &lo, &hi), 2);
  EXPECT_NEAR(lo, 0.9129, 1e-4);
  EXPECT_NEAR(hi, 1.0640, 1e-4);
  // With the last argument false the message words the range for the body's parent.
  EXPECT_NE(S(AuthoringDiagnostic(1, W(300), AstronomicalUnit, false)).find("for bodies parent is:"),
            std::string::npos);
}

}  // namespace planet_figures_test
