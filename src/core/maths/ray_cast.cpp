/*
 * Intersects a ray, taken as a segment of limited length, with six primitive shapes. Each test
 * works out where the ray enters the shape, rejects an entry beyond the segment, and writes the
 * optional outputs only once the hit is certain, so a miss leaves the caller's variables
 * untouched. The capsule test builds on the sphere test for its rounded ends and for an axis of
 * almost no length. Nothing is kept between calls.
 */
#include "src/core/maths/ray_cast.h"

#include <cmath>

#include "src/core/maths/closest_points.h"

bool RaycastAabb(const oRay& ray, const oAabb& box, float* fraction, oVector4* normal) {
  // The whole segment as the direction, so that the slab values are fractions.
  oVector4 d = ray.direction * ray.length;
  // Components too small to invert keep their sign at magnitude 1e-6.
  const oVector4 tiny = oVector4::Splat(1e-6f);
  // A zero component would make the reciprocal infinite, and 0 times infinity is a NaN when the
  // origin lies on a face.
  d = Select(CmpLt4(Abs4(d), tiny), CopySign4(tiny, d), d);
  const oVector4 inv = Reciprocal4(d);
  const oVector4 t1 = (box.min - ray.origin) * inv;
  const oVector4 t2 = (box.max - ray.origin) * inv;
  // Clamping the entry at 0 turns a start inside the box into a hit at fraction 0, and rejects a
  // box behind the origin, whose exit is negative. From 0 along +X with length 10, a box from 2 to
  // 4 gives about 0.2 and 0.4 on X.
  const oVector4 enter = Max4(oVector4::Zero(), Min4(t1, t2));
  const oVector4 leave = Max4(t1, t2);
  float nearT = enter.x();
  if (enter.y() > nearT) nearT = enter.y();
  if (enter.z() > nearT) nearT = enter.z();
  float farT = leave.x();
  if (leave.y() < farT) farT = leave.y();
  if (leave.z() < farT) farT = leave.z();
  if (!(nearT <= farT && nearT <= 1.0f)) return false;
  if (fraction) *fraction = nearT;
  if (normal) *normal = -ray.direction;
  return true;
}

// Clips the interval [0, length] against one slab per box axis; the ray hits when something is
// left. The axes must have unit length for the half extents to count as distances.
bool RaycastBox(const oRay& ray, const oBox& box, float* distance, oVector4* normal) {
  const oVector4 rel = ray.origin - box.centre;
  float tmin = 0.0f;
  float tmax = ray.length;
  int face = -1;          // axis of the entered face, or none
  bool negative = false;  // entered through the face on the axis's negative side
  const float halves[3] = {box.halfExtents.x(), box.halfExtents.y(), box.halfExtents.z()};
  for (int i = 0; i < 3; ++i) {
    const float t = Dot3f(ray.direction, box.axes[i]);
    const float o = Dot3f(rel, box.axes[i]);
    const float h = halves[i];
    if (std::fabs(t) > 1e-12f) {
      const float inv = 1.0f / t;
      const float lowFace = (-h - o) * inv;
      const float highFace = (h - o) * inv;
      // A direction against the axis meets the high face first: o = 5, h = 1 and t = -1 give
      // lowFace 6 and highFace 4.
      const float enter = t > 0.0f ? lowFace : highFace;
      const float leave = t > 0.0f ? highFace : lowFace;
      // The strict comparison leaves face at -1 for a start inside, and the lower axis wins when
      // two faces are entered at once.
      if (enter > tmin) {
        tmin = enter;
        face = i;
        negative = t > 0.0f;
      }
      if (leave < tmax) tmax = leave;
    } else if (o > h || o < -h) {
      return false;  // parallel to this slab and outside it
    }
  }
  if (tmin > tmax) return false;
  if (distance) *distance = tmin;
  if (normal) {
    if (face < 0) {
      *normal = -ray.direction;
    } else {
      *normal = negative ? -box.axes[face] : box.axes[face];
    }
  }
  return true;
}

// Needs a unit direction: h is then the distance along the ray to the point nearest the centre,
// and q half the chord. A centre straight ahead at 5 with radius 2 gives h = 5, q = 2 and distance
// 3.
bool RaycastSphere(const oRay& ray, const oSphere& sphere, float* distance, oVector4* normal) {
  const oVector4 toCentre = sphere.centre - ray.origin;
  const float h = Dot3f(toCentre, ray.direction);
  const oVector4 off = toCentre - ray.direction * h;
  const float m = Dot3f(off, off);
  const float r2 = sphere.radius * sphere.radius;
  if (m > r2) return false;
  const float q = std::sqrt(r2 - m);
  // The exit h + q is behind the origin; a negative entry alone means a start inside.
  if (h < -q) return false;
  float t = h - q;
  if (t < 0.0f) t = 0.0f;
  if (t > ray.length) return false;
  if (distance) *distance = t;
  if (normal) {
    if (t > 0.0f) {
      *normal = (ray.origin + ray.direction * t - sphere.centre) * (1.0f / sphere.radius);
    } else {
      *normal = -ray.direction;
    }
  }
  return true;
}

