/*
 * Builds a collision mesh from vertex records and an index list, and frees it when its last
 * reference goes. Build first points a working state at the caller's arrays or at arena copies. It
 * then cuts large triangles, welds vertices and drops degenerate triangles, each pass only when
 * its flag is set. What is left is sorted into the leaf order of a box tree, and its vertices are
 * dealt into pages that 16-bit indices can address. The finished arrays go into the mesh record
 * last, so a build that stops early returns an empty mesh.
 */
#include "engine/physics/triangle_mesh.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/physics/tessellate_large_triangles.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace oPhysics {
namespace {

constexpr float kWeldTolerance = 0.0001f;

void Warn(const oStringA& text) { ReportToChannel(kReportWarning, static_cast<uint32_t>(-1), text, nullptr); }

struct Vec3 {
  float x, y, z;
};

// The position is the first 12 bytes of a record. It is copied out because a record of arbitrary
// stride need not be aligned for floats.
Vec3 Read(const uint8_t* records, uint32_t stride, uint32_t i) {
  Vec3 p;
  std::memcpy(&p, records + static_cast<size_t>(i) * stride, sizeof(p));
  return p;
}

// Compares per axis, not by distance. Equal infinities differ by not-a-number, which the negated
// greater-than lets pass, so they match; the self-comparisons turn away a point with a
// not-a-number coordinate, which does not match even itself.
bool Near(const Vec3& a, const Vec3& b) {
  return !(std::fabs(a.x - b.x) > kWeldTolerance) && !(std::fabs(a.y - b.y) > kWeldTolerance) &&
         !(std::fabs(a.z - b.z) > kWeldTolerance) && a.x == a.x && a.y == a.y && a.z == a.z && b.x == b.x &&
         b.y == b.y && b.z == b.z;
}

bool IsPrime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; static_cast<uint64_t>(d) * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

uint32_t PrimeNotBelow(uint32_t n) {
  while (!IsPrime(n)) ++n;
  return n;
}

// Truncation toward zero through a 64-bit integer, keeping the low 32 bits.
// Values a 64-bit integer cannot hold (and not-a-number) count as 0.
uint32_t Truncate(float v) {
  if (!(std::fabs(v) < 9.0e18f)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// A chained hash set of positions for the weld pass.
class VertexWeldSet {
 public:
  // Starts with more buckets than vertices: 20 vertices give 21, raised to the prime 23. Weld
  // inserts at most one entry per vertex, so it does not reach the growth step in FindOrInsert.
  explicit VertexWeldSet(uint32_t vertexCount) : heads_(17, -1) {
    Rehash(PrimeNotBelow(vertexCount < 16 ? 17 : vertexCount + 1));
  }

  static uint32_t HashPosition(const Vec3& p) {
    // Works on hundredths of a unit: (1.5, 0, 0.25) gives 150, 0 and 25, so the hash is 150 *
    // 65536 + 25 = 9830425, bucket 5 of 17.
    return (((Truncate(100.0f * p.x) << 8) ^ Truncate(100.0f * p.y)) << 8) ^ Truncate(100.0f * p.z);
  }

  // True when p was inserted, false when an entry within the tolerance was there.
  bool FindOrInsert(const Vec3& p) {
    const uint32_t bucket = HashPosition(p) % static_cast<uint32_t>(heads_.size());
    int32_t last = -1;
    for (int32_t e = heads_[bucket]; e >= 0; e = entries_[e].next) {
      if (Near(entries_[e].p, p)) return false;
      last = e;
    }
    // New entries go to the tail of a chain but Rehash links at the head, so a chain is not in
    // insertion order. The set therefore answers only yes or no, and Weld gets the vertex number
    // from KeptVertexCells.
    const int32_t added = static_cast<int32_t>(entries_.size());
    entries_.push_back({-1, p});
    if (last < 0) {
      heads_[bucket] = added;
    } else {
      entries_[last].next = added;
    }
    if (entries_.size() >= heads_.size()) {
      uint32_t n = static_cast<uint32_t>(heads_.size());
      n += n / 2;
      if (n < 16) n = 16;
      n += 1;
      if (n < 2) n = 2;
      Rehash(PrimeNotBelow(n));
    }
    return true;
  }

 private:
  struct Entry {
    int32_t next;
    Vec3 p;
  };

  void Rehash(uint32_t buckets) {
    heads_.assign(buckets, -1);
    for (size_t e = 0; e < entries_.size(); ++e) {
      const uint32_t b = HashPosition(entries_[e].p) % buckets;
      entries_[e].next = heads_[b];
      heads_[b] = static_cast<int32_t>(e);
    }
  }

  std::vector<int32_t> heads_;
  std::vector<Entry> entries_;
};

// The build's working state.
struct Work {
  ResourceArena* arena;
  uint8_t* ownVertices = nullptr;  // a copy in the arena, or null
  const uint8_t* vertices = nullptr;
  uint32_t stride = 0;
  uint32_t vertexCount = 0;
  uint16_t* indices = nullptr;
  bool ownIndices = false;
  uint32_t indexCount = 0;
  uint32_t* values = nullptr;
  bool ownValues = false;
  uint32_t* materials = nullptr;
  bool ownMaterials = false;

  uint32_t Triangles() const { return indexCount / 3; }

  // Gives back only what the build copied, never the caller's arrays. Clearing the marks makes a
  // second call do nothing.
  void Free() {
    if (ownVertices != nullptr) arena->Free(ownVertices);
    if (ownIndices) arena->Free(indices);
    if (ownValues) arena->Free(values);
    if (ownMaterials) arena->Free(materials);
    ownVertices = nullptr;
    ownIndices = ownValues = ownMaterials = false;
  }
};

template <class T>
T* ArenaCopy(ResourceArena* arena, const T* from, size_t count) {
  // An empty array still gets a 4-byte block, so a null result means only that the arena had no
  // room.
  auto* to = static_cast<T*>(arena->Allocate(count * sizeof(T) > 0 ? count * sizeof(T) : 4, 16));
  if (to != nullptr && count > 0) std::memcpy(to, from, count * sizeof(T));
  return to;
}

// The kept vertices by cells of 0.001 per axis: every kept vertex within
// the weld tolerance of a point lies in the point's cell or a neighbour, so
// the lowest-numbered such vertex is found without scanning all kept ones.
class KeptVertexCells {
 public:
  static constexpr float kCell = 0.001f;
  static constexpr double kLimit = 1.0e15;

  void Add(const Vec3& p, uint32_t index) {
    int64_t c[3];
    // A vertex without a cell is left out, and Lowest finds it by scanning. A point near it has no
    // cell either: around 1e12 units floats are 65536 apart, so near means equal.
    if (Cell(p, c)) cells_[Key(c[0], c[1], c[2])].push_back(index);
  }

  // Lowest-numbered kept vertex near p among those added, or kept when
  // none; with coordinates too large for cells, a scan of all kept ones.
  uint32_t Lowest(const Vec3& p, const uint8_t* vertices, uint32_t stride, uint32_t kept) const {
    int64_t c[3];
    if (!Cell(p, c)) {
      uint32_t j = 0;
      while (j < kept && !Near(Read(vertices, stride, j), p)) ++j;
      return j;
    }
    uint32_t best = kept;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = cells_.find(Key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (found == cells_.end()) continue;
          for (uint32_t j : found->second) {
            if (j < best && Near(Read(vertices, stride, j), p)) best = j;
          }
        }
      }
    }
    return best;
  }

 private:
  static bool Cell(const Vec3& p, int64_t c[3]) {
    const float v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      const double q = std::floor(static_cast<double>(v[a]) / kCell);
      if (!(std::fabs(q) < kLimit)) return false;
      c[a] = static_cast<int64_t>(q);
    }
    return true;
  }
  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
  }
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

