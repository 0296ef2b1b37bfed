// Survey scanning geometry: the 22-point grid and its patch radii, points
// placed inside their patch, coverage and its threshold, the view test
// with range, cone and occluding spheres.
#include "game/galaxyserver/survey_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float Length(const SurveyVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Distance(const SurveyVector& a, const SurveyVector& b) {
  return Length(SurveyVector{a.x - b.x, a.y - b.y, a.z - b.z});
}

TEST(SurveyGeometry, TheGridHas22PointsWithPolesAndFourRings) {
  // 1.01 x radius = 1.
  const std::vector<SurveyGridPoint> grid = SurveyGeometry::BuildGrid(1.0f / 1.01f);
  ASSERT_EQ(grid.size(), SurveyGeometry::kGridPoints);
  EXPECT_NEAR(grid.front().position.z, 1.0f, 1e-6f);
  EXPECT_NEAR(grid.front().position.x, 0.0f, 1e-6f);
  EXPECT_NEAR(grid.back().position.z, -1.0f, 1e-6f);
  EXPECT_NEAR(grid.front().patchRadius, 0.3399f, 5e-5f);
  EXPECT_NEAR(grid.back().patchRadius, 0.3399f, 5e-5f);
  const float ringLatitudes[4] = {54.0f, 18.0f, -18.0f, -54.0f};
  // The chord from 54 to 18 degrees and one longitude step is shorter than
  // the one from 18 across the equator to -18.
  const float ringPatches[4] = {0.5910f, 0.7026f, 0.7026f, 0.5910f};
  for (int ring = 0; ring < 4; ++ring) {
    for (int n = 0; n < 5; ++n) {
      SCOPED_TRACE(testing::Message() << "ring " << ring << " point " << n);
      const SurveyGridPoint& p = grid[1 + ring * 5 + n];
      EXPECT_NEAR(Length(p.position), 1.0f, 1e-5f);
      EXPECT_NEAR(std::asin(p.position.z) * 57.29578f, ringLatitudes[ring], 1e-3f);
      EXPECT_NEAR(std::atan2(p.position.y, p.position.x) * 57.29578f, n <= 2 ? 72.0f * n : 72.0f * n - 360.0f, 1e-3f);
      EXPECT_NEAR(p.patchRadius, ringPatches[ring], 5e-5f);
    }
  }
  // The patches reach the neighbouring points: every point lies within its
  // patch's reach of another (so coverage can spread).
  for (const SurveyGridPoint& p : grid) {
    float nearest = 10.0f;
    for (const SurveyGridPoint& q : grid) {
      if (&p != &q) nearest = std::min(nearest, Distance(p.position, q.position));
    }
    EXPECT_LT(nearest, 2.0f * p.patchRadius);
  }
}

