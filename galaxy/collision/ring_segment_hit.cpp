#include "galaxy/collision/ring_segment_hit.h"

#include <cmath>
#include <limits>

#include "engine/physics/closest_point_primitives.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/shapes.h"

namespace {

constexpr float kAxisEpsilon = 1.1920929e-7f;
constexpr float kSameT = 1e-5f;
constexpr float kSamePoint = 0.0001f;

oVector4 NoHit() { return oVector4::Splat(std::numeric_limits<float>::quiet_NaN()); }

bool Coincide(oVector4 a, oVector4 b) {
  const oVector4 d = a - b;
  return std::fabs(d.x()) < kSamePoint && std::fabs(d.y()) < kSamePoint && std::fabs(d.z()) < kSamePoint;
}

bool Inside(oVector4 p, const HitCylinder& c) {
  oCapsule capsule;
  capsule.p0 = c.base;
  capsule.p1 = c.top;
  capsule.radius = c.radius;
  return oPhysics::CylinderTestPoint(p, capsule);
}

// t = 0 when the origin is inside, else the ray test; false without a hit.
bool EntryT(const RaySegment& s, const HitCylinder& c, float* t) {
  if (Inside(s.origin, c)) {
    *t = 0.0f;
    return true;
  }
  oVector4 hit;
  if (!RayCylinderHit(s, c, &hit)) return false;
  *t = hit.x();
  return true;
}

}  // namespace

bool RayCylinderHit(const RaySegment& segment, const HitCylinder& cylinder, oVector4* out) {
  *out = NoHit();
  const oVector4 axis = cylinder.top - cylinder.base;
  oMatrix33 basis = oMatrix33::Identity();
  basis.SetBasisFromZ(axis);
  const float h = Dot3f(axis, basis.rows[2]);
  const oVector4 rel = segment.origin - cylinder.base;
  const float ox = Dot3f(rel, basis.rows[0]), oy = Dot3f(rel, basis.rows[1]), oz = Dot3f(rel, basis.rows[2]);
  const oVector4 d = segment.displacement;
  const float dx = Dot3f(d, basis.rows[0]), dy = Dot3f(d, basis.rows[1]), dz = Dot3f(d, basis.rows[2]);
  const float r2 = cylinder.radius * cylinder.radius;
  float t = -1.0f;
  if (dz > kAxisEpsilon) {
    t = -oz / dz;
  } else if (dz < -kAxisEpsilon) {
    t = (h - oz) / dz;
  }
  if (t >= 0.0f) {
    const float x = ox + t * dx, y = oy + t * dy;
    if (x * x + y * y <= r2) {
      *out = oVector4::Splat(t);
      return true;
    }
  }
  if (std::fabs(dx) < kAxisEpsilon && std::fabs(dy) < kAxisEpsilon) return false;
  const float a = dx * dx + dy * dy;
  const float b = -(ox * dx + oy * dy);
  const float q = b * b / a - (ox * ox + oy * oy) + r2;
  if (!(q >= 0.0f)) return false;
  t = b / a - std::sqrt(q / a);
  if (t >= 0.0f) {
    const float z = oz + t * dz;
    if (z >= 0.0f && z <= h) {
      *out = oVector4::Splat(t);
      return true;
    }
  }
  return false;
}

bool AnnulusSegmentHit(const RaySegment& segment, oVector4 base, oVector4 top, oVector4 innerRadius,
                       oVector4 outerRadius, oVector4* out) {
  *out = NoHit();
  if (Coincide(base, top)) return false;
  const HitCylinder outer{base, top, outerRadius.x()};
  const HitCylinder inner{base, top, innerRadius.x()};
  float t1 = 0.0f;
  if (!EntryT(segment, outer, &t1)) return false;
  if (!(t1 < 1.0f)) return false;
  float t2 = 0.0f;
  if (!EntryT(segment, inner, &t2) || std::fabs(t1 - t2) > kSameT) {
    *out = oVector4(t1, t1, t1, t1);
    return true;
  }
  // Both entered at one place: through the hole. Look back from the end.
  const RaySegment back(segment.origin + segment.displacement, -segment.displacement);
  float u1 = 0.0f, u2 = 0.0f;
  const bool innerBack = EntryT(back, inner, &u1);
  const bool outerBack = EntryT(back, outer, &u2);
  if (!innerBack || !outerBack) return false;
  const float u = std::fmax(u1, u2);
  if (std::fabs(u1 - u2) > kSameT && u < 1.0f) {
    *out = oVector4(1.0f - u, 1.0f, 1.0f, 1.0f);
    return true;
  }
  return false;
}

bool RingSegmentHit(const RaySegment& segment, const SystemBody& body, float margin, bool useBands, float* t,
                    oVector4* point) {
  const RingBody* ring = static_cast<const RingBody*>(SystemBody::AsRingOrBelt(const_cast<SystemBody*>(&body)));
  if (ring == nullptr) return false;
  const float inner = std::fmax(0.0f, static_cast<float>(ring->innerRadius) - margin);
  const float outer = static_cast<float>(ring->outerRadius) + margin;
  const float thickness = static_cast<float>(ring->thickness) + 2.0f * margin;
  const oMatrix44d frame = body.GetFrame();
  const oVector4 axis(static_cast<float>(frame.rows[1][0]), static_cast<float>(frame.rows[1][1]),
                      static_cast<float>(frame.rows[1][2]));
  const oVector4 centre(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                        static_cast<float>(frame.rows[3][2]));
  if (!(Length3f(segment.origin - centre) <= 2.0f * outer)) return false;
  const oVector4 base = centre + axis * (thickness / 2.0f);
  const oVector4 top = centre - axis * (thickness / 2.0f);
  if (Coincide(base, top)) return false;
  bool found = false;
  float best = 0.0f;
  if (useBands && !ring->bands.IsEmpty()) {
    for (const RingBody::Band& band : ring->bands) {
      oVector4 hit;
      const float bandInner = std::fmax(0.0f, static_cast<float>(band.start) - margin);
      const float bandOuter = static_cast<float>(band.end) + margin;
      if (AnnulusSegmentHit(segment, base, top, oVector4::Splat(bandInner), oVector4::Splat(bandOuter), &hit) &&
          (!found || hit.x() < best)) {
        best = hit.x();
        found = true;
      }
    }
  } else {
    oVector4 hit;
    if (AnnulusSegmentHit(segment, base, top, oVector4::Splat(inner), oVector4::Splat(outer), &hit)) {
      best = hit.x();
      found = true;
    }
  }
  if (!found) return false;
  *t = best;
  *point = segment.origin + segment.displacement * best;
  return true;
}
