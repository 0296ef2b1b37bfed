// RingSegmentHit: whether a straight movement over a step runs into a ring,
// and where. The ring is a flat annulus slab between two coaxial cylinders
// about the body's up axis, as thick as the ring, widened by a margin; the
// tests work in single precision near the body.
//
// Pure functions, any thread. Any float input (NaN, infinities, zero
// lengths) gives a result without a trap; a result whose first lane is NaN
// means no hit.
#pragma once

#include "src/core/maths/vector.h"

class SystemBody;

struct RaySegment {
  RaySegment(oVector4 from, oVector4 by) : origin(from), displacement(by) {}
  oVector4 origin;
  oVector4 displacement;  // the points are origin + t x displacement, t in [0, 1]
};

struct HitCylinder {
  oVector4 base;
  oVector4 top;
  float radius;
};

// The first t >= 0 at which the segment's line meets the capped cylinder
// (a cap first, then the side); out's first lane is t.
bool RayCylinderHit(const RaySegment& segment, const HitCylinder& cylinder, oVector4* out);
// The segment against the solid between the inner and outer cylinders (each
// radius in the first lane).
bool AnnulusSegmentHit(const RaySegment& segment, oVector4 base, oVector4 top, oVector4 innerRadius,
                       oVector4 outerRadius, oVector4* out);
// The segment against a ring or belt body (its bands when asked and there
// are any), widened by `margin`; on a hit, t and the point reached.
bool RingSegmentHit(const RaySegment& segment, const SystemBody& ring, float margin, bool useBands, float* t,
                    oVector4* point);
