// The sky's black-hole records and star magnitudes.
#include "game/galaxymap/skybox_black_holes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace skybox_sky;

// Mass and radius whose density term is 6 (a density of 10^36).
constexpr float kMass = 2.1136e6f;
constexpr float kRadius = 1.0f;

SkyRecord Sky(uint32_t kind, float mass, float radius, float distance) {
  SkyRecord r{};
  r.direction[0] = 1.0f;
  r.kind = kind;
  r.size = mass;
  r.secondSize = radius;
  r.distance = distance;
  return r;
}

TEST(SkyboxBlackHoles, DensityTermsThatAreNotFiniteGiveNoRecord) {
  struct Case {
    float mass, radius;
    bool finite;
  } cases[] = {
      {kMass, kRadius, true},
      {kMass, 0.0f, false},    // radius 0: infinite
      {1.0f, 1.0e12f, false},  // a negative logarithm: NaN
      {0.0f, 1.0f, false},     // log10 of 0
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    EXPECT_EQ(DensityTerm(c.mass, c.radius, &t), c.finite) << c.mass << " " << c.radius;
    if (c.finite) {
      EXPECT_NEAR(t, 6.0f, 1e-3f);
    }
  }
}

TEST(SkyboxBlackHoles, SkyRecordsFillUpToThreeByTheirAngularSize) {
  const SkyRecord sky[] = {
      Sky(0, kMass, kRadius, 10.0f),   // a star: never a black hole
      Sky(1, kMass, 0.0f, 10.0f),      // NaN record: skipped
      Sky(1, kMass, kRadius, 775.0f),  // 6 / 387.5: below a tenth of the minimum size
      Sky(1, kMass, kRadius, 100.0f),  // 6 / 50: kept
      Sky(2, kMass, kRadius, 1.5f),    // within 2 LY: divisor 1
  };
  BlackHoleRecord out[3];
  ASSERT_EQ(FillFromSky(sky, 5, out, 0), 2u);
  EXPECT_EQ(out[0].active, 1);
  EXPECT_EQ(out[0].fromSystem, 0);
  EXPECT_EQ(out[0].kind, 1);
  EXPECT_NEAR(out[0].directionSize.w(), kBlackHoleMinSize * 6.0f / 50.0f, 1e-6f);
  EXPECT_EQ(out[0].radiusMetres, 1000.0);
  EXPECT_NEAR(out[1].directionSize.w(), kBlackHoleMinSize * 6.0f, 1e-5f);
  EXPECT_EQ(out[1].radiusMetres, 6.955e8);
  EXPECT_TRUE(std::isfinite(out[1].density));
  // The slot left holds the empty record.
  EXPECT_EQ(out[2].active, 0);
  EXPECT_EQ(out[2].kind, 49);
  EXPECT_EQ(out[2].mass, -1.0f);
  EXPECT_EQ(out[2].directionSize.x(), -1.0f);

  // With two records already held only one more is taken.
  const SkyRecord many[] = {Sky(1, kMass, kRadius, 100.0f), Sky(1, kMass, kRadius, 100.0f)};
  EXPECT_EQ(FillFromSky(many, 2, out, 2), 3u);
}

TEST(SkyboxSky, MagnitudesAndSizeTerms) {
  const double parsecMetres = 3.26156 * kLightYearMetres;
  EXPECT_NEAR(ApparentMagnitude(10.0 * parsecMetres, 3.0), 3.0, 2e-3);  // magnitude 3 at 10 pc
  EXPECT_NEAR(ApparentMagnitude(100.0 * parsecMetres, 3.0), 8.0, 2e-3);
  EXPECT_EQ(SizeTerm(0.0f), 0.0f);
  EXPECT_NEAR(SizeTerm(0.39269908f), 1.0f, 1e-5f);  // tan^2(pi / 4)
}

}  // namespace
