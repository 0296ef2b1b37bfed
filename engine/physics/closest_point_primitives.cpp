#include "engine/physics/closest_point_primitives.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "src/core/maths/closest_points.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {

namespace primitives_detail {

constexpr float kEpsilon = 1.1920929e-7f;

float Sq(oVector4 a) { return Dot3f(a, a); }
float Clamp01(float t) { return std::min(std::max(t, 0.0f), 1.0f); }
// NaN passes through unchanged.
float Clamp01KeepNaN(float t) { return std::isnan(t) ? t : Clamp01(t); }

oVector4 NormalisedOr(oVector4 v, oVector4 fallback) {
  const oVector4 n = v * (1.0f / std::sqrt(Sq(v)));
  return MoveMask(AnyXYZ(NotFiniteMask4(n))) != 0 ? fallback : n;
}

oVector4 Cylinder(const oCapsule& c, oVector4 p, bool guarded) {
  const oVector4 d = c.p1 - c.p0;
  const float dd = Sq(d);
  float s = Dot3f(p - c.p0, d) / dd;
  if (guarded && dd == 0.0f) s = 0.0f;
  const float t = Clamp01KeepNaN(s);
  const oVector4 m = c.p0 + d * t;
  const oVector4 q = p + d * (t - s);
  const oVector4 radial = q - m;
  const float rr = c.radius * c.radius;
  if (guarded && !(rr > kEpsilon)) return q;
  if (Sq(radial) > rr) return m + radial * (c.radius / std::sqrt(Sq(radial)));
  return q;
}

oVector4 Cone(const ConeRecord& c, oVector4 p, bool guarded) {
  const oVector4 fallback = guarded ? oVector4(1.0f, 0.0f, 0.0f, 0.0f) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  const oVector4 d = c.p1 - c.p0;
  const float dd = Sq(d);
  float t = Dot3f(p - c.p0, d) / dd;
  if (guarded && dd == 0.0f) t = 0.0f;
  const oVector4 axis = NormalisedOr(d, fallback);
  const oVector4 e = p - (c.p0 + d * t);
  const float ee = Sq(e);
  oVector4 v;
  if (ee > kEpsilon) {
    v = e * (1.0f / std::sqrt(ee));
  } else if (guarded && dd <= kEpsilon) {
    v = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  } else {
    v = UnitPerpendicular(axis);
  }
  const oVector4 B = c.p0 + v * c.r0;
  const oVector4 W = c.p1 + v * c.r1;
  bool lateralInside = true;
  if (ee > 0.0f) {
    const oVector4 side = NormalisedOr(Cross3(Cross3(axis, v), W - B), fallback);
    lateralInside = !(Dot3f(side, p - B) > 0.0f);
  }
  if (lateralInside && t >= 0.0f && t <= 1.0f) return p;
  const oVector4 K = c.r0 > 0.0f ? ClosestPointOnDisc({c.p0, NormalisedOr(c.p0 - c.p1, fallback), c.r0}, p) : c.p0;
  const oVector4 L = c.r1 > 0.0f ? ClosestPointOnDisc({c.p1, NormalisedOr(c.p1 - c.p0, fallback), c.r1}, p) : c.p1;
  const oVector4 J = ClosestPointOnSegment(B, W, p);
  const float dk = Sq(K - p), dl = Sq(L - p), dj = Sq(J - p);
  if (dj <= dk && dj <= dl) return J;
  return dk <= dl ? K : L;
}

}  // namespace primitives_detail

using namespace primitives_detail;

oVector4 ClosestPointInAabb(const oAabb& box, oVector4 p) { return Max4(box.min, Min4(box.max, p)); }

oVector4 ClosestPointInOrientedBox(const oBox& box, oVector4 p) {
  const oVector4 rel = p - box.centre;
  oVector4 q = box.centre;
  for (int i = 0; i < 3; ++i) {
    const float h = box.halfExtents.Lane(i);
    const float l = std::min(std::max(Dot3f(box.axes[i], rel), -h), h);
    q = q + box.axes[i] * l;
  }
  return q;
}

