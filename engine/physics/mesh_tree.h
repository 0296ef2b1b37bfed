// The bounding-box tree of a triangle mesh: an 8-ary tree whose leaves are
// runs of 16 consecutive triangles and whose child boxes are stored as bytes
// relative to the parent's box. The header and nodes keep the same bytes in
// memory and inside a packed shape block; their address words are Ptr32
// offsets into the resource arena.
//
// BuildMeshTree runs on the calling thread (the mesh build); a finished tree
// is read-only and walked by any thread without locks. Bad input: non-finite
// boxes sort and encode without fault (their bytes carry no meaning); a
// count above 32768 triangles or an arena that cannot hold the nodes makes
// the build fail with false and an empty header.
#pragma once

#include <bit>
#include <cstdint>

#include "src/core/memory/ptr32.h"

class ResourceArena;

namespace oPhysics {

struct MeshTreeNode {
  uint8_t quantisedMin[8][3];  // per child slot: x, y, z up from the node's minimum
  uint8_t quantisedMax[8][3];  // per child slot: x, y, z down from the node's maximum
  uint16_t children[8];        // bit 15: inner node index; clear: first triangle of a leaf run
  uint16_t firstTriangle;      // first triangle of the first leaf child (mesh build)
  uint8_t childCount;          // 0-8
  uint8_t page;                // vertex page of the node's leaf runs (mesh build)
  uint8_t reserved[12];
};
static_assert(sizeof(MeshTreeNode) == 80);

struct MeshTreeHeader {
  float rootMin[3];
  float rootMax[3];
  uint32_t triangleCount;
  uint16_t nodeCount;
  uint8_t leafSize;
  uint8_t pageCount;
  Ptr32<MeshTreeNode> nodes;
  Ptr32<uint32_t> pageTable;  // first vertex of each page
};
static_assert(sizeof(MeshTreeHeader) == 40);

inline constexpr uint16_t kMeshTreeInnerBit = 0x8000;
inline constexpr uint32_t kMeshTreeLeafSize = 16;
// 1/255 as the nearest single-precision value.
inline constexpr float kMeshTreeByteScale = std::bit_cast<float>(0x3B808081u);

// One triangle's box.
struct MeshTriangleBox {
  float min[3];
  float max[3];
};

// Child slot's box decoded from its parent's box (parentMin, parentMax).
inline void DecodeMeshTreeChild(const MeshTreeNode& node, uint32_t slot, const float* parentMin, const float* parentMax,
                                float* childMin, float* childMax) {
  for (int a = 0; a < 3; ++a) {
    const float extent = parentMax[a] - parentMin[a];
    childMin[a] = parentMin[a] + static_cast<float>(node.quantisedMin[slot][a]) * kMeshTreeByteScale * extent;
    childMax[a] = parentMax[a] - static_cast<float>(node.quantisedMax[slot][a]) * kMeshTreeByteScale * extent;
  }
}

// Chunk size of a list of n triangles with leaf size L: the largest L x 8^k
// below n, and L when n is at most 8 L.
uint32_t MeshTreeChunkSize(uint32_t n, uint32_t leafSize);

// Builds the tree over count triangle boxes into header (root box, triangle
// count, node count, leaf size, node array from arena; page count 0 and no
// page table). permutation (count entries) receives, for every output
// position, the input triangle that goes there.
bool BuildMeshTree(MeshTreeHeader* header, const MeshTriangleBox* boxes, uint32_t count, uint32_t leafSize,
                   uint32_t* permutation, ResourceArena* arena);

// Frees the node array and page table of a built tree (not the header).
void FreeMeshTreeArrays(MeshTreeHeader* header, ResourceArena* arena);

}  // namespace oPhysics
