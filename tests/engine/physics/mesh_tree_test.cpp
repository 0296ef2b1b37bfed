#include "engine/physics/mesh_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include "tests/engine/physics/mesh_test_support.h"

using namespace oPhysics;

namespace {

class MeshTreeTest : public mesh_test::MeshTest {
 protected:
  // Random small triangle boxes scattered over a 100-unit cube.
  static std::vector<MeshTriangleBox> Boxes(uint32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.0f, 2.0f);
    std::vector<MeshTriangleBox> boxes(n);
    for (MeshTriangleBox& b : boxes) {
      for (int a = 0; a < 3; ++a) {
        b.min[a] = at(rng);
        b.max[a] = b.min[a] + size(rng);
      }
    }
    return boxes;
  }

  static bool Inside(const MeshTriangleBox& b, const float* mn, const float* mx) {
    for (int a = 0; a < 3; ++a) {
      if (b.min[a] < mn[a] || b.max[a] > mx[a]) return false;
    }
    return true;
  }

  // Walks the tree from the root's box: every leaf run's triangles in
  // depth-first order must be 0, 1, 2, ... and every triangle box lies in
  // the decoded box of each node and leaf run that holds it.
  static void CheckTree(const MeshTreeHeader& h, const std::vector<MeshTriangleBox>& input,
                        const std::vector<uint32_t>& permutation) {
    uint32_t next = 0;
    struct Frame {
      uint32_t node;
      float mn[3], mx[3];
    };
    std::vector<uint32_t> path;
    auto walk = [&](auto&& self, const Frame& f) -> void {
      const MeshTreeNode& node = h.nodes.Get()[f.node];
      for (uint32_t s = 0; s < node.childCount; ++s) {
        Frame child;
        DecodeMeshTreeChild(node, s, f.mn, f.mx, child.mn, child.mx);
        if (node.children[s] & kMeshTreeInnerBit) {
          child.node = node.children[s] & 0x7FFF;
          ASSERT_GT(child.node, f.node);
          self(self, child);
          continue;
        }
        ASSERT_EQ(node.children[s], next);
        const uint32_t end = std::min<uint32_t>(next + 16, h.triangleCount);
        for (uint32_t t = next; t < end; ++t) {
          ASSERT_TRUE(Inside(input[permutation[t]], child.mn, child.mx)) << "triangle " << t;
          ASSERT_TRUE(Inside(input[permutation[t]], f.mn, f.mx)) << "triangle " << t << " node " << f.node;
        }
        next = end;
      }
    };
    Frame root{0, {h.rootMin[0], h.rootMin[1], h.rootMin[2]}, {h.rootMax[0], h.rootMax[1], h.rootMax[2]}};
    walk(walk, root);
    EXPECT_EQ(next, h.triangleCount);
  }
};

TEST_F(MeshTreeTest, ShapesBySizeAndBoxesContainTheirTriangles) {
  struct Case {
    uint32_t triangles;
    uint32_t nodes;
    uint32_t rootChildren;
  };
  const Case cases[] = {{16, 1, 1}, {100, 1, 7}, {128, 1, 8}, {129, 2, 2}, {1000, 9, 8}, {32768, 293, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triangles);
    const std::vector<MeshTriangleBox> boxes = Boxes(c.triangles, c.triangles);
    std::vector<uint32_t> permutation(c.triangles);
    MeshTreeHeader h;
    ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), c.triangles, 16, permutation.data(), arena));
    EXPECT_EQ(h.nodeCount, c.nodes);
    EXPECT_EQ(h.triangleCount, c.triangles);
    EXPECT_EQ(h.leafSize, 16);
    EXPECT_EQ(h.pageCount, 0);
    EXPECT_TRUE(h.pageTable.IsNull());
    EXPECT_EQ(h.nodes.Get()[0].childCount, c.rootChildren);
    std::vector<uint32_t> sorted = permutation;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < c.triangles; ++i) ASSERT_EQ(sorted[i], i);
    CheckTree(h, boxes, permutation);
    FreeMeshTreeArrays(&h, arena);
  }
}

// Flat leaf runs lying on a face of their parent's box: the byte of 255 for
// the opposite face can decode to a bound just beyond this face (the
// parent's extent rounds) unless the build steps it down. Every triangle box still lies in its
// leaf run's decoded box, and a box walk over the mesh's own box finds
// every triangle. (The case of a fuzzed mesh of degenerate triangles at
// y = -0.25 in a box of height 0.75.)
TEST_F(MeshTreeTest, FlatChildrenOnTheFarFacesStayInsideTheirDecodedBoxes) {
  struct Case {
    float low, high;  // the y range of the whole box
  };
  // With the first range Q - (Q - P) rounds below P in single precision,
  // so a byte of 255 decodes to beyond the opposite face; the others round
  // back exactly.
  const Case cases[] = {{-0.25f, 0.444117635f}, {-0.25f, 0.5f}, {-3.7f, 0.1f}, {100.0f, 100.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    // 64 triangles: 16 flat on the bottom face, 16 on the top, 32 between.
    std::vector<MeshTriangleBox> boxes(64);
    for (uint32_t i = 0; i < 64; ++i) {
      MeshTriangleBox& b = boxes[i];
      b.min[0] = static_cast<float>(i);
      b.max[0] = b.min[0] + 0.5f;
      b.min[2] = 0.0f;
      b.max[2] = 1.0f;
      if (i < 16) {
        b.min[1] = b.max[1] = c.low;
      } else if (i < 32) {
        b.min[1] = b.max[1] = c.high;
      } else {
        b.min[1] = c.low + (c.high - c.low) * 0.25f;
        b.max[1] = c.low + (c.high - c.low) * 0.75f;
      }
    }
    std::vector<uint32_t> permutation(boxes.size());
    MeshTreeHeader h;
    ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), static_cast<uint32_t>(boxes.size()), 16, permutation.data(), arena));
    CheckTree(h, boxes, permutation);
    // The walk's own test: each decoded leaf box overlaps the root box.
    const MeshTreeNode& root = h.nodes.Get()[0];
    for (uint32_t slot = 0; slot < root.childCount; ++slot) {
      float mn[3], mx[3];
      DecodeMeshTreeChild(root, slot, h.rootMin, h.rootMax, mn, mx);
      for (int a = 0; a < 3; ++a) {
        EXPECT_LE(mn[a], mx[a]) << "slot " << slot << " axis " << a;
        EXPECT_LE(mn[a], h.rootMax[a]);
        EXPECT_GE(mx[a], h.rootMin[a]);
      }
    }
    FreeMeshTreeArrays(&h, arena);
  }
}

