// Support mappings, GJK, the penetration query and the convex ray cast.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_penetration.h"
#include "engine/physics/convex_ray_cast.h"
#include "engine/physics/gjk.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/support_vertex_tree.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::ExpectNearVector;

namespace {

// A quarter turn about z: local x becomes world y.
oMatrix44 QuarterTurnAt(float x, float y, float z) {
  oMatrix44 m = At(x, y, z);
  // The rows are the images of the local axes: x goes to +y, y goes to -x, and z stays. With the
  // translation (1, 2, 3), local (2, 0, 0) lands on (1, 4, 3).
  m.rows[0] = oVector4(0, 1, 0, 0);
  m.rows[1] = oVector4(-1, 0, 0, 0);
  return m;
}

// Returns by value what the factory writes through a pointer, so a mapping can be built inside a
// table or an argument list.
SupportMapping Sphere(float r, const oMatrix44& m) {
  SupportMapping s;
  SupportMapping::Sphere(&s, r, m);
  return s;
}

// size is the full side length: (2, 4, 6) reaches from (-1, -2, -3) to (1, 2, 3) in the local
// frame.
SupportMapping BoxMapping(oVector4 size, const oMatrix44& m) {
  SupportMapping s;
  SupportMapping::Box(&s, size, m);
  return s;
}

}  // namespace

