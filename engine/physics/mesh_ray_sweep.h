// Rays and swept spheres against one triangle mesh: the per-triangle tests
// and the nearest-hit casts over a mesh's tree, in the mesh's frame or
// through a world transform. The scene queries build their hit lists on
// these.
//
// Pure: any thread, the mesh only read. A ray hits a triangle only from its
// front (a ray moving along the triangle's normal passes through it); a
// triangle whose plane is not finite (no area) is never hit.
#pragma once

#include <cstdint>

#include "engine/physics/mesh_query.h"

struct oMatrix44;

namespace oPhysics {

// Ray against one triangle (local ray, unit direction): distance along the
// ray and the normal (n, or -n when the origin lies behind the plane).
// Edge tests allow -0.001 so that shared edges are not missed.
bool RayTriangleIntersect(const Ray& ray, const MeshTriangle& triangle, float* distance, oVector4* normal);

struct SegmentSweep {
  oVector4 point;  // on the segment
  float time;      // along the sweep; FLT_MAX for no hit
};
// A sphere of radius r from o along unit u against the segment a-b.
SegmentSweep SweepSphereSegment(oVector4 o, oVector4 u, oVector4 a, oVector4 b, float r);

struct SphereSweepHit {
  float distance;
  oVector4 point;   // contact point
  oVector4 normal;  // from the contact point toward the sphere's centre
  oVector4 centre;  // the sphere's centre at the hit
};
// A sphere of radius r along ray (origin, unit direction, length) against
// one triangle with its plane (a plane that is not finite counts as
// (0, 0, 1)); true with the earliest touch below the length.
bool SweepSphereTriangle(const Ray& ray, float r, const MeshTriangle& triangle, SphereSweepHit* hit);

// The triangles of a group (at most kSweepGroup) whose boxes, widened by r
// on every side, meet the sweep segment (the ray's slab fields): bit i for
// triangle i. The cheap test before SweepSphereTriangle.
constexpr uint32_t kSweepGroup = 16;
uint32_t SweepCandidates(const Ray& ray, float r, const MeshTriangle* triangles, uint32_t count);

struct MeshRayHit {
  float distance;
  oVector4 point;   // world
  oVector4 normal;  // world
  uint32_t triangle;
};
// Nearest hit of a world ray (unit direction, length) on the mesh placed by
// world; false when none.
bool RaycastMesh(const TriangleMesh& mesh, const oMatrix44& world, oVector4 origin, oVector4 direction, float length,
                 MeshRayHit* hit);
// Nearest touch of a world sphere sweep; hit point, normal and centre in
// world space.
bool SweepSphereMesh(const TriangleMesh& mesh, const oMatrix44& world, oVector4 origin, oVector4 direction,
                     float length, float radius, SphereSweepHit* hit, uint32_t* triangle);

}  // namespace oPhysics
