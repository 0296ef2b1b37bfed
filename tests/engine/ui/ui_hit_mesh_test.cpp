/*
 * Casts rays at small hit meshes and checks both queries: HitTest for the point in space and
 * HitTestCoordinates for the movie coordinates there. Unit builds the triangles, so expected
 * results follow from simple proportions. The two queries must agree on whether and which triangle
 * is hit.
 */
#include "engine/ui/ui_hit_mesh.h"

#include <gtest/gtest.h>

namespace {

// The unit triangle in the plane z = h, movie coordinates (0, 0), (100, 0)
// and (0, 50) at its corners (or one value everywhere).
UIHitTriangle Unit(float h, float same = -1.0f) {
  // A negative same gives the corners different coordinates. Otherwise all three carry that value,
  // so a hit anywhere reads (same, same) and tells which triangle answered.
  const float a[2] = {same < 0 ? 0.0f : same, same < 0 ? 0.0f : same};
  const float b[2] = {same < 0 ? 100.0f : same, same < 0 ? 0.0f : same};
  const float c[2] = {same < 0 ? 0.0f : same, same < 0 ? 50.0f : same};
  return UIHitTriangle::FromCorners({0, 0, h}, {1, 0, h}, {0, 1, h}, a, b, c);
}

TEST(UIHitMesh, RaysAgainstTheUnitTriangle) {
  UIHitMesh mesh;
  mesh.SetTriangles({Unit(0)});
  struct Case {
    const char* what;
    UIVector3 origin, direction;
    bool hit;
    UIVector3 point;
    float u, v;
  };
  // At (0.25, 0.25) the coordinates are 0.25 * 100 = 25 and 0.25 * 50 = 12.5. The slanted ray gets
  // there at t = 1. A negative t counts as a hit, t = 0 does not.
  const Case cases[] = {
      {"straight down", {0.25f, 0.25f, 1}, {0, 0, -1}, true, {0.25f, 0.25f, 0}, 25.0f, 12.5f},
      {"slanted", {0, 0, 2}, {0.25f, 0.25f, -2}, true, {0.25f, 0.25f, 0}, 25.0f, 12.5f},
      {"behind the origin (negative t)", {0.25f, 0.25f, -1}, {0, 0, -1}, true, {0.25f, 0.25f, 0}, 25.0f, 12.5f},
      {"a corner", {1, 0, 1}, {0, 0, -1}, true, {1, 0, 0}, 100.0f, 0.0f},
      {"parallel", {0.25f, 0.25f, 1}, {1, 0, 0}, false, {}, 0, 0},
      {"nearly parallel (det below 2^-23)", {0.25f, 0.25f, 1e-8f}, {0, 1, -1e-8f}, false, {}, 0, 0},
      {"outside past the hypotenuse", {0.9f, 0.9f, 1}, {0, 0, -1}, false, {}, 0, 0},
      {"outside on the left", {-0.1f, 0.5f, 1}, {0, 0, -1}, false, {}, 0, 0},
      {"origin on the triangle (t = 0)", {0.25f, 0.25f, 0}, {0, 0, -1}, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIVector3 point{-7, -7, -7};
    ASSERT_EQ(mesh.HitTest(c.origin, c.direction, &point), c.hit);
    // Values no hit here produces, so a write on a miss would show.
    float u = -3, v = -4;
    ASSERT_EQ(mesh.HitTestCoordinates(c.origin, c.direction, &u, &v), c.hit);
    if (!c.hit) {
      EXPECT_EQ(u, -3);  // untouched
      EXPECT_EQ(v, -4);
      continue;
    }
    EXPECT_NEAR(point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(point.z, c.point.z, 1e-5f);
    EXPECT_NEAR(u, c.u, 1e-3f);
    EXPECT_NEAR(v, c.v, 1e-3f);
  }
}

TEST(UIHitMesh, TheEarlierOfOverlappingTrianglesWinsWhateverTheDistance) {
  UIHitMesh mesh;
  // The ray from z = 1 meets these at t = 6 and t = 1; list order decides, so the first wins.
  mesh.SetTriangles({Unit(-5, 1), Unit(0, 2)});  // the far one first
  UIVector3 point;
  float u = 0, v = 0;
  ASSERT_TRUE(mesh.HitTest({0.25f, 0.25f, 1}, {0, 0, -1}, &point));
  EXPECT_FLOAT_EQ(point.z, -5);
  ASSERT_TRUE(mesh.HitTestCoordinates({0.25f, 0.25f, 1}, {0, 0, -1}, &u, &v));
  EXPECT_FLOAT_EQ(u, 1);
  EXPECT_FLOAT_EQ(v, 1);
  // A ray that misses the first reaches the second.
  mesh.SetTriangles({UIHitTriangle::FromCorners({5, 5, 0}, {6, 5, 0}, {5, 6, 0}, {9, 9}, {9, 9}, {9, 9}), Unit(0, 2)});
  ASSERT_TRUE(mesh.HitTestCoordinates({0.25f, 0.25f, 1}, {0, 0, -1}, &u, &v));
  EXPECT_FLOAT_EQ(u, 2);
  // An empty mesh hits nothing.
  mesh.SetTriangles({});
  EXPECT_FALSE(mesh.HitTest({0, 0, 1}, {0, 0, -1}, &point));
}

}  // namespace
