/*
 * Checks the sphere mesh made by splitting an icosahedron's triangles into four per pass, first at
 * the default settings and then at chosen radii and pass counts. Positions are packed as three
 * floats a vertex, and three indices make a triangle. The expected counts and indices depend on
 * midpoints not being shared between triangles, so welding them would change the numbers here.
 */
#include "game/radar/radar_sphere_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RadarSphereMesh, ThreePassesGive1272VerticesOnTheSphere) {
  const RadarSphereMesh mesh = GenerateRadarSphere();
  // Each pass adds three midpoints per triangle: 12 + 60 + 240 + 960 = 1272. The triangles grow to
  // 20 * 4^3 = 1280, giving 3840 indices.
  ASSERT_EQ(mesh.vertices.size(), 1272u * 3);
  ASSERT_EQ(mesh.indices.size(), 3840u);
  for (size_t i = 0; i < mesh.vertices.size(); i += 3) {
    const float x = mesh.vertices[i], y = mesh.vertices[i + 1], z = mesh.vertices[i + 2];
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 1e-6f) << i / 3;
  }
  for (uint32_t index : mesh.indices) EXPECT_LT(index, 1272u);
  // The first corner, then the first midpoint (of corners 0 and 11).
  EXPECT_NEAR(mesh.vertices[0], -0.525731f, 1e-6f);
  EXPECT_NEAR(mesh.vertices[1], 0.850651f, 1e-6f);
  EXPECT_EQ(mesh.indices[0], 0u);
  // Every triangle keeps the winding of the icosahedron's (none flipped or
  // flat).
  float first = 0.0f;
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    const float* a = &mesh.vertices[3 * mesh.indices[t]];
    const float* b = &mesh.vertices[3 * mesh.indices[t + 1]];
    const float* c = &mesh.vertices[3 * mesh.indices[t + 2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The normal dotted with the corner sum takes its sign from the winding and is zero for a flat
    // triangle.
    const float facing = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]);
    if (t == 0) first = facing;
    ASSERT_GT(facing * first, 0.0f) << t / 3;
  }
}

TEST(RadarSphereMesh, RadiusAndPassesFollowTheSettings) {
  const RadarSphereMesh ico = GenerateRadarSphere(2.0f, 0);
  EXPECT_EQ(ico.vertices.size(), 36u);
  EXPECT_EQ(ico.indices.size(), 60u);
  EXPECT_NEAR(ico.vertices[3 * 8], 2.0f * 0.850651f, 1e-5f);
  const RadarSphereMesh one = GenerateRadarSphere(0.5f, 1);
  EXPECT_EQ(one.vertices.size(), (12u + 60u) * 3);
  EXPECT_EQ(one.indices.size(), 240u);
  // Triangle 0 of pass 1 is (0, 0-11 midpoint, 5-0 midpoint).
  EXPECT_EQ(one.indices[0], 0u);
  EXPECT_EQ(one.indices[1], 12u);
  EXPECT_EQ(one.indices[2], 14u);
  const float* m = &one.vertices[3 * 12];
  // A midpoint left on its edge would lie 0.5 * 0.850651 = 0.425 from the centre, so it has to be
  // pushed out to the radius.
  EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 0.5f, 1e-6f);
}

}  // namespace
