// A collision mesh: an indexed list of at most 32768 triangles with 16-bit
// page-coded vertex indices, an optional 8-ary box tree (meshes of 16 or
// more triangles), one 32-bit value per triangle or one shared value, and an
// optional material word per triangle (bits 29-31 mark open edges).
//
// The 96-byte record keeps the same bytes in memory and inside a packed
// shape block; its address words are Ptr32 offsets into the resource arena.
// Meshes are built at run time (Build, arrays from the arena it is given) or
// fixed up in place inside a loaded block (FixUp). A finished mesh is never
// changed and may be read by any thread without locks; only the reference
// count moves (atomically).
//
// Bad input: Build refuses indices beyond the vertex count, records shorter
// than 12 bytes, more than 32768 triangles and meshes that need more than 16
// vertex pages, with a Warning and an empty mesh. FixUp checks every count,
// offset and index of a loaded record against its block before it writes a
// slot, and fails with a note (mesh, field, value) writing nothing.
#pragma once

#include <cstdint>

#include "engine/physics/mesh_tree.h"
#include "src/core/memory/ptr32.h"

class ResourceArena;
class oStringA;

namespace oPhysics {

enum TriangleMeshBuildFlags : uint32_t {
  RemoveDegenerate = 0x1,
  WeldVertices = 0x2,
  MarkOpenEdges = 0x4,
  TessellateLarge = 0x8,
  ReportTessellationFailure = 0x10,
};

// Material word of a triangle without one; bits 29-31 are the open edges
// 0-1, 1-2 and 2-0.
inline constexpr uint32_t kDefaultTriangleMaterial = 0x1FFFFFFF;
inline constexpr uint32_t kOpenEdgeBits = 0xE0000000;
inline constexpr uint32_t kMaxMeshTriangles = 32768;
inline constexpr uint32_t kMaxMeshPages = 16;
inline constexpr uint32_t kMeshPageVertices = 2048;

class TriangleMesh {
 public:
  // A new mesh (reference count 1, the caller's) whose record and arrays
  // are blocks of arena; null only when the arena cannot hold the record.
  static TriangleMesh* Build(ResourceArena* arena, const void* vertexRecords, uint32_t stride, uint32_t vertexCount,
                             uint16_t* indices, uint32_t indexCount, const uint32_t* triangleValues,
                             uint32_t* triangleMaterials, uint32_t flags);

  // Lays the arrays of a loaded record out from *cursor (which it advances)
  // and writes their addresses. The record and [*cursor, end) must lie in
  // the running arena. False, with a note in error, leaves record and
  // cursor as they were.
  bool FixUp(uint8_t** cursor, const uint8_t* end, oStringA* error);

  void AddReference();
  // The release that reaches zero destroys a built mesh.
  void Release();

  uint32_t GetTriangleValue(uint32_t triangle) const {
    return values.Get()[triangle & static_cast<uint32_t>(valueMask)];
  }
  // Material word of a triangle (the default when the mesh has none).
  uint32_t GetTriangleMaterial(uint32_t triangle) const {
    const uint32_t* m = materials.Get();
    return m != nullptr ? m[triangle] : kDefaultTriangleMaterial;
  }
  // Vertex number of a page-coded index on a mesh without or with a tree.
  uint32_t VertexOf(uint16_t index) const {
    const MeshTreeHeader* t = tree.Get();
    const uint32_t base = t != nullptr ? t->pageTable.Get()[index >> 12] : 0;
    return base + (index & 0xFFFu);
  }
  // The three corner positions of a triangle.
  void GetTriangle(uint32_t triangle, float corners[3][3]) const;

  uint32_t vertexCount;
  uint32_t triangleCount;
  float boundsMin[3];
  float boundsMax[3];
  float boundingRadius;
  uint32_t valueCount;
  int32_t valueMask;
  int32_t referenceCount;
  Ptr32<MeshTreeHeader> tree;
  Ptr32<float> vertices;
  Ptr32<uint16_t> indices;
  Ptr32<uint32_t> values;
  Ptr32<uint32_t> materials;
  int32_t word68;
  uint32_t word72;
  uint32_t word76;
  uint8_t reserved[16];

 private:
  TriangleMesh() = default;
  void Destroy(ResourceArena* arena);
};
static_assert(sizeof(TriangleMesh) == 96);

}  // namespace oPhysics
