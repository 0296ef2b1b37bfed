// Rays and swept spheres against convex shapes, through the shape's support
// mapping only: the ray-casting form of GJK. The ray point advances by
// conservative steps until it reaches the shape's surface. A sphere swept
// along a segment is the same cast against the shape inflated by the
// sphere's radius.
//
// Pure; any thread; no allocation. A cast that starts inside the shape hits
// at lambda 0. The work is bounded by 64 counted steps, after which the cast
// reports a hit where it stands. The normal points from the shape towards
// the side the ray came from and is never a NaN.
#pragma once

#include "engine/physics/ray_cast_simplex.h"
#include "engine/physics/support_mapping.h"

namespace oPhysics {

// Origin s, ray vector r, the largest allowed lambda (a fraction of r). On a
// hit: lambda, the hit point s + lambda r, the unit normal, and (when cache
// is not null) a copy of the final simplex. Nothing is written on a miss.
bool ConvexRayCast(oVector4 s, oVector4 r, const float* maxLambda, const SupportMapping& shape, float* lambda,
                   oVector4* hitPoint, oVector4* normal, RayCastSimplex* cache);
// The same against the shape inflated by margin (a swept sphere's radius).
bool ConvexRayCastMargin(oVector4 s, oVector4 r, const float* maxLambda, const SupportMapping& shape, float margin,
                         float* lambda, oVector4* hitPoint, oVector4* normal, RayCastSimplex* cache);

// A ray with a unit direction and a length as the limit.
bool RayCastConvex(oVector4 origin, oVector4 direction, float length, const SupportMapping& shape, float* distance,
                   oVector4* normal);
// A sphere of the radius swept from `from` to `to`; lambda in [0, 1].
bool SweepSphereConvex(oVector4 from, oVector4 to, float radius, const SupportMapping& shape, float* lambda,
                       oVector4* normal);

}  // namespace oPhysics
