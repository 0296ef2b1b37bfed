#include "galaxy/bodydata/planet_sphere_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// A mesh write set over its own arrays, filled with a marker so that writes
// past the built counts show.
struct MeshArrays {
  MeshArrays(uint32_t vertexCapacity, uint32_t indexCapacity)
      : vertices(size_t(vertexCapacity) * 3 + 3, -7.0f), indices(size_t(indexCapacity) + 1, 0xBEEF) {
    set.vertices = vertices.data();
    set.indices = indices.data();
    set.vertexCapacity = vertexCapacity;
    set.indexCapacity = indexCapacity;
  }
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  DynamicMeshWriteSet set;
};

TEST(PlanetSphereMeshTest, BuildsFillTheCountsOfTheirResolutionAndNoMore) {
  const struct {
    uint32_t n, vertexCapacity, indexCapacity, vertices, indices;
  } cases[] = {
      {8, kSmallSphereMeshVertices, kSmallSphereMeshIndices, 486, 2304},
      {23, kSmallSphereMeshVertices, kSmallSphereMeshIndices, 3456, 19044},
      {64, kLargeSphereMeshVertices, kLargeSphereMeshIndices, 25350, 147456},
      {1, 24, 36, 24, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    MeshArrays mesh(c.vertexCapacity, c.indexCapacity);
    ASSERT_TRUE(BuildSphereMesh(10.0f, c.n, &mesh.set));
    EXPECT_EQ(mesh.set.builtVertices, c.vertices);
    EXPECT_EQ(mesh.set.builtIndices, c.indices);
    EXPECT_FALSE(mesh.set.built);  // only the rebuilds and the coarse build mark it
    EXPECT_EQ(mesh.vertices[size_t(c.vertices) * 3], -7.0f);
    EXPECT_EQ(mesh.indices[c.indices], 0xBEEF);
    for (uint32_t i = 0; i < c.indices; ++i) ASSERT_LT(mesh.indices[i], c.vertices);
    for (uint32_t i = 0; i < c.vertices; ++i) {
      const float* p = &mesh.vertices[size_t(i) * 3];
      ASSERT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 10.0f, 1e-4f) << i;
    }
  }
}

TEST(PlanetSphereMeshTest, EveryTriangleWindsTheSameWayAndSeamsRepeatTheirNeighboursPoints) {
  for (uint32_t n : {1u, 2u, 5u, 8u}) {
    SCOPED_TRACE(n);
    MeshArrays mesh(SphereVertexCount(n), SphereIndexCount(n));
    ASSERT_TRUE(BuildSphereMesh(1.0f, n, &mesh.set));
    const float* v = mesh.vertices.data();
    for (uint32_t t = 0; t < mesh.set.builtIndices; t += 3) {
      const float* a = v + mesh.indices[t] * 3;
      const float* b = v + mesh.indices[t + 1] * 3;
      const float* c = v + mesh.indices[t + 2] * 3;
      const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
      const float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
      // (b - a) x (c - a) points away from the centre for every triangle of
      // every face: one winding over the whole sphere.
      ASSERT_GT(normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2], 0.0f) << t;
    }
    // Each point of a face's border appears on at least two faces; corners
    // on three. Rounded positions count the copies.
    std::map<std::tuple<long, long, long>, int> copies;
    for (uint32_t i = 0; i < mesh.set.builtVertices; ++i) {
      copies[{std::lround(v[i * 3] * 1e4f), std::lround(v[i * 3 + 1] * 1e4f), std::lround(v[i * 3 + 2] * 1e4f)}]++;
    }
    int corners = 0, border = 0;
    for (const auto& [point, count] : copies) {
      corners += count == 3;
      border += count == 2;
      ASSERT_LE(count, 3);
    }
    EXPECT_EQ(corners, 8);
    EXPECT_EQ(border, 12 * int(n - 1));
    EXPECT_EQ(copies.size(), 6 * (n - 1) * (n - 1) + 12 * (n - 1) + 8);
  }
}

