// Walks of a collision mesh's tree (by box, by ray, by nearest point) that
// hand batches of triangle numbers to a per-query callback, and the gathers
// that read the triangles of a batch into compact records.
//
// A MeshQuery only reads its mesh; its stack and batch live on the caller's
// stack, so any number of walks may run at once on any threads. Inputs are
// in the mesh's frame. A tree deeper than the fixed 32-entry walk stack
// (only a damaged loaded tree can be) has the pushes past 32 refused and
// reported once per mesh; the walk goes on with what it holds.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

struct oMatrix44;

namespace oPhysics {

class TriangleMesh;

// A ray segment: origin + s x direction x length for s in [0, 1], with its
// slab fields for box tests.
struct Ray {
  oVector4 origin;
  oVector4 direction;
  float length = 0.0f;
  oVector4 slabOffset;
  oVector4 inverseDelta;

  void Set(oVector4 from, oVector4 unitDirection, float rayLength);
  // Origin, direction and length of other; the slab fields recomputed.
  void CopyFrom(const Ray& other) { Set(other.origin, other.direction, other.length); }
  // Entry and exit fractions of the segment through a box; the segment
  // meets the box when enter <= exit.
  void Slabs(const float* boxMin, const float* boxMax, float* enter, float* exit) const;
};

// A triangle read for the narrow phase: three corners (w = 0) and the plane
// (unit normal, w = -(n . corner 0)); a triangle of no area has a plane
// that is not a number.
struct alignas(16) MeshTriangle {
  oVector4 corners[3];
  oVector4 plane;
};
static_assert(sizeof(MeshTriangle) == 64);

struct alignas(16) MeshTriangleVertices {
  oVector4 corners[3];
};
static_assert(sizeof(MeshTriangleVertices) == 48);

// Called once per visited node whose passing children gave triangles, with
// those triangles in slot order; may set *stop.
using MeshLeafCallback = void (*)(void* context, const uint16_t* triangles, uint32_t count, uint8_t* stop);

inline constexpr uint32_t kMeshWalkStack = 32;
inline constexpr uint32_t kMeshBatch = 256;

struct MeshQuery {
  const TriangleMesh* mesh = nullptr;
  const float* vertices = nullptr;
  const uint16_t* indices = nullptr;
  const uint32_t* values = nullptr;
  uint8_t stopAtFirst = 0;

  explicit MeshQuery(const TriangleMesh* m, bool stopFirst = false);

  void QueryBox(const float* boxMin, const float* boxMax, void* context, MeshLeafCallback callback) const;
  void QueryRay(const Ray& ray, void* context, MeshLeafCallback callback) const;

  void GatherTriangles(const uint16_t* triangles, uint32_t count, MeshTriangle* out) const;
  // Corners of every triangle and flags[i] = 1 when the triangle's box meets
  // the ray's segment (slab fractions 0 to 1); planes only for flagged ones.
  void GatherTrianglesOnRay(const uint16_t* triangles, uint32_t count, MeshTriangle* out, const Ray& ray,
                            uint32_t* flags) const;
  void GatherTriangleVertices(const uint16_t* triangles, uint32_t count, MeshTriangleVertices* out) const;
};

// The nearest point of the mesh's triangles (surfaces) to a world point,
// the mesh placed by world; a mesh without triangles answers its origin.
oVector4 MeshClosestPoint(const TriangleMesh& mesh, oVector4 point, const oMatrix44& world);

}  // namespace oPhysics
