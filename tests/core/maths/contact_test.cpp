/*
 * Checks the contact record and the overlap tests of a sphere against a sphere, box, flat-capped
 * cylinder and triangle. The table tests run each case twice, once with a result to fill and once
 * with null, and both calls must give the same answer. Normal, depth and point are compared only
 * where an overlap is expected, and they share one convention: the normal runs from the first
 * shape to the second, and the point lies on the first shape's surface. The last test replaces
 * worked numbers with random shapes and checks that the reported normal and depth really separate
 * the pair.
 */
#include "src/core/maths/contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/core/maths/contact_test_support.h"

namespace contact_test {

class ContactTest : public EngineMathsTest {};

// What a table case should produce. When overlap is false the loops skip the other three fields,
// so such rows leave them empty or zero.
struct Expected {
  bool overlap;
  oVector4 normal;
  float depth;
  oVector4 point;
};

// ---------------------------------------------------------------------------
// The record.

TEST_F(ContactTest, PointCountCodes) {
  // Below 3 the code is the point count less one, so -1 means no points; from 3 upwards it is the
  // count itself. Codes 2 and 3 therefore both mean three points.
  const int codes[][2] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {8, 8}};
  for (const auto& c : codes) EXPECT_EQ(ContactResult::PointCount(c[0]), c[1]) << "code " << c[0];
}

