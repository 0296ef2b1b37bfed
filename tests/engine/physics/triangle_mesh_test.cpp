/*
 * Builds triangle meshes from raw positions and indices under different flags and checks what the
 * result must keep: triangles, values, materials, limits and page layout. The build may reorder
 * triangles and renumber vertices, so results are compared by corner positions, or by values that
 * carry the input triangle's number. The last tests write a built mesh to a byte block and fix
 * that block up in place, first intact and then with one field patched at a time. Messages collect
 * in the fixture's report list, which is cleared where a test needs a fresh start.
 */
#include "engine/physics/triangle_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "tests/engine/physics/mesh_test_support.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

using namespace oPhysics;

namespace {

using Triangle = std::array<float, 9>;

// The triangles of a mesh as sorted corner lists, for comparison whatever
// the order and the starting corner.
std::multiset<std::vector<float>> Triangles(const TriangleMesh& m) {
  // The multiset drops the order of the triangles but counts repeats. The nine floats stay in the
  // order the corners are read, so a triangle that starts at another corner compares as different.
  std::multiset<std::vector<float>> out;
  for (uint32_t t = 0; t < m.triangleCount; ++t) {
    float c[3][3];
    m.GetTriangle(t, c);
    std::vector<float> v;
    for (int k = 0; k < 3; ++k) v.insert(v.end(), c[k], c[k] + 3);
    out.insert(v);
  }
  return out;
}

// Gives the same form for input arrays, so a built mesh can be compared with its source. NaN
// corners have to stay out, because the ordering of the set relies on comparing floats with
// less-than.
std::multiset<std::vector<float>> Triangles(const std::vector<float>& xyz, const std::vector<uint16_t>& idx) {
  std::multiset<std::vector<float>> out;
  for (size_t t = 0; t < idx.size(); t += 3) {
    std::vector<float> v;
    for (int k = 0; k < 3; ++k) v.insert(v.end(), &xyz[3 * idx[t + k]], &xyz[3 * idx[t + k]] + 3);
    out.insert(v);
  }
  return out;
}

class TriangleMeshTest : public mesh_test::MeshTest {};

TEST_F(TriangleMeshTest, TriangleLimitAndTreeThreshold) {
  struct Case {
    uint32_t cells;  // a strip of cells x 1 quads
    uint32_t trianglesWanted;
    // The tree is expected from 16 triangles on; 15 do without one.
    bool tree;
    bool empty;
  };
  // A strip of n quads has 2n triangles; odd counts drop the last one.
  const Case cases[] = {
      {8, 15, false, false}, {8, 16, true, false}, {16384, 32768, true, false}, {16385, 32769, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trianglesWanted);
    reports.texts.clear();
    std::vector<float> xyz;
    std::vector<uint16_t> idx;
    // Corners repeat every 1000 cells so the indices stay in 16 bits.
    for (uint32_t x = 0; x <= 1000; ++x) xyz.insert(xyz.end(), {float(x), 0, 0, float(x), 0, 1});
    for (uint32_t i = 0; i < c.cells; ++i) {
      // Column x owns vertices 2x and 2x + 1. The last cell before the wrap, 999, starts at 1998
      // and reaches vertex 2001, which exists because the column loop above includes x = 1000.
      const uint16_t a = static_cast<uint16_t>(2 * (i % 1000));
      idx.insert(idx.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)});
    }
    // Cuts the strip to the wanted count: 16385 cells give 32770 triangles, and 32769 remain, one
    // over the limit.
    idx.resize(3 * c.trianglesWanted);
    TriangleMesh* m = Build(xyz, idx, 0);
    // A refused mesh still comes back as an object, with zero counts, rather than as null.
    ASSERT_NE(m, nullptr);
    if (c.empty) {
      EXPECT_EQ(m->triangleCount, 0u);
      EXPECT_EQ(m->vertexCount, 0u);
      EXPECT_TRUE(m->vertices.IsNull());
      EXPECT_EQ(m->boundsMin[0], FLT_MAX);
      EXPECT_TRUE(reports.Saw("Mesh contains too many triangles. Has 32769, max is 32768"));
      continue;
    }
    EXPECT_EQ(m->triangleCount, c.trianglesWanted);
    EXPECT_EQ(m->tree.IsNull(), !c.tree);
    EXPECT_EQ(m->word68, -1);
    EXPECT_EQ(m->referenceCount, 1);
    if (!c.tree) {
      // Bits 12 and up of an index hold the vertex page when there is a tree. Without one they
      // have to be zero, so the index is a plain vertex number.
      for (uint32_t k = 0; k < 3 * m->triangleCount; ++k) EXPECT_LT(m->indices.Get()[k], 0x1000);
    }
    // Wrapping after 1000 cells makes the long strips repeat triangles up to 17 times, so this
    // also checks that no repeat is lost.
    EXPECT_EQ(Triangles(*m), Triangles(xyz, idx));
  }
}