TEST(SurveyGeometry, PlacedPointsStayOnTheSphereInsideTheirPatch) {
  const std::vector<SurveyGridPoint> grid = SurveyGeometry::BuildGrid(100.0f);
  const float sphere = 101.0f;
  for (const SurveyGridPoint& p : grid) {
    for (float angle : {0.0f, 1.0f, 2.5f, 4.0f, 6.0f}) {
      for (float u : {0.0f, 0.25f, 1.0f, 7.0f, -1.0f}) {
        const SurveyVector placed = SurveyGeometry::PlaceInPatch(p, sphere, angle, u);
        EXPECT_NEAR(Length(placed), sphere, 1e-3f);
        EXPECT_LE(Distance(placed, p.position), p.patchRadius + 1e-3f);
      }
    }
  }
  const SurveyVector fallback = SurveyGeometry::PlaceInPatch(SurveyGridPoint{}, 5.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(fallback.z, 5.0f);
}

TEST(SurveyGeometry, CoverageCountsPointsWithinThePatchAndMustExceedTheThreshold) {
  const std::vector<SurveyGridPoint> grid = SurveyGeometry::BuildGrid(1.0f / 1.01f);
  std::vector<SurveyVector> world;
  for (const SurveyGridPoint& p : grid) world.push_back(p.position);
  std::vector<uint8_t> covered;
  // Scanning at the north pole with its own patch covers only the pole.
  EXPECT_EQ(SurveyGeometry::Cover(world, covered, world[0], grid[0].patchRadius), 1u);
  EXPECT_EQ(SurveyGeometry::Cover(world, covered, world[0], grid[0].patchRadius), 0u);  // already covered
  // A wide scan at a ring point covers it and its ring neighbours.
  EXPECT_GT(SurveyGeometry::Cover(world, covered, world[1], 1.2f), 1u);

  const struct {
    uint32_t coveredCount;
    bool above;
  } cases[] = {{12, true}, {11, false}, {0, false}, {22, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coveredCount);
    std::vector<uint8_t> flags(22, 0);
    for (uint32_t i = 0; i < c.coveredCount; ++i) flags[i] = 1;
    EXPECT_EQ(SurveyGeometry::CoverageAbove(flags, 0.5f), c.above);
  }
  EXPECT_FALSE(SurveyGeometry::CoverageAbove({}, 0.0f));
}

TEST(SurveyGeometry, ViewTestTakesRangeConeAndOccluders) {
  const SurveyView view;  // at the origin, looking along +Z
  const float off15 = 15.0f / 57.29578f;
  const SurveyVector object{std::sin(off15) * 100.0f, 0.0f, std::cos(off15) * 100.0f};
  float score = -1.0f;
  // Range 0 ignores distance; 15 degrees off in a 30-degree cone scores 0.5.
  ASSERT_TRUE(SurveyGeometry::TestInView(object, 0.0f, 30.0f, view, {}, &score));
  EXPECT_NEAR(score, 0.5f, 1e-4f);
  EXPECT_FALSE(SurveyGeometry::TestInView(object, 50.0f, 30.0f, view, {}, &score));
  EXPECT_TRUE(SurveyGeometry::TestInView(object, 101.0f, 30.0f, view, {}, &score));
  // Outside a 10-degree cone: out of view, score 0.
  EXPECT_FALSE(SurveyGeometry::TestInView(object, 0.0f, 10.0f, view, {}, &score));
  EXPECT_FLOAT_EQ(score, 0.0f);

  const SurveyVector ahead{0.0f, 0.0f, 100.0f};
  const struct {
    const char* label;
    SurveySphere sphere;
    bool occluded;
  } cases[] = {
      {"between", {{0.0f, 0.0f, 50.0f}, 10.0f}, true},
      {"beyond the object", {{0.0f, 0.0f, 150.0f}, 10.0f}, false},
      {"behind the view", {{0.0f, 0.0f, -50.0f}, 10.0f}, false},
      {"beside the ray", {{30.0f, 0.0f, 50.0f}, 10.0f}, false},
      {"around the view", {{0.0f, 0.0f, 0.0f}, 10.0f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SurveyGeometry::IsOccluded(view.position, ahead, {c.sphere}), c.occluded);
    EXPECT_EQ(SurveyGeometry::TestInView(ahead, 0.0f, 30.0f, view, {c.sphere}, &score), !c.occluded);
  }
  // An object at the view position is not hidden by a sphere around it.
  EXPECT_FALSE(SurveyGeometry::IsOccluded(view.position, view.position, {{{0.0f, 0.0f, 0.0f}, 10.0f}}));
  EXPECT_TRUE(SurveyGeometry::TestInView(view.position, 0.0f, 30.0f, view, {}, &score));
  EXPECT_FLOAT_EQ(score, 1.0f);
}

TEST(SurveyGeometry, RayAgainstSphere) {
  float t = -1.0f;
  ASSERT_TRUE(SurveyGeometry::RayHitsSphere({0, 0, 0}, {0, 0, 1}, {{0, 0, 10}, 2}, &t));
  EXPECT_FLOAT_EQ(t, 8.0f);
  EXPECT_FALSE(SurveyGeometry::RayHitsSphere({0, 0, 0}, {0, 0, -1}, {{0, 0, 10}, 2}, &t));
  EXPECT_FALSE(SurveyGeometry::RayHitsSphere({0, 0, 0}, {1, 0, 0}, {{0, 0, 10}, 2}, &t));
  EXPECT_FALSE(SurveyGeometry::RayHitsSphere({0, 0, 0}, {0, 0, 0}, {{0, 0, 10}, 2}, &t));
}

}  // namespace
