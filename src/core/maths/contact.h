// Contact records and the contact tests between primitive shapes that yield
// at most one contact point: sphere against sphere, box, flat-capped
// cylinder and triangle, and cylinder against sphere.
//
// Every test answers whether the shapes overlap. With a null ContactResult it
// is a pure overlap test; otherwise it fills the result, and the contact
// points when the result's points array is not null. Outputs are meaningful
// only when the test answers true.
#pragma once

#include <cstdint>

#include "src/core/maths/shapes.h"

struct alignas(16) ContactResult {
  // Unit contact normal, pointing from the first shape towards the second.
  oVector4 normal;
  // Penetration depth along the normal (positive when overlapping).
  float depth;
  // Point-count code: code + 1 points for codes 0 to 2, code points from 3
  // up. The tests write 0 for one point, 1 for two and n for n ≥ 3.
  int32_t code;
  // Caller-owned contact points, or null when no points are wanted. They lie
  // on the surface of the first shape. Callers give room for nine points
  // (face clipping can produce eight plus a repeated first point).
  oVector4* points;

  // The number of points that a point-count code stands for.
  static int PointCount(int32_t code) { return code < 0 ? 0 : (code <= 2 ? code + 1 : code); }

  // Turns the result of (A, B) into that of (B, A): negates the normal and
  // moves every point by depth·(new normal), from A's surface to B's.
  void Swap();
};

// Which part of a triangle a contact came from. Edge i runs from vertex i to
// vertex (i + 1) mod 3.
enum TriangleFeatureKind : uint8_t {
  kTriangleFace = 0,
  kTriangleEdge = 1,
  kTriangleVertex = 2,
};

struct TriangleFeature {
  uint8_t kind;
  uint8_t edge;
  uint8_t vertex;
};

static_assert(sizeof(TriangleFeature) == 3);

bool SphereSphereOverlap(const oSphere& a, const oSphere& b, ContactResult* result);
bool SphereBoxOverlap(const oSphere& sphere, const oBox& box, ContactResult* result);
// The capsule record is read as a cylinder {p0, p1, radius} with flat caps.
bool SphereCylinderOverlap(const oSphere& sphere, const oCapsule& cylinder, ContactResult* result);
bool CylinderSphereOverlap(const oCapsule& cylinder, const oSphere& sphere, ContactResult* result);
// oneSided is read by the capsule-triangle test only and passed through here.
bool SphereTriangleOverlap(const oSphere& sphere, const oTriangle& triangle, ContactResult* result, bool oneSided,
                           TriangleFeature* feature);
