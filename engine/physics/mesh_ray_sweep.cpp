/*
 * Casts a ray or sweeps a sphere against a mesh placed in the world and reports the nearest hit.
 * The query is moved into the mesh's frame, the tree walk feeds triangle batches to a callback,
 * and only the final hit is moved back out. Each callback keeps its best hit in a context and
 * shortens the ray there, so a later hit cannot be farther away. A ray passes through back faces,
 * while the sphere meets a triangle from either side, through its face, edges or corners.
 */
#include "engine/physics/mesh_ray_sweep.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/triangle_mesh.h"
#include "src/core/maths/matrix.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {
namespace {

oVector4 DropW(oVector4 v) { return oVector4(v.x(), v.y(), v.z(), 0.0f); }

// The rows serve as the inverse rotation, so m must be a pure rotation and translation; distances
// then carry over between the frames unchanged.
oVector4 IntoMesh(const oMatrix44& m, oVector4 v) {
  return oVector4(Dot3f(m.rows[0], v), Dot3f(m.rows[1], v), Dot3f(m.rows[2], v), 0.0f);
}
oVector4 OutOfMesh(const oMatrix44& m, oVector4 v) {
  return DropW(m.rows[0] * v.x() + m.rows[1] * v.y() + m.rows[2] * v.z());
}
oVector4 PointOutOfMesh(const oMatrix44& m, oVector4 v) { return OutOfMesh(m, v) + DropW(m.translation); }

bool PlaneIsFinite(const oVector4& p) {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) && std::isfinite(p.w());
}

// A unit vector perpendicular to e by its largest component.
oVector4 Perpendicular(oVector4 e) {
  const float ax = std::fabs(e.x());
  const float ay = std::fabs(e.y());
  const float az = std::fabs(e.z());
  oVector4 p;
  // Building on the largest component keeps the length clear of zero: e = (0, 0, 2) gives (1, 0,
  // 0). A zero e yields NaN and falls back to the z axis.
  if (ax >= ay && ax >= az) {
    p = oVector4(-e.y(), e.x(), 0.0f);
  } else if (ay >= az) {
    p = oVector4(0.0f, -e.z(), e.y());
  } else {
    p = oVector4(e.z(), 0.0f, -e.x());
  }
  const float l = Length3f(p);
  const oVector4 unit = p * (1.0f / l);
  if (!std::isfinite(unit.x()) || !std::isfinite(unit.y()) || !std::isfinite(unit.z())) return oVector4(0, 0, 1);
  return unit;
}

}  // namespace

bool RayTriangleIntersect(const Ray& ray, const MeshTriangle& t, float* distance, oVector4* normal) {
  if (!PlaneIsFinite(t.plane)) return false;
  const oVector4 n = DropW(t.plane);
  const float along = Dot3f(ray.direction, n);
  if (along > 0.0f) return false;  // back face
  const float signedDistance = Dot3f(n, ray.origin) + t.plane.w();
  float s;
  // A ray running in the plane hits at its own origin if that lies within 1e-6 of the plane. The
  // origin may then be slightly below the face, which is when the normal is turned round.
  if (std::fabs(along) <= 1e-12f) {
    if (std::fabs(signedDistance) > 1e-6f) return false;
    s = 0.0f;
  } else {
    s = -signedDistance / along;
  }
  if (!(s >= 0.0f && s <= ray.length)) return false;
  const oVector4 q = ray.origin + ray.direction * s;
  for (int k = 0; k < 3; ++k) {
    const oVector4 a = t.corners[k];
    const oVector4 b = t.corners[(k + 1) % 3];
    // The cross product scales with edge length, so -0.001 is an area, not a distance: an edge of
    // length 2 admits points up to 0.0005 outside.
    if (Dot3f(Cross3(b - a, q - a), n) < -0.001f) return false;
  }
  *distance = s;
  *normal = signedDistance < 0.0f ? -n : n;
  return true;
}

// Time at which a sphere moving from o along unit u first touches segment ab, or FLT_MAX. Seen
// along the edge this is a quadratic in time. For r = 1, o = (0, 0, 5), u = (0, 0, -1) and an edge
// from (-1, 0, 0) to (1, 0, 0), G is 2, B is 10 and disc is 4, so tau is 4 and the contact is (0,
// 0, 0).
SegmentSweep SweepSphereSegment(oVector4 o, oVector4 u, oVector4 a, oVector4 b, float r) {
  const oVector4 e = DropW(b - a);
  const oVector4 A = Perpendicular(e);
  oVector4 D = Cross3(A, e);
  D = D * (1.0f / Length3f(D));
  const float P = Dot3f(u, A);
  const float F = Dot3f(u, D);
  const float G = 2.0f * (P * P + F * F);
  const float e2 = Dot3f(e, e);
  // G is near 0 when the motion runs along the edge, and NaN when the edge has no length; both go
  // straight to the end points.
  if (G > 1e-6f) {
    const oVector4 h = DropW(a - o);
    const float I = Dot3f(h, A);
    const float J = Dot3f(h, D);
    const float B = 2.0f * (P * I + F * J);
    const float disc = B * B - 2.0f * G * (I * I + J * J - r * r);
    if (disc < 0.0f) return {a, FLT_MAX};
    const float tau = (B - std::sqrt(disc)) / G;
    // K tells where the contact falls along the edge, from 0 at a to e2 at b; outside that range
    // only an end point can be touched.
    const float K = tau * Dot3f(u, e) - Dot3f(h, e);
    if (K > 0.0f && K <= e2) return {a + e * (K / e2), tau};
  }
  auto endTime = [&](oVector4 p) {
    const oVector4 w = DropW(p - o);
    const float M = Dot3f(u, w);
    const oVector4 off = w - u * M;
    const float Q = Dot3f(off, off);
    return r * r >= Q ? M - std::sqrt(r * r - Q) : FLT_MAX;
  };
  const float ta = endTime(a);
  const float tb = endTime(b);
  return ta < tb ? SegmentSweep{a, ta} : SegmentSweep{b, tb};
}

