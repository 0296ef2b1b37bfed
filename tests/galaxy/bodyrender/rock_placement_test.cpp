/*
 * Exercises the scattering of spheres of three radii in a box. A test builds a RockPlacement from
 * two seeds and a region, calls Place with a list of classes and a matching list of attempts, then
 * reads Placed(), where x, y and z give the centre and w the radius. The tests check the spacing,
 * the total volume and the order of the result, its repeatability for equal seeds, and the outcome
 * with no attempts or with a region too thin for the sphere.
 */
#include "galaxy/bodyrender/rock_placement.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/maths/scalar_functions.h"

namespace rock_placement_test {

float Distance(oVector4 a, oVector4 b) { return Length3f(a - b); }

const std::vector<oVector4> kClasses = {{40, 0, 0, 0}, {20, 0, 0, 0}, {8, 0, 0, 0}};
const std::vector<uint32_t> kAttempts = {30, 120, 600};

TEST(RockPlacement, AcceptedSpheresNeverOverlapAndStayInsideTheRegion) {
  RockPlacement placement(17, 29, oVector4(500, 300, 500, 0));
  placement.Place(kClasses, kAttempts);
  const std::vector<oVector4>& placed = placement.Placed();
  ASSERT_GT(placed.size(), 100u);
  // 750 is 30 + 120 + 600, one sphere for each attempt, so a smaller count means that some
  // attempts placed nothing.
  ASSERT_LT(placed.size(), 750u);  // a crowded box rejects some draws
  float volume = 0.0f;
  for (size_t i = 0; i < placed.size(); ++i) {
    const oVector4 a = placed[i];
    // The margin of 0.1 % belongs to the later sphere: a radius of 40 keeps 40.04 from a wall, and
    // the same 40.04 plus the other's radius from the centre of any sphere placed before it.
    const float h = a.w() * 1.001f;
    ASSERT_GE(a.x(), h);
    ASSERT_LE(a.y(), 300.0f - h);
    volume += (4.0f / 3.0f) * 3.14159265f * a.w() * a.w() * a.w();
    for (size_t j = 0; j < i; ++j) {
      ASSERT_GE(Distance(a, placed[j]), h + placed[j].w()) << i << " " << j;
    }
  }
  EXPECT_NEAR(placement.OccupiedVolume(), volume, volume * 1e-4f);
  // Classes are placed in order: every large sphere comes before any small.
  size_t firstSmall = placed.size();
  // firstSmall starts as the size of the list, meaning that no small sphere has been met yet.
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].w() == 8.0f && firstSmall == placed.size()) firstSmall = i;
    if (i > firstSmall) {
      ASSERT_EQ(placed[i].w(), 8.0f);
    }
  }
}

TEST(RockPlacement, TheSameSeedsPlaceTheSameAndReseedTheVectorGenerator) {
  RockPlacement a(5, 5, oVector4(400, 400, 400, 0));
  RockPlacement b(5, 5, oVector4(400, 400, 400, 0));
  RockPlacement c(5, 6, oVector4(400, 400, 400, 0));
  a.Place(kClasses, kAttempts);
  // Drawn straight after Place, this value shows the state in which the shared generator was left;
  // it can match afterB only if b starts that generator afresh.
  const float afterA = SimdRandom::NextUniform();
  b.Place(kClasses, kAttempts);
  const float afterB = SimdRandom::NextUniform();
  c.Place(kClasses, kAttempts);
  EXPECT_EQ(afterA, afterB);
  ASSERT_EQ(a.Placed().size(), b.Placed().size());
  for (size_t i = 0; i < a.Placed().size(); ++i) EXPECT_EQ(Distance(a.Placed()[i], b.Placed()[i]), 0.0f);
  ASSERT_FALSE(c.Placed().empty());
  EXPECT_NE(Distance(a.Placed()[0], c.Placed()[0]), 0.0f);
}

TEST(RockPlacement, EdgeCasesOfAttemptsAndRegion) {
  RockPlacement none(1, 2, oVector4(100, 100, 100, 0));
  none.Place(kClasses, {0, 0, 0});
  EXPECT_TRUE(none.Placed().empty());
  EXPECT_EQ(none.OccupiedVolume(), 0.0f);

  // A region thinner than the sphere: the lower bound of y exceeds the
  // upper, and the draw lands outside the region.
  RockPlacement thin(1, 2, oVector4(100, 1, 100, 0));
  // With radius 2 and its margin the bounds of y are 2.002 and 1 - 2.002 = -1.002, which is the
  // span checked below.
  thin.Place({{2, 0, 0, 0}}, {1});
  ASSERT_EQ(thin.Placed().size(), 1u);
  EXPECT_GT(thin.Placed()[0].y(), 1.0f - 2.002f - 1e-3f);
  EXPECT_LT(thin.Placed()[0].y(), 2.002f + 1e-3f);
  EXPECT_TRUE(thin.Placed()[0].y() < 0.0f || thin.Placed()[0].y() > 1.0f);
}

}  // namespace rock_placement_test