TEST_F(TriangleMeshTest, ValuesAndMasks) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(4, 4, 1.0f, &xyz, &idx);  // 32 triangles
  struct Case {
    const char* name;
    std::vector<uint32_t> values;
    uint32_t count;
    int32_t mask;
  };
  std::vector<uint32_t> distinct(32);
  for (uint32_t i = 0; i < 32; ++i) distinct[i] = 100 + i;
  const Case cases[] = {
      {"none", {}, 1, 0}, {"all equal", std::vector<uint32_t>(32, 9), 1, 0}, {"distinct", distinct, 32, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh* m = Build(xyz, idx, 0, c.values);
    // Count and mask belong together. A mask of 0 turns any triangle number into 0, which suits a
    // single stored value; a mask of -1 leaves the number as it is, which suits one value per
    // triangle. Equal values collapse to one entry, and a mesh without values still has one, read
    // as 0.
    EXPECT_EQ(m->valueCount, c.count);
    EXPECT_EQ(m->valueMask, c.mask);
    // Each triangle keeps its own value through the reordering.
    for (uint32_t t = 0; t < m->triangleCount; ++t) {
      float corners[3][3];
      m->GetTriangle(t, corners);
      if (c.values.empty()) {
        EXPECT_EQ(m->GetTriangleValue(t), 0u);
        continue;
      }
      // Find the input triangle with the same corners.
      for (size_t i = 0; i < idx.size(); i += 3) {
        // Twelve bytes are the three floats of one corner. Comparing bits is enough because the
        // build passes positions through unchanged here, and corner k is matched with corner k
        // because the order within a triangle is kept.
        if (std::memcmp(&xyz[3 * idx[i]], corners[0], 12) == 0 &&
            std::memcmp(&xyz[3 * idx[i + 1]], corners[1], 12) == 0 &&
            std::memcmp(&xyz[3 * idx[i + 2]], corners[2], 12) == 0) {
          EXPECT_EQ(m->GetTriangleValue(t), c.values[i / 3]);
        }
      }
    }
  }
}

