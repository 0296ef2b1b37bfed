// Fixing up a loaded mesh record: every count and reference of the record
// and its tree is checked against the block before any slot is written.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/physics/triangle_mesh.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace oPhysics {
namespace {

// Entries a tree walk may have waiting at once; FixUp refuses a tree that could need more.
constexpr uint32_t kWalkStack = 32;

// Rounds up: with a multiple of 16, 37 becomes 48 and 48 stays 48.
uint64_t RaiseTo(uint64_t address, uint64_t multiple) { return (address + multiple - 1) / multiple * multiple; }

// Returns false in every case, so a check can report and leave in one statement; error may be
// null.
bool Fail(oStringA* error, const void* mesh, const char* field, long long value) {
  if (error != nullptr) {
    *error = oStringA::FromFormat("Triangle mesh %p: bad %s (%lld)", mesh, field, value);
  }
  return false;
}

bool FinitePoint(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Works in two phases: the layout is computed and checked on plain numbers, then the slots are
// written, so a failure part way has changed nothing. The arrays lie in a fixed order: tree
// header, nodes, page table, vertices, indices, values, materials. The loaded tree and materials
// slots count only as null or not null, which tells whether those parts are present.
bool TriangleMesh::FixUp(uint8_t** cursor, const uint8_t* end, oStringA* error) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return Fail(error, this, "arena (none running)", 0);
  if (cursor == nullptr || *cursor == nullptr || end == nullptr || end < *cursor) {
    return Fail(error, this, "block end", 0);
  }
  const uint64_t start = reinterpret_cast<uintptr_t>(*cursor);
  const uint64_t limit = reinterpret_cast<uintptr_t>(end);
  if (!arena->Contains(this, sizeof(TriangleMesh))) return Fail(error, this, "record outside the arena", 0);
  if (limit > start && !arena->Contains(*cursor, static_cast<size_t>(limit - start))) {
    return Fail(error, this, "block outside the arena", 0);
  }
  // at is compared with limit first, so limit - at cannot wrap, and a huge byte count cannot
  // overflow a sum.
  auto inside = [&](uint64_t at, uint64_t bytes) { return at >= start && at <= limit && bytes <= limit - at; };

  const uint32_t triangles = triangleCount;
  const uint32_t verts = vertexCount;
  if (triangles > kMaxMeshTriangles) return Fail(error, this, "triangle count", triangles);
  // The stored count stands for the block: below 1 a shape's release
  // would destroy a mesh that lives inside the block.
  if (referenceCount < 1) return Fail(error, this, "reference count", referenceCount);
  if (triangles > 0 && verts == 0) return Fail(error, this, "vertex count", verts);
  // GetTriangleValue masks the triangle number, so mask 0 needs one value and mask -1 one per
  // triangle; other pairs could read past the array.
  if (!(valueCount == 1 && valueMask == 0) && !(valueCount == triangles && valueMask == -1) &&
      !(valueCount == 0 && triangles == 0)) {
    return Fail(error, this, "triangle value count", valueCount);
  }
  if (triangles > 0 && (!FinitePoint(boundsMin) || !FinitePoint(boundsMax) || !std::isfinite(boundingRadius))) {
    return Fail(error, this, "bounds", 0);
  }

  // Lay the arrays out (64-bit sums), checking each against the block.
  uint64_t at = start;
  uint64_t headerAt = 0, nodesAt = 0, pagesAt = 0;
  const MeshTreeHeader* header = nullptr;
  uint32_t nodeCount = 0;
  uint32_t pageCount = 0;
  if (!tree.IsNull()) {
    at = RaiseTo(at, 16);
    // Has to come before the counts are read, because the header lies in the block itself.
    if (!inside(at, sizeof(MeshTreeHeader)))
      return Fail(error, this, "tree header offset", static_cast<long long>(at - start));
    headerAt = at;
    header = reinterpret_cast<const MeshTreeHeader*>(static_cast<uintptr_t>(at));
    at = RaiseTo(at + sizeof(MeshTreeHeader), 16);
    nodeCount = header->nodeCount;
    pageCount = header->pageCount;
    if (nodeCount == 0) return Fail(error, this, "tree node count", 0);
    if (header->triangleCount != triangles) return Fail(error, this, "tree triangle count", header->triangleCount);
    if (header->leafSize != kMeshTreeLeafSize) return Fail(error, this, "tree leaf size", header->leafSize);
    if (pageCount == 0 || pageCount > kMaxMeshPages) return Fail(error, this, "page count", pageCount);
    if (!FinitePoint(header->rootMin) || !FinitePoint(header->rootMax)) return Fail(error, this, "tree bounds", 0);
    if (!inside(at, static_cast<uint64_t>(nodeCount) * sizeof(MeshTreeNode))) {
      return Fail(error, this, "tree node count", nodeCount);
    }
    nodesAt = at;
    at += static_cast<uint64_t>(nodeCount) * sizeof(MeshTreeNode);
    if (!inside(at, static_cast<uint64_t>(pageCount) * 4)) return Fail(error, this, "page count", pageCount);
    pagesAt = at;
    at += static_cast<uint64_t>(pageCount) * 4;
  }
  at = RaiseTo(at, 16);
  const uint64_t vertexBytes = static_cast<uint64_t>(verts) * 12;
  if (!inside(at, vertexBytes)) return Fail(error, this, "vertex count", verts);
  const uint64_t verticesAt = at;
  at += vertexBytes;
  const uint64_t indexBytes = static_cast<uint64_t>(triangles) * 6;
  if (!inside(at, indexBytes)) return Fail(error, this, "triangle count", triangles);
  const uint64_t indicesAt = at;
  // Three triangles take 18 bytes of indices, so the values begin 20 bytes after them.
  at = RaiseTo(at + indexBytes, 4);
  const uint64_t valueBytes = static_cast<uint64_t>(valueCount) * 4;
  if (!inside(at, valueBytes)) return Fail(error, this, "triangle value count", valueCount);
  const uint64_t valuesAt = at;
  at += valueBytes;
  uint64_t materialsAt = 0;
  if (!materials.IsNull()) {
    at = RaiseTo(at, 4);
    if (!inside(at, static_cast<uint64_t>(triangles) * 4)) return Fail(error, this, "material count", triangles);
    materialsAt = at;
    at += static_cast<uint64_t>(triangles) * 4;
  }

  // Indices and the tree.
  const auto* idx = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(indicesAt));
  if (header == nullptr) {
    for (uint32_t k = 0; k < triangles * 3; ++k) {
      // Without a page table VertexOf adds no base and ignores the top four bits, so an index that
      // has them set is refused.
      if ((idx[k] & 0xFFFu) >= verts || (idx[k] >> 12) != 0) return Fail(error, this, "index", idx[k]);
    }
  } else {
    // Read through the computed address, as the header's own slot is not written yet.
    const auto* table = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(pagesAt));
    for (uint32_t p = 0; p < pageCount; ++p) {
      if (table[p] >= verts) return Fail(error, this, "page start", table[p]);
    }
    for (uint32_t k = 0; k < triangles * 3; ++k) {
      const uint32_t page = idx[k] >> 12;
      if (page >= pageCount || static_cast<uint64_t>(table[page]) + (idx[k] & 0xFFFu) >= verts) {
        return Fail(error, this, "index", idx[k]);
      }
    }
    const auto* nodes = reinterpret_cast<const MeshTreeNode*>(static_cast<uintptr_t>(nodesAt));
    // Peak walk stack below each node; children have higher indices, so a
    // pass from the last node up sees every child first.
    std::vector<uint32_t> need(nodeCount, 0);
    for (uint32_t n = nodeCount; n-- > 0;) {
      const MeshTreeNode& node = nodes[n];
      if (node.childCount > 8) return Fail(error, this, "child count", node.childCount);
      if (node.page >= pageCount) return Fail(error, this, "node page", node.page);
      uint32_t inner = 0;
      uint32_t peak = 0;
      for (uint32_t s = 0; s < node.childCount; ++s) {
        const uint16_t ref = node.children[s];
        if (ref & kMeshTreeInnerBit) {
          const uint32_t child = ref & 0x7FFFu;
          // Also rules out loops, and makes sure need[child] has been filled in.
          if (child <= n || child >= nodeCount) return Fail(error, this, "inner child", child);
          // Models a walk that stacks all inner children and takes the last one first: while this
          // child is walked, the inner ones before it still wait. Children needing 3 and 1 give 0
          // + 3 and 1 + 1, so the peak is 3.
          const uint32_t deeper = inner + need[child];
          if (deeper > peak) peak = deeper;
          ++inner;
        } else {
          const uint32_t first = ref;
          if (first >= triangles) return Fail(error, this, "leaf run", first);
          // The last run may be shorter: with 20 triangles the run at 16 ends at 20.
          const uint32_t last = first + kMeshTreeLeafSize < triangles ? first + kMeshTreeLeafSize : triangles;
          for (uint32_t k = 3 * first; k < 3 * last; ++k) {
            // The index was checked above with the page in its own top bits. It is checked again
            // with the node's page, as the two need not agree in loaded data.
            if (static_cast<uint64_t>(table[node.page]) + (idx[k] & 0xFFFu) >= verts) {
              return Fail(error, this, "index", idx[k]);
            }
          }
        }
      }
      // The number of inner children can be the larger one: eight that need nothing themselves
      // give a peak of 7 but take 8 entries.
      need[n] = inner > peak ? inner : peak;
    }
    // The root takes one entry itself, even when it has only leaves.
    const uint32_t rootPeak = need[0] > 1 ? need[0] : 1;
    if (rootPeak > kWalkStack) return Fail(error, this, "tree depth (walk stack)", rootPeak);
  }

  // Everything checked: write the slots.
  auto slot = [](uint64_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); };
  if (header != nullptr) {
    auto* h = static_cast<MeshTreeHeader*>(slot(headerAt));
    h->nodes = static_cast<MeshTreeNode*>(slot(nodesAt));
    h->pageTable = static_cast<uint32_t*>(slot(pagesAt));
    tree = h;
  }
  // An array without elements gets a null address, not the place where it would have begun.
  vertices = verts > 0 ? static_cast<float*>(slot(verticesAt)) : nullptr;
  indices = triangles > 0 ? static_cast<uint16_t*>(slot(indicesAt)) : nullptr;
  values = valueCount > 0 ? static_cast<uint32_t*>(slot(valuesAt)) : nullptr;
  // The slot still holds its loaded value here, so the null test has to come before the write.
  if (!materials.IsNull()) materials = triangles > 0 ? static_cast<uint32_t*>(slot(materialsAt)) : nullptr;
  *cursor = static_cast<uint8_t*>(slot(at));
  return true;
}

}  // namespace oPhysics
