// ScaledMeshShape: a triangle mesh collision shape scaled along each axis.
// The physics layer knows meshes only unscaled, so this custom shape keeps
// the unscaled mesh and its scale s (and 1/s), runs its queries in the
// mesh's unscaled space and scales the results back: boxes and the
// bounding radius, segment casts (points times s, normals times 1/s and
// renormalised, distances measured again in the world) and point queries.
// A flattened copy of the mesh with the scale applied (three vertices a
// triangle, sequential 16-bit indices) is made on first request.
//
// A shape is read by collision jobs and queries of any thread at once;
// the flattened copy is made once under a lock.
//
// Against another body the shape answers overlap and contacts in its
// unscaled space: the other shape is carried in by a ScaledShapeProxy, the
// unscaled mesh's tree is walked with the proxy's box and each triangle
// near it is met at scale (see scaled_shape_proxy.h); the deepest
// kMaxPairContacts contacts are kept. Triangle meshes and compounds on the
// other side meet no triangle.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/physics/custom_shape.h"
#include "engine/physics/mesh_ray_sweep.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {
class TriangleMesh;
class TriangleMeshShape;
}  // namespace oPhysics

class ScaledMeshShape final : public oPhysics::CustomShape {
 public:
  static constexpr uint32_t kMarker = 0x0EA7BEEFu;
  // The flattened copy's 16-bit indices reach three vertices a triangle of
  // at most this many triangles; a larger mesh has no flattened copy.
  static constexpr uint32_t kMaxFlattenedTriangles = 21845;

  // Takes a reference on the mesh shape (which may be null: empty bounds, no
  // hits). Scale lanes that are not finite or not above 0 count as 1.
  ScaledMeshShape(oPhysics::TriangleMeshShape* mesh, oVector4 scale);
  ~ScaledMeshShape() override;
  ScaledMeshShape(const ScaledMeshShape&) = delete;
  ScaledMeshShape& operator=(const ScaledMeshShape&) = delete;

  oVector4 Scale() const { return scale_; }
  oVector4 ReciprocalScale() const { return reciprocal_; }
  oPhysics::TriangleMeshShape* MeshShape() const { return mesh_; }

  // The mesh's box with both corners times s, carried through the transform.
  oAabb GetBounds(const oMatrix44& world) const;
  void ComputeAabb(oAabb* out, const oMatrix44& world) const override { *out = GetBounds(world); }
  // The length of the larger of |min| and |max| of the identity box, lane by lane.
  float BoundingRadius() const override;

  // The hits of the segment from start along the unit direction for length,
  // the shape placed by world: at most `count` written (the nearest), the
  // number written answered.
  uint32_t CastSegment(oVector4 start, oVector4 direction, float length, const oMatrix44& world,
                       oPhysics::MeshRayHit* hits, uint32_t count) const;
  // The nearest point of the scaled surface to a world point, found in the
  // unscaled space; one point when it lies within maxDistance.
  uint32_t ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world,
                               const oPhysics::CollisionFilter& filter, oVector4* out, uint32_t count,
                               uint32_t mask) const override;

  // Whether the other side (first) overlaps this mesh (second).
  bool TestOverlap(const oPhysics::BodyProxy& first, const oPhysics::BodyProxy& second) const override;
  // The most contacts one pair writes: with what a manifold may already
  // hold after its reduction this stays within its building room.
  static constexpr uint32_t kMaxPairContacts = 8;
  // The contacts of the other side (first) with this mesh (second): point
  // (on the other side's surface, or midway for the penetration query),
  // normal from the mesh toward the other side, depth, a zero feature word,
  // stamped with both sides' bodies and shapes.
  void CollideContacts(const oPhysics::BodyProxy& first, const oPhysics::BodyProxy& second,
                       oPhysics::KernelResult* result) const override;

  // The scaled copy (a mesh shape this object owns), made on the first
  // call; null for an empty mesh or one past kMaxFlattenedTriangles.
  oPhysics::TriangleMeshShape* GetFlattenedMesh() const;

  // One contact of a pair before it is written (world space).
  struct PairContact {
    oVector4 point;
    oVector4 normal;
    float depth;
  };

 private:
  oPhysics::TriangleMeshShape* mesh_;
  oVector4 scale_;
  oVector4 reciprocal_;
  mutable std::mutex flattenLock_;
  mutable bool flattened_ = false;
  mutable oPhysics::TriangleMeshShape* flat_ = nullptr;
};
