// Shared helpers of the physics tests: seeded random points and directions,
// hull builds from vector lists and the half-edge checks every hull must pass,
// transforms placed at a point, the mass of a unit box and cube hull shapes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/mass_properties.h"
#include "src/core/maths/matrix.h"

namespace physics_test {

class Random {
 public:
  explicit Random(unsigned seed) : rng_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  oVector4 Point(float extent) {
    return oVector4(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
  }
  oVector4 Direction() {
    for (;;) {
      oVector4 p = Point(1.0f);
      float l = Length3f(p);
      if (l > 0.1f && l <= 1.0f) return p * (1.0f / l);
    }
  }

 private:
  std::mt19937 rng_;
};

inline oPhysics::ConvexHull BuildHull(const std::vector<oVector4>& points) {
  oPhysics::HullPointList list;
  oPhysics::HullPointList::FromVectors(&list, points.data(), static_cast<uint32_t>(points.size()));
  oPhysics::ConvexHull hull;
  oPhysics::ConvexHull::Build(&hull, list);
  return hull;
}

// The structural rules of a closed triangle mesh in half-edge form.
inline void ExpectClosedHalfEdgeMesh(const oPhysics::ConvexHull& hull) {
  const int32_t edges = static_cast<int32_t>(hull.edges.Count());
  const int32_t faces = static_cast<int32_t>(hull.faces.Count());
  const int32_t vertices = static_cast<int32_t>(hull.vertices.Count());
  ASSERT_EQ(edges, faces * 3);
  for (int32_t e = 0; e < edges; ++e) {
    const auto& h = hull.edges[e];
    ASSERT_TRUE(h.twin >= 0 && h.twin < edges && h.next >= 0 && h.next < edges) << e;
    ASSERT_TRUE(h.face >= 0 && h.face < faces && h.origin >= 0 && h.origin < vertices) << e;
    EXPECT_EQ(hull.edges[h.twin].twin, e);
    EXPECT_EQ(hull.edges[hull.edges[h.next].next].next, e);
    EXPECT_EQ(hull.edges[h.twin].origin, hull.edges[h.next].origin);
    EXPECT_EQ(hull.edges[h.next].face, h.face);
    EXPECT_NE(hull.edges[h.twin].face, h.face);
  }
  for (int32_t f = 0; f < faces; ++f) {
    ASSERT_TRUE(hull.faces[f].edge >= 0 && hull.faces[f].edge < edges);
    EXPECT_EQ(hull.edges[hull.faces[f].edge].face, f);
    const auto& face = hull.faces[f];
    EXPECT_NEAR(face.nx * face.nx + face.ny * face.ny + face.nz * face.nz, 1.0f, 1e-4f);
  }
  for (int32_t v = 0; v < vertices; ++v) {
    ASSERT_TRUE(hull.vertices[v].edge >= 0 && hull.vertices[v].edge < edges);
    EXPECT_EQ(hull.edges[hull.vertices[v].edge].origin, v);
    EXPECT_TRUE(std::isfinite(hull.vertices[v].x) && std::isfinite(hull.vertices[v].y) &&
                std::isfinite(hull.vertices[v].z));
  }
}

// How far p lies in front of the hull's furthest face plane.
inline float MaxFaceDistance(const oPhysics::ConvexHull& hull, oVector4 p) {
  float worst = -1e30f;
  for (const auto& f : hull.faces) {
    const oVector4 n(f.nx, f.ny, f.nz);
    const float d = Dot3f(n, p) - Dot3f(n, hull.VertexPosition(hull.edges[f.edge].origin));
    if (d > worst) worst = d;
  }
  return worst;
}

inline std::vector<oVector4> CubeCorners(float h) {
  std::vector<oVector4> v;
  for (int i = 0; i < 8; ++i) v.emplace_back((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
  return v;
}

// The identity rotation placed at (x, y, z).
inline oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A unit box of mass 1 about its centre.
inline oPhysics::MassProperties UnitMass() {
  oPhysics::MassProperties m;
  oPhysics::MassProperties::FromBox(&m, 1.0f, oMatrix44::Identity(), oVector4(1, 1, 1));
  return m;
}

// A hull shape of the cube of half-size h; the caller releases it.
inline oPhysics::ConvexHullShape* CubeHull(float h) {
  const std::vector<oVector4> corners = CubeCorners(h);
  oPhysics::HullPointList list;
  oPhysics::HullPointList::FromVectors(&list, corners.data(), static_cast<uint32_t>(corners.size()));
  return new oPhysics::ConvexHullShape(list);
}

inline void ExpectNearVector(oVector4 a, oVector4 b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
}

}  // namespace physics_test
