// Closest points of solids and elementary figures, two containment tests and
// small record helpers. Each closest-point routine returns the point of the
// figure nearest p; a point inside a solid is its own answer.
//
// Pure functions of 4-float vectors (x, y, z used); any thread. Records are
// not checked: zero-length segments and axes, zero normals and degenerate
// triangles give values that are not numbers, except where a routine names a
// fallback. Where two forms exist, the second ("...Guarded") is the one with
// the fallbacks for zero lengths.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/shapes.h"

namespace oPhysics {

// Cone: bottom centre p0 with radius r0, top centre p1 with radius r1.
struct ConeRecord {
  oVector4 p0, p1;
  float r0, r1;
};
// Ellipsoid: rotation rows, centre and the semi-axes along the rows.
struct EllipsoidRecord {
  oVector4 rows[3];
  oVector4 centre;
  oVector4 radii;
};
// Disc: centre, normal, radius.
struct DiscRecord {
  oVector4 centre, normal;
  float radius;
};

oVector4 ClosestPointInAabb(const oAabb& box, oVector4 p);
// Box axes are the rotation rows; the half extents run along them.
oVector4 ClosestPointInOrientedBox(const oBox& box, oVector4 p);
oVector4 ClosestPointInSphere(const oSphere& sphere, oVector4 p);

// t = dot(p - p0, p1 - p0) / |p1 - p0|^2 clamped to [0, 1]; NaN for a
// zero-length segment (the guarded form gives 0).
float SegmentParameter(oVector4 p0, oVector4 p1, oVector4 p);
float SegmentParameterGuarded(oVector4 p0, oVector4 p1, oVector4 p);
oVector4 ClosestPointOnSegment(oVector4 p0, oVector4 p1, oVector4 p);
oVector4 PointOnSegmentAt(oVector4 p0, oVector4 p1, float s);
oVector4 ClosestPointOnRay(oVector4 origin, oVector4 direction, oVector4 p);
// plane = (n, d) with the plane dot(n, x) = d.
oVector4 ClosestPointOnPlane(oVector4 plane, oVector4 p);
oVector4 ClosestPointOnDisc(const DiscRecord& disc, oVector4 p);

oVector4 ClosestPointInCapsule(const oCapsule& capsule, oVector4 p);
// Flat-capped cylinder between the two end centres of the record.
oVector4 ClosestPointInCylinder(const oCapsule& cylinder, oVector4 p);
oVector4 ClosestPointInCylinderGuarded(const oCapsule& cylinder, oVector4 p);
oVector4 ClosestPointInCone(const ConeRecord& cone, oVector4 p);
oVector4 ClosestPointInConeGuarded(const ConeRecord& cone, oVector4 p);
// Seven Newton steps on the degree-6 polynomial of the nearest surface point.
oVector4 ClosestPointInEllipsoid(const EllipsoidRecord& ellipsoid, oVector4 p);

// Weights (u, v, w, 0) of a, b, c for p projected onto the triangle's plane.
oVector4 TriangleBarycentric(oVector4 a, oVector4 b, oVector4 c, oVector4 p);
oVector4 ClosestPointOnTriangle(oVector4 a, oVector4 b, oVector4 c, oVector4 p);

bool SphereTestPoint(oVector4 p, const oSphere& sphere);
bool CylinderTestPoint(oVector4 p, const oCapsule& cylinder);
// True when a corner of either box lies inside the other (bounds
// inclusive). Boxes that cross without a corner inside are not reported.
bool TestOrientedBoxes(const oBox& a, const oBox& b);

// {centre x, y, z, radius} in one vector, and back ({radius, 0, 0, 0}).
oVector4 SphereFromVectors(oVector4 centre, oVector4 radius);
void SphereToVectors(oVector4 sphere, oVector4* centre, oVector4* radius);
// Both ends through m (x R0 + y R1 + z R2 + R3); the radius is kept.
oCapsule TransformSegment(const oCapsule& segment, const oMatrix44& m);

}  // namespace oPhysics