TEST_F(TriangleMeshTest, WeldMergesWithinTheToleranceInOneBucket) {
  struct Case {
    const char* name;
    float a[3];
    float b[3];
    uint32_t vertices;
  };
  // The first pair is 0.00005 apart and merges; the last is 0.0002 apart and does not. The middle
  // pair is only 0.00004 apart but lies on both sides of 0.01, in different buckets, so it stays
  // separate.
  const Case cases[] = {{"near", {1, 2, 3}, {1.00005f, 2, 3}, 3},
                        {"across a hundredth", {0.00998f, 0, 0}, {0.01002f, 0, 0}, 4},
                        {"apart", {1, 2, 3}, {1.0002f, 2, 3}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two triangles, one holding each of the two positions.
    const std::vector<float> xyz = {c.a[0], c.a[1], c.a[2], 5, 0, 0, 0, 5, 0, c.b[0], c.b[1], c.b[2]};
    // The two triangles share the corners (5, 0, 0) and (0, 5, 0), so there are four vertices, or
    // three once a and b merge. After a merge both triangles have the same corners in opposite
    // order, and both are kept.
    TriangleMesh* m = Build(xyz, {0, 1, 2, 3, 2, 1}, WeldVertices);
    EXPECT_EQ(m->vertexCount, c.vertices);
    EXPECT_EQ(m->triangleCount, 2u);
  }
  // A copy with every corner unshared (as the scaled copy of a loaded mesh
  // is made) welds back to the shared grid's vertices.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(100, 50, 0.5f, &xyz, &idx);
  std::vector<float> loose;
  std::vector<uint16_t> looseIdx;
  for (size_t k = 0; k < idx.size(); ++k) {
    loose.insert(loose.end(), {xyz[3 * idx[k]], xyz[3 * idx[k] + 1], xyz[3 * idx[k] + 2]});
    // The grid has 100 * 50 * 2 triangles, so there are 30000 loose corners and the numbers fit in
    // 16 bits.
    looseIdx.push_back(static_cast<uint16_t>(k));
  }
  TriangleMesh* welded = Build(loose, looseIdx, WeldVertices);
  const TriangleMesh* shared = Build(xyz, idx, 0);
  // The 101 * 51 = 5151 grid points exceed one vertex page, so equal counts also mean that both
  // builds store the same number of vertices twice at page borders.
  EXPECT_EQ(welded->vertexCount, shared->vertexCount);
  EXPECT_EQ(Triangles(*welded), Triangles(*shared));
}

TEST_F(TriangleMeshTest, DegenerateTrianglesAndTheirVerticesGo) {
  const float nan = std::nanf("");
  // 0: good; 1: repeated index; 2: collinear; 3: NaN corner (vertex 6 is
  // used only by it); 4: good over the higher vertices.
  const std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 0, 0, 5, nan, 0, 0, 0, 0, 7, 1, 1, 7};
  const std::vector<uint16_t> idx = {0, 1, 2, 0, 0, 1, 0, 1, 3, 0, 6, 1, 5, 7, 8};
  // The values are 10 plus the input triangle's number, so finding 10 and 14 afterwards shows that
  // values move along with the triangles that are kept.
  TriangleMesh* m = Build(xyz, idx, RemoveDegenerate, {10, 11, 12, 13, 14});
  ASSERT_EQ(m->triangleCount, 2u);
  // Vertices 3, 4 and 6 are used by no kept triangle.
  EXPECT_EQ(m->vertexCount, 6u);
  EXPECT_EQ(Triangles(*m), Triangles(xyz, {0, 1, 2, 5, 7, 8}));
  std::set<uint32_t> values;
  for (uint32_t t = 0; t < 2; ++t) values.insert(m->GetTriangleValue(t));
  EXPECT_EQ(values, (std::set<uint32_t>{10, 14}));
  // Everything degenerate: an empty mesh.
  TriangleMesh* none = Build({0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}, RemoveDegenerate);
  EXPECT_EQ(none->triangleCount, 0u);
  EXPECT_EQ(none->vertexCount, 0u);
  EXPECT_EQ(none->boundingRadius, 0.0f);
}

