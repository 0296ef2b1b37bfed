// The contact buffer of one shape-mesh pair: contacts found triangle by
// triangle wait here, get the face normal or keep their computed normal by
// the triangles' open-edge bits, and are merged where neighbouring
// triangles report the same point before they go into the pair's manifold.
//
// Lives on the collision job's stack for one pair; reads the mesh and the
// bodies only. Cannot overflow: more than 26 pending contacts are flushed
// before another is appended.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

struct ContactResult;

namespace oPhysics {

class PairCollider;
class TriangleMesh;
struct BodyProxy;
struct MeshTriangle;

struct PendingContact {
  float point[3];
  float normal[3];  // world, B toward A
  float depth;
  float computed[3];  // the normal as the triangle query computed it
  uint32_t feature;
  uint32_t partIdA;
  uint32_t partIdB;
};
static_assert(sizeof(PendingContact) == 52);

class MeshContactBuffer {
 public:
  static constexpr uint32_t kCapacity = 39;
  static constexpr uint32_t kFlushAbove = 26;

  // Side A is the other shape, side B the mesh.
  void Begin(PairCollider* collider, const BodyProxy* a, const BodyProxy* b, const TriangleMesh* mesh);

  void Push(oVector4 point, oVector4 normal, float depth, oVector4 computed, uint32_t feature, uint32_t partIdA,
            uint32_t partIdB);
  // One pending contact per point of polygon (mesh frame; normal from A
  // toward the triangle). features: a count byte and edge numbers, or null.
  void PushPolygon(const MeshTriangle& triangle, uint32_t triangleIndex, const ContactResult& polygon,
                   const uint8_t* features, uint32_t partNumber);
  bool UsesFaceNormal(uint32_t triangleIndex, const uint8_t* features) const;
  // Merges and commits every pending contact.
  void Flush();

  void MergeCoincident();
  // Within [first, first + n): duplicates removed; answers the count left.
  uint32_t RemoveDuplicates(uint32_t first, uint32_t n);

  uint32_t Count() const { return count_; }
  const PendingContact& At(uint32_t i) const { return pending_[i]; }

 private:
  PairCollider* collider_ = nullptr;
  const BodyProxy* a_ = nullptr;
  const BodyProxy* b_ = nullptr;
  const TriangleMesh* mesh_ = nullptr;
  uint32_t count_ = 0;
  PendingContact pending_[kCapacity];
  uint32_t groups_[kCapacity + 1];
};

// The direction nearest to reference among the segments between the
// normals of every pair of contacts (reference when none qualifies).
oVector4 MergeContactNormals(oVector4 reference, const PendingContact* contacts, uint32_t n);

}  // namespace oPhysics