oVector4 ClosestPointInSphere(const oSphere& sphere, oVector4 p) {
  const oVector4 rel = p - sphere.centre;
  const float dd = Sq(rel);
  if (dd <= sphere.radius * sphere.radius) return p;
  return sphere.centre + rel * (sphere.radius / std::sqrt(dd));
}

float SegmentParameter(oVector4 p0, oVector4 p1, oVector4 p) {
  const oVector4 d = p1 - p0;
  return Clamp01KeepNaN(Dot3f(p - p0, d) / Sq(d));
}

float SegmentParameterGuarded(oVector4 p0, oVector4 p1, oVector4 p) {
  const oVector4 d = p1 - p0;
  const float dd = Sq(d);
  return dd == 0.0f ? 0.0f : Clamp01KeepNaN(Dot3f(p - p0, d) / dd);
}

oVector4 ClosestPointOnSegment(oVector4 p0, oVector4 p1, oVector4 p) {
  return p0 + (p1 - p0) * SegmentParameter(p0, p1, p);
}

oVector4 PointOnSegmentAt(oVector4 p0, oVector4 p1, float s) { return p0 + (p1 - p0) * Clamp01KeepNaN(s); }

oVector4 ClosestPointOnRay(oVector4 origin, oVector4 direction, oVector4 p) {
  const float t = std::max(0.0f, Dot3f(p - origin, direction) / Sq(direction));
  return origin + direction * t;
}

oVector4 ClosestPointOnPlane(oVector4 plane, oVector4 p) {
  const oVector4 n = ClearW(plane);
  return p + n * (plane.w() - Dot3f(n, p) / Sq(n));
}

oVector4 ClosestPointOnDisc(const DiscRecord& disc, oVector4 p) {
  const oVector4 n = disc.normal;
  const oVector4 l = p + n * ((Dot3f(n, disc.centre) - Dot3f(n, p)) / Sq(n));
  const oVector4 rel = l - disc.centre;
  if (Sq(rel) < disc.radius * disc.radius) return l;
  return disc.centre + NormalisedOr(rel, oVector4(0.0f, 0.0f, 1.0f, 0.0f)) * disc.radius;
}

oVector4 ClosestPointInCapsule(const oCapsule& capsule, oVector4 p) {
  if (capsule.p0.x() == capsule.p1.x() && capsule.p0.y() == capsule.p1.y() && capsule.p0.z() == capsule.p1.z()) {
    return ClosestPointInSphere({capsule.p0, capsule.radius}, p);
  }
  const float t = SegmentParameterGuarded(capsule.p0, capsule.p1, p);
  const oVector4 m = capsule.p0 + (capsule.p1 - capsule.p0) * t;
  const oVector4 rel = p - m;
  if (Sq(rel) <= capsule.radius * capsule.radius) return p;
  return m + rel * (capsule.radius / std::sqrt(Sq(rel)));
}

oVector4 ClosestPointInCylinder(const oCapsule& cylinder, oVector4 p) { return Cylinder(cylinder, p, false); }
oVector4 ClosestPointInCylinderGuarded(const oCapsule& cylinder, oVector4 p) { return Cylinder(cylinder, p, true); }
oVector4 ClosestPointInCone(const ConeRecord& cone, oVector4 p) { return Cone(cone, p, false); }
oVector4 ClosestPointInConeGuarded(const ConeRecord& cone, oVector4 p) { return Cone(cone, p, true); }

