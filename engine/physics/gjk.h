// GJK on the Minkowski difference A - B of two convex shapes seen through
// their support mappings: the boolean run that decides overlap, and the
// closest-point run that also gives the separating normal and the witness
// points of separated shapes. Four families differ in how side A is read:
// directly or through a transformed mapping (a shape in its own frame queried
// in another), each with or without the 0.0125 margin per side. Side B is
// always read directly.
//
// Pure functions; all state lives in the caller's result record. A zero
// initial vector is replaced by (0, 1, 0); every run ends within 32 added
// vertices.
#pragma once

#include <cstdint>

#include "engine/physics/gjk_simplex.h"
#include "engine/physics/support_mapping.h"

namespace oPhysics {

// Margin of each side in the margin families.
constexpr float kConvexMargin = 0.0125f;

enum GjkState : uint32_t {
  kGjkRunning = 1,
  kGjkIntersecting = 2,
  kGjkApart = 3,  // separated, no further progress, or out of iterations
};

struct GjkResult {
  GjkSimplex simplex;
  oVector4 v = oVector4::Zero();
  // Closest-point run, state kGjkApart only: the unit normal from A towards
  // B and the nearest points of A and of B.
  oVector4 normal = oVector4::Zero();
  oVector4 pointA = oVector4::Zero();
  oVector4 pointB = oVector4::Zero();
  uint32_t iterations = 0;
  uint32_t state = 0;

  void Clear() {
    simplex.Clear();
    iterations = 0;
    state = 0;
  }
};

// Boolean runs, one per family.
void GjkRunDirect(const SupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result);
void GjkRunTransformed(const TransformedSupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result);
void GjkRunDirectMargin(const SupportMapping& a, const SupportMapping& b, oVector4 vInit, GjkResult* result);
void GjkRunTransformedMargin(const TransformedSupportMapping& a, const SupportMapping& b, oVector4 vInit,
                             GjkResult* result);

// The closest-point run on the direct core pair; the distance is |v|. Two
// layouts: two pointers, or both mappings in one record.
struct SupportMappingPair {
  SupportMapping a;
  SupportMapping b;
};
void GjkClosestPoints(const SupportMapping* a, const SupportMapping* b, oVector4 vInit, GjkResult* result);
void GjkClosestPoints(const SupportMappingPair& pair, oVector4 vInit, GjkResult* result);

// Overlap of two convex shapes: the direct core run from the reference
// points; true exactly when it ends intersecting.
bool TestConvexOverlap(const SupportMapping& a, const SupportMapping& b);

// The axis-aligned box from six support queries along -x, +x, -y, +y, -z, +z.
oAabb BoundsFromSupport(const SupportMapping& mapping);

}  // namespace oPhysics
