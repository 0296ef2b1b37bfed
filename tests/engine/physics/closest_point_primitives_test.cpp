/*
 * Closest point queries are checked against answers worked out by hand, for solids, flat shapes,
 * rays and segments. Points inside a solid must come back unchanged, points outside must land on
 * the surface, and records with zero length pin which forms give NaN and which are guarded. The
 * ellipsoid, which is solved by iteration, is also checked through properties of its answer.
 * Overlap tests and small record conversions close the set.
 */
#include "engine/physics/closest_point_primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::ExpectNearVector;

namespace {

// Builds a cube with half edge h along the world axes; callers then overwrite axes or extents to
// get turned or stretched boxes.
oBox AxisBox(oVector4 centre, float h) {
  oBox b;
  b.centre = centre;
  b.axes[0] = oVector4(1, 0, 0);
  b.axes[1] = oVector4(0, 1, 0);
  b.axes[2] = oVector4(0, 0, 1);
  b.halfExtents = oVector4(h, h, h);
  return b;
}

}  // namespace

// The tolerance is zero, so each query has to return the point exactly; rebuilding it from
// projections could differ by rounding. The point is about 0.224 from the z axis, well within the
// cone's radius there: at z = 0.3 it is 1 - 0.5 * 0.65 = 0.675.
TEST(ClosestPointPrimitivesTest, PointsInsideSolidsAreTheirOwnAnswer) {
  const oVector4 p(0.1f, -0.2f, 0.3f);
  const oCapsule axis{oVector4(0, 0, -1), oVector4(0, 0, 1), 1.0f};
  const EllipsoidRecord ellipsoid{
      {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)}, oVector4(0, 0, 0), oVector4(2, 1, 1)};
  ExpectNearVector(ClosestPointInOrientedBox(AxisBox(oVector4(0, 0, 0), 1), p), p, 0.0f);
  ExpectNearVector(ClosestPointInCapsule(axis, p), p, 0.0f);
  ExpectNearVector(ClosestPointInCylinder(axis, p), p, 0.0f);
  ExpectNearVector(ClosestPointInCylinderGuarded(axis, p), p, 0.0f);
  ExpectNearVector(ClosestPointInCone({oVector4(0, 0, -1), oVector4(0, 0, 1), 1.0f, 0.5f}, p), p, 0.0f);
  ExpectNearVector(ClosestPointInEllipsoid(ellipsoid, p), p, 0.0f);
  ExpectNearVector(ClosestPointInSphere({oVector4(0, 0, 0), 1.0f}, p), p, 0.0f);
  ExpectNearVector(ClosestPointInAabb({oVector4(-1, -1, -1), oVector4(1, 1, 1)}, p), p, 0.0f);
}