TEST_F(ContactTest, SwapMovesPointsToTheOtherSurfaceAndBack) {
  ResultWithPoints r;
  r.result.normal = oVector4(0, 0, 1);
  // A depth of 0.5 and whole coordinates are exact in binary, so swapping twice brings back the
  // same values without rounding and the checks can ask for equality.
  r.result.depth = 0.5f;
  r.result.code = 1;  // two points
  r.storage[0] = oVector4(0, 0, 1);
  r.storage[1] = oVector4(1, 0, 1);
  // Swap negates the normal and moves each counted point back along the old normal by the depth:
  // (0, 0, 1) - (0, 0, 1) * 0.5 gives (0, 0, 0.5). The second swap subtracts the negated normal
  // and so returns to (0, 0, 1).
  r.result.Swap();
  ExpectVector(r.result.normal, oVector4(0, 0, -1), 0);
  EXPECT_EQ(r.result.depth, 0.5f);
  EXPECT_EQ(r.result.code, 1);
  ExpectVector(r.storage[0], oVector4(0, 0, 0.5f), 0);
  ExpectVector(r.storage[1], oVector4(1, 0, 0.5f), 0);
  ExpectVector(r.storage[2], oVector4(99, 99, 99), 0);  // beyond the code: untouched
  r.result.Swap();
  ExpectVector(r.result.normal, oVector4(0, 0, 1), 0);
  ExpectVector(r.storage[0], oVector4(0, 0, 1), 0);
  ExpectVector(r.storage[1], oVector4(1, 0, 1), 0);

  // Code 0 announces one point but the pointer is null, so Swap has to look at the pointer, not
  // just the count, before it moves anything.
  ContactResult noPoints{oVector4(1, 0, 0), 0.25f, 0, nullptr};
  noPoints.Swap();
  ExpectVector(noPoints.normal, oVector4(-1, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Sphere against sphere and box.

TEST_F(ContactTest, SphereSphere) {
  struct Case {
    const char* name;
    oSphere a, b;
    Expected expected;
  };
  // Depth is the sum of the radii less the distance between centres: 1 + 2 - 2 = 1 for the
  // overlapping pair. A depth of exactly 0 still counts as overlap. With equal centres there is no
  // direction to normalise, so +Z is expected and the depth is the full sum, 3.
  const Case cases[] = {
      {"same centre", {oVector4(1, 1, 1), 1}, {oVector4(1, 1, 1), 2}, {true, {0, 0, 1}, 3, {1, 1, 2}}},
      {"exactly touching", {oVector4(0, 0, 0), 1}, {oVector4(3, 0, 0), 2}, {true, {1, 0, 0}, 0, {1, 0, 0}}},
      {"overlapping", {oVector4(0, 0, 0), 1}, {oVector4(0, 2, 0), 2}, {true, {0, 1, 0}, 1, {0, 1, 0}}},
      {"apart", {oVector4(0, 0, 0), 1}, {oVector4(3.01f, 0, 0), 2}, {false, {}, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWithPoints r;
    // A wrong answer ends the test here, because the record would otherwise be compared while it
    // may still hold its starting values.
    ASSERT_EQ(SphereSphereOverlap(c.a, c.b, &r.result), c.expected.overlap);
    EXPECT_EQ(SphereSphereOverlap(c.a, c.b, nullptr), c.expected.overlap);
    if (!c.expected.overlap) continue;
    ExpectVector(r.result.normal, c.expected.normal);
    EXPECT_NEAR(r.result.depth, c.expected.depth, 1e-6f);
    EXPECT_EQ(r.result.code, 0);
    ExpectVector(r.storage[0], c.expected.point);
  }
}

TEST_F(ContactTest, SphereBox) {
  const oVector4 kAxes[3] = {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)};
  const oBox box{oVector4(0, 0, 0), {kAxes[0], kAxes[1], kAxes[2]}, oVector4(1, 2, 3)};
  const oBox cube{oVector4(0, 0, 0), {kAxes[0], kAxes[1], kAxes[2]}, oVector4(1, 1, 1)};
  const oBox flat{oVector4(0, 0, 0), {kAxes[0], kAxes[1], kAxes[2]}, oVector4(1, 1, 3)};
  // Turned 90° about Z: its X axis is world +Y.
  const oBox turned{oVector4(0, 0, 0), {oVector4(0, 1, 0), oVector4(-1, 0, 0), kAxes[2]}, oVector4(1, 2, 3)};
  struct Case {
    const char* name;
    oSphere sphere;
    const oBox* box;
    Expected expected;
  };
  // Outside the box, the nearest box point decides: for the edge case it is (1, 2, 0), the offset
  // (0.3, 0.4) has length 0.5, and the depth is 1 - 0.5. Inside, the sphere leaves through the
  // face with the least room, so the depth is that room plus the radius: at x = 0.8 it is 0.2 +
  // 0.5 = 0.7. The turned box must use its own axes; read along world axes, its half-extent in Y
  // would be 2 rather than 1 and the depth 1.5.
  const Case cases[] = {
      {"beside a face", {oVector4(1.5f, 0, 0), 1}, &box, {true, {-1, 0, 0}, 0.5f, {0.5f, 0, 0}}},
      {"beside an edge", {oVector4(1.3f, 2.4f, 0), 1}, &box, {true, {-0.6f, -0.8f, 0}, 0.5f, {0.7f, 1.6f, 0}}},
      {"apart", {oVector4(2.1f, 0, 0), 1}, &box, {false, {}, 0, {}}},
      {"inside, least room on +X", {oVector4(0.8f, 0, 0), 0.5f}, &box, {true, {-1, 0, 0}, 0.7f, {0.3f, 0, 0}}},
      {"inside, least room on -X", {oVector4(-0.8f, 0, 0), 0.5f}, &box, {true, {1, 0, 0}, 0.7f, {-0.3f, 0, 0}}},
      {"inside, X and Y tie: X", {oVector4(0.5f, 0.5f, 0), 0.25f}, &flat, {true, {-1, 0, 0}, 0.75f, {0.25f, 0.5f, 0}}},
      {"inside, Z strictly least", {oVector4(0, 0, -0.9f), 0.5f}, &cube, {true, {0, 0, 1}, 0.6f, {0, 0, -0.4f}}},
      {"turned box", {oVector4(0, 1.5f, 0), 1}, &turned, {true, {0, -1, 0}, 0.5f, {0, 0.5f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWithPoints r;
    ASSERT_EQ(SphereBoxOverlap(c.sphere, *c.box, &r.result), c.expected.overlap);
    EXPECT_EQ(SphereBoxOverlap(c.sphere, *c.box, nullptr), c.expected.overlap);
    if (!c.expected.overlap) continue;
    ExpectVector(r.result.normal, c.expected.normal);
    EXPECT_NEAR(r.result.depth, c.expected.depth, 1e-5f);
    EXPECT_EQ(r.result.code, 0);
    ExpectVector(r.storage[0], c.expected.point);
  }
}

// ---------------------------------------------------------------------------
// Sphere against a flat-capped cylinder.

TEST_F(ContactTest, SphereCylinder) {
  // Axis along Z from 0 to 2, radius 1.
  const oCapsule cylinder{oVector4(0, 0, 0), oVector4(0, 0, 2), 1.0f};
  // The centre (1.5, 0, 2.5) is 0.5 out and 0.5 up from the rim point (1, 0, 2), so it is √0.5
  // away and the radius 1 leaves this depth.
  const float rimDepth = 1.0f - std::sqrt(0.5f);
  // Each component of the unit diagonal in the XZ plane, used for the normal of the rim case.
  const float s = std::sqrt(0.5f);
  struct Case {
    const char* name;
    oSphere sphere;
    Expected expected;
  };
  // Inside the cylinder the shallower exit wins: at z = 1.8 the cap needs 0.2 + 0.5 = 0.7 and the
  // wall 0.9 + 0.5 = 1.4. The case off the rim guards the flat cap: the centre is about 0.57 from
  // the rim, beyond its radius of 0.5, but about 1.46 from the axis end, within the 1.5 that a
  // round cap would allow.
  const Case cases[] = {
      {"on the cap from above", {oVector4(0.3f, 0, 2.5f), 1}, {true, {0, 0, -1}, 0.5f, {0.3f, 0, 1.5f}}},
      {"on the cap from below", {oVector4(0, 0.3f, -0.5f), 1}, {true, {0, 0, 1}, 0.5f, {0, 0.3f, 0.5f}}},
      {"beside the rim, diagonally",
       {oVector4(1.5f, 0, 2.5f), 1},
       {true, {-s, 0, -s}, rimDepth, {1.5f - s, 0, 2.5f - s}}},
      {"beside the side wall", {oVector4(1.5f, 0, 1), 1}, {true, {-1, 0, 0}, 0.5f, {0.5f, 0, 1}}},
      {"inside near the top: the cap is shallower",
       {oVector4(0.1f, 0, 1.8f), 0.5f},
       {true, {0, 0, -1}, 0.7f, {0.1f, 0, 1.3f}}},
      {"inside near the wall: the side is shallower",
       {oVector4(0.9f, 0, 1), 0.5f},
       {true, {-1, 0, 0}, 0.6f, {0.4f, 0, 1}}},
      {"off the rim though the capsule would touch", {oVector4(1.4f, 0, 2.4f), 0.5f}, {false, {}, 0, {}}},
      {"far above", {oVector4(0, 0, 3.6f), 0.5f}, {false, {}, 0, {}}},
      {"far beside", {oVector4(2.6f, 0, 1), 0.5f}, {false, {}, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWithPoints r;
    ASSERT_EQ(SphereCylinderOverlap(c.sphere, cylinder, &r.result), c.expected.overlap);
    EXPECT_EQ(SphereCylinderOverlap(c.sphere, cylinder, nullptr), c.expected.overlap);
    if (!c.expected.overlap) continue;
    ExpectVector(r.result.normal, c.expected.normal);
    EXPECT_NEAR(r.result.depth, c.expected.depth, 1e-5f);
    ExpectVector(r.storage[0], c.expected.point);

    // The cylinder first: the same contact seen from the other side.
    ResultWithPoints swapped;
    ASSERT_TRUE(CylinderSphereOverlap(cylinder, c.sphere, &swapped.result));
    EXPECT_TRUE(CylinderSphereOverlap(cylinder, c.sphere, nullptr));
    ExpectVector(swapped.result.normal, -c.expected.normal);
    EXPECT_NEAR(swapped.result.depth, c.expected.depth, 1e-5f);
    // The point moves to the cylinder's surface. In the first case (0.3, 0, 1.5) shifts by the
    // depth 0.5 to (0.3, 0, 2), which is on the top cap.
    ExpectVector(swapped.storage[0], c.expected.point - c.expected.normal * c.expected.depth);
  }
}

// The sphere centred on the axis has no radial direction: any perpendicular
// of the axis serves.
TEST_F(ContactTest, SphereOnTheCylinderAxis) {
  const oCapsule cylinder{oVector4(0, 0, 0), oVector4(0, 0, 10), 0.5f};
  ResultWithPoints r;
  ASSERT_TRUE(SphereCylinderOverlap({oVector4(0, 0, 5), 0.25f}, cylinder, &r.result));
  // The wall is the near exit, 0.5 + 0.25 = 0.75; leaving through a cap would take 5.25.
  EXPECT_NEAR(r.result.depth, 0.75f, 1e-6f);
  ExpectVector(r.result.normal, oVector4(0, -1, 0));  // −(the perpendicular (0, 1, 0) of the axis)
}

// ---------------------------------------------------------------------------
// Sphere against triangle.

TEST_F(ContactTest, SphereTriangle) {
  // The plane holds the unit normal in x, y, z and the offset in w. The normal agrees with the
  // vertex order, as the cross product of the edges from vertex 0 points to +Z.
  const oTriangle triangle{{oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0)}, oVector4(0, 0, 1, 0)};
  // Distance from the centre (2, -0.5, 0.3) to the nearest point of edge 0, (2, 0, 0): √(0.25 +
  // 0.09).
  const float pl = std::sqrt(0.34f);
  struct Case {
    const char* name;
    oSphere sphere;
    Expected expected;
    TriangleFeature feature;
  };
  // The face is two-sided: the normal points from the centre towards the plane, whichever side the
  // sphere is on. The feature lists kind, edge and vertex. A vertex hit also names an edge, the
  // one before it in cyclic order: edge 2 for vertex 0, edge 0 for vertex 1, edge 1 for vertex 2.
  const Case cases[] = {
      {"behind the face", {oVector4(1, 1, -0.5f), 1}, {true, {0, 0, 1}, 0.5f, {1, 1, 0.5f}}, {0, 0, 0}},
      {"in front of the face", {oVector4(1, 1, 0.5f), 1}, {true, {0, 0, -1}, 0.5f, {1, 1, -0.5f}}, {0, 0, 0}},
      {"too far in front", {oVector4(1, 1, 1.5f), 1}, {false, {}, 0, {}}, {}},
      {"beside edge 0",
       {oVector4(2, -0.5f, 0.3f), 1},
       {true, {0, 0.5f / pl, -0.3f / pl}, 1 - pl, {2, -0.5f + 0.5f / pl, 0.3f - 0.3f / pl}},
       {1, 0, 0}},
      {"beside the hypotenuse, too far", {oVector4(2.8f, 2.8f, 0), 1}, {false, {}, 0, {}}, {}},
      {"by vertex 0", {oVector4(-0.3f, -0.4f, 0), 1}, {true, {0.6f, 0.8f, 0}, 0.5f, {0.3f, 0.4f, 0}}, {2, 2, 0}},
      {"by vertex 1", {oVector4(4.3f, -0.4f, 0), 1}, {true, {-0.6f, 0.8f, 0}, 0.5f, {3.7f, 0.4f, 0}}, {2, 0, 1}},
      {"by vertex 2", {oVector4(-0.3f, 4.4f, 0), 1}, {true, {0.6f, -0.8f, 0}, 0.5f, {0.3f, 3.6f, 0}}, {2, 1, 2}},
      {"by vertex 0, too far", {oVector4(-0.9f, -0.9f, 0), 1}, {false, {}, 0, {}}, {}},
      // Exactly on a vertex the centre lies on both edge lines, so it counts
      // as over the face.
      {"exactly on vertex 0", {oVector4(0, 0, 0), 0.5f}, {true, {0, 0, 1}, 0.5f, {0, 0, 0.5f}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultWithPoints r;
    // Starts with values outside the valid indices, so a field the call fails to write shows up in
    // the comparisons below.
    TriangleFeature feature{9, 9, 9};
    ASSERT_EQ(SphereTriangleOverlap(c.sphere, triangle, &r.result, false, &feature), c.expected.overlap);
    EXPECT_EQ(SphereTriangleOverlap(c.sphere, triangle, nullptr, false, nullptr), c.expected.overlap);
    if (!c.expected.overlap) continue;
    ExpectVector(r.result.normal, c.expected.normal);
    EXPECT_NEAR(r.result.depth, c.expected.depth, 1e-5f);
    EXPECT_EQ(r.result.code, 0);
    ExpectVector(r.storage[0], c.expected.point);
    EXPECT_EQ(feature.kind, c.feature.kind);
    // The edge is compared only for edge and vertex hits, and the vertex only for vertex hits; a
    // face hit promises neither.
    if (feature.kind != kTriangleFace) {
      EXPECT_EQ(feature.edge, c.feature.edge);
    }
    if (feature.kind == kTriangleVertex) {
      EXPECT_EQ(feature.vertex, c.feature.vertex);
    }
  }
}

// A centre within 1e-6 of a vertex and outside both of its edges has no
// direction of its own: it is pushed towards the triangle's centroid.
TEST_F(ContactTest, SphereOnAVertexTakesTheCentroidDirection) {
  const oTriangle triangle{{oVector4(0, 0, 0), oVector4(0.1f, 0, 0), oVector4(0, 0.1f, 0)}, oVector4(0, 0, 1, 0)};
  // The offset is about 6.7e-7 long, under the limit, and its negative x and y put the centre
  // outside both edges that meet at vertex 0, which keeps it out of the face case.
  const oSphere sphere{oVector4(-6e-7f, -3e-7f, 0), 0.05f};
  ResultWithPoints r;
  TriangleFeature feature{9, 9, 9};
  ASSERT_TRUE(SphereTriangleOverlap(sphere, triangle, &r.result, false, &feature));
  // Towards the centroid (1, 1)/√2, not along the offset (2, 1)/√5.
  ExpectVector(r.result.normal, oVector4(std::sqrt(0.5f), std::sqrt(0.5f), 0), 1e-4f);
  // The tiny distance counts as zero, so the depth is the whole radius. Subtracting 6.7e-7 would
  // already change a float of this size and fail the exact comparison.
  EXPECT_EQ(r.result.depth, 0.05f);
  EXPECT_EQ(feature.kind, kTriangleVertex);
  EXPECT_EQ(feature.vertex, 0);
  EXPECT_EQ(feature.edge, 2);
}

// Non-finite input never reports an overlap.
TEST_F(ContactTest, NonFiniteInputDoesNotOverlap) {
  // Every ordered comparison with NaN is false, so an overlap test that only rejects when the
  // distance is greater than the radius would let it through as a hit.
  const float nan = std::nanf("");
  const oSphere bad{oVector4(nan, 0, 0), 1};
  const oSphere badRadius{oVector4(0, 0, 0), nan};
  const oSphere good{oVector4(0, 0, 0), 1};
  const oBox box{oVector4(0, 0, 0), {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)}, oVector4(1, 1, 1)};
  const oCapsule cylinder{oVector4(0, 0, 0), oVector4(0, 0, 2), 1.0f};
  const oTriangle triangle{{oVector4(0, 0, 0), oVector4(4, 0, 0), oVector4(0, 4, 0)}, oVector4(0, 0, 1, 0)};
  for (const oSphere& s : {bad, badRadius}) {
    ResultWithPoints r;
    EXPECT_FALSE(SphereSphereOverlap(s, good, &r.result));
    EXPECT_FALSE(SphereSphereOverlap(good, s, nullptr));
    EXPECT_FALSE(SphereBoxOverlap(s, box, &r.result));
    EXPECT_FALSE(SphereCylinderOverlap(s, cylinder, &r.result));
    EXPECT_FALSE(CylinderSphereOverlap(cylinder, s, nullptr));
    EXPECT_FALSE(SphereTriangleOverlap(s, triangle, &r.result, false, nullptr));
  }
}

// ---------------------------------------------------------------------------
// Properties over random shapes: the normal points from the first shape to
// the second, so moving the first shape back along it by the depth (and a
// little more) separates them; moving it a little less does not.

template <typename Test>
void ExpectBackingOffSeparates(const char* what, Test test, oSphere sphere, int trial) {
  ResultWithPoints r;
  // A pair that does not overlap passes without any check, so the caller must make sure that
  // enough pairs do.
  if (!test(sphere, &r.result)) {
    return;
  }
  SCOPED_TRACE(testing::Message() << what << " trial " << trial);
  EXPECT_NEAR(Length3f(r.result.normal), 1.0f, 1e-4f);
  EXPECT_GE(r.result.depth, 0.0f);
  oSphere away = sphere;
  // The margin of 2e-3 absorbs rounding, since moving by exactly the depth leaves the shapes just
  // touching, which counts as overlap. For a depth of 0.5 the sphere moves 0.502 here and must be
  // clear, then 0.498 below and must still touch.
  away.centre = sphere.centre - r.result.normal * (r.result.depth + 2e-3f);
  EXPECT_FALSE(test(away, nullptr));
  // Shallow contacts are skipped because the shortened move would be close to zero or even
  // negative, and so would prove little.
  if (r.result.depth > 4e-3f) {
    oSphere less = sphere;
    less.centre = sphere.centre - r.result.normal * (r.result.depth - 2e-3f);
    EXPECT_TRUE(test(less, nullptr));
  }
  // The point lies on the sphere's surface.
  EXPECT_NEAR(Length3f(r.storage[0] - sphere.centre), sphere.radius, 1e-4f);
}

TEST_F(ContactTest, RandomPairsSeparateAlongTheNormal) {
  // The fixed seed makes a trial number repeatable. Adding, removing or reordering a draw in the
  // loop changes the shapes of all later trials.
  RandomShapes random(4242);
  int overlaps = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const oSphere sphere{random.Point(2.0f), random.Uniform(0.1f, 1.2f)};

    const oSphere other{random.Point(1.0f), random.Uniform(0.1f, 1.2f)};
    ExpectBackingOffSeparates(
        "sphere-sphere", [&](const oSphere& s, ContactResult* r) { return SphereSphereOverlap(s, other, r); }, sphere,
        trial);

    const oBox box = random.Box(1.0f, 1.5f);
    ExpectBackingOffSeparates(
        "sphere-box", [&](const oSphere& s, ContactResult* r) { return SphereBoxOverlap(s, box, r); }, sphere, trial);

    const oCapsule cylinder{random.Point(1.0f), random.Point(1.0f), random.Uniform(0.2f, 1.0f)};
    ExpectBackingOffSeparates(
        "sphere-cylinder", [&](const oSphere& s, ContactResult* r) { return SphereCylinderOverlap(s, cylinder, r); },
        sphere, trial);

    // The plane depends on the vertices, so it starts at zero and is filled in once they are
    // drawn.
    oTriangle triangle{{random.Point(1.5f), random.Point(1.5f), random.Point(1.5f)}, oVector4::Zero()};
    const oVector4 n = Normalise3(Cross3(triangle.v[1] - triangle.v[0], triangle.v[2] - triangle.v[0]));
    // Choosing w as minus the dot product of n and vertex 0 makes n · p + w zero for points p on
    // the triangle's plane.
    triangle.plane = SetW(n, -Dot3f(n, triangle.v[0]));
    ExpectBackingOffSeparates(
        "sphere-triangle",
        [&](const oSphere& s, ContactResult* r) { return SphereTriangleOverlap(s, triangle, r, false, nullptr); },
        sphere, trial);

    ResultWithPoints a, b;
    if (SphereSphereOverlap(sphere, other, &a.result)) {
      ++overlaps;
      // Swapping the shapes flips the normal and moves the point to the other
      // surface.
      ASSERT_TRUE(SphereSphereOverlap(other, sphere, &b.result));
      // After the swap, a describes the contact with the other sphere first, so it must match b,
      // which was computed in that order.
      a.result.Swap();
      ExpectVector(a.result.normal, b.result.normal, 1e-5f);
      EXPECT_NEAR(a.result.depth, b.result.depth, 1e-5f);
      ExpectVector(a.storage[0], b.storage[0], 1e-4f);
    }
  }
  // Only sphere pairs are counted. Without this floor the test could pass with hardly any overlap,
  // as separated pairs are skipped silently.
  EXPECT_GT(overlaps, 100);  // the inputs exercise the overlap paths
}

}  // namespace contact_test
