/*
 * Finds where a segment first meets a planet's sphere or a ring's slab, both grown by a clearance.
 * PlanetSurfaceRayTest checks its input, takes the body's composed frame and picks the shape by
 * kind. Planets are solved in reference space by SphereEntry, rings in their own frame by
 * SlabEntry. Both give a fraction along the segment, negative for a miss, and one final range
 * check serves the two.
 */
#include "galaxy/systems/planet_surface_ray.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace {

namespace fm = frame_maths;

double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
oVector3d Minus(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
oVector3d At(const oVector3d& start, const oVector3d& d, double t) {
  return oVector3d{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
}
bool Finite(const oVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The first t in [0, 1] at which the segment (in the ring's frame) lies in
// the slab {|y| <= h, inner <= |(x, z)| <= outer}; negative for none.
double SlabEntry(const oVector3d& q0, const oVector3d& d, double inner, double outer, double h) {
  const auto inside = [&](const oVector3d& p, double slack) {
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    return std::fabs(p.y) <= h + slack && r >= inner - slack && r <= outer + slack;
  };
  if (inside(q0, 0.0)) return 0.0;
  // A computed crossing can round to just outside the boundary it lies on, so candidates get a
  // slack scaled to the slab's size.
  const double tolerance = 1e-9 * std::max({1.0, outer, h});
  double best = -1.0;
  const auto consider = [&](double t) {
    // Written as a negation so that a NaN t is rejected too.
    if (!(t >= 0.0 && t <= 1.0) || (best >= 0.0 && t >= best)) return;
    if (inside(At(q0, d, t), tolerance)) best = t;
  };
  // The two faces.
  if (d.y != 0.0) {
    // With h = 2, y going from 10 to -10 gives t = 0.4 here and 0.6 below; 0.4 wins if its radius
    // fits.
    consider((h - q0.y) / d.y);
    consider((-h - q0.y) / d.y);
  }
  // The two cylinders, x² + z² = R².
  const double a = d.x * d.x + d.z * d.z;
  if (a > 0.0) {
    for (const double radius : {inner, outer}) {
      if (radius <= 0.0) continue;
      const double b = q0.x * d.x + q0.z * d.z;
      const double c = q0.x * q0.x + q0.z * q0.z - radius * radius;
      const double disc = b * b - a * c;
      if (disc < 0.0) continue;
      const double root = std::sqrt(disc);
      // Both roots matter: a segment starting in the hole enters the ring at the inner cylinder's
      // far root.
      consider((-b - root) / a);
      consider((-b + root) / a);
    }
  }
  return best;
}

}  // namespace

bool PlanetSurfaceRayTest(const StarSystem& system, const SystemBody& body, const oVector3d& start,
                          const oVector3d& end, double clearance, oVector3d* point, double* fraction) {
  const oVector3d d = Minus(end, start);
  // Checking d also covers end and an overflowing difference; zero length would divide by zero in
  // SphereEntry.
  if (!Finite(start) || !Finite(d) || !std::isfinite(clearance) || Dot(d, d) <= 0.0) return false;
  const int32_t index = body.TableIndex();
  if (index < 0 || static_cast<uint32_t>(index) >= system.FrameRecords().Count()) return false;
  const oMatrix44d& frame = system.FrameRecords()[static_cast<uint32_t>(index)].frames[BodyFrameRecord::kComposed];
  if (!fm::IsFinite(frame)) return false;
  double t = -1.0;
  if (body.Kind() == kBodyPlanet) {
    const double radius = static_cast<double>(body.GetRadius()) + clearance;
    // A negative clearance can use up the radius, and squaring would hide the sign.
    if (!std::isfinite(radius) || radius <= 0.0) return false;
    t = SphereEntry(start, d, fm::Origin(frame), radius);
  } else if (body.Kind() == kBodyRing) {
    const auto& ring = static_cast<const RingBody&>(body);
    // A clearance wider than the hole closes it.
    const double inner = std::max(0.0, ring.innerRadius - clearance);
    const double outer = ring.outerRadius + clearance;
    const double h = ring.thickness / 2.0 + clearance;
    if (!std::isfinite(inner) || !std::isfinite(outer) || !std::isfinite(h) || outer <= inner || h < 0.0) return false;
    // The segment in the ring's frame (the frame is rigid).
    const oVector3d q0 = fm::InverseTransformPoint(frame, start);
    const oVector3d q1 = fm::InverseTransformPoint(frame, end);
    // A rigid transform keeps fractions, so t holds for the original segment.
    t = SlabEntry(q0, Minus(q1, q0), inner, outer, h);
  } else {
    return false;
  }
  // SphereEntry has no upper limit, so a sphere beyond end is dropped here, before the outputs are
  // written.
  if (!(t >= 0.0 && t <= 1.0)) return false;
  if (point != nullptr) *point = At(start, d, t);
  if (fraction != nullptr) *fraction = t;
  return true;
}