TEST(SupportMappingTest, KindsAnswerTheirFurthestPointWithTheStatedTieBreaks) {
  const oMatrix44 moved = QuarterTurnAt(1, 2, 3);
  SupportMapping hullMapping;
  SupportVertexTree tree;
  // The hull is a temporary that is gone after this statement, so the tree has to keep what it
  // needs itself. The tree in turn must outlive the mapping that is given its address.
  tree.Build(physics_test::BuildHull(physics_test::CubeCorners(0.5f)));
  SupportMapping::Hull(&hullMapping, &tree, At(0, 0, 0));
  struct Case {
    const char* name;
    SupportMapping mapping;
    oVector4 direction;
    oVector4 expected;
  };
  SupportMapping capsule, cylinder, cone, ellipsoid, rbox, rcyl;
  SupportMapping::Capsule(&capsule, 0.5f, 2.0f, moved);
  SupportMapping::Cylinder(&cylinder, 0.5f, 2.0f, At(0, 0, 0));
  SupportMapping::Cone(&cone, 1.0f, 0.0f, 2.0f, At(0, 0, 0));
  SupportMapping::Ellipsoid(&ellipsoid, oVector4(2, 1, 1), moved);
  // The rounding is part of the stated size: a half side of 1 is a core of 0.75 plus the radius
  // 0.25. Along x the rounded box therefore answers 1 on x but 0.75 on the two tied axes.
  SupportMapping::RoundedBox(&rbox, oVector4(2, 2, 2), 0.25f, At(0, 0, 0));
  SupportMapping::RoundedCylinder(&rcyl, 1.0f, 2.0f, 0.25f, At(0, 0, 0));
  // Directions are in world space and must be turned into the local frame first. For the turned
  // box, (1, 1, -1) has components 1, -1 and -1 along the local axes, which selects the corner (1,
  // -2, -3). For the capsule with zero direction, the bottom end at z = -1 plus 0.5 along +z gives
  // -0.5.
  const Case cases[] = {
      {"sphere, zero direction falls back to +z in world space", Sphere(2, moved), oVector4(0, 0, 0),
       oVector4(1, 2, 5)},
      {"box, zero direction gives the +h corner", BoxMapping(oVector4(2, 4, 6), moved), oVector4(0, 0, 0),
       moved.TransformPoint(oVector4(1, 2, 3))},
      {"box turned", BoxMapping(oVector4(2, 4, 6), moved), oVector4(1, 1, -1),
       moved.TransformPoint(oVector4(1, -2, -3))},
      {"capsule, zero direction: bottom end plus the local +z fallback", capsule, oVector4(0, 0, 0),
       moved.TransformPoint(oVector4(0, 0, -0.5f))},
      {"cylinder along its axis: the top disc centre", cylinder, oVector4(0, 0, 1), oVector4(0, 0, 1)},
      {"cylinder sideways", cylinder, oVector4(1, 0, -1), oVector4(0.5f, 0, -1)},
      {"cone along its axis picks the apex", cone, oVector4(0, 0, 1), oVector4(0, 0, 1)},
      {"cone sideways picks the base rim", cone, oVector4(1, 0, 0), oVector4(1, 0, -1)},
      {"ellipsoid along its long axis", ellipsoid, oVector4(0, 1, 0), oVector4(1, 4, 3)},
      {"rounded box", rbox, oVector4(1, 0, 0), oVector4(1.0f, 0.75f, 0.75f)},
      {"rounded cylinder", rcyl, oVector4(0, 0, 1), oVector4(0, 0, 1.0f)},
      {"hull through its tree", hullMapping, oVector4(1, -1, 1), oVector4(0.5f, -0.5f, 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNearVector(c.mapping.Support(c.direction), c.expected, 1e-5f);
  }
}

TEST(SupportMappingTest, TriangleAndPointKinds) {
  SupportMapping tri;
  TriangleSupportMapping(&tri, oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(0, 1, 0));
  struct Case {
    oVector4 d, expected;
  };
  const Case cases[] = {
      {oVector4(0, 0, 1), oVector4(1, 0, 0)},    // all equal: b
      {oVector4(1, 1, 0), oVector4(1, 0, 0)},    // b and c tie: c only when strictly furthest
      {oVector4(-1, -1, 0), oVector4(0, 0, 0)},  // a strictly furthest
      {oVector4(0, 1, 0), oVector4(0, 1, 0)},
  };
  // No tolerance is needed: the answer is one of the given corners, unchanged.
  for (const Case& c : cases) ExpectNearVector(tri.Support(c.d), c.expected, 0.0f);
  // The reference point of a triangle is its centroid.
  ExpectNearVector(tri.GetReferencePoint(), oVector4(1.0f / 3, 1.0f / 3, 0), 1e-6f);
  SupportMapping point;
  PointSupportMapping(&point, oVector4(3, 4, 5));
  ExpectNearVector(point.Support(oVector4(1, 0, 0)), oVector4(3, 4, 5), 0.0f);
}

TEST(GjkTest, SpheresOverlapOrSeparate) {
  struct Case {
    float distance;
    uint32_t state;
  };
  // The radii add up to 2, so 1.5 overlaps and 2.5 does not. At distance 0 the reference points
  // coincide and the search starts from a zero vector, which must still end as an intersection.
  const Case cases[] = {{1.5f, kGjkIntersecting}, {2.5f, kGjkApart}, {0.0f, kGjkIntersecting}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const SupportMapping a = Sphere(1, At(c.distance, 0, 0));
    const SupportMapping b = Sphere(1, At(0, 0, 0));
    GjkResult r;
    GjkRunDirect(a, b, a.GetReferencePoint() - b.GetReferencePoint(), &r);
    EXPECT_EQ(r.state, c.state);
    // The yes-or-no query has to agree with the state of the direct run.
    EXPECT_EQ(TestConvexOverlap(a, b), c.state == kGjkIntersecting);
  }
}

TEST(GjkTest, ClosestPointsOfSeparatedShapes) {
  const SupportMapping a = Sphere(1, At(4, 0, 0));
  const SupportMapping b = Sphere(1, At(0, 0, 0));
  GjkResult r;
  GjkClosestPoints(&a, &b, a.GetReferencePoint() - b.GetReferencePoint(), &r);
  ASSERT_EQ(r.state, kGjkApart);
  // v spans the gap between the surfaces: 4 - 1 - 1 = 2.
  EXPECT_NEAR(Length3f(r.v), 2.0f, 1e-4f);
  // The normal points from a towards b, opposite to the one that the penetration query returns for
  // a similar arrangement.
  ExpectNearVector(r.normal, oVector4(-1, 0, 0), 1e-5f);
  ExpectNearVector(r.pointA, oVector4(3, 0, 0), 1e-4f);
  ExpectNearVector(r.pointB, oVector4(1, 0, 0), 1e-4f);

  // The overload taking a pair is started from a zero vector, although the centres are 0.5 apart.
  SupportMappingPair pair{Sphere(1, At(0.5f, 0, 0)), Sphere(1, At(0, 0, 0))};
  GjkResult overlap;
  GjkClosestPoints(pair, oVector4(0, 0, 0), &overlap);
  EXPECT_EQ(overlap.state, kGjkIntersecting);

  // Box corner against a point: the witness is the corner itself.
  const SupportMapping box = BoxMapping(oVector4(2, 2, 2), At(0, 0, 0));
  SupportMapping point;
  PointSupportMapping(&point, oVector4(3, 3, 3));
  GjkResult corner;
  GjkClosestPoints(&box, &point, box.GetReferencePoint() - point.GetReferencePoint(), &corner);
  ASSERT_EQ(corner.state, kGjkApart);
  ExpectNearVector(corner.pointA, oVector4(1, 1, 1), 1e-4f);
  // From (1, 1, 1) to (3, 3, 3) is (2, 2, 2), whose length is the root of 12.
  EXPECT_NEAR(Length3f(corner.v), std::sqrt(12.0f), 1e-4f);
}

TEST(GjkTest, BoundsFromSupportOfATurnedBox) {
  // The turn swaps the half sides 1 and 2, so the box reaches 2 along x, 1 along y and 3 along z
  // from its centre at (1, 2, 3).
  const oAabb box = BoundsFromSupport(BoxMapping(oVector4(2, 4, 6), QuarterTurnAt(1, 2, 3)));
  ExpectNearVector(box.min, oVector4(-1, 1, 0), 1e-6f);
  ExpectNearVector(box.max, oVector4(3, 3, 6), 1e-6f);
}

TEST(ConvexPenetrationTest, SpheresGiveDepthNormalAndMidpoint) {
  oVector4 point, normal;
  // Starts at a value that the depth check below would reject, so a result that is not written
  // cannot pass.
  float depth = -1;
  // The facing surfaces are at x = 0.9 on a and x = 1.0 on b: depth 0.1, midpoint 0.95, and a
  // normal pointing from b towards a.
  const SupportMapping a = Sphere(1, At(1.9f, 0, 0));
  const SupportMapping b = Sphere(1, At(0, 0, 0));
  ASSERT_TRUE(ConvexPenetration(a, b, &point, &normal, &depth));
  // The polytope of a sphere is faceted: the normal is good to a few
  // thousandths.
  EXPECT_NEAR(depth, 0.1f, 2e-3f);
  ExpectNearVector(normal, oVector4(1, 0, 0), 1e-2f);
  ExpectNearVector(point, oVector4(0.95f, 0, 0), 2e-3f);

  // Even the smallest gap must be reported as no penetration; the query adds no contact margin of
  // its own.
  for (float gap : {0.0001f, 0.01f, 0.025f}) {
    SCOPED_TRACE(gap);
    EXPECT_FALSE(ConvexPenetration(Sphere(1, At(2.0f + gap, 0, 0)), b, &point, &normal, &depth));
  }
  // Identical reference points still give a finite unit normal.
  ASSERT_TRUE(ConvexPenetration(Sphere(1, At(0, 0, 0)), b, &point, &normal, &depth));
  // With coincident centres every direction is equally good, so just the length of the normal is
  // checked, not where it points.
  EXPECT_NEAR(Length3f(normal), 1.0f, 1e-5f);
  EXPECT_TRUE(std::isfinite(depth));
}

TEST(ConvexPenetrationTest, RandomSpherePairsAndBoxPairsMatchTheirClosedForms) {
  physics_test::Random random(5);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const float ra = random.Uniform(0.2f, 2.0f), rb = random.Uniform(0.2f, 2.0f);
    const oVector4 dir = random.Direction();
    // Contacts up to half the radii deep; deeper than that the nearest
    // surface direction of two near-concentric spheres is ill-conditioned.
    const float dist = random.Uniform(0.5f, 0.98f) * (ra + rb);
    const oVector4 cb = random.Point(5.0f);
    const oVector4 ca = cb + dir * dist;
    oVector4 point, normal;
    float depth;
    ASSERT_TRUE(ConvexPenetration(Sphere(ra, At(ca.x(), ca.y(), ca.z())), Sphere(rb, At(cb.x(), cb.y(), cb.z())),
                                  &point, &normal, &depth));
    // The closed forms give, for ra = rb = 1 and dist = 1.9, a depth of 0.1 and a midpoint 0.9 +
    // 0.05 = 0.95 away from cb. The tolerances grow with the radii.
    EXPECT_NEAR(depth, ra + rb - dist, 1e-3f * (ra + rb));
    // A cosine of 0.9995 permits a deviation of about 1.8 degrees.
    EXPECT_GT(Dot3f(normal, dir), 0.9995f);
    // The point lies between the two surfaces along the normal.
    EXPECT_NEAR(Dot3f(point - cb, dir), dist - ra + (ra + rb - dist) * 0.5f, 2e-2f * (ra + rb));
  }
  // Axis-aligned boxes overlapping along x by a known amount.
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    const oVector4 ha(random.Uniform(0.5f, 2), random.Uniform(0.5f, 2), random.Uniform(0.5f, 2));
    const oVector4 hb(random.Uniform(0.5f, 2), random.Uniform(0.5f, 2), random.Uniform(0.5f, 2));
    const float overlap = random.Uniform(0.01f, 0.3f);
    // ha and hb are half sides, hence the doubling when the mappings are made. The overlap on y
    // and z is at least 0.5 + 0.5 - 0.2 = 0.8, well above the 0.3 that x can reach.
    const float dx = ha.x() + hb.x() - overlap;
    // Offsets in y and z small enough that x stays the axis of least overlap.
    const float dy = random.Uniform(-0.2f, 0.2f), dz = random.Uniform(-0.2f, 0.2f);
    oVector4 point, normal;
    float depth;
    ASSERT_TRUE(ConvexPenetration(BoxMapping(ha * 2.0f, At(dx, dy, dz)), BoxMapping(hb * 2.0f, At(0, 0, 0)), &point,
                                  &normal, &depth));
    // The expansion ends when the support answers a corner the polytope
    // already holds, which can leave the face a few millimetres inside the
    // flat side; the normal stays within a thousandth or two.
    EXPECT_NEAR(depth, overlap, 4e-3f);
    // The upper bound is much tighter than the lower one: the polytope is built from support
    // points and lies inside the true shape, so its nearest face can fall short of the surface but
    // not pass it beyond rounding.
    EXPECT_LE(depth, overlap + 1e-4f);
    ExpectNearVector(normal, oVector4(1, 0, 0), 2e-3f);
  }
}

