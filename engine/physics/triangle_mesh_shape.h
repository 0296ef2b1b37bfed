// A triangle-mesh collision shape: a counted pointer to a collision mesh,
// whose box, bounding radius and per-triangle materials it reads. Not convex.
// The mesh's own queries (closest points, rays, contacts) come with the mesh
// tree; until then this shape answers bounds and radius only.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/physics/shape.h"

namespace oPhysics {

// What a mesh shape reads of its collision mesh: the local box, the bounding
// radius, the per-triangle material table (null when absent) and the mesh's
// reference count. The mesh builder fills and extends it.
class TriangleMesh {
 public:
  TriangleMesh() = default;
  TriangleMesh(const TriangleMesh&) = delete;
  TriangleMesh& operator=(const TriangleMesh&) = delete;
  virtual ~TriangleMesh() = default;

  void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last release deletes the mesh.
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t ReferenceCount() const { return references_.load(std::memory_order_relaxed); }

  float localBox[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
  float boundingRadius = 0.0f;
  const uint32_t* materials = nullptr;

 private:
  std::atomic<int32_t> references_{1};
};

class TriangleMeshShape : public Shape {
 public:
  // Takes a reference on the mesh (which may be null).
  explicit TriangleMeshShape(TriangleMesh* mesh);
  ~TriangleMeshShape() override;

  TriangleMesh* Mesh() const { return mesh_; }

 private:
  TriangleMesh* mesh_;
};

}  // namespace oPhysics
