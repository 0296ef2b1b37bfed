/*
 * Builds the 8-way tree in three passes. The triangles are sorted by box centre, run by run;
 * Builder then cuts the sorted order into nodes with full-precision boxes and writes the
 * permutation; last, the nodes are packed into bytes in arena memory. MeshTreeChunkSize sets the
 * run lengths for both the sort and the cut, so their boundaries agree. Nodes are numbered parent
 * before child, and the packing pass depends on that.
 */
#include "engine/physics/mesh_tree.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/core/memory/resource_arena.h"

namespace oPhysics {
namespace {

struct LeafRecord {
  MeshTriangleBox box;
  float centre[3];
  uint32_t input;
};

// Full-precision form of a node, kept until packing because a child's bytes can be worked out only
// once its own decoded box is known.
struct BuildNode {
  float boxMin[3];
  float boxMax[3];
  MeshTriangleBox childBoxes[8];
  uint16_t children[8];
  uint32_t childCount;
};

// Inverted so that the first Grow sets both corners; a list of no triangles keeps this box.
void EmptyBox(float* mn, float* mx) {
  for (int a = 0; a < 3; ++a) {
    mn[a] = FLT_MAX;
    mx[a] = -FLT_MAX;
  }
}

// A not-a-number bound compares false and leaves the box as it was.
void Grow(float* mn, float* mx, const MeshTriangleBox& b) {
  for (int a = 0; a < 3; ++a) {
    if (b.min[a] < mn[a]) mn[a] = b.min[a];
    if (b.max[a] > mx[a]) mx[a] = b.max[a];
  }
}

// x when its extent beats both others, else y when it beats z, else z.
int LongestCentreAxis(const LeafRecord* records, const uint32_t* order, uint32_t n) {
  float mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (uint32_t i = 0; i < n; ++i) {
    const float* c = records[order[i]].centre;
    for (int a = 0; a < 3; ++a) {
      if (c[a] < mn[a]) mn[a] = c[a];
      if (c[a] > mx[a]) mx[a] = c[a];
    }
  }
  const float ex = mx[0] - mn[0];
  const float ey = mx[1] - mn[1];
  const float ez = mx[2] - mn[2];
  if (ex > ey && ex > ez) return 0;
  if (ey > ez) return 1;
  return 2;
}

// Stable merge sort by the centre on one axis: an element of the second
// half goes before the first element of the first half that is strictly
// greater. Only "greater than" is asked, so not-a-number keys cannot upset
// the merge.
void SortRun(const LeafRecord* records, uint32_t* order, uint32_t n, int axis, uint32_t* scratch) {
  if (n < 2) return;
  // Both halves finish before the merge starts, so one scratch array serves the whole recursion.
  const uint32_t half = n / 2;
  SortRun(records, order, half, axis, scratch);
  SortRun(records, order + half, n - half, axis, scratch);
  uint32_t i = 0;
  uint32_t j = half;
  uint32_t k = 0;
  while (i < half && j < n) {
    if (records[order[i]].centre[axis] > records[order[j]].centre[axis]) {
      scratch[k++] = order[j++];
    } else {
      scratch[k++] = order[i++];
    }
  }
  while (i < half) scratch[k++] = order[i++];
  while (j < n) scratch[k++] = order[j++];
  std::memcpy(order, scratch, n * sizeof(uint32_t));
}

struct Builder {
  const LeafRecord* records;
  uint32_t* order;
  uint32_t leafSize;
  uint32_t* permutation;
  uint32_t nextOutput = 0;
  std::vector<BuildNode> nodes;