TEST(ConvexPenetrationTest, TransformedSideAgreesWithTheDirectOne) {
  // The box kept in its own frame and queried through the frame's transform.
  const SupportMapping local = BoxMapping(oVector4(2, 2, 2), At(0, 0, 0));
  // Refers to local by address, so local must stay alive as long as moved is used.
  const TransformedSupportMapping moved{&local, At(1.8f, 0.3f, 0)};
  const SupportMapping b = Sphere(1, At(0, 0, 0));
  oVector4 p1, n1, p2, n2;
  float d1, d2;
  ASSERT_TRUE(ConvexPenetration(moved, b, &p1, &n1, &d1));
  ASSERT_TRUE(ConvexPenetration(BoxMapping(oVector4(2, 2, 2), At(1.8f, 0.3f, 0)), b, &p2, &n2, &d2));
  EXPECT_NEAR(d1, d2, 1e-4f);
  ExpectNearVector(n1, n2, 1e-4f);
  // The box's near face is at x = 1.8 - 1 = 0.8 and the sphere reaches 1.0. With y shifted by 0.3
  // that face still covers the sphere's furthest point, so the depth is 0.2.
  EXPECT_NEAR(d1, 0.2f, 1e-3f);
}

TEST(ConvexRayCastTest, RaysAndSweptSpheresAgainstASphere) {
  const SupportMapping sphere = Sphere(1, At(0, 0, 0));
  float lambda = -1;
  oVector4 point, normal;
  const float one = 1.0f;
  // lambda is a fraction of the displacement: from z = 5 to the surface at z = 1 is 4 of 10 units,
  // so 0.4. The margin in the next cast enlarges the target to radius 1.5, giving 3.5 / 10 = 0.35.
  ASSERT_TRUE(ConvexRayCast(oVector4(0, 0, 5), oVector4(0, 0, -10), &one, sphere, &lambda, &point, &normal, nullptr));
  EXPECT_NEAR(lambda, 0.4f, 1e-3f);
  ExpectNearVector(normal, oVector4(0, 0, 1), 1e-3f);
  ASSERT_TRUE(ConvexRayCastMargin(oVector4(0, 0, 5), oVector4(0, 0, -10), &one, sphere, 0.5f, &lambda, &point, &normal,
                                  nullptr));
  EXPECT_NEAR(lambda, 0.35f, 1e-3f);

  // The limit ends the ray at z = 2, before the hit at 0.4, so the cast must report a miss.
  const float short_ = 0.3f;
  EXPECT_FALSE(
      ConvexRayCast(oVector4(0, 0, 5), oVector4(0, 0, -10), &short_, sphere, &lambda, &point, &normal, nullptr));
  EXPECT_FALSE(ConvexRayCast(oVector4(0, 0, 5), oVector4(0, 0, 10), &one, sphere, &lambda, &point, &normal, nullptr));
  RayCastSimplex cache;
  ASSERT_TRUE(
      ConvexRayCast(oVector4(0.2f, 0, 0.1f), oVector4(0, 0, -10), &one, sphere, &lambda, &point, &normal, &cache));
  // The ray starts inside the sphere, which counts as a hit at exactly zero. The simplex must be
  // filled in here too, not just after an advancing cast.
  EXPECT_EQ(lambda, 0.0f);
  EXPECT_GT(cache.count, 0u);
}

TEST(ConvexRayCastTest, RaysAgainstABoxHitTheEnteredFace) {
  const SupportMapping box = BoxMapping(oVector4(2, 2, 2), QuarterTurnAt(0, 0, 0));
  physics_test::Random random(9);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    // The starts stay 0.1 away from the edges of the face, where the normal would be ambiguous.
    // The face lies at z = 1, so each ray travels 4 - 1 = 3.
    const oVector4 start(random.Uniform(-0.9f, 0.9f), random.Uniform(-0.9f, 0.9f), 4.0f);
    float distance;
    oVector4 normal;
    // Unlike the casts above, this one takes a unit direction with a maximum length and answers a
    // distance, not a fraction.
    ASSERT_TRUE(RayCastConvex(start, oVector4(0, 0, -1), 10.0f, box, &distance, &normal));
    EXPECT_NEAR(distance, 3.0f, 1e-3f);
    ExpectNearVector(normal, oVector4(0, 0, 1), 1e-2f);
  }
}
