/*
 * Casts rays at boxes, spheres, capsules, planes and triangles and compares hit or miss, the place
 * of the hit and the normal with values worked out by hand. The table tests share one pattern: the
 * outputs are checked only on a hit, and except for the triangle each cast is repeated with null
 * outputs and must give the same answer. RaycastAabb reports a fraction of the ray's length, while
 * the other casts report a distance. A ray that starts inside a solid shape hits at 0 with its own
 * reversed direction as the normal. One more test sends random rays at random capsules and judges
 * the results with a closest-point query.
 */
#include "src/core/maths/ray_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "src/core/maths/closest_points.h"
#include "tests/core/maths/maths_test_support.h"

namespace ray_cast_test {

class RayCastTest : public EngineMathsTest {};

// Normalising makes the length and the reported distances plain world units, whatever the size of
// the direction passed in. For example {1, 1, 0} becomes about (0.707, 0.707, 0).
oRay MakeRay(oVector4 origin, oVector4 direction, float length) { return oRay{origin, Normalise3(direction), length}; }

// For a miss the distance and normal are placeholders, since the loops move on before reading
// them. In the Aabb test the distance field holds a fraction of the ray's length.
struct Expectation {
  bool hit;
  float distance;
  oVector4 normal;
};

// ---------------------------------------------------------------------------

TEST_F(RayCastTest, Aabb) {
  const oAabb box{oVector4(-1, -1, -1), oVector4(1, 1, 1)};
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // The near face is 4 units from x = −5, which is 0.4 of a length of 10 and exactly 1 of a length
  // of 4, so the end of the ray still counts. The diagonal ray enters at (−1, −1, 0) after 2·√2
  // units.
  const Case cases[] = {
      {"along x from outside", MakeRay({-5, 0, 0}, {1, 0, 0}, 10), {true, 0.4f, {-1, 0, 0}}},
      {"from inside", MakeRay({0.5f, 0, 0}, {0, 1, 0}, 10), {true, 0.0f, {0, -1, 0}}},
      {"stops short", MakeRay({-5, 0, 0}, {1, 0, 0}, 3.9f), {false, 0, {}}},
      {"reaches the face exactly", MakeRay({-5, 0, 0}, {1, 0, 0}, 4), {true, 1.0f, {-1, 0, 0}}},
      {"points away", MakeRay({-5, 0, 0}, {-1, 0, 0}, 10), {false, 0, {}}},
      {"parallel outside the slab", MakeRay({-5, 2, 0}, {1, 0, 0}, 10), {false, 0, {}}},
      {"diagonal", MakeRay({-3, -3, 0}, {1, 1, 0}, 10), {true, 2.0f * std::sqrt(2.0f) / 10.0f, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No cast can report −1, so an output left unwritten on a hit shows up in the comparison
    // below.
    float fraction = -1;
    oVector4 normal = oVector4::Zero();
    // A wrong answer stops the test here, because the outputs would mean nothing for the checks
    // that follow.
    ASSERT_EQ(RaycastAabb(c.ray, box, &fraction, &normal), c.expected.hit);
    EXPECT_EQ(RaycastAabb(c.ray, box, nullptr, nullptr), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(fraction, c.expected.distance, 1e-5f);
    // The normal is always the reversed direction.
    ExpectNear3(normal, -c.ray.direction.x(), -c.ray.direction.y(), -c.ray.direction.z());
  }
}

TEST_F(RayCastTest, Box) {
  // A box turned 90° about Z: its X axis is world +Y.
  const oBox box{oVector4(10, 0, 0), {oVector4(0, 1, 0), oVector4(-1, 0, 0), oVector4(0, 0, 1)}, oVector4(1, 2, 3)};
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // A ray parallel to a pair of faces never crosses them, so its origin alone decides for that
  // axis. At z = 3.5 it lies beyond the half extent of 3 and misses; at z = 2.5 it passes and
  // enters through x = 8.
  const Case cases[] = {
      // The box spans x 8..12, y -1..1, z -3..3 in world axes.
      {"along world x", MakeRay({0, 0, 0}, {1, 0, 0}, 20), {true, 8.0f, {-1, 0, 0}}},
      {"along world -y", MakeRay({10, 5, 0}, {0, -1, 0}, 20), {true, 4.0f, {0, 1, 0}}},
      {"along world z", MakeRay({10, 0, -10}, {0, 0, 1}, 20), {true, 7.0f, {0, 0, -1}}},
      {"from inside", MakeRay({10, 0, 0}, {0, 0, 1}, 20), {true, 0.0f, {0, 0, -1}}},
      {"too short", MakeRay({0, 0, 0}, {1, 0, 0}, 7.5f), {false, 0, {}}},
      {"parallel outside the slab", MakeRay({0, 0, 3.5f}, {1, 0, 0}, 20), {false, 0, {}}},
      {"parallel inside the slab", MakeRay({0, 0, 2.5f}, {1, 0, 0}, 20), {true, 8.0f, {-1, 0, 0}}},
      {"behind", MakeRay({20, 0, 0}, {1, 0, 0}, 20), {false, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float distance = -1;
    oVector4 normal = oVector4::Zero();
    ASSERT_EQ(RaycastBox(c.ray, box, &distance, &normal), c.expected.hit);
    EXPECT_EQ(RaycastBox(c.ray, box, nullptr, nullptr), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(distance, c.expected.distance, 1e-5f);
    ExpectVector(normal, c.expected.normal);
  }
}

TEST_F(RayCastTest, Sphere) {
  const oSphere sphere{oVector4(0, 0, 5), 2.0f};
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // Touching counts as a hit: at x = 2 the ray meets the sphere at a single point beside the
  // centre, 5 units along, while x = 2.01 misses. The ray from z = 8 starts past the far side at z
  // = 7.
  const Case cases[] = {
      {"head on", MakeRay({0, 0, 0}, {0, 0, 1}, 10), {true, 3.0f, {0, 0, -1}}},
      {"from inside", MakeRay({0, 0, 4}, {1, 0, 0}, 10), {true, 0.0f, {-1, 0, 0}}},
      {"tangent", MakeRay({2, 0, 0}, {0, 0, 1}, 10), {true, 5.0f, {1, 0, 0}}},
      {"passes beside", MakeRay({2.01f, 0, 0}, {0, 0, 1}, 10), {false, 0, {}}},
      {"behind", MakeRay({0, 0, 8}, {0, 0, 1}, 10), {false, 0, {}}},
      {"too short", MakeRay({0, 0, 0}, {0, 0, 1}, 2.9f), {false, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float distance = -1;
    oVector4 normal = oVector4::Zero();
    ASSERT_EQ(RaycastSphere(c.ray, sphere, &distance, &normal), c.expected.hit);
    EXPECT_EQ(RaycastSphere(c.ray, sphere, nullptr, nullptr), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(distance, c.expected.distance, 1e-5f);
    ExpectVector(normal, c.expected.normal);
  }
}

TEST_F(RayCastTest, Capsule) {
  // With the end spheres the capsule reaches from z = −1 to z = 5.
  const oCapsule capsule{oVector4(0, 0, 0), oVector4(0, 0, 4), 1.0f};
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // At z = 4.5 the ray is 0.5 above the upper end point, where the sphere is √(1 − 0.25) = √0.75
  // wide on each side. It enters at x ≈ −0.866, about 4.134 units from x = −5, and the normal runs
  // from (0, 0, 4) to that point.
  const Case cases[] = {
      {"into the side", MakeRay({-5, 0, 2}, {1, 0, 0}, 10), {true, 4.0f, {-1, 0, 0}}},
      {"along the axis from below", MakeRay({0, 0, -5}, {0, 0, 1}, 10), {true, 4.0f, {0, 0, -1}}},
      {"along the axis from above", MakeRay({0, 0, 9}, {0, 0, -1}, 10), {true, 4.0f, {0, 0, 1}}},
      {"into the top sphere",
       MakeRay({-5, 0, 4.5f}, {1, 0, 0}, 10),
       {true, 5.0f - std::sqrt(0.75f), {-std::sqrt(0.75f), 0, 0.5f}}},
      {"from inside", MakeRay({0.2f, 0, 1}, {0, 1, 0}, 10), {true, 0.0f, {0, -1, 0}}},
      {"line misses the cylinder", MakeRay({-5, 1.5f, 2}, {1, 0, 0}, 10), {false, 0, {}}},
      {"cylinder behind", MakeRay({5, 0, 2}, {1, 0, 0}, 10), {false, 0, {}}},
      {"too short", MakeRay({-5, 0, 2}, {1, 0, 0}, 3.5f), {false, 0, {}}},
      {"beside the caps, parallel", MakeRay({1.5f, 0, -5}, {0, 0, 1}, 20), {false, 0, {}}},
      {"over the top", MakeRay({-5, 0, 5.5f}, {1, 0, 0}, 10), {false, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float distance = -1;
    oVector4 normal = oVector4::Zero();
    ASSERT_EQ(RaycastCapsule(c.ray, capsule, &distance, &normal), c.expected.hit);
    EXPECT_EQ(RaycastCapsule(c.ray, capsule, nullptr, nullptr), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(distance, c.expected.distance, 1e-5f);
    ExpectVector(normal, c.expected.normal);
  }
}

TEST_F(RayCastTest, DegenerateCapsuleIsASphere) {
  // Both ends coincide, so the axis has no direction to normalise. The result must be that of a
  // sphere of radius 2 around z = 5, entered at z = 3.
  const oCapsule capsule{oVector4(0, 0, 5), oVector4(0, 0, 5), 2.0f};
  const oRay ray = MakeRay({0, 0, 0}, {0, 0, 1}, 10);
  float distance = -1;
  oVector4 normal;
  ASSERT_TRUE(RaycastCapsule(ray, capsule, &distance, &normal));
  EXPECT_NEAR(distance, 3.0f, 1e-6f);
  ExpectNear3(normal, 0, 0, -1);
}

// A hit lies on the capsule's surface, and a point a little before it lies
// outside; a miss never passes inside.
TEST_F(RayCastTest, CapsuleHitsLieOnTheSurface) {
  // The fixed seed repeats the same inputs on each run, so the trial number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> coord(-4.0f, 4.0f);
  std::uniform_real_distribution<float> radius(0.2f, 1.5f);
  int hits = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const oCapsule capsule{oVector4(coord(rng), coord(rng), coord(rng)) * 0.5f,
                           oVector4(coord(rng), coord(rng), coord(rng)) * 0.5f, radius(rng)};
    // Aimed near the capsule so that about half the rays hit.
    const oVector4 origin = oVector4(coord(rng), coord(rng), coord(rng)) * 2.0f;
    const oVector4 target = (capsule.p0 + capsule.p1) * 0.5f + oVector4(coord(rng), coord(rng), coord(rng)) * 0.5f;
    const oRay ray = MakeRay(origin, target - origin, 12.0f);
    // Distance from the point at t on the ray to the capsule's axis segment; a point is inside
    // when this is below the radius. It checks the cast by another route than the cast's own
    // result.
    auto axisDistance = [&](float t) {
      const oVector4 p = ray.origin + ray.direction * t;
      oVector4 q;
      ClosestPointOnSegment(capsule.p0, capsule.p1, p, &q);
      return Length3f(p - q);
    };
    float distance = -1;
    oVector4 normal;
    const bool hit = RaycastCapsule(ray, capsule, &distance, &normal);
    SCOPED_TRACE(trial);
    EXPECT_EQ(hit, RaycastCapsule(ray, capsule, nullptr, nullptr));
    if (hit) {
      ++hits;
      EXPECT_GE(distance, 0.0f);
      EXPECT_LE(distance, ray.length);
      // At distance 0 the ray began inside, so there is no entry point on the surface and only the
      // origin can be checked.
      if (distance > 0.0f) {
        EXPECT_NEAR(axisDistance(distance), capsule.radius, 1e-3f);
        // A point 2% earlier must still be outside, which shows that the hit is where the ray
        // enters and not where it leaves.
        EXPECT_GT(axisDistance(distance * 0.98f), capsule.radius - 1e-3f);
        EXPECT_NEAR(Length3f(normal), 1.0f, 1e-4f);
        // The normal faces against the ray. The small margin admits grazing hits, where the dot
        // product is close to 0.
        EXPECT_LT(Dot3f(normal, ray.direction), 1e-4f);
      } else {
        EXPECT_LE(axisDistance(0.0f), capsule.radius + 1e-3f);
      }
    } else {
      // Samples 51 points including both ends of the ray; after a miss none may lie inside by more
      // than the tolerance.
      for (int i = 0; i <= 50; ++i) EXPECT_GT(axisDistance(ray.length * i / 50.0f), capsule.radius - 1e-3f);
    }
  }
  EXPECT_GT(hits, 100);  // the inputs exercise the hit paths
}

TEST_F(RayCastTest, Plane) {
  // z = 2, seen from +z.
  const oVector4 plane(0, 0, 1, 2);
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // The slanted direction climbs 1/√2 per unit, so reaching z = 2 takes 2·√2 units.
  const Case cases[] = {
      {"from above", MakeRay({0, 0, 5}, {0, 0, -1}, 10), {true, 3.0f, {0, 0, 1}}},
      {"from below: normal as given", MakeRay({1, 1, 0}, {0, 0, 1}, 10), {true, 2.0f, {0, 0, 1}}},
      {"slanted", MakeRay({0, 0, 0}, {1, 0, 1}, 10), {true, 2.0f * std::sqrt(2.0f), {0, 0, 1}}},
      {"parallel", MakeRay({0, 0, 0}, {1, 0, 0}, 10), {false, 0, {}}},
      {"moving away", MakeRay({0, 0, 0}, {0, 0, -1}, 10), {false, 0, {}}},
      {"too short", MakeRay({0, 0, 0}, {0, 0, 1}, 1.5f), {false, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float distance = -1;
    oVector4 normal = oVector4::Zero();
    ASSERT_EQ(RaycastPlane(c.ray, plane, &distance, &normal), c.expected.hit);
    EXPECT_EQ(RaycastPlane(c.ray, plane, nullptr, nullptr), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(distance, c.expected.distance, 1e-5f);
    ExpectNear3(normal, 0, 0, 1);
    // The plane is handed back whole, with w beside the normal, and is not turned towards the ray.
    EXPECT_EQ(normal.w(), 2.0f);
  }
}

TEST_F(RayCastTest, Triangle) {
  // In the plane z = 1, front face up.
  const oTriangle triangle{{oVector4(0, 0, 1), oVector4(4, 0, 1), oVector4(0, 4, 1)}, oVector4(0, 0, 1, -1)};
  struct Case {
    const char* name;
    oRay ray;
    Expectation expected;
  };
  // The ray at x = −0.0002 is outside the edge of length 4 by a scaled 0.0008 and still hits; x =
  // −0.0003 gives 0.0012 and misses. A ray running in the plane hits only when its origin lies
  // over the triangle, so the one starting at x = −1 misses although it would cross it later.
  const Case cases[] = {
      {"through the face from the front", MakeRay({1, 1, 5}, {0, 0, -1}, 10), {true, 4.0f, {0, 0, 1}}},
      {"from behind", MakeRay({1, 1, -5}, {0, 0, 1}, 10), {false, 0, {}}},
      {"moving away from the front", MakeRay({1, 1, 5}, {0, 0, 1}, 10), {false, 0, {}}},
      {"through a vertex", MakeRay({0, 0, 5}, {0, 0, -1}, 10), {true, 4.0f, {0, 0, 1}}},
      // The edge test is scaled by the edge length (4 here).
      {"just within the edge tolerance", MakeRay({-0.0002f, 1, 5}, {0, 0, -1}, 10), {true, 4.0f, {0, 0, 1}}},
      {"beyond the edge tolerance", MakeRay({-0.0003f, 1, 5}, {0, 0, -1}, 10), {false, 0, {}}},
      {"outside the hypotenuse", MakeRay({2.1f, 2.1f, 5}, {0, 0, -1}, 10), {false, 0, {}}},
      {"too short", MakeRay({1, 1, 5}, {0, 0, -1}, 3.5f), {false, 0, {}}},
      {"parallel above the plane", MakeRay({-1, 1, 2}, {1, 0, 0}, 10), {false, 0, {}}},
      {"parallel in the plane", MakeRay({-1, 1, 1}, {1, 0, 0}, 10), {false, 0, {}}},
      {"parallel in the plane, starting over it", MakeRay({1, 1, 1}, {1, 0, 0}, 10), {true, 0.0f, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float distance = -1;
    oVector4 normal = oVector4::Zero();
    ASSERT_EQ(RaycastTriangle(c.ray, triangle, &distance, &normal), c.expected.hit);
    if (!c.expected.hit) continue;
    EXPECT_NEAR(distance, c.expected.distance, 1e-5f);
    ExpectVector(normal, c.expected.normal);
    EXPECT_EQ(normal.w(), -1.0f);
  }
}

// A ray grazing the plane from just behind it (within 1e-6) still counts and
// reports the plane reversed.
TEST_F(RayCastTest, TriangleNormalFlipsForAnOriginJustBehind) {
  const oTriangle triangle{{oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0)}, oVector4(0, 0, 1, 0)};
  // Runs parallel to the plane, half of the 1e-6 margin below it, with its origin under the
  // triangle.
  const oRay ray = MakeRay({1, 1, -5e-7f}, {1, 0, 0}, 1);
  float distance = -1;
  oVector4 normal;
  ASSERT_TRUE(RaycastTriangle(ray, triangle, &distance, &normal));
  EXPECT_EQ(distance, 0.0f);
  ExpectNear3(normal, 0, 0, -1);
  // The whole plane is negated, w included; 0 turns into −0, which compares equal to 0.
  EXPECT_EQ(normal.w(), -0.0f);
}

}  // namespace ray_cast_test