TEST(PlanetSphereMeshTest, DiagonalsPointToTheFaceCentreAndResolutionOneUsesOnePattern) {
  MeshArrays one(SphereVertexCount(1), SphereIndexCount(1));
  ASSERT_TRUE(BuildSphereMesh(1.0f, 1, &one.set));
  for (uint32_t face = 0; face < 6; ++face) {
    const uint16_t base = uint16_t(face * 4);
    const uint16_t expected[6] = {base, uint16_t(base + 3), uint16_t(base + 2),
                                  base, uint16_t(base + 1), uint16_t(base + 3)};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(one.indices[face * 6 + k], expected[k]) << face << " " << k;
  }
  // n = 2: the four cells of the first face: a d c a b d at (0, 0) and
  // (1, 1), a b c c b d at (0, 1) and (1, 0).
  MeshArrays two(SphereVertexCount(2), SphereIndexCount(2));
  ASSERT_TRUE(BuildSphereMesh(1.0f, 2, &two.set));
  const uint16_t firstFace[24] = {0, 4, 3, 0, 1, 4, 1, 2, 4, 4, 2, 5, 3, 4, 6, 6, 4, 7, 4, 8, 7, 4, 5, 8};
  for (int k = 0; k < 24; ++k) EXPECT_EQ(two.indices[k], firstFace[k]) << k;
  // The first vertex of +Y is (u, v) = (-1, -1): (-1, 1, 1) / sqrt(3).
  EXPECT_NEAR(two.vertices[0], -0.57735f, 1e-5f);
  EXPECT_NEAR(two.vertices[1], 0.57735f, 1e-5f);
  EXPECT_NEAR(two.vertices[2], 0.57735f, 1e-5f);
}

TEST(PlanetSphereMeshTest, BuildsAfterTheStartCountsAndRefuseWhatDoesNotFit) {
  MeshArrays mesh(100 + SphereVertexCount(2), 50 + SphereIndexCount(2));
  mesh.set.vertexStart = 100;
  mesh.set.indexStart = 50;
  ASSERT_TRUE(BuildSphereMesh(1.0f, 2, &mesh.set));
  EXPECT_EQ(mesh.set.builtVertices, 100 + SphereVertexCount(2));
  EXPECT_EQ(mesh.set.builtIndices, 50 + SphereIndexCount(2));
  EXPECT_EQ(mesh.vertices[0], -7.0f);
  EXPECT_EQ(mesh.indices[0], 0xBEEF);
  EXPECT_EQ(mesh.indices[50], 100);  // the first cell's a is the face's base
  // One more step does not fit after the start counts: nothing is written.
  MeshArrays tight(100 + SphereVertexCount(2), 50 + SphereIndexCount(2));
  tight.set.vertexStart = 101;
  EXPECT_FALSE(BuildSphereMesh(1.0f, 2, &tight.set));
  EXPECT_EQ(tight.vertices[101 * 3], -7.0f);
  EXPECT_EQ(tight.set.builtVertices, 0u);
  EXPECT_EQ(FitResolutionToMesh(2, tight.set), 1u);
}

