/*
 * Moves a point x along a ray until it reaches a convex shape, bare or inflated by a margin, in
 * one template loop. A pass takes the support point along v, moves x up to that point's plane if x
 * is in front of it, and adds the point to the simplex, whose solution relative to x gives the
 * next v. The entry points differ in the limit, the margin and the outputs they pass on.
 */
#include "engine/physics/convex_ray_cast.h"

#include "engine/physics/gjk_internal.h"

namespace oPhysics {

namespace ray_cast_detail {

// Compared with squared lengths, so the relative distance it allows is its root, about 0.0005.
constexpr float kHitTolerance = 2.5000003e-7f;

template <class Support>
bool Cast(oVector4 s, oVector4 r, float maxLambda, const Support& shape, float* outLambda, oVector4* hitPoint,
          oVector4* outNormal, RayCastSimplex* cache) {
  float lambda = 0.0f;
  oVector4 x = s;
  oVector4 v = s - shape.GetReferencePoint();
  oVector4 n = v;
  uint32_t steps = 0;
  RayCastSimplex simplex;
  for (;;) {
    if (Dot3f(v, v) <= kHitTolerance * simplex.MaxSquaredDistance(x)) break;
    oVector4 p = shape.Support(v);
    const oVector4 w = x - p;
    const float vw = Dot3f(v, w);
    if (vw > 0.0f) {
      // x is in front of the plane through p with normal v, so a ray that does not head against v
      // misses. For s = (3, 0, 0), r = (-4, 0, 0) and a unit sphere at the origin, v = (3, 0, 0)
      // gives vw = 6 and vr = -12: lambda becomes 0.5 and x (1, 0, 0).
      const float vr = Dot3f(v, r);
      if (vr >= 0.0f) return false;
      lambda = lambda - vw / vr;
      if (lambda > maxLambda) return false;
      x = s + r * lambda;
      // Taken before v is solved again: the reported normal belongs to the last plane that moved
      // x.
      n = v;
      if (simplex.count != 0) {
        oVector4 c;
        simplex.SolveRelative(x, &c);
        // x has moved, so a support point met before may be useful again.
        simplex.ClearRepeatSet();
        if (Dot3f(c, c) <= kHitTolerance * simplex.MaxSquaredDistance(x)) break;
        v = -c;
        p = shape.Support(v);
      }
    }
    bool counted;
    if (simplex.count != 0 && !(Dot3f(v, simplex.vertices[0].point) < Dot3f(v, p))) {
      counted = true;  // no progress
    } else {
      if (simplex.IsInRepeatSet(p)) break;
      oVector4 c;
      simplex.AddAndSolve(p, v, x, &c);
      v = -c;
      if (simplex.count == 4) break;
      counted = true;
    }
    if (counted) {
      if (steps == 63) break;
      ++steps;
    }
  }
  *outLambda = lambda;
  *hitPoint = x;
  const oVector4 unit = n * (1.0f / Length3f(n));
  *outNormal = MoveMask(AnyXYZ(NotFiniteMask4(unit))) != 0 ? oVector4(1.0f, 0.0f, 0.0f, 0.0f) : ClearW(unit);
  if (cache != nullptr) *cache = simplex;
  return true;
}

}  // namespace ray_cast_detail

bool ConvexRayCast(oVector4 s, oVector4 r, const float* maxLambda, const SupportMapping& shape, float* lambda,
                   oVector4* hitPoint, oVector4* normal, RayCastSimplex* cache) {
  return ray_cast_detail::Cast(s, r, *maxLambda, gjk::Direct{&shape}, lambda, hitPoint, normal, cache);
}

bool ConvexRayCastMargin(oVector4 s, oVector4 r, const float* maxLambda, const SupportMapping& shape, float margin,
                         float* lambda, oVector4* hitPoint, oVector4* normal, RayCastSimplex* cache) {
  return ray_cast_detail::Cast(s, r, *maxLambda, gjk::Margin<gjk::Direct>{{&shape}, margin}, lambda, hitPoint, normal,
                               cache);
}

bool RayCastConvex(oVector4 origin, oVector4 direction, float length, const SupportMapping& shape, float* distance,
                   oVector4* normal) {
  oVector4 point;
  return ConvexRayCast(origin, direction, &length, shape, distance, &point, normal, nullptr);
}

bool SweepSphereConvex(oVector4 from, oVector4 to, float radius, const SupportMapping& shape, float* lambda,
                       oVector4* normal) {
  const float limit = 1.0f;
  oVector4 point;
  // `point` would be the sphere's centre at the hit, not the contact, so it is dropped.
  return ConvexRayCastMargin(from, to - from, &limit, shape, radius, lambda, &point, normal, nullptr);
}

}  // namespace oPhysics