TEST_F(TriangleMeshTest, OpenEdgeBits) {
  struct Case {
    const char* name;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> expected;  // by triangle, in input order
  };
  // The top three bits of a material mark open edges: bit 29 for corners 0-1, bit 30 for 1-2, bit
  // 31 for 2-0. In the second case the shared edge is 1-2 of the first triangle, giving
  // 0xBFFFFFFF, and 0-1 of the second, giving 0xDFFFFFFF. Two triangles that run along an edge in
  // the same direction do not pair, so the third case keeps all bits.
  const std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const Case cases[] = {{"lone", {0, 1, 2}, {0xFFFFFFFF}},
                        {"shared opposite", {0, 1, 2, 2, 1, 3}, {0xBFFFFFFF, 0xDFFFFFFF}},
                        {"shared same way", {0, 1, 2, 1, 2, 3}, {0xFFFFFFFF, 0xFFFFFFFF}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t n = c.indices.size() / 3;
    std::vector<uint32_t> values(n);
    // The value is the input number of the triangle, which finds the right expected entry whatever
    // order the build chose.
    for (size_t t = 0; t < n; ++t) values[t] = static_cast<uint32_t>(t);
    TriangleMesh* m = Build(xyz, c.indices, MarkOpenEdges, values, std::vector<uint32_t>(n, kDefaultTriangleMaterial));
    ASSERT_FALSE(m->materials.IsNull());
    for (uint32_t t = 0; t < n; ++t) EXPECT_EQ(m->GetTriangleMaterial(t), c.expected[m->GetTriangleValue(t)]) << t;
  }
  // A closed surface of many triangles has no open edge inside; the border
  // of a grid keeps its bits (links are 32-bit, so large meshes pair too).
  std::vector<float> gxyz;
  std::vector<uint16_t> gidx;
  Grid(150, 100, 1.0f, &gxyz, &gidx);  // 30000 triangles
  TriangleMesh* grid = Build(gxyz, gidx, MarkOpenEdges, {}, std::vector<uint32_t>(gidx.size() / 3, 0));
  uint32_t openEdges = 0;
  // The materials went in as 0, so each of the top three bits found here was set by the marking. A
  // border edge belongs to one triangle and counts once, which makes the sum the perimeter of 500
  // cell edges.
  for (uint32_t t = 0; t < grid->triangleCount; ++t) openEdges += std::popcount(grid->GetTriangleMaterial(t) >> 29);
  EXPECT_EQ(openEdges, 2u * (150 + 100));
}

TEST_F(TriangleMeshTest, VertexPages) {
  // A 60 x 60 grid: 7200 triangles over 3721 shared vertices, more than
  // one page of 2048; shared corners on page borders are stored twice.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(60, 60, 1.0f, &xyz, &idx);
  TriangleMesh* m = Build(xyz, idx, 0);
  const MeshTreeHeader* tree = m->tree.Get();
  ASSERT_NE(tree, nullptr);
  ASSERT_GE(tree->pageCount, 2);
  EXPECT_GT(m->vertexCount, 3721u);
  for (uint32_t p = 0; p < tree->pageCount; ++p) {
    EXPECT_EQ(tree->pageTable.Get()[p] % 4, 0u);
    // A page ends where the next one starts, and the last ends at the vertex count. Starts are
    // multiples of 4.
    const uint32_t next = p + 1 < tree->pageCount ? tree->pageTable.Get()[p + 1] : m->vertexCount;
    EXPECT_LE(next - tree->pageTable.Get()[p], kMeshPageVertices);
  }
  EXPECT_EQ(Triangles(*m), Triangles(xyz, idx));
  // Every leaf run lies on its node's page.
  for (uint32_t n = 0; n < tree->nodeCount; ++n) {
    const MeshTreeNode& node = tree->nodes.Get()[n];
    for (uint32_t s = 0; s < node.childCount; ++s) {
      // An entry with the inner bit refers to another node. Without it, the entry is the number of
      // the run's first triangle, so 3 * entry is its first index. A run covers up to 16
      // triangles, or 48 indices, and the minimum stops the last run at the end of the mesh.
      if (node.children[s] & kMeshTreeInnerBit) continue;
      for (uint32_t k = 3u * node.children[s]; k < std::min(3u * node.children[s] + 48, 3 * m->triangleCount); ++k) {
        EXPECT_EQ(m->indices.Get()[k] >> 12, node.page);
      }
    }
  }
  EXPECT_EQ(m->boundsMax[0], 60.0f);
  // The radius is measured from the origin, not from the middle of the bounds: the far grid corner
  // is 84.85 away, while half the diagonal would be 42.4.
  EXPECT_NEAR(m->boundingRadius, std::sqrt(2.0f) * 60.0f, 1e-3f);

  // Unshared corners: 21845 triangles need more than 16 pages.
  reports.texts.clear();
  std::vector<float> loose;
  std::vector<uint16_t> looseIdx;
  // This makes 65535 separate corners, the last numbered 65534 and still within 16 bits. At 2048
  // vertices a page they need 32 pages, twice the limit, although the triangle count is allowed.
  for (uint32_t t = 0; t < 21845; ++t) {
    const float x = static_cast<float>(t % 200);
    const float z = static_cast<float>(t / 200);
    loose.insert(loose.end(), {x, 0, z, x, 0, z + 0.5f, x + 0.5f, 0, z});
    looseIdx.insert(looseIdx.end(), {uint16_t(3 * t), uint16_t(3 * t + 1), uint16_t(3 * t + 2)});
  }
  TriangleMesh* big = Build(loose, looseIdx, 0);
  EXPECT_EQ(big->triangleCount, 0u);
  EXPECT_TRUE(reports.Saw("vertex pages, max is 16"));
}

TEST_F(TriangleMeshTest, RefusesBadInput) {
  struct Case {
    const char* name;
    uint16_t badIndex;
    const char* message;
  };
  // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
  const Case cases[] = {{"index beyond the vertex count", 3, "beyond the vertex count 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh* m = Build({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, c.badIndex}, WeldVertices);
    EXPECT_EQ(m->triangleCount, 0u);
    EXPECT_TRUE(reports.Saw(c.message));
  }
  // No vertices or no indices: an empty mesh without a message.
  reports.texts.clear();
  EXPECT_EQ(Build({}, {0, 1, 2}, 0)->triangleCount, 0u);
  EXPECT_EQ(Build({0, 0, 0}, {}, 0)->triangleCount, 0u);
  EXPECT_TRUE(reports.texts.empty());
}

TEST_F(TriangleMeshTest, TessellationInsideTheBuild) {
  // One 150-unit triangle with a material: split, welded and kept.
  TriangleMesh* m = Build({0, 0, 0, 150, 0, 0, 75, 10, 0}, {0, 1, 2}, TessellateLarge | WeldVertices, {}, {5});
  // The split adds one vertex at (75, 0, 0), which welding has to leave alone. Both halves carry
  // the material 5, so the order of the triangles does not matter.
  EXPECT_EQ(m->triangleCount, 2u);
  EXPECT_EQ(m->vertexCount, 4u);
  EXPECT_EQ(m->GetTriangleMaterial(0), 5u);
  EXPECT_EQ(m->GetTriangleMaterial(1), 5u);
}

// ---------------------------------------------------------------------------
// Fix-up of written blocks.

class MeshFixUpTest : public mesh_test::MeshTest {
 protected:
  // Places bytes at a 16-byte boundary in the arena.
  uint8_t* Place(const std::vector<uint8_t>& bytes) {
    // Each call takes a new block. Fix-up works in place, so a block that has been through it
    // cannot serve as fresh input again.
    auto* p = static_cast<uint8_t*>(arena->Allocate(bytes.size() + 16, 16));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
};

TEST_F(MeshFixUpTest, WrittenBlockReadsAsTheBuiltMesh) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(70, 72, 1.0f, &xyz, &idx);  // 10080 triangles, several pages
  std::vector<uint32_t> values(idx.size() / 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i * 7);
  TriangleMesh* built = Build(xyz, idx, MarkOpenEdges, values, std::vector<uint32_t>(values.size(), 3));
  std::vector<uint8_t> blob;
  ASSERT_TRUE(meshblob::WriteMeshBlob(built, &blob));
  uint8_t* block = Place(blob);
  auto* loaded = reinterpret_cast<TriangleMesh*>(block);
  // The arrays follow the fixed-size record. Fix-up moves the cursor over them, and a cursor at
  // the end of the block afterwards shows that every byte was accounted for.
  uint8_t* cursor = block + sizeof(TriangleMesh);
  oStringA error;
  ASSERT_TRUE(loaded->FixUp(&cursor, block + blob.size(), &error)) << error.Text();
  EXPECT_EQ(cursor, block + blob.size());
  EXPECT_EQ(Triangles(*loaded), Triangles(*built));
  for (uint32_t t = 0; t < built->triangleCount; ++t) {
    ASSERT_EQ(loaded->GetTriangleValue(t), built->GetTriangleValue(t));
    ASSERT_EQ(loaded->GetTriangleMaterial(t), built->GetTriangleMaterial(t));
  }
  // The nodes match byte for byte although the two meshes lie at different addresses, because
  // nodes refer to children by number and not by pointer.
  EXPECT_EQ(std::memcmp(loaded->tree.Get()->nodes.Get(), built->tree.Get()->nodes.Get(),
                        built->tree.Get()->nodeCount * sizeof(MeshTreeNode)),
            0);
  // The block's reference stands for the block: shapes add and release on top.
  loaded->AddReference();
  loaded->Release();
  EXPECT_EQ(loaded->referenceCount, 1);
}

TEST_F(MeshFixUpTest, EveryCheckRefusesOnePatchedField) {
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  Grid(8, 8, 1.0f, &xyz, &idx);  // 128 triangles: one root node
  TriangleMesh* built = Build(xyz, idx, 0, {}, std::vector<uint32_t>(128, 1));
  std::vector<uint8_t> good;
  ASSERT_TRUE(meshblob::WriteMeshBlob(built, &good));
  // These offsets follow the layout of the written block and have to change with it. The tree
  // header is at 96, its 40 bytes are raised to 48, so the single 80-byte node is at 144 and the
  // page table at 224. Its one 4-byte entry ends at 228, which is raised to 240 for the vertices,
  // 12 bytes each.
  const size_t header = 96;          // tree header right after the record
  const size_t nodes = header + 48;  // 40 bytes raised to 16
  const size_t pages = nodes + 80;
  const size_t vertices = (pages + 4 + 15) / 16 * 16;
  const size_t indices = vertices + 12 * built->vertexCount;
  auto u32 = [](uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto f32 = [](float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
    // The name the error has to give, which can differ from the patched field. A wrong value mask
    // is reported under the value count, and a triangle count of 20000 under the tree's own count,
    // since it is below the limit but disagrees with the tree.
    const char* field;
  };
  const float inf = INFINITY;
  const Case cases[] = {
      {"vertex count past the block", 0, u32(100000), "vertex count"},
      {"too many triangles", 4, u32(32769), "triangle count"},
      {"triangles past the block", 4, u32(20000), "tree triangle count"},
      {"value count", 36, u32(7), "triangle value count"},
      {"reference count", 44, u32(0), "reference count"},
      {"value mask", 40, u32(0xFFFFFFFF), "triangle value count"},
      {"infinite bounds", 8, f32(inf), "bounds"},
      {"tree node count", header + 28, {200, 0}, "tree node count"},
      {"tree leaf size", header + 30, {8}, "tree leaf size"},
      {"page count", header + 31, {17}, "page count"},
      {"tree bounds", header + 0, f32(-inf), "tree bounds"},
      {"child count", nodes + 66, {9}, "child count"},
      {"inner child of lower index", nodes + 48, {0, 0x80}, "inner child"},
      {"inner child beyond the nodes", nodes + 48, {5, 0x80}, "inner child"},
      {"leaf run beyond the triangles", nodes + 48, {200, 0}, "leaf run"},
      {"node page", nodes + 67, {1}, "node page"},
      {"page start", pages, u32(5000), "page start"},
      {"index page", indices, {0, 0x10}, "index"},
      {"index vertex", indices, {0xFF, 0x0F}, "index"},
  };
  // Multi-byte patches are little-endian. {0, 0x80} is an inner child 0, refused because a child
  // must come after its parent; {5, 0x80} names node 5 where one node exists. In the indices, {0,
  // 0x10} is 0x1000, page 1 of a one-page mesh, and {0xFF, 0x0F} is vertex 4095 of page 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
    uint8_t* block = Place(bad);
    auto* loaded = reinterpret_cast<TriangleMesh*>(block);
    uint8_t* cursor = block + sizeof(TriangleMesh);
    oStringA error;
    EXPECT_FALSE(loaded->FixUp(&cursor, block + bad.size(), &error));
    EXPECT_NE(std::string(error.Text()).find(std::string("bad ") + c.field + " ("), std::string::npos) << error.Text();
    // A refused block is left as it was, cursor included, so all checks have to come before the
    // first write.
    EXPECT_EQ(cursor, block + sizeof(TriangleMesh));
    EXPECT_EQ(std::memcmp(block, bad.data(), bad.size()), 0) << "nothing is written";
  }
  // A cut block fails on the array that no longer fits.
  uint8_t* block = Place(good);
  uint8_t* cursor = block + sizeof(TriangleMesh);
  oStringA error;
  // The materials are the last array in the block, so an end one byte short is noticed there,
  // after everything before them has passed.
  EXPECT_FALSE(reinterpret_cast<TriangleMesh*>(block)->FixUp(&cursor, block + good.size() - 1, &error));
  EXPECT_NE(std::string(error.Text()).find("material count"), std::string::npos) << error.Text();
}

}  // namespace
