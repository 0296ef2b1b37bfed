// Multi-point contact tests: box against box, capsule against capsule,
// capsule against triangle and box against triangle. Each finds the axis of
// least penetration (separating-axis tests, or the closest points of two
// segments for capsule pairs), fills a ContactResult and builds the contact
// points by clipping the support features (vertex, edge or face polygon) of
// both shapes along the normal against each other.
//
// Feature codes (also used as the ContactResult point-count code): 0 = one
// point (vertex), 1 = two points (edge), 3 = triangle face, 4 = box face; a
// clipped polygon reports its number of points.
#pragma once

#include "src/core/maths/contact.h"

// Projection of a shape on an axis.
struct ProjectionInterval {
  float min;
  float max;
};

// One tested axis with the intervals of both shapes on it (a belongs to the
// first shape).
struct alignas(16) AxisRecord {
  oVector4 axis;
  ProjectionInterval a;
  ProjectionInterval b;
};

// Box corners are numbered by their signs along the box axes: bit value 4
// means +X, 2 means +Y, 1 means +Z.
oVector4 BoxCorner(const oBox& box, int corner);

bool BoxBoxOverlap(const oBox& a, const oBox& b, ContactResult* result);
bool CapsuleCapsuleOverlap(const oCapsule& a, const oCapsule& b, ContactResult* result);
// With oneSided set, a capsule whose midpoint lies behind the triangle's plane
// never collides.
bool CapsuleTriangleOverlap(const oCapsule& capsule, const oTriangle& triangle, ContactResult* result, bool oneSided,
                            TriangleFeature* feature);
// flag is not read.
bool BoxTriangleOverlap(const oBox& box, const oTriangle& triangle, ContactResult* result, bool flag,
                        TriangleFeature* feature);

// The box's feature furthest along direction: writes its corner numbers (up
// to four) and returns the feature code (4 face, 1 edge, 0 corner).
int BoxSupportFeature(const oBox& box, oVector4 direction, int corners[4]);
// The same feature as points.
int BoxSupportPoints(const oBox& box, oVector4 direction, oVector4 points[4]);
// Both ends of the capsule's segment (code 1) when it lies within about 10.5°
// of perpendicular to direction, else the end further along it (code 0);
// every point moved by radius·direction.
int CapsuleSupportPoints(const oCapsule& capsule, float radius, oVector4 direction, oVector4 points[2]);
// The triangle's face (code 3; in order 0, 1, 2 when direction opposes the
// normal, 0, 2, 1 when it follows it), an edge (code 1) or a vertex (code 0).
int TriangleSupportFeature(const oTriangle& triangle, oVector4 direction, int vertices[3]);
int TriangleSupportPoints(const oTriangle& triangle, oVector4 direction, oVector4 points[3]);

ProjectionInterval BoxCornersInterval(const oBox& box, oVector4 axis);
// For an axis perpendicular to box axis j: the four corners of the box's
// negative j face (the other four project onto the same values).
ProjectionInterval BoxFaceInterval(const oBox& box, int j, oVector4 axis);
ProjectionInterval CapsuleInterval(const oCapsule& capsule, oVector4 axis);
ProjectionInterval TriangleInterval(const oTriangle& triangle, oVector4 axis);
// Touching intervals overlap.
bool IntervalsOverlap(ProjectionInterval a, ProjectionInterval b);

// The record of least overlap (the first of equal ones) and its signed
// overlap: positive when the second shape lies on the axis's positive side.
// No records give index 0 and overlap 0.
int SelectMinimumOverlapAxis(const AxisRecord* records, int count, float* overlap);

// Contact points (on the first shape's surface) from the support features of
// both shapes along the normal n (from A to B) with penetration depth:
// returns the point-count code, or −1 when clipping leaves nothing. out needs
// room for nine points.
int ContactPointsFromFeatures(oVector4 n, float depth, const oVector4* featureA, int codeA, const oVector4* featureB,
                              int codeB, oVector4* out);
// Clips the segment [p0, p1] to the side planes of a polygon seen along m:
// two points (code 1), or when nothing is left the point of the polygon's
// edges nearest the segment, moved by −depth·m (code 0).
int ClipSegmentToFace(oVector4 m, float depth, oVector4 p0, oVector4 p1, const oVector4* polygon, int count,
                      oVector4* out);
// Clips polygon s by the side planes of polygon c seen along m
// (Sutherland-Hodgman). Writes the points and a closing copy of the first;
// returns the number of points (without the copy), or −1 when nothing is left.
int ClipFaceToFace(oVector4 m, const oVector4* s, int countS, const oVector4* c, int countC, oVector4* out);
// The edge opposite the triangle vertex with the smallest projection on axis.
int TriangleEdgeOppositeLowest(const oTriangle& triangle, oVector4 axis);