bool SweepSphereTriangle(const Ray& ray, float r, const MeshTriangle& t, SphereSweepHit* hit) {
  const oVector4 o = DropW(ray.origin);
  const oVector4 u = DropW(ray.direction);
  const float L = ray.length;
  oVector4 n = DropW(t.plane);
  float w = t.plane.w();
  if (!PlaneIsFinite(t.plane)) {
    n = oVector4(0, 0, 1);
    w = -Dot3f(n, t.corners[0]);
  }
  const oVector4* c = t.corners;
  const float f = Dot3f(u, n);
  if (std::fabs(f) > 1e-6f) {
    // The sphere's surface reaches the plane r / |f| before its centre does: starting 5 above the
    // plane with radius 1 and heading straight down, s is 5 - 1 = 4. The face cannot be touched
    // sooner, so s at or past L ends the search.
    const float s = -(Dot3f(n, o) + w) / f - r / std::fabs(f);
    if (s >= L) return false;
    if (s >= 0.0f) {
      const oVector4 centre = o + u * s;
      const oVector4 q = centre + n * (f > 0.0f ? r : -r);
      if (Dot3f(Cross3(c[1] - q, c[2] - q), n) > 0.0f && Dot3f(Cross3(c[2] - q, c[0] - q), n) > 0.0f &&
          Dot3f(Cross3(c[0] - q, c[1] - q), n) > 0.0f) {
        *hit = {s, q, (centre - q) * (1.0f / r), centre};
        return true;
      }
    }
  }
  float best = L;
  for (int i = 0; i < 3; ++i) {
    const oVector4 a = c[i];
    const oVector4 b = c[(i + 1) % 3];
    const SegmentSweep sweep = SweepSphereSegment(o, u, a, b, r);
    if (!(sweep.time < FLT_MAX)) continue;
    const oVector4 centre = o + u * sweep.time;
    const oVector4 bn = (centre - sweep.point) * (1.0f / r);
    // An edge contact counts only if the sphere is moving toward it and its centre does not lie on
    // the triangle's inner side of the edge. Negative times, contacts already passed, are refused.
    if (Dot3f(u, bn) <= 0.0f && Dot3f(Cross3(n, DropW(b - a)), bn) <= 0.0f && sweep.time <= best &&
        sweep.time >= 0.0f) {
      *hit = {sweep.time, sweep.point, bn * (1.0f / Length3f(bn)), centre};
      best = sweep.time;
    }
  }
  // A touch at exactly L writes *hit yet returns false, so *hit may be read only after true.
  return best < L;
}

namespace {

struct RayContext {
  const MeshQuery* query;
  Ray* ray;  // shortened on every hit
  MeshRayHit local;
  bool found;
};

void RayCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop) {
  auto* c = static_cast<RayContext*>(context);
  MeshTriangle gathered[kMeshBatch];
  uint32_t flags[kMeshBatch];
  c->query->GatherTrianglesOnRay(triangles, count, gathered, *c->ray, flags);
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (flags[i] == 0) continue;
    const MeshTriangle& t = gathered[i];
    float s;
    oVector4 normal;
    if (!RayTriangleIntersect(*c->ray, t, &s, &normal)) continue;
    c->local = {s, c->ray->origin + c->ray->direction * s, normal, triangles[i]};
    c->found = any = true;
    // Set is needed, not just a shorter length: the slab fields must follow, because QueryRay
    // copies this same ray before the next node and prunes with it.
    c->ray->Set(c->ray->origin, c->ray->direction, s);
  }
  if (any) *stop = 1;
}

}  // namespace