bool RaycastCapsule(const oRay& ray, const oCapsule& capsule, float* distance, oVector4* normal) {
  const oVector4 w = capsule.p1 - capsule.p0;
  const float ww = Dot3f(w, w);
  if (ww <= 1e-12f) {
    const oSphere sphere{capsule.p0, capsule.radius};
    return RaycastSphere(ray, sphere, distance, normal);
  }
  // Without outputs the nearest hit is not needed, so the first one found is enough.
  const bool wantOutputs = distance != nullptr || normal != nullptr;

  // A frame around the axis: C and G span the plane perpendicular to w.
  const oVector4 C = UnitPerpendicular(w);
  oVector4 G = Normalise3(Cross3(w, C));
  if (MoveMask(And(NotFiniteMask4(G), LaneMaskXYZ())) != 0) G = oVector4(0.0f, 0.0f, 1.0f, 0.0f);

  bool found = false;
  float best = 0.0f;
  float param = 0.0f;  // axis parameter of the candidate, 0 at p0 and 1 at p1

  // The infinite cylinder around the axis.
  const float k = Dot3f(ray.direction, C);
  const float i = Dot3f(ray.direction, G);
  // L is the squared length of the direction across the axis. Near 0 the ray runs along the axis,
  // and the end spheres alone decide.
  const float L = k * k + i * i;
  if (L > 1e-12f) {
    const oVector4 q = capsule.p0 - ray.origin;
    const float R = Dot3f(q, C);
    const float S = Dot3f(q, G);
    const float K = k * R + i * S;
    // Discriminant of L·t² - 2K·t + (R² + S² - radius²) = 0. Straight at the axis from 5 away with
    // radius 1, L = 1 and K = 5 give disc = 4 and entry (10 - 2) / 2 = 4.
    const float disc = (2.0f * K) * (2.0f * K) - 4.0f * L * (R * R + S * S - capsule.radius * capsule.radius);
    if (disc < 0.0f) return false;  // the line passes outside the cylinder
    const float root = std::sqrt(disc);
    const float half = 0.5f / L;
    if ((2.0f * K + root) * half < 0.0f) return false;  // the cylinder lies behind the origin
    float t = (2.0f * K - root) * half;
    if (t < 0.0f) t = 0.0f;
    // No end sphere is missed by returning here: both lie inside the infinite cylinder, so neither
    // can be entered before it.
    if (t > ray.length) return false;
    // n runs from 0 at p0 to ww at p1; outside that range only the spheres count.
    const float n = Dot3f(ray.origin + ray.direction * t - capsule.p0, w);
    if (n >= 0.0f && n <= ww) {
      if (!wantOutputs) return true;
      found = true;
      best = t;
      param = n / ww;
    }
  }

  // The end spheres, p0 then p1.
  for (int end = 0; end < 2; ++end) {
    const oSphere sphere{end == 0 ? capsule.p0 : capsule.p1, capsule.radius};
    float s = 0.0f;
    if (RaycastSphere(ray, sphere, &s, nullptr) && s <= ray.length && (!found || s < best)) {
      if (!wantOutputs) return true;
      found = true;
      best = s;
      param = static_cast<float>(end);
    }
  }

  if (!found || best > ray.length) return false;
  if (distance) *distance = best;
  if (normal) {
    if (best == 0.0f) {
      *normal = -ray.direction;
    } else {
      const oVector4 radial = ray.origin + ray.direction * best - (capsule.p0 + w * param);
      const float len2 = Dot3f(radial, radial);
      *normal = len2 > 1e-12f ? radial * (1.0f / std::sqrt(len2)) : C;
    }
  }
  return true;
}

bool RaycastPlane(const oRay& ray, oVector4 plane, float* distance, oVector4* normal) {
  const float x = Dot3f(ray.direction, plane);
  if (std::fabs(x) < 1e-12f) return false;
  // Solves n·(origin + t·direction) = w.
  const float t = (plane.w() - Dot3f(ray.origin, plane)) / x;
  if (!(t >= 0.0f && t <= ray.length)) return false;
  if (distance) *distance = t;
  if (normal) *normal = plane;
  return true;
}

bool RaycastTriangle(const oRay& ray, const oTriangle& triangle, float* distance, oVector4* normal) {
  const oVector4 n = triangle.plane;
  // The plane here is n·p + w = 0, the opposite sign of w from RaycastPlane. Height s = 2 and e =
  // -0.5 give t = 4.
  const float s = Dot3f(ray.origin, n) + n.w();
  const float e = Dot3f(ray.direction, n);
  const bool parallel = !(std::fabs(e) > 1e-12f);
  const float t = parallel ? 0.0f : -s / e;
  if (e > 0.0f || t < 0.0f || t > ray.length) return false;
  if (parallel && std::fabs(s) > 1e-6f) return false;
  const oVector4 p = ray.origin + ray.direction * t;
  for (int i = 0; i < 3; ++i) {
    const oVector4 start = triangle.v[i];
    const oVector4 edge = triangle.v[i == 2 ? 0 : i + 1] - start;
    // The point must lie on the inner side of each edge, with the vertices counter-clockwise seen
    // from the normal's side. The product grows with the edge length, so 0.001 is a distance only
    // for an edge of length 1.
    if (!(Dot3f(Cross3(n, edge), p - start) >= -0.001f)) return false;
  }
  if (distance) *distance = t;
  if (normal) *normal = s >= 0.0f ? n : -n;
  return true;
}
