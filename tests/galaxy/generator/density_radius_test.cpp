/*
 * Checks the density and radius computed from a four-part mass composition against the same
 * relation written in doubles. ModelRadius supplies the expected radius and Composition turns the
 * same kilogram array into the input, with the parts in the order gas, ice, rock, metal. Density
 * is checked through the returned radius, so the two outputs must agree with each other as well as
 * with the model.
 */
#include "galaxy/generator/density_radius.h"

#include <gtest/gtest.h>

#include <cmath>

#include "galaxy/generator/constants.h"
#include "tests/galaxy/generator/wide_float_checks.h"

namespace density_radius_test {

using namespace wide_float_checks;

constexpr double kEarthMass = 5.97219e24;
constexpr double kEarthRadius = 6.371e6;
constexpr double kScaleMass[4] = {18.34, 8.16, 7.38, 4.34};
constexpr double kScaleRadius[4] = {12.76, 4.73, 3.58, 2.23};

// The relation in doubles.
double ModelRadius(const double kg[4]) {
  // Scale mass and scale radius are averaged by mass share, then the total is measured in units of
  // the blended scale mass. For one Earth mass of metal m1 is 4.34, ms is 0.2304 and the power of
  // ten is about -0.467, so the radius is 0.341 x 2.23 = 0.761 Earth radii, or 4.85e6 m. The total
  // must be above zero, or the shares become 0 / 0.
  const double m = kg[0] + kg[1] + kg[2] + kg[3];
  double m1 = 0, r1 = 0;
  for (int i = 0; i < 4; ++i) {
    m1 += kg[i] / m * kScaleMass[i];
    r1 += kg[i] / m * kScaleRadius[i];
  }
  const double ms = m / (m1 * kEarthMass);
  return std::pow(10.0, -0.20945 + std::log10(ms) / 3 - 0.0804 * std::pow(ms, 0.394)) * r1 * kEarthRadius;
}

MassTypeComposition Composition(const double kg[4]) {
  MassTypeComposition c;
  for (int i = 0; i < 4; ++i) c[i] = W(kg[i]);
  return c;
}

TEST(DensityAndRadiusTest, FollowsTheSolidPlanetRelation) {
  struct Case {
    const char* name;
    double kg[4];
    double radius;   // m, 0 = the double model's value
    double density;  // kg/m^3, 0 = mass over the model's volume
  };
  const Case cases[] = {
      {"Earth mass of metal", {0, 0, 0, kEarthMass}, 4.85e6, 12500},
      {"Earth mass of rock", {0, 0, kEarthMass, 0}, 6.65e6, 4850},
      {"pure gas", {3e26, 0, 0, 0}, 0, 0},
      {"icy moon", {0, 6e22, 8e22, 0}, 0, 0},
      {"mixed planet", {1e23, 2e24, 3e24, 1.5e24}, 0, 0},
      {"super-Earth", {0, 0, 3e25, 1.5e25}, 0, 0},
  };
  for (const Case& c : cases) {
    WideFloat density, radius;
    DensityAndRadiusFromComposition(Composition(c.kg), &density, &radius);
    const double model = ModelRadius(c.kg);
    EXPECT_TRUE(Near(radius, model, 2e-4)) << c.name;
    if (c.radius != 0) {
      EXPECT_TRUE(Near(radius, c.radius, 5e-3)) << c.name;
    }
    const double mass = c.kg[0] + c.kg[1] + c.kg[2] + c.kg[3];
    // The volume uses the returned radius, so a density worked out from a clearly different radius
    // fails here.
    const double volume = 4.0 / 3.0 * M_PI * std::pow(ToDouble(radius), 3);
    // Density x volume gives the mass back.
    EXPECT_TRUE(Near(density, mass / volume, 2e-5)) << c.name;
    if (c.density != 0) {
      EXPECT_TRUE(Near(density, c.density, 1e-2)) << c.name;
    }
  }
}

TEST(DensityAndRadiusTest, DoublingChangesTheRadiusOnlyThroughTheMass) {
  const double kg[4] = {1e22, 4e23, 2e24, 9e23};
  const double twice[4] = {2e22, 8e23, 4e24, 18e23};
  WideFloat d1, r1, d2, r2;
  DensityAndRadiusFromComposition(Composition(kg), &d1, &r1);
  DensityAndRadiusFromComposition(Composition(twice), &d2, &r2);
  // The blend is the same, so the ratio of radii is the model's ratio.
  EXPECT_NEAR(ToDouble(r2) / ToDouble(r1), ModelRadius(twice) / ModelRadius(kg), 2e-4);
  EXPECT_GT(ToDouble(r2), ToDouble(r1));
  // A pure mass type keeps its scale values unblended: one scale mass of
  // gas gives y = -0.20945 - 0.0804 and R = 10^y x 12.76 Earth radii.
  const double gas[4] = {18.34 * kEarthMass, 0, 0, 0};
  WideFloat d3, r3;
  DensityAndRadiusFromComposition(Composition(gas), &d3, &r3);
  EXPECT_TRUE(Near(r3, std::pow(10.0, -0.20945 - 0.0804) * 12.76 * kEarthRadius, 3e-4));
}

TEST(DensityAndRadiusTest, NoMassGivesNoBody) {
  // Both outputs start non-zero, so the zeros must have been written by the call. ModelRadius
  // cannot give the expected value, as it would divide by the zero total.
  WideFloat density{5, 5}, radius{5, 5};
  DensityAndRadiusFromComposition(MassTypeComposition{}, &density, &radius);
  EXPECT_TRUE(SameBits(radius, WideFloatZero));
  EXPECT_TRUE(SameBits(density, WideFloatZero));
}

}  // namespace density_radius_test