// Folds each vertex the set has a match for into the lowest-numbered kept vertex near it, and
// packs the rest to the front in their old order. Positions A, B, A, C give the map 0, 1, 0, 2 and
// a count of 3. Only positions are compared, so the other bytes of a folded record are lost. Needs
// the arena copies, since it writes records and indices.
void Weld(Work& w) {
  VertexWeldSet set(w.vertexCount);
  KeptVertexCells cells;
  std::vector<uint32_t> map(w.vertexCount);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < w.vertexCount; ++i) {
    const Vec3 p = Read(w.ownVertices, w.stride, i);
    bool keep = set.FindOrInsert(p);
    if (!keep) {
      const uint32_t j = cells.Lowest(p, w.ownVertices, w.stride, kept);
      if (j < kept) {
        map[i] = j;
      } else {
        keep = true;  // the set's match is always a kept vertex; kept for safety
      }
    }
    if (keep) {
      // kept never passes i, so the record overwritten here has been dealt with already. Lowest
      // relies on the first kept records being in their final place.
      if (kept != i) {
        std::memmove(w.ownVertices + static_cast<size_t>(kept) * w.stride,
                     w.ownVertices + static_cast<size_t>(i) * w.stride, w.stride);
      }
      cells.Add(p, kept);
      map[i] = kept++;
    }
  }
  // A vertex maps to its own number or a lower one, so the result still fits in 16 bits.
  for (uint32_t k = 0; k < w.indexCount; ++k) w.indices[k] = static_cast<uint16_t>(map[w.indices[k]]);
  w.vertexCount = kept;
}