uint32_t SweepCandidates(const Ray& ray, float r, const MeshTriangle* triangles, uint32_t count) {
  ENGINE_ASSERT(count <= kSweepGroup);
  const oVector4 widen(r, r, r, 0.0f);
  const oVector4 one(1.0f, 1.0f, 1.0f, 1.0f);
  uint32_t flags = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MeshTriangle& t = triangles[i];
    // Growing the box by r turns the sphere sweep into a ray test of its centre. The grown corners
    // stay square and let through some misses, which the exact sweep settles.
    const oVector4 mn = Min4(t.corners[0], Min4(t.corners[1], t.corners[2])) - widen;
    const oVector4 mx = Max4(t.corners[0], Max4(t.corners[1], t.corners[2])) + widen;
    const oVector4 t1 = mn * ray.inverseDelta + ray.slabOffset;
    const oVector4 t2 = mx * ray.inverseDelta + ray.slabOffset;
    const oVector4 lo = Max4(Min4(t1, t2), oVector4::Zero());
    // The exit is capped at the segment's end (z lane with 1).
    const oVector4 hi = Max4(t1, t2);
    const oVector4 enter = Max4(lo, Max4(_mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                         _mm_shuffle_ps(lo.v, lo.v, _MM_SHUFFLE(3, 1, 0, 2))));
    const oVector4 capped = Min4(hi, one);
    const oVector4 exit = Min4(capped, Min4(_mm_shuffle_ps(capped.v, capped.v, _MM_SHUFFLE(3, 0, 2, 1)),
                                            _mm_shuffle_ps(capped.v, capped.v, _MM_SHUFFLE(3, 1, 0, 2))));
    if (exit.x() >= enter.x()) flags |= 1u << i;
  }
  return flags;
}

namespace {

struct SweepContext {
  const MeshQuery* query;
  Ray ray;
  float radius;
  SphereSweepHit hit;
  uint32_t triangle;
  bool found;
};

void SweepCallback(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop) {
  auto* c = static_cast<SweepContext*>(context);
  MeshTriangleVertices corners[kMeshBatch];
  c->query->GatherTriangleVertices(triangles, count, corners);
  const bool filtered = !c->query->mesh->tree.IsNull();
  for (uint32_t first = 0; first < count; first += kSweepGroup) {
    const uint32_t n = count - first < kSweepGroup ? count - first : kSweepGroup;
    MeshTriangle group[kSweepGroup];
    for (uint32_t i = 0; i < n; ++i) {
      MeshTriangle& t = group[i];
      for (int k = 0; k < 3; ++k) t.corners[k] = corners[first + i].corners[k];
      oVector4 normal = Cross3(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0]);
      normal = normal * (1.0f / Length3f(normal));
      t.plane = oVector4(normal.x(), normal.y(), normal.z(), -Dot3f(normal, t.corners[0]));
    }
    const uint32_t taken = filtered ? SweepCandidates(c->ray, c->radius, group, n) : (1u << n) - 1u;
    for (uint32_t i = 0; i < n; ++i) {
      if ((taken & (1u << i)) == 0) continue;
      SphereSweepHit h;
      if (SweepSphereTriangle(c->ray, c->radius, group[i], &h) && h.distance < c->ray.length) {
        c->hit = h;
        c->triangle = triangles[first + i];
        c->found = true;
        // Only length shrinks; the slab fields keep spanning the full sweep, so the box filter
        // stays wide while the exact sweep enforces the nearer limit.
        c->ray.length = h.distance;
      }
    }
  }
  *stop = 1;
}

}  // namespace

bool RaycastMesh(const TriangleMesh& mesh, const oMatrix44& world, oVector4 origin, oVector4 direction, float length,
                 MeshRayHit* hit) {
  const MeshQuery query(&mesh);
  Ray ray;
  ray.Set(IntoMesh(world, DropW(origin - world.translation)), IntoMesh(world, direction), length);
  RayContext context{&query, &ray, {}, false};
  query.QueryRay(ray, &context, RayCallback);
  if (!context.found) return false;
  *hit = {context.local.distance, PointOutOfMesh(world, context.local.point), OutOfMesh(world, context.local.normal),
          context.local.triangle};
  return true;
}

bool SweepSphereMesh(const TriangleMesh& mesh, const oMatrix44& world, oVector4 origin, oVector4 direction,
                     float length, float radius, SphereSweepHit* hit, uint32_t* triangle) {
  const MeshQuery query(&mesh);
  SweepContext context{&query, {}, radius, {}, 0, false};
  context.ray.Set(IntoMesh(world, DropW(origin - world.translation)), IntoMesh(world, direction), length);
  // The box the sphere passes through.
  const oVector4 from = context.ray.origin;
  const oVector4 to = from + context.ray.direction * length;
  const oVector4 r(radius, radius, radius, 0.0f);
  // This box is fixed for the whole walk, so a hit already found does not prune nodes.
  const oVector4 mn = Min4(from, to) - r;
  const oVector4 mx = Max4(from, to) + r;
  const float boxMin[3] = {mn.x(), mn.y(), mn.z()};
  const float boxMax[3] = {mx.x(), mx.y(), mx.z()};
  query.QueryBox(boxMin, boxMax, &context, SweepCallback);
  if (!context.found) return false;
  const SphereSweepHit& h = context.hit;
  *hit = {h.distance, PointOutOfMesh(world, h.point), OutOfMesh(world, h.normal), PointOutOfMesh(world, h.centre)};
  *triangle = context.triangle;
  return true;
}

}  // namespace oPhysics
