// The base of collision shapes whose geometry their own class provides. The
// physics layer calls the operations below; a class that sets ConvexFlag
// must also answer MakeSupportMapping, and one without it meets triangle
// meshes through the three mesh operations (prepare once per pair, then
// contacts or overlap per triangle). The ray and sweep operations of custom
// shapes join this interface with the scene queries that call them.
//
// The operations are called from collision jobs and queries on any thread at
// once: they only read the shape.
#pragma once

#include <cstdint>

#include "engine/physics/shape.h"

struct ContactResult;
struct oTriangle;

namespace oPhysics {

struct BodyProxy;
struct KernelResult;
struct SupportMapping;

class CustomShape : public Shape {
 public:
  // The box of the shape under the world transform.
  virtual void ComputeAabb(oAabb* out, const oMatrix44& world) const = 0;
  virtual float BoundingRadius() const = 0;
  // Closest points within a distance, as Shape::ClosestPointsWithin; none by
  // default.
  virtual uint32_t ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world,
                                       const CollisionFilter& filter, oVector4* out, uint32_t count,
                                       uint32_t mask) const;
  // The support mapping under the world transform; convex classes only.
  virtual void MakeSupportMapping(SupportMapping* out, const oMatrix44& world) const;
  // Contacts with another shape (this shape is the second side), written as
  // a contact kernel writes them; none by default.
  virtual void CollideContacts(const BodyProxy& /*first*/, const BodyProxy& /*second*/,
                               KernelResult* /*result*/) const {}
  // Whether the two sides overlap (this shape is the second side); no by
  // default.
  virtual bool TestOverlap(const BodyProxy& /*first*/, const BodyProxy& /*second*/) const { return false; }
  // Bytes a class may write when it prepares itself against a mesh.
  static constexpr uint32_t kMeshPreparedBytes = 256;
  // Against a triangle mesh (classes without ConvexFlag): the shape in the
  // mesh's frame (`rel` = its world transform times the inverse of the
  // mesh's), written into `prepared` (kMeshPreparedBytes, 16-byte aligned)
  // for the triangle operations, and its box in that frame (lanes 0-2).
  // Writing no box (the default leaves it empty) meets no triangle.
  virtual void PrepareMeshPair(const oMatrix44& /*rel*/, void* /*prepared*/, oVector4* /*boxMin*/,
                               oVector4* /*boxMax*/) const {}
  // Contacts with one triangle of the mesh (mesh frame): the polygon as the
  // primitive triangle tests write it (normal from this shape toward the
  // triangle, points on this shape, room for nine) and the triangle's edges
  // it touches as {count, edge numbers} (count 0: the face). False when the
  // two are apart (the default).
  virtual bool CollideMeshTriangle(const void* /*prepared*/, const oTriangle& /*triangle*/, ContactResult* /*polygon*/,
                                   uint8_t* /*features*/) const {
    return false;
  }
  // Whether the shape overlaps one triangle; no by default.
  virtual bool OverlapsMeshTriangle(const void* /*prepared*/, const oTriangle& /*triangle*/) const { return false; }
  // The class's first parameter word: two custom shapes that are not convex
  // are ordered by it (the smaller first).
  uint32_t parameterWord = 0;

 protected:
  explicit CustomShape(uint32_t flags) : Shape(ShapeType::Custom, flags) {}
};

}  // namespace oPhysics