bool IsDegenerate(const Work& w, uint32_t t) {
  const uint16_t i0 = w.indices[3 * t];
  const uint16_t i1 = w.indices[3 * t + 1];
  const uint16_t i2 = w.indices[3 * t + 2];
  if (i0 == i1 || i1 == i2 || i0 == i2) return true;
  const Vec3 p0 = Read(w.ownVertices, w.stride, i0);
  const Vec3 p1 = Read(w.ownVertices, w.stride, i1);
  const Vec3 p2 = Read(w.ownVertices, w.stride, i2);
  const Vec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const Vec3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  const Vec3 c{e2.y * e1.z - e2.z * e1.y, e2.z * e1.x - e2.x * e1.z, e2.x * e1.y - e2.y * e1.x};
  if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) return true;
  if (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) < 0.0001f) return true;
  const float l1 = e1.x * e1.x + e1.y * e1.y + e1.z * e1.z;
  const float l2 = e2.x * e2.x + e2.y * e2.y + e2.z * e2.z;
  const float d = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
  // In exact arithmetic this is the squared length of c, but rounding makes it zero for long
  // slivers too: edges (4096, 0, 0) and (4096, 1, 0) give 2^24 for l1, l2 and d, although c is
  // 4096 long.
  return l1 * l2 - d * d == 0.0f;
}

// Packs the surviving triangles to the front with their values and materials, then packs the
// vertices they use and drops the others. Runs after Weld, which can give a triangle two equal
// corners. When nothing survives, both counts become 0 and Build returns an empty mesh.
void RemoveDegenerateTriangles(Work& w) {
  const uint32_t n = w.Triangles();
  std::vector<uint32_t> uses(w.vertexCount, 0);
  uint32_t keptTriangles = 0;
  for (uint32_t t = 0; t < n; ++t) {
    if (IsDegenerate(w, t)) continue;
    if (keptTriangles != t) {
      std::memmove(&w.indices[3 * keptTriangles], &w.indices[3 * t], 3 * sizeof(uint16_t));
      if (w.values != nullptr) w.values[keptTriangles] = w.values[t];
      if (w.materials != nullptr) w.materials[keptTriangles] = w.materials[t];
    }
    for (int k = 0; k < 3; ++k) ++uses[w.indices[3 * keptTriangles + k]];
    ++keptTriangles;
  }
  std::vector<uint32_t> map(w.vertexCount, 0);
  uint32_t kept = 0;
  for (uint32_t v = 0; v < w.vertexCount; ++v) {
    if (uses[v] == 0) continue;
    if (kept != v) {
      std::memmove(w.ownVertices + static_cast<size_t>(kept) * w.stride,
                   w.ownVertices + static_cast<size_t>(v) * w.stride, w.stride);
    }
    map[v] = kept++;
  }
  w.indexCount = keptTriangles * 3;
  for (uint32_t k = 0; k < w.indexCount; ++k) w.indices[k] = static_cast<uint16_t>(map[w.indices[k]]);
  w.vertexCount = kept;
}