TEST(PlanetSphereMeshTest, ResolutionsFollowTheEdgeLengthWithinOneAndSixtyFour) {
  const float quarter = 6.2831853f / 4.0f;  // R = 1
  const struct {
    float edge;
    uint32_t n;
  } cases[] = {
      {quarter / 8.0f, 8},
      {quarter / 7.5f, 8},
      {quarter / 63.5f, 64},
      {quarter / 100.0f, 64},
      {1e30f, 1},  // the quotient underflows to 0: still a mesh
      {INFINITY, 1},
      {-1.0f, 64},
      {NAN, 64},
      {0.0f, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    EXPECT_EQ(ResolutionForEdgeLength(1.0f, c.edge), c.n);
  }
}

TEST(PlanetSphereMeshTest, RebuildsLowerTheResolutionToTheBufferAndNeedBothArrays) {
  const struct {
    uint32_t vertexCapacity, indexCapacity;
    float edge;
    uint32_t n;
  } cases[] = {
      {kSmallSphereMeshVertices, kSmallSphereMeshIndices, 0.01f, 23},
      {kLargeSphereMeshVertices, kLargeSphereMeshIndices, 0.01f, 64},
      {kSmallSphereMeshVertices, kSmallSphereMeshIndices, 1.5708f / 12.0f, 12},
      {kSmallSphereMeshVertices, kSmallSphereMeshIndices, NAN, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    MeshArrays mesh(c.vertexCapacity, c.indexCapacity);
    EXPECT_EQ(RebuildSphereMesh(1.0f, c.edge, &mesh.set), c.n);
    EXPECT_TRUE(mesh.set.built);
    EXPECT_EQ(mesh.set.builtVertices, SphereVertexCount(c.n));
  }
  for (int missing = 0; missing < 2; ++missing) {
    MeshArrays mesh(kSmallSphereMeshVertices, kSmallSphereMeshIndices);
    if (missing) {
      mesh.set.vertices = nullptr;
    } else {
      mesh.set.indices = nullptr;
    }
    EXPECT_EQ(RebuildSphereMesh(1.0f, 0.1f, &mesh.set), 0u);
    EXPECT_FALSE(BuildCoarseSphereMesh(1.0f, &mesh.set));
    EXPECT_FALSE(mesh.set.built);
    EXPECT_EQ(mesh.set.builtVertices, 0u);
  }
  MeshArrays coarse(kSmallSphereMeshVertices, kSmallSphereMeshIndices);
  EXPECT_TRUE(BuildCoarseSphereMesh(1.0f, &coarse.set));
  EXPECT_TRUE(coarse.set.built);
  EXPECT_EQ(coarse.set.builtIndices, 2304u);
}

TEST(PlanetSphereMeshTest, TheToleranceFitsTwoPixelsOfSagittaAndTheStateRebuildsOnlyOnChange) {
  SphereRadius radius{1.0f};
  SilhouetteTolerance tolerance(&radius);
  // R = 1 at d = 2, a field of view of 1 radian over 1000 pixels: the
  // radius covers g = 1000 asin(0.5) = 523.6 pixels; the horizon circle's
  // radius is sqrt(3) / 2, and a chord of sqrt(2 f g) / g of it has a
  // sagitta of f = 2 pixels: e = 0.07569, n = ceil(1.5708 / e) = 21.
  const float e = tolerance.Update(oVector3(0.0f, 2.0f, 0.0f), 1.0f, 1000.0f);
  EXPECT_NEAR(e, 0.07569f, 1e-4f);
  SphereResolutionState state(&radius);
  state.SetSphereResolution(tolerance);
  EXPECT_EQ(state.Resolution(), 21u);
  EXPECT_TRUE(state.MeshDirty());
  MeshArrays mesh(kSmallSphereMeshVertices, kSmallSphereMeshIndices);
  EXPECT_TRUE(state.Update(&mesh.set));
  EXPECT_FALSE(state.MeshDirty());
  EXPECT_EQ(mesh.set.builtVertices, SphereVertexCount(21));
  EXPECT_FALSE(state.Update(&mesh.set));  // nothing asked: no build

  // A slightly different view with the same resolution changes nothing.
  tolerance.Update(oVector3(0.0f, 2.01f, 0.0f), 1.0f, 1000.0f);
  state.SetSphereResolution(tolerance);
  EXPECT_FALSE(state.MeshDirty());

  // Far away the planet shrinks to a few pixels and the mesh coarsens.
  tolerance.Update(oVector3(0.0f, 0.0f, 1000.0f), 1.0f, 1000.0f);
  state.SetSphereResolution(tolerance);
  EXPECT_LT(state.Resolution(), 21u);
  EXPECT_GE(state.Resolution(), 1u);

  // Inside the sphere the edge length is not finite: the cap, then what the
  // small buffer holds.
  EXPECT_FALSE(std::isfinite(tolerance.Update(oVector3(0.5f, 0.0f, 0.0f), 1.0f, 1000.0f)));
  state.SetSphereResolution(tolerance);
  EXPECT_EQ(state.Resolution(), 64u);
  EXPECT_TRUE(state.Update(&mesh.set));
  EXPECT_EQ(mesh.set.builtVertices, SphereVertexCount(23));
}

}  // namespace