TEST_F(MeshTreeTest, LargeListsSplitInInputOrderChunks) {
  // 129: an inner node over the first 128 inputs, a leaf run of the last.
  {
    const std::vector<MeshTriangleBox> boxes = Boxes(129, 7);
    std::vector<uint32_t> permutation(129);
    MeshTreeHeader h;
    ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), 129, 16, permutation.data(), arena));
    const MeshTreeNode& root = h.nodes.Get()[0];
    EXPECT_EQ(root.children[0], kMeshTreeInnerBit | 1);
    EXPECT_EQ(root.children[1], 128);
    EXPECT_EQ(permutation[128], 128u);
    EXPECT_EQ(h.nodes.Get()[1].childCount, 8);
    FreeMeshTreeArrays(&h, arena);
  }
  // 1000: eight chunks in input order, seven of 128 and one of 104.
  {
    const std::vector<MeshTriangleBox> boxes = Boxes(1000, 8);
    std::vector<uint32_t> permutation(1000);
    MeshTreeHeader h;
    ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), 1000, 16, permutation.data(), arena));
    for (uint32_t t = 0; t < 1000; ++t) ASSERT_EQ(permutation[t] / 128, t / 128) << t;
    const MeshTreeNode& last = h.nodes.Get()[8];
    ASSERT_EQ(last.childCount, 7);
    EXPECT_EQ(last.children[6], 896 + 96);
    FreeMeshTreeArrays(&h, arena);
  }
}

TEST_F(MeshTreeTest, SmallListSortsAlongTheLongestCentreAxis) {
  // Boxes spread along z (the longest axis), given in shuffled order; equal
  // keys keep their input order.
  std::vector<float> keys = {5, 3, 9, 1, 3, 7, 2, 8, 0, 6, 4, 11, 10, 12, 14, 13, 15, 3};
  std::vector<MeshTriangleBox> boxes(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) boxes[i] = {{0.1f * (i % 2), 0, keys[i]}, {1, 1, keys[i] + 1}};
  std::vector<uint32_t> permutation(keys.size());
  MeshTreeHeader h;
  ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), static_cast<uint32_t>(keys.size()), 16, permutation.data(), arena));
  for (size_t t = 1; t < keys.size(); ++t) {
    const float a = keys[permutation[t - 1]];
    const float b = keys[permutation[t]];
    ASSERT_LE(a, b);
    if (a == b) {
      EXPECT_LT(permutation[t - 1], permutation[t]);
    }
  }
  EXPECT_EQ(h.nodes.Get()[0].childCount, 2);
  FreeMeshTreeArrays(&h, arena);
}

TEST_F(MeshTreeTest, EmptyAndCoplanarTrees) {
  MeshTreeHeader h;
  ASSERT_TRUE(BuildMeshTree(&h, nullptr, 0, 16, nullptr, arena));
  EXPECT_EQ(h.nodeCount, 1);
  EXPECT_EQ(h.nodes.Get()[0].childCount, 0);
  EXPECT_EQ(h.rootMin[0], FLT_MAX);
  EXPECT_EQ(h.rootMax[2], -FLT_MAX);
  FreeMeshTreeArrays(&h, arena);

  // Every box at y = 5: every child decodes to y = 5 exactly.
  std::vector<MeshTriangleBox> boxes = Boxes(300, 3);
  for (MeshTriangleBox& b : boxes) b.min[1] = b.max[1] = 5.0f;
  std::vector<uint32_t> permutation(300);
  ASSERT_TRUE(BuildMeshTree(&h, boxes.data(), 300, 16, permutation.data(), arena));
  for (uint32_t n = 0; n < h.nodeCount; ++n) {
    const MeshTreeNode& node = h.nodes.Get()[n];
    const float mn[3] = {-100, 5, -100};
    const float mx[3] = {100, 5, 100};
    for (uint32_t s = 0; s < node.childCount; ++s) {
      float cmn[3], cmx[3];
      DecodeMeshTreeChild(node, s, mn, mx, cmn, cmx);
      EXPECT_EQ(cmn[1], 5.0f);
      EXPECT_EQ(cmx[1], 5.0f);
      EXPECT_EQ(node.quantisedMin[s][1], 255);
    }
  }
  CheckTree(h, boxes, permutation);
  FreeMeshTreeArrays(&h, arena);
}

}  // namespace