TEST(ClosestPointPrimitivesTest, WorkedCases) {
  // One record serves as both capsule and cylinder. The capsule adds round caps, so above the end
  // at z = 1 it reaches up to z = 2, while the cylinder stops at its flat disc.
  const oCapsule cylinder{oVector4(0, 0, -1), oVector4(0, 0, 1), 1.0f};
  // The second radius of zero makes the end at z = 1 an apex.
  const ConeRecord cone{oVector4(0, 0, -1), oVector4(0, 0, 1), 1.0f, 0.0f};
  struct Case {
    const char* name;
    oVector4 got, expected;
    float tolerance;
  };
  // The queries run while this table is built, before the loop sets a trace. Cone side: in the xz
  // plane the slope runs from (1, -1) to (0, 1); the query (1, 1) projects at 4 / 5 = 0.8 of it,
  // giving (0.2, 0.6). The ray's direction need not be unit length: with (2, 0, 0) the parameter
  // is 2.5 and the point x = 5. The plane keeps its offset in w, so (0, 0, 1, 2) is z = 2. The
  // segment's parameter 1.5 is clamped to 1, its far end.
  const Case cases[] = {
      {"cylinder end disc", ClosestPointInCylinder(cylinder, oVector4(0, 0, 3)), oVector4(0, 0, 1), 0.0f},
      {"cylinder rim", ClosestPointInCylinder(cylinder, oVector4(2, 0, 3)), oVector4(1, 0, 1), 1e-6f},
      {"cylinder side", ClosestPointInCylinderGuarded(cylinder, oVector4(0, 3, 0.5f)), oVector4(0, 1, 0.5f), 1e-6f},
      {"capsule with equal ends is a sphere",
       ClosestPointInCapsule({oVector4(1, 1, 1), oVector4(1, 1, 1), 2.0f}, oVector4(1, 1, 5)), oVector4(1, 1, 3),
       1e-6f},
      {"capsule side", ClosestPointInCapsule(cylinder, oVector4(3, 0, 0.5f)), oVector4(1, 0, 0.5f), 1e-6f},
      {"capsule cap", ClosestPointInCapsule(cylinder, oVector4(0, 0, 4)), oVector4(0, 0, 2), 1e-6f},
      {"cone apex", ClosestPointInCone(cone, oVector4(0, 0, 3)), oVector4(0, 0, 1), 1e-6f},
      {"cone base", ClosestPointInCone(cone, oVector4(0.5f, 0, -3)), oVector4(0.5f, 0, -1), 1e-6f},
      {"cone side", ClosestPointInCone(cone, oVector4(1, 0, 1)), oVector4(0.2f, 0, 0.6f), 1e-5f},
      {"cone on its axis above", ClosestPointInConeGuarded(cone, oVector4(0, 0, 2)), oVector4(0, 0, 1), 1e-6f},
      {"ray behind the origin", ClosestPointOnRay(oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(-5, 3, 0)),
       oVector4(0, 0, 0), 0.0f},
      {"ray ahead", ClosestPointOnRay(oVector4(0, 0, 0), oVector4(2, 0, 0), oVector4(5, 3, 0)), oVector4(5, 0, 0),
       0.0f},
      {"triangle edge b-c",
       ClosestPointOnTriangle(oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(2, 2, 5)),
       oVector4(0.5f, 0.5f, 0), 1e-6f},
      {"triangle face",
       ClosestPointOnTriangle(oVector4(0, 0, 0), oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0.2f, 0.3f, -4)),
       oVector4(0.2f, 0.3f, 0), 1e-6f},
      {"plane", ClosestPointOnPlane(oVector4(0, 0, 1, 2), oVector4(3, 4, 7)), oVector4(3, 4, 2), 0.0f},
      {"disc inside", ClosestPointOnDisc({oVector4(0, 0, 1), oVector4(0, 0, 1), 2.0f}, oVector4(1, 0, 5)),
       oVector4(1, 0, 1), 0.0f},
      {"disc rim point takes the normalisation path",
       ClosestPointOnDisc({oVector4(0, 0, 1), oVector4(0, 0, 1), 2.0f}, oVector4(2, 0, 5)), oVector4(2, 0, 1), 1e-6f},
      {"oriented box corner", ClosestPointInOrientedBox(AxisBox(oVector4(1, 0, 0), 0.5f), oVector4(3, 3, -3)),
       oVector4(1.5f, 0.5f, -0.5f), 0.0f},
      {"segment at a parameter", PointOnSegmentAt(oVector4(0, 0, 0), oVector4(4, 0, 0), 1.5f), oVector4(4, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNearVector(c.got, c.expected, c.tolerance);
  }
}

TEST(ClosestPointPrimitivesTest, EllipsoidSurfacePointAfterSevenNewtonSteps) {
  const EllipsoidRecord e{
      {oVector4(1, 0, 0), oVector4(0, 1, 0), oVector4(0, 0, 1)}, oVector4(0, 0, 0), oVector4(2, 1, 1)};
  // On the long axis the answer is simply the tip, at the half length 2.
  ExpectNearVector(ClosestPointInEllipsoid(e, oVector4(5, 0, 0)), oVector4(2, 0, 0), 1e-4f);
  // Off-axis: the answer lies on the surface and the offset is normal to it.
  const oVector4 p(3, 2, 1);
  const oVector4 q = ClosestPointInEllipsoid(e, p);
  // No closed form is needed: q must satisfy x² / 4 + y² + z² = 1.
  EXPECT_NEAR(q.x() * q.x() / 4 + q.y() * q.y() + q.z() * q.z(), 1.0f, 1e-4f);
  const oVector4 gradient = Normalise3(oVector4(q.x() / 4, q.y(), q.z()));
  // For a point outside a convex surface, the nearest surface point is the one whose offset runs
  // along the outward normal. A value of +1 also rules out the far side, where the offset would
  // run against the normal.
  EXPECT_NEAR(Dot3f(Normalise3(p - q), gradient), 1.0f, 1e-4f);
}

TEST(ClosestPointPrimitivesTest, DegenerateRecordsKeepTheirStatedResults) {
  const oVector4 a(1, 2, 3);
  // With equal ends the projection is 0 / 0, which is NaN. The plain form passes that on, the
  // guarded one returns 0, and ClosestPointOnSegment below carries the NaN into its point.
  EXPECT_TRUE(std::isnan(SegmentParameter(a, a, oVector4(0, 0, 0))));
  EXPECT_EQ(SegmentParameterGuarded(a, a, oVector4(0, 0, 0)), 0.0f);
  EXPECT_TRUE(std::isnan(ClosestPointOnSegment(a, a, oVector4(0, 0, 0)).x()));
  // The second cylinder form treats a zero-length axis as its first end.
  const oVector4 q = ClosestPointInCylinderGuarded({a, a, 1.0f}, oVector4(1, 2, 6));
  EXPECT_FALSE(std::isnan(q.x()));
  // The query is the collapsed cone's own position, so both the axis and the offset to the point
  // have zero length.
  const oVector4 c = ClosestPointInConeGuarded({a, a, 1.0f, 1.0f}, oVector4(1, 2, 3));
  EXPECT_FALSE(std::isnan(c.x()));
}

TEST(ClosestPointPrimitivesTest, ContainmentTestsAndRecordHelpers) {
  // A point exactly on the sphere counts as inside.
  EXPECT_TRUE(SphereTestPoint(oVector4(1, 0, 0), {oVector4(0, 0, 0), 1.0f}));
  EXPECT_FALSE(SphereTestPoint(oVector4(1.001f, 0, 0), {oVector4(0, 0, 0), 1.0f}));
  const oCapsule cyl{oVector4(0, 0, -1), oVector4(0, 0, 1), 1.0f};
  EXPECT_TRUE(CylinderTestPoint(oVector4(0.5f, 0, 0.9f), cyl));
  EXPECT_FALSE(CylinderTestPoint(oVector4(0.5f, 0, 1.1f), cyl));

  const oBox first = AxisBox(oVector4(0, 0, 0), 0.5f);
  // The half edges add up to 1.0 and the centres are 1.2 apart, which leaves a gap of 0.2.
  EXPECT_FALSE(TestOrientedBoxes(first, AxisBox(oVector4(1.2f, 0, 0), 0.5f)));
  oBox turned = AxisBox(oVector4(1.2f, 0, 0), 0.5f);
  // The sine and cosine of 45 degrees. Turned this way, the second box has a corner reaching 0.5 *
  // sqrt(2) = 0.707 from its centre, to x = 0.493, just inside the first box's face at 0.5.
  const float c = std::sqrt(0.5f);
  turned.axes[0] = oVector4(c, c, 0);
  turned.axes[1] = oVector4(-c, c, 0);
  EXPECT_TRUE(TestOrientedBoxes(first, turned));
  // Two long thin boxes crossing in a plus sign: no corner of either lies
  // inside the other.
  oBox bar = AxisBox(oVector4(0, 0, 0), 0.1f);
  bar.halfExtents = oVector4(2, 0.1f, 0.1f);
  oBox cross = bar;
  cross.axes[0] = oVector4(0, 1, 0);
  cross.axes[1] = oVector4(-1, 0, 0);
  EXPECT_FALSE(TestOrientedBoxes(bar, cross));

  // The radius comes from the x of the second vector and is packed into w; the 9 in the first
  // vector's w and the 5, 6 and 7 are ignored.
  const oVector4 sphere = SphereFromVectors(oVector4(1, 2, 3, 9), oVector4(4, 5, 6, 7));
  ExpectNearVector(sphere, oVector4(1, 2, 3), 0.0f);
  EXPECT_EQ(sphere.w(), 4.0f);
  oVector4 centre, radius;
  SphereToVectors(sphere, &centre, &radius);
  // Unpacking leaves the radius in the centre's w as well, so callers must not take that vector
  // for a point with w = 1.
  EXPECT_EQ(centre.w(), 4.0f);
  EXPECT_EQ(radius.x(), 4.0f);
  EXPECT_EQ(radius.y(), 0.0f);

  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(1, 0, 0, 1);
  // Both ends are moved by the matrix, and the radius is carried over as it is.
  const oCapsule moved = TransformSegment({oVector4(0, 0, 0), oVector4(0, 0, 1), 0.5f}, m);
  ExpectNearVector(moved.p1, oVector4(1, 0, 1), 0.0f);
  EXPECT_EQ(moved.radius, 0.5f);
}
