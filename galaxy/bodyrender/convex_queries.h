// Overlap and penetration of two convex shapes seen through support
// callbacks, for the body collision shapes whose pair tests have no
// analytic form (a mesh triangle against any convex shape).
//
// GJK runs on the Minkowski difference A - B; the expanding polytope (EPA)
// is seeded from a GJK simplex and expanded on the shapes inflated by a
// margin. The simplex solver and the polytope are the physics layer's
// (oPhysics::GjkSimplex, oPhysics::ExpandingPolytope); this file drives
// them: GJK stops after 32 steps, EPA after 65 expansions.
//
// Pure functions; every query keeps its whole state (simplex, polytope and
// results) in one record on the caller's stack and allocates nothing. Any
// thread. Normals that cannot be normalised come out as (0, 0, 1).
#pragma once

#include <cstdint>

#include "engine/physics/gjk.h"
#include "engine/physics/support_mapping.h"
#include "src/core/maths/vector.h"

namespace body_convex {

// Margin of each side of a penetration query; the pair carries twice it.
constexpr float kSideMargin = 0.0125f;
constexpr float kPairMargin = 0.025f;
constexpr uint32_t kMaxGjkSteps = 32;
constexpr uint32_t kMaxEpaExpansions = 65;

// A convex shape as a support callback: its farthest point along a
// direction, and a point inside it (its centre).
struct SupportCallback {
  oVector4 (*support)(const void* shape, oVector4 direction) = nullptr;
  oVector4 (*centre)(const void* shape) = nullptr;
  const void* shape = nullptr;

  oVector4 Support(oVector4 d) const { return support(shape, d); }
  oVector4 Centre() const { return centre(shape); }
};

// The callback over a physics support mapping (which must outlive it).
SupportCallback CallbackOf(const oPhysics::SupportMapping& mapping);

// GJK from start direction vInit ((0, 1, 0) when its x, y and z are 0). The
// result keeps the state (oPhysics::kGjkIntersecting or kGjkApart), the
// simplex with each point's search direction and A point, the final search
// vector v and the step count.
void GjkRun(const oPhysics::SupportMapping& a, const oPhysics::SupportMapping& b, oVector4 vInit,
            oPhysics::GjkResult* result);
void GjkRun(const SupportCallback& a, const SupportCallback& b, oVector4 vInit, oPhysics::GjkResult* result);

// GJK from the centres' difference; true when it ends intersecting.
bool GjkOverlap(const oPhysics::SupportMapping& a, const oPhysics::SupportMapping& b);
bool GjkOverlap(const SupportCallback& a, const SupportCallback& b);

struct EpaResult {
  oVector4 penetration = oVector4::Zero();  // from B's witness to A's
  oVector4 normal = oVector4::Zero();       // unit
  oVector4 pointA = oVector4::Zero();
  oVector4 pointB = oVector4::Zero();
  uint32_t expansions = 0;
  // The expansion loop ran (false: the answer came from the seed).
  bool expanded = false;
};

// EPA on shapes A and B each inflated by `margin`, seeded from the simplex
// of a GJK run made on the same inflated shapes (a tetrahedron of the bare
// shapes may be passed once its points were made again with the margin).
// False only when the seed leaves no face to read.
bool EpaRun(const SupportCallback& a, const SupportCallback& b, float margin, const oPhysics::GjkResult& gjk,
            EpaResult* result);

struct PenetrationResult {
  oVector4 point = oVector4::Zero();   // midway between the witness points
  oVector4 normal = oVector4::Zero();  // from B towards A, unit: moving A along it parts them
  float depth = 0.0f;                  // max(0, |penetration| - kPairMargin)
};

// Whether the bare shapes overlap and, when they do, the contact of the
// pair inflated by kSideMargin each. Shapes apart by any distance answer
// false.
bool ComputePenetration(const SupportCallback& a, const SupportCallback& b, PenetrationResult* result);

}  // namespace body_convex