// Half-edge links are 32-bit, so meshes of any size pair their edges.
void MarkOpenEdgeBits(const uint16_t* indices, uint32_t indexCount, uint32_t* materials) {
  uint32_t b = 1;
  while (b * 2 <= indexCount) b *= 2;
  std::vector<int32_t> buckets(b, -1);
  std::vector<int32_t> links(indexCount, -1);
  const uint32_t n = indexCount / 3;
  for (uint32_t t = 0; t < n; ++t) {
    // All edges start out open and are closed in pairs. A stored half-edge belongs to this
    // triangle or an earlier one, so its bits are set before they are cleared.
    materials[t] |= kOpenEdgeBits;
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t c = indices[3 * t + k];
      const uint32_t d = indices[3 * t + (k + 1) % 3];
      const uint32_t lo = c < d ? c : d;
      const uint32_t hi = c < d ? d : c;
      // Ordering the two ends puts both directions of an edge in one bucket: 1-2 and 2-1 both give
      // 2 + 3 * 1 = 5, which is bucket 1 of 4.
      const uint32_t key = (hi + 3 * lo) & (b - 1);
      int32_t previous = -1;
      int32_t h = buckets[key];
      for (; h >= 0; previous = h, h = links[h]) {
        const uint32_t u = static_cast<uint32_t>(h) / 3;
        const uint32_t m = static_cast<uint32_t>(h) % 3;
        if (indices[3 * u + m] == d && indices[3 * u + (m + 1) % 3] == c) break;
      }
      if (h >= 0) {
        const uint32_t u = static_cast<uint32_t>(h) / 3;
        const uint32_t m = static_cast<uint32_t>(h) % 3;
        // With triangles (0, 1, 2) and (2, 1, 3), edge 2-1 of the second finds half-edge 1, the
        // edge 1-2 of the first: triangle 1 loses bit 29 and triangle 0 loses bit 30.
        materials[t] &= ~(1u << (29 + k));
        materials[u] &= ~(1u << (29 + m));
        // The partner is unlinked, so it closes one edge only; a third triangle on the same edge
        // has to find a partner of its own.
        if (previous < 0) {
          buckets[key] = links[h];
        } else {
          links[previous] = links[h];
        }
      } else {
        const int32_t self = static_cast<int32_t>(3 * t + k);
        links[self] = buckets[key];
        buckets[key] = self;
      }
    }
  }
}

}  // namespace

void TriangleMesh::AddReference() { std::atomic_ref<int32_t>(referenceCount).fetch_add(1, std::memory_order_relaxed); }

void TriangleMesh::Release() {
  // The count before the step is returned, so 1 marks the last holder. Acquire-release order makes
  // the other holders' use of the mesh finish before it is freed.
  if (std::atomic_ref<int32_t>(referenceCount).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    ResourceArena* arena = ResourceArena::Get();
    Destroy(arena);
    if (arena != nullptr) arena->Free(this);
  }
}

void TriangleMesh::Destroy(ResourceArena* arena) {
  if (arena == nullptr) return;
  if (MeshTreeHeader* header = tree.Get()) {
    FreeMeshTreeArrays(header, arena);
    arena->Free(header);
  }
  arena->Free(indices.Get());
  arena->Free(vertices.Get());
  arena->Free(values.Get());
  arena->Free(materials.Get());
  tree = nullptr;
  indices = nullptr;
  vertices = nullptr;
  values = nullptr;
  materials = nullptr;
}

// triangle counts in the mesh's leaf order, not the order given to Build, and is not range
// checked. With a tree, index 0x2005 means vertex 5 of page 2, which VertexOf turns into a place
// in the whole array.
void TriangleMesh::GetTriangle(uint32_t triangle, float corners[3][3]) const {
  const uint16_t* idx = indices.Get() + 3 * static_cast<size_t>(triangle);
  const float* v = vertices.Get();
  for (int k = 0; k < 3; ++k) std::memcpy(corners[k], v + 3 * static_cast<size_t>(VertexOf(idx[k])), 12);
}