  // mn and mx must not point into nodes, which may move as it grows; the callers pass the header's
  // box or a local one.
  uint32_t Build(uint32_t begin, uint32_t count, const float* mn, const float* mx) {
    const uint32_t index = static_cast<uint32_t>(nodes.size());
    nodes.emplace_back();
    {
      BuildNode& node = nodes[index];
      std::memset(&node, 0, sizeof(node));
      std::memcpy(node.boxMin, mn, sizeof(node.boxMin));
      std::memcpy(node.boxMax, mx, sizeof(node.boxMax));
    }
    if (count == 0) return index;
    const uint32_t chunk = MeshTreeChunkSize(count, leafSize);
    uint32_t slot = 0;
    // The chunk is at least an eighth of count, so 8 slots cover the list. With leaf size 16, 1000
    // triangles give seven chunks of 128 and a last one of 104.
    for (uint32_t at = 0; at < count && slot < 8; at += chunk, ++slot) {
      const uint32_t size = count - at < chunk ? count - at : chunk;
      MeshTriangleBox box;
      EmptyBox(box.min, box.max);
      for (uint32_t i = 0; i < size; ++i) Grow(box.min, box.max, records[order[begin + at + i]].box);
      uint16_t reference;
      if (size > leafSize) {
        reference = static_cast<uint16_t>(kMeshTreeInnerBit | Build(begin + at, size, box.min, box.max));
      } else {
        // A leaf reference must leave bit 15 clear. The limit of 32768 triangles ensures it: the
        // last possible start is 32767.
        reference = static_cast<uint16_t>(nextOutput);
        for (uint32_t i = 0; i < size; ++i) permutation[nextOutput++] = records[order[begin + at + i]].input;
      }
      // Fetched again because the recursive Build may have reallocated nodes.
      BuildNode& node = nodes[index];
      node.childBoxes[slot] = box;
      node.children[slot] = reference;
      node.childCount = slot + 1;
    }
    return index;
  }
};

// Rounds down so that the decoded box errs outward, float rounding aside: an offset of 3 in an
// extent of 10 gives 76.5, is stored as 76 and decodes to about 2.98. With no extent, any byte
// decodes to the same place.
uint8_t Quantise(float numerator, float extent) {
  if (extent == 0.0f) return 255;
  float t = numerator / extent;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  if (!(t >= 0.0f)) t = 0.0f;  // not a number: no meaning, keep it in range
  float v = 255.0f * t;
  if (v > 255.0f) v = 255.0f;
  return static_cast<uint8_t>(std::floor(v));
}

}  // namespace

// With leaf size 16, 128 gives 16, 129 gives 128 and 1025 gives 1024. The 64-bit size keeps the
// multiplication from wrapping for large n.
uint32_t MeshTreeChunkSize(uint32_t n, uint32_t leafSize) {
  if (n <= 8 * leafSize) return leafSize;
  uint64_t size = leafSize;
  while (size * 8 < n) size *= 8;
  return static_cast<uint32_t>(size);
}

bool BuildMeshTree(MeshTreeHeader* header, const MeshTriangleBox* boxes, uint32_t count, uint32_t leafSize,
                   uint32_t* permutation, ResourceArena* arena) {
  // Earlier array addresses are overwritten, not freed, so a header that still owns a tree needs
  // FreeMeshTreeArrays first.
  std::memset(static_cast<void*>(header), 0, sizeof(*header));
  EmptyBox(header->rootMin, header->rootMax);
  header->leafSize = static_cast<uint8_t>(leafSize);
  if (count > 32768 || leafSize == 0 || leafSize > 255 || arena == nullptr) return false;

  std::vector<LeafRecord> records(count);
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) {
    LeafRecord& r = records[i];
    r.box = boxes[i];
    for (int a = 0; a < 3; ++a) r.centre[a] = (r.box.min[a] + r.box.max[a]) * 0.5f;
    r.input = i;
    order[i] = i;
    Grow(header->rootMin, header->rootMax, r.box);
  }

  // Sort: the whole list when it is small, else ever smaller chunks in place.
  std::vector<uint32_t> scratch(count);
  if (count <= 8 * leafSize) {
    SortRun(records.data(), order.data(), count, LongestCentreAxis(records.data(), order.data(), count),
            scratch.data());
  } else {
    // With leaf size 16, 5000 triangles are sorted in runs of 1024, then in runs of 128, each on
    // its own longest axis. The passes stop at 8 leaves because Builder cuts such a run straight
    // into leaves.
    for (uint32_t c = MeshTreeChunkSize(count, leafSize);; c /= 8) {
      if (c < 8 * leafSize) c = 8 * leafSize;
      for (uint32_t at = 0; at < count; at += c) {
        const uint32_t size = count - at < c ? count - at : c;
        SortRun(records.data(), order.data() + at, size, LongestCentreAxis(records.data(), order.data() + at, size),
                scratch.data());
      }
      if (c <= 8 * leafSize) break;
    }
  }

  Builder builder{records.data(), order.data(), leafSize, permutation, 0, {}};
  // A count of zero still makes one node, a root without children.
  builder.Build(0, count, header->rootMin, header->rootMax);

  const uint32_t nodeCount = static_cast<uint32_t>(builder.nodes.size());
  auto* out = static_cast<MeshTreeNode*>(arena->Allocate(nodeCount * sizeof(MeshTreeNode), 16));
  if (out == nullptr) {
    EmptyBox(header->rootMin, header->rootMax);
    return false;
  }
  std::memset(out, 0, nodeCount * sizeof(MeshTreeNode));

  // Encode in index order; each node's frame is its decoded box.
  for (uint32_t n = 0; n < nodeCount; ++n) {
    const BuildNode& node = builder.nodes[n];
    MeshTreeNode& o = out[n];
    for (uint32_t s = 0; s < node.childCount; ++s) {
      for (int a = 0; a < 3; ++a) {
        const float extent = node.boxMax[a] - node.boxMin[a];
        o.quantisedMin[s][a] = Quantise(node.childBoxes[s].min[a] - node.boxMin[a], extent);
        o.quantisedMax[s][a] = Quantise(node.boxMax[a] - node.childBoxes[s].max[a], extent);
      }
      o.children[s] = node.children[s];
      if (node.children[s] & kMeshTreeInnerBit) {
        // Replaces the child's true box with the one a tree walk will decode, so that the child's
        // own bytes are relative to that same frame. It works only because the child is encoded
        // after its parent.
        BuildNode& child = builder.nodes[node.children[s] & 0x7FFF];
        DecodeMeshTreeChild(o, s, node.boxMin, node.boxMax, child.boxMin, child.boxMax);
      }
    }
    o.childCount = static_cast<uint8_t>(node.childCount);
  }

  header->triangleCount = count;
  header->nodeCount = static_cast<uint16_t>(nodeCount);
  header->nodes = out;
  header->pageTable = nullptr;
  header->pageCount = 0;
  return true;
}

void FreeMeshTreeArrays(MeshTreeHeader* header, ResourceArena* arena) {
  if (arena == nullptr) return;
  arena->Free(header->nodes.Get());
  arena->Free(header->pageTable.Get());
  header->nodes = nullptr;
  header->pageTable = nullptr;
}

}  // namespace oPhysics
