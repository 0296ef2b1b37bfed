// A triangle-mesh collision shape: a counted reference to a collision mesh
// (engine/physics/triangle_mesh.h), whose box, bounding radius and
// per-triangle materials it reads. Not convex. Made and destroyed on the
// thread that owns the body; a null mesh gives empty bounds.
#pragma once

#include <cstdint>

#include "engine/physics/shape.h"
#include "engine/physics/triangle_mesh.h"

namespace oPhysics {

class TriangleMeshShape : public Shape {
 public:
  // Takes a reference on the mesh (which may be null).
  explicit TriangleMeshShape(TriangleMesh* mesh);
  ~TriangleMeshShape() override;

  TriangleMesh* Mesh() const { return mesh_; }

  // The nearest point of the mesh's triangles (surfaces, not a solid);
  // false when mask AND filter.category is 0 or there is no mesh.
  bool ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out, const CollisionFilter& filter,
                    uint32_t mask) const override;

 private:
  TriangleMesh* mesh_;
};

}  // namespace oPhysics