TriangleMesh* TriangleMesh::Build(ResourceArena* arena, const void* vertexRecords, uint32_t stride,
                                  uint32_t vertexCount, uint16_t* callerIndices, uint32_t indexCount,
                                  const uint32_t* triangleValues, uint32_t* triangleMaterials, uint32_t flags) {
  if (arena == nullptr) return nullptr;
  auto* mesh = static_cast<TriangleMesh*>(arena->Allocate(sizeof(TriangleMesh), 16));
  if (mesh == nullptr) return nullptr;
  // Null addresses and zero counts make the early returns below hand back an empty mesh; its
  // bounds stay inverted, minimum above maximum.
  std::memset(static_cast<void*>(mesh), 0, sizeof(TriangleMesh));
  mesh->referenceCount = 1;
  mesh->word68 = -1;
  for (int a = 0; a < 3; ++a) {
    mesh->boundsMin[a] = FLT_MAX;
    mesh->boundsMax[a] = -FLT_MAX;
  }
  const uint32_t triangles = indexCount / 3;
  if (vertexRecords == nullptr || callerIndices == nullptr || vertexCount == 0 || triangles == 0) return mesh;
  if (triangles > kMaxMeshTriangles) {
    Warn(oStringA::FromFormat("Mesh contains too many triangles. Has %d, max is %d", static_cast<int>(triangles),
                              static_cast<int>(kMaxMeshTriangles)));
    return mesh;
  }
  if (stride < 12) {
    Warn(oStringA::FromFormat("Mesh vertex records of %u bytes cannot hold a position", stride));
    return mesh;
  }
  for (uint32_t k = 0; k < triangles * 3; ++k) {
    if (callerIndices[k] >= vertexCount) {
      Warn(oStringA::FromFormat("Mesh index %u is %u, beyond the vertex count %u", k,
                                static_cast<uint32_t>(callerIndices[k]), vertexCount));
      return mesh;
    }
  }

  Work w{arena};
  w.stride = stride;
  w.vertexCount = vertexCount;
  w.indexCount = triangles * 3;
  w.vertices = static_cast<const uint8_t*>(vertexRecords);
  // Stays the caller's array unless one of the three passes below is asked for, and is then left
  // in leaf order and page-coded.
  w.indices = callerIndices;
  w.values = const_cast<uint32_t*>(triangleValues);  // copied below before any write
  w.materials = triangleMaterials;
  const bool tessellate = (flags & TessellateLarge) != 0;
  bool failed = false;
  if (flags & (RemoveDegenerate | WeldVertices | TessellateLarge)) {
    w.ownVertices = ArenaCopy(arena, w.vertices, static_cast<size_t>(vertexCount) * stride);
    w.indices = ArenaCopy(arena, callerIndices, w.indexCount);
    w.ownIndices = w.indices != nullptr;
    w.vertices = w.ownVertices;
    failed |= w.ownVertices == nullptr || w.indices == nullptr;
  }
  // Triangle values are always a copy of the caller's, so the passes may
  // move them.
  if (triangleValues != nullptr && !failed) {
    w.values = ArenaCopy(arena, triangleValues, triangles);
    w.ownValues = w.values != nullptr;
    failed |= w.values == nullptr;
  }
  if (tessellate && triangleMaterials != nullptr && !failed) {
    w.materials = ArenaCopy(arena, triangleMaterials, triangles);
    w.ownMaterials = w.materials != nullptr;
    failed |= w.materials == nullptr;
  }
  if (failed) {
    Warn(oStringA("Mesh build ran out of arena room"));
    w.Free();
    return mesh;
  }

  if (tessellate) {
    uint8_t* records = w.ownVertices;
    uint32_t* values = w.values;
    uint32_t* materials = w.materials;
    // The own flags stay right either way, as the arrays come back unchanged or as new arena
    // blocks. Both vertex pointers must be set again, since the old block may be gone.
    TessellateLargeTriangles(arena, &records, stride, &w.vertexCount, &w.indices, &w.indexCount, &values, &materials,
                             (flags & ReportTessellationFailure) != 0);
    w.ownVertices = records;
    w.vertices = records;
    w.values = values;
    w.materials = materials;
  }
  if (flags & WeldVertices) Weld(w);
  if (flags & RemoveDegenerate) RemoveDegenerateTriangles(w);

  const uint32_t n = w.Triangles();
  if (n == 0 || w.vertexCount == 0) {
    w.Free();
    return mesh;
  }
  if (n > kMaxMeshTriangles) {  // tessellation keeps below the limit; kept as a guard
    w.Free();
    return mesh;
  }

  // Triangle boxes and the bounding radius.
  std::vector<MeshTriangleBox> boxes(n);
  float radiusSquared = 0.0f;
  for (uint32_t t = 0; t < n; ++t) {
    MeshTriangleBox& box = boxes[t];
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = Read(w.vertices, stride, w.indices[3 * t + k]);
      const float c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        box.min[a] = k == 0 || c[a] < box.min[a] ? c[a] : box.min[a];
        box.max[a] = k == 0 || c[a] > box.max[a] ? c[a] : box.max[a];
      }
      const float l = p.x * p.x + p.y * p.y + p.z * p.z;
      // Measured from the origin, not the box centre: a farthest corner at (3, 4, 0) gives 25 here
      // and a radius of 5.
      if (l > radiusSquared) radiusSquared = l;
    }
  }

  auto* header = static_cast<MeshTreeHeader*>(arena->Allocate(sizeof(MeshTreeHeader), 16));
  std::vector<uint32_t> permutation(n);
  if (header == nullptr || !BuildMeshTree(header, boxes.data(), n, kMeshTreeLeafSize, permutation.data(), arena)) {
    arena->Free(header);
    Warn(oStringA("Mesh build ran out of arena room"));
    w.Free();
    return mesh;
  }

  // Reorder indices, values and materials into the tree's leaf order.
  {
    std::vector<uint16_t> reordered(3 * static_cast<size_t>(n));
    // permutation[t] is the old number of the triangle that takes place t: with {2, 0, 1} the old
    // triangle 2 comes first.
    for (uint32_t t = 0; t < n; ++t) std::memcpy(&reordered[3 * t], &w.indices[3 * permutation[t]], 6);
    std::memcpy(w.indices, reordered.data(), reordered.size() * sizeof(uint16_t));
    std::vector<uint32_t> words(n);
    if (w.values != nullptr) {
      for (uint32_t t = 0; t < n; ++t) words[t] = w.values[permutation[t]];
      std::memcpy(w.values, words.data(), n * 4);
    }
    if (w.materials != nullptr) {
      for (uint32_t t = 0; t < n; ++t) words[t] = w.materials[permutation[t]];
      std::memcpy(w.materials, words.data(), n * 4);
    }
  }

  // Must run before the paging below, after which one vertex can have different indices in
  // different pages and edges would no longer pair.
  if ((flags & MarkOpenEdges) && w.materials != nullptr) MarkOpenEdgeBits(w.indices, 3 * n, w.materials);

  // Vertex pages in node order.
  MeshTreeNode* nodes = header->nodes.Get();
  // Slot of each vertex in the current page, or -1. A vertex used from two pages is stored in
  // both, so the vertex count can grow.
  std::vector<int32_t> local(w.vertexCount, -1);
  std::vector<uint32_t> inPage;
  std::vector<uint32_t> stamp(w.vertexCount, 0);
  std::vector<Vec3> output;
  std::vector<uint32_t> pageTable{0};
  uint32_t page = 0;
  for (uint32_t i = 0; i < header->nodeCount; ++i) {
    MeshTreeNode& node = nodes[i];
    // A node has a single page number, so the vertices of all its leaves must fit in one page. The
    // new ones are counted before any is placed, each once by its stamp, where 0 means not seen.
    uint32_t added = 0;
    for (uint32_t s = 0; s < node.childCount; ++s) {
      if (node.children[s] & kMeshTreeInnerBit) continue;
      const uint32_t from = 3u * node.children[s];
      const uint32_t to = from + 48 < 3 * n ? from + 48 : 3 * n;
      for (uint32_t k = from; k < to; ++k) {
        const uint16_t v = w.indices[k];
        if (local[v] < 0 && stamp[v] != i + 1) {
          stamp[v] = i + 1;
          ++added;
        }
      }
    }
    // With 2000 vertices in the page and 60 new ones, 2060 is over 2048 and a new page begins. It
    // starts at a multiple of four vertices, 48 bytes, which keeps it on a 16-byte boundary.
    if (inPage.size() + added > kMeshPageVertices) {
      ++page;
      while (output.size() % 4 != 0) output.push_back({0, 0, 0});
      pageTable.push_back(static_cast<uint32_t>(output.size()));
      for (uint32_t v : inPage) local[v] = -1;
      inPage.clear();
    }
    node.page = static_cast<uint8_t>(page);
    node.firstTriangle = 0;
    bool first = true;
    for (uint32_t s = 0; s < node.childCount; ++s) {
      if (node.children[s] & kMeshTreeInnerBit) continue;
      if (first) node.firstTriangle = node.children[s];
      first = false;
      const uint32_t from = 3u * node.children[s];
      const uint32_t to = from + 48 < 3 * n ? from + 48 : 3 * n;
      for (uint32_t k = from; k < to; ++k) {
        const uint16_t v = w.indices[k];
        if (local[v] < 0) {
          local[v] = static_cast<int32_t>(inPage.size());
          inPage.push_back(v);
          output.push_back(Read(w.vertices, stride, v));
        }
        // Slot 5 of page 2 becomes 0x2005. The entry no longer names an input vertex, so a leaf
        // run must not be visited again.
        w.indices[k] = static_cast<uint16_t>(local[v] | (page << 12));
      }
    }
  }
  const uint32_t pages = page + 1;
  // Page numbers past 15 do not fit the four index bits, but a mesh that reached them is given up
  // here, indices included.
  if (pages > kMaxMeshPages) {
    Warn(oStringA::FromFormat("Mesh needs %d vertex pages, max is 16", static_cast<int>(pages)));
    FreeMeshTreeArrays(header, arena);
    arena->Free(header);
    w.Free();
    return mesh;
  }

  // Finalise: the mesh's own arrays.
  auto* table = ArenaCopy(arena, pageTable.data(), pageTable.size());
  auto* vertexArray = ArenaCopy(arena, reinterpret_cast<const float*>(output.data()), output.size() * 3);
  auto* indexArray = ArenaCopy(arena, w.indices, 3 * static_cast<size_t>(n));
  // When all values are equal one is stored, and mask 0 sends every triangle to entry 0; mask -1
  // leaves the triangle number as it is. Without values the mesh shares a single 0.
  uint32_t valueCount = 1;
  int32_t valueMask = 0;
  if (w.values != nullptr) {
    for (uint32_t t = 1; t < n && valueMask == 0; ++t) {
      if (w.values[t] != w.values[0]) valueMask = -1;
    }
    if (valueMask != 0) valueCount = n;
  }
  const uint32_t zero = 0;
  auto* valueArray = ArenaCopy(arena, w.values != nullptr ? w.values : &zero, valueCount);
  uint32_t* materialArray = nullptr;
  if (w.materials != nullptr) materialArray = ArenaCopy(arena, w.materials, n);
  if (table == nullptr || vertexArray == nullptr || indexArray == nullptr || valueArray == nullptr ||
      (w.materials != nullptr && materialArray == nullptr)) {
    // The page table is not in the header yet, so it is freed here with the other new arrays.
    for (void* p : {static_cast<void*>(table), static_cast<void*>(vertexArray), static_cast<void*>(indexArray),
                    static_cast<void*>(valueArray), static_cast<void*>(materialArray)}) {
      arena->Free(p);
    }
    FreeMeshTreeArrays(header, arena);
    arena->Free(header);
    Warn(oStringA("Mesh build ran out of arena room"));
    w.Free();
    return mesh;
  }
  header->pageCount = static_cast<uint8_t>(pages);
  header->pageTable = table;

  mesh->vertexCount = static_cast<uint32_t>(output.size());
  mesh->triangleCount = n;
  std::memcpy(mesh->boundsMin, header->rootMin, sizeof(mesh->boundsMin));
  std::memcpy(mesh->boundsMax, header->rootMax, sizeof(mesh->boundsMax));
  mesh->boundingRadius = std::sqrt(radiusSquared);
  mesh->valueCount = valueCount;
  mesh->valueMask = valueMask;
  mesh->vertices = vertexArray;
  mesh->indices = indexArray;
  mesh->values = valueArray;
  mesh->materials = materialArray;
  // Fewer than 16 triangles use at most 45 vertices, all in page 0, so VertexOf works without a
  // page table.
  if (n >= kMeshTreeLeafSize) {
    mesh->tree = header;
  } else {
    FreeMeshTreeArrays(header, arena);
    arena->Free(header);
  }
  w.Free();
  return mesh;
}

}  // namespace oPhysics
