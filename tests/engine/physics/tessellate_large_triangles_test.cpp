/*
 * Runs the pass that splits triangles with an edge longer than 100 units, and checks the new
 * vertices, the index order and the inherited per-triangle data. The tests hand plain vectors to
 * one helper, which copies them into arena blocks, lets the pass replace pointers and counts, and
 * copies the result out before freeing the blocks. Where the pass gives up, the tests expect an
 * unchanged mesh and a message that depends on the report flag.
 */
#include "engine/physics/tessellate_large_triangles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/physics/mesh_test_support.h"

using namespace oPhysics;

namespace {

// The pass's buffers live in the arena, as the mesh build hands them in.
class TessellationTest : public mesh_test::MeshTest {
 protected:
  // Serves as input and as result: three floats per vertex, three indices per triangle, and one
  // value and one material per triangle, or none at all.
  struct Mesh {
    std::vector<float> xyz;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> values;
    std::vector<uint32_t> materials;
  };

  template <class T>
  T* Copy(const std::vector<T>& v) {
    // An absent array reaches the pass as a null pointer, which is how a mesh without values or
    // materials is expressed.
    if (v.empty()) return nullptr;
    auto* p = static_cast<T*>(arena->Allocate(v.size() * sizeof(T), 16));
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
  }

  // Runs the pass over 16-byte records (the fourth float is a marker the
  // pass must not read as position) and reads the result back.
  Mesh Run(const Mesh& in, bool report = true) {
    std::vector<float> records;
    for (size_t i = 0; i < in.xyz.size(); i += 3)
      records.insert(records.end(), {in.xyz[i], in.xyz[i + 1], in.xyz[i + 2], -7.0f});
    uint8_t* vertices = reinterpret_cast<uint8_t*>(Copy(records));
    uint32_t vertexCount = static_cast<uint32_t>(in.xyz.size() / 3);
    uint16_t* indices = Copy(in.indices);
    uint32_t indexCount = static_cast<uint32_t>(in.indices.size());
    uint32_t* values = Copy(in.values);
    uint32_t* materials = Copy(in.materials);
    // Pointers and counts go in by address, so the pass may put other blocks in their place.
    // Everything below, the frees included, has to use the updated variables.
    TessellateLargeTriangles(arena, &vertices, 16, &vertexCount, &indices, &indexCount, &values, &materials, report);
    Mesh out;
    const auto* f = reinterpret_cast<const float*>(vertices);
    for (uint32_t i = 0; i < vertexCount; ++i) out.xyz.insert(out.xyz.end(), {f[4 * i], f[4 * i + 1], f[4 * i + 2]});
    out.indices.assign(indices, indices + indexCount);
    if (values != nullptr) out.values.assign(values, values + indexCount / 3);
    if (materials != nullptr) out.materials.assign(materials, materials + indexCount / 3);
    arena->Free(vertices);
    arena->Free(indices);
    arena->Free(values);
    arena->Free(materials);
    return out;
  }
};

TEST_F(TessellationTest, SplitsAtTheLongestEdge) {
  // Edge 0-1 of 150 is split at (75, 0, 0): the old slot keeps (1, 2, k),
  // the new triangle (0, k, 2); both inherit value and material.
  const Mesh out = Run({{0, 0, 0, 150, 0, 0, 75, 10, 0}, {0, 1, 2}, {42}, {0x1FFFFFFF}});
  ASSERT_EQ(out.xyz.size(), 12u);
  EXPECT_EQ(out.xyz[9], 75.0f);
  EXPECT_EQ(out.xyz[10], 0.0f);
  EXPECT_EQ(out.indices, (std::vector<uint16_t>{1, 2, 3, 0, 3, 2}));
  EXPECT_EQ(out.values, (std::vector<uint32_t>{42, 42}));
  EXPECT_EQ(out.materials, (std::vector<uint32_t>{0x1FFFFFFF, 0x1FFFFFFF}));

  // An edge of exactly 100 stays.
  const Mesh exact = Run({{0, 0, 0, 100, 0, 0, 50, 10, 0}, {0, 1, 2}, {}, {}});
  EXPECT_EQ(exact.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(exact.xyz.size(), 9u);
}

// With sides of 120 one split is not enough: the cut from a corner to the middle of the opposite
// side is h, about 103.9, and two sides of 120 remain, so the pass has to go on with its own
// results.
TEST_F(TessellationTest, EquilateralTriangleSplitsEdgeTwoZeroFirstUntilSmall) {
  const float h = 120.0f * 0.8660254f;
  const Mesh out = Run({{0, 0, 0, 120, 0, 0, 60, h, 0}, {0, 1, 2}, {}, {}});
  // The first new vertex is the midpoint of p2 - p0.
  ASSERT_GE(out.xyz.size(), 12u);
  EXPECT_NEAR(out.xyz[9], 30.0f, 1e-4f);
  EXPECT_NEAR(out.xyz[10], h / 2, 1e-4f);
  for (size_t t = 0; t < out.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const float* a = &out.xyz[3 * out.indices[t + k]];
      const float* b = &out.xyz[3 * out.indices[t + (k + 1) % 3]];
      const float d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
      // Squared lengths are compared, so the bound is 100 * 100.
      EXPECT_LE(d, 10000.0f);
    }
  }
}

TEST_F(TessellationTest, LimitsLeaveTheMeshAlone) {
  struct Case {
    const char* word;
    uint32_t vertices;
    uint32_t triangles;
  };
  // Each case sits where a single further split is refused: 3 * 32766 = 98298 indices in the
  // first, 65534 vertices in the second. The other count is small, so the message shows which
  // limit was hit.
  const Case cases[] = {{"indices", 5, 32766}, {"verts", 65534, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    reports.texts.clear();
    Mesh in;
    in.xyz.assign(3 * c.vertices, 0.0f);
    // Vertices 1 and 2 become (1, 0, 0) and (0, 1, 0) and the rest stay at the origin. The
    // repeated triangle 0, 1, 2 is therefore small, and the last one, reaching to vertex 3, is the
    // one that asks for a split.
    in.xyz[3] = 1.0f;
    in.xyz[7] = 1.0f;
    in.xyz[9] = 500.0f;  // vertex 3 is far away
    for (uint32_t t = 0; t + 1 < c.triangles; ++t) in.indices.insert(in.indices.end(), {0, 1, 2});
    in.indices.insert(in.indices.end(), {0, 3, 2});
    const Mesh out = Run(in);
    EXPECT_EQ(out.indices, in.indices);
    EXPECT_EQ(out.xyz.size(), in.xyz.size());
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_TRUE(reports.Saw(std::string("failed to tessellate because too many ") + c.word + " have been added."));
    EXPECT_TRUE(reports.Saw("(Inital Vert count = " + std::to_string(c.vertices) +
                            " Inital index count = " + std::to_string(3 * c.triangles) + ")"));
  }
  // Without the report flag the failure is silent.
  reports.texts.clear();
  Mesh in;
  in.xyz.assign(3 * 65534, 0.0f);
  in.xyz[3] = 500.0f;
  in.xyz[7] = 1.0f;
  in.indices = {0, 1, 2};
  Run(in, false);
  EXPECT_TRUE(reports.texts.empty());
}

}  // namespace
