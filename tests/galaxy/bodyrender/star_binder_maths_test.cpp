#include "galaxy/bodyrender/star_binder_maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(StarBinderMathsTest, TheGlareGrowsAsTheStarShrinksAndNeverFadesBelowItsFloor) {
  const struct {
    float p, f1, f2;
  } cases[] = {
      {1.0f, 0.0f, 0.07f},   {0.45f, 0.0f, 0.07f}, {0.1f, 0.0f, 0.4737f},
      {0.0001f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f},   {0.05f, 0.12538f, 0.70704f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p);
    const StarGlare g = StarGlareFor(c.p, 2.0f, 10.0f, 1.0f, 3.0f);
    EXPECT_NEAR(g.f1, c.f1, 1e-3f);
    EXPECT_NEAR(g.f2, c.f2, 1e-3f);
    EXPECT_NEAR(g.size, 2.0f + c.f1 * 8.0f, 1e-2f);
    EXPECT_NEAR(g.scale, 1.0f + c.f1 * 2.0f, 1e-2f);
    EXPECT_TRUE(g.drawn);
    EXPECT_EQ(StarGlareAlpha(c.p), g.f2);
  }
}

TEST(StarBinderMathsTest, TheEdgeRingSitsOnTheSilhouetteAndAnEyeInsideGivesAFiniteRing) {
  // R = 1 at 10 ahead: a = asin(0.1), the silhouette circle at R^2 / G = 0.1
  // in front of the centre with radius cos a.
  const oMatrix44 m = StarEdgeRingTransform(oVector4(0.0f, 0.0f, 10.0f, 1.0f), 1.0f, oVector4(0.0f, 0.0f, 0.0f, 1.0f),
                                            oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  const float c = std::cos(std::asin(0.1f));
  EXPECT_NEAR(m.rows[0].x(), c, 1e-6f);   // X
  EXPECT_NEAR(m.rows[1].z(), -c, 1e-6f);  // -Z: the ring's y axis points at the eye
  EXPECT_NEAR(m.rows[2].y(), c, 1e-6f);   // Y
  EXPECT_NEAR(m.translation.z(), 9.9f, 1e-5f);
  EXPECT_EQ(m.translation.w(), 1.0f);

  // The eye inside the star (R / G = 2) and at its centre: no NaN.
  for (const oVector4 eye : {oVector4(0.0f, 0.0f, 5.0f, 1.0f), oVector4(0.0f, 0.0f, 10.0f, 1.0f)}) {
    SCOPED_TRACE(eye.z());
    const oMatrix44 inside =
        StarEdgeRingTransform(oVector4(0.0f, 0.0f, 10.0f, 1.0f), 10.0f, eye, oVector4(0.0f, 1.0f, 0.0f, 0.0f));
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(inside.Row(r).Lane(k))) << r << " " << k;
    }
    EXPECT_NEAR(Length3f(inside.rows[0]), 0.0f, 1e-6f);   // a = pi / 2: the ring shrinks to a point
    EXPECT_NEAR(inside.translation.z(), eye.z(), 1e-5f);  // at the eye
  }
}

TEST(StarBinderMathsTest, TheFacingFrameIsPerpendicularToTheViewWithOrWithoutAnUpVector) {
  const oVector4 centre(3.0f, -2.0f, 7.0f, 1.0f);
  for (const oVector4 camera :
       {oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(3.0f, 5.0f, 7.0f, 1.0f), oVector4(-4.0f, -2.0f, 7.0f, 1.0f)}) {
    for (const oVector4 start : {oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f)}) {
      oVector4 up = start;
      const oVector4 f = FaceCameraOrientation(centre, camera, &up);
      const float length = Length3f(centre - camera);
      const oVector4 d = (centre - camera) * (1.0f / length);
      EXPECT_NEAR(Length3f(f), 1.0f, 1e-5f);
      EXPECT_NEAR(Length3f(up), 1.0f, 1e-5f);
      EXPECT_NEAR(Dot3f(f, d), 0.0f, 1e-5f);
      EXPECT_NEAR(Dot3f(up, d), 0.0f, 1e-5f);
      EXPECT_NEAR(Dot3f(up, f), 0.0f, 1e-5f);
    }
  }
  // A stored up vector keeps its part across the view: looking along +Z
  // with up (0, 1, 0) keeps (0, 1, 0).
  oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  FaceCameraOrientation(oVector4(0.0f, 0.0f, 5.0f, 1.0f), oVector4(0.0f, 0.0f, 0.0f, 1.0f), &up);
  EXPECT_NEAR(up.y(), 1.0f, 1e-6f);
}

}  // namespace