oVector4 ClosestPointInEllipsoid(const EllipsoidRecord& e, oVector4 p) {
  const oVector4 rel = p - e.centre;
  float g[3], m[3], r[3];
  float inside = 0.0f;
  for (int i = 0; i < 3; ++i) {
    g[i] = Dot3f(e.rows[i], rel);
    r[i] = e.radii.Lane(i);
    m[i] = r[i] * r[i];
    inside += (g[i] / r[i]) * (g[i] / r[i]);
  }
  if (inside <= 1.0f) return p;
  const float scale = 1.0f / std::sqrt(inside);
  float nn = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float n = g[i] - g[i] * scale;
    nn += n * n;
  }
  float Q = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(nn)));
  for (int step = 0; step < 7; ++step) {
    float a[3];
    for (int i = 0; i < 3; ++i) a[i] = 1.0f + Q * m[i];
    const float P = a[0] * a[0] * a[1] * a[1] * a[2] * a[2];
    float dP = 0.0f, S = 0.0f, dS = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      dP += 2.0f * m[i] * a[i] * a[j] * a[j] * a[k] * a[k];
      const float gm = g[i] * g[i] * m[i];
      S += gm * a[j] * a[j] * a[k] * a[k];
      dS += gm * (2.0f * m[j] * a[j] * a[k] * a[k] + 2.0f * m[k] * a[k] * a[j] * a[j]);
    }
    const float f = P - Q * Q * S;
    const float df = dP - 2.0f * Q * S - Q * Q * dS;
    Q = Q - f / df;
  }
  oVector4 q = e.centre;
  for (int i = 0; i < 3; ++i) q = q + e.rows[i] * (Q * g[i] * m[i] / (Q * m[i] + 1.0f));
  return q;
}

oVector4 TriangleBarycentric(oVector4 a, oVector4 b, oVector4 c, oVector4 p) {
  const oVector4 e0 = b - a, e1 = c - a, f = p - a;
  const float d00 = Dot3f(e0, e0), d01 = Dot3f(e0, e1), d11 = Dot3f(e1, e1);
  const float d20 = Dot3f(f, e0), d21 = Dot3f(f, e1);
  const float k = 1.0f / (d11 * d00 - d01 * d01);
  const float v = (d11 * d20 - d01 * d21) * k;
  const float w = (d00 * d21 - d01 * d20) * k;
  return oVector4(1.0f - v - w, v, w, 0.0f);
}

oVector4 ClosestPointOnTriangle(oVector4 a, oVector4 b, oVector4 c, oVector4 p) {
  const oVector4 uvw = TriangleBarycentric(a, b, c, p);
  const float u = uvw.x(), v = uvw.y(), w = uvw.z();
  if (u >= 0.0f && v >= 0.0f && w >= 0.0f) return a * u + b * v + c * w;
  if (u < 0.0f) return ClosestPointOnSegment(b, c, p);
  if (v < 0.0f) return ClosestPointOnSegment(c, a, p);
  return ClosestPointOnSegment(a, b, p);
}

bool SphereTestPoint(oVector4 p, const oSphere& sphere) {
  return Sq(p - sphere.centre) <= sphere.radius * sphere.radius;
}

bool CylinderTestPoint(oVector4 p, const oCapsule& cylinder) {
  const oVector4 q = ClosestPointInCylinder(cylinder, p);
  const oVector4 diff = Abs4(q - p);
  return diff.x() < kEpsilon && diff.y() < kEpsilon && diff.z() < kEpsilon;
}

bool TestOrientedBoxes(const oBox& a, const oBox& b) {
  auto cornerInside = [](const oBox& from, const oBox& into) {
    for (int i = 0; i < 8; ++i) {
      const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
      const oVector4 corner = from.centre + from.axes[0] * (sx * from.halfExtents.x()) +
                              from.axes[1] * (sy * from.halfExtents.y()) + from.axes[2] * (sz * from.halfExtents.z());
      const oVector4 rel = corner - into.centre;
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) {
        const float l = Dot3f(into.axes[k], rel);
        const float h = into.halfExtents.Lane(k);
        inside = l >= -h && l <= h;
      }
      if (inside) return true;
    }
    return false;
  };
  return cornerInside(a, b) || cornerInside(b, a);
}

oVector4 SphereFromVectors(oVector4 centre, oVector4 radius) {
  return oVector4(centre.x(), centre.y(), centre.z(), radius.x());
}

void SphereToVectors(oVector4 sphere, oVector4* centre, oVector4* radius) {
  *centre = sphere;
  *radius = oVector4(sphere.w(), 0.0f, 0.0f, 0.0f);
}

oCapsule TransformSegment(const oCapsule& segment, const oMatrix44& m) {
  oCapsule out = segment;
  out.p0 = m.TransformPoint(segment.p0);
  out.p1 = m.TransformPoint(segment.p1);
  return out;
}

}  // namespace oPhysics
