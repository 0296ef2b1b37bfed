/*
 * Builds the sphere by starting from an icosahedron and splitting every triangle into four per
 * pass. Midpoint appends to the shared vertex array and returns the index the new triangles use.
 * Existing vertices never move, so earlier indices stay valid.
 */
#include "game/radar/radar_sphere_mesh.h"

#include <cmath>

namespace {

// Appends the midpoint of vertices i and j on the sphere; its index.
uint32_t Midpoint(std::vector<float>& v, uint32_t i, uint32_t j, float radius) {
  // The coordinates are copied into locals before the insertion below, which may reallocate the
  // array.
  float x = (v[3 * i] + v[3 * j]) * 0.5f;
  float y = (v[3 * i + 1] + v[3 * j + 1]) * 0.5f;
  float z = (v[3 * i + 2] + v[3 * j + 2]) * 0.5f;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0f) {
    x /= length, y /= length, z /= length;
  } else {
    x = 0.0f, y = 0.0f, z = 1.0f;
  }
  // Taken before the insertion, the count is the new vertex's index: 12 corners are 36 floats, so
  // the first midpoint gets 12.
  const auto index = static_cast<uint32_t>(v.size() / 3);
  v.insert(v.end(), {x * radius, y * radius, z * radius});
  return index;
}

}  // namespace

RadarSphereMesh GenerateRadarSphere(float radius, uint32_t subdivisions) {
  // The regular icosahedron from (1, phi) normalised.
  const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
  // With phi about 1.618 the norm is about 1.902, giving a = 0.526 and b = 0.851, so a² + b² = 1
  // and each corner lies on the unit sphere.
  const float norm = std::sqrt(1.0f + phi * phi);
  const float a = 1.0f / norm, b = phi / norm;
  const float corners[12][3] = {{-a, b, 0},  {a, b, 0},  {-a, -b, 0}, {a, -b, 0}, {0, -a, b},  {0, a, b},
                                {0, -a, -b}, {0, a, -b}, {b, 0, -a},  {b, 0, a},  {-b, 0, -a}, {-b, 0, a}};
  static constexpr uint32_t kFaces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  RadarSphereMesh mesh;
  for (const auto& c : corners)
    mesh.vertices.insert(mesh.vertices.end(), {c[0] * radius, c[1] * radius, c[2] * radius});
  for (const auto& f : kFaces) mesh.indices.insert(mesh.indices.end(), {f[0], f[1], f[2]});
  for (uint32_t pass = 0; pass < subdivisions; ++pass) {
    // The pass reads the old list and writes a new one, so triangles made in this pass are not
    // split again until the next.
    std::vector<uint32_t> next;
    next.reserve(mesh.indices.size() * 4);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const uint32_t i = mesh.indices[t], j = mesh.indices[t + 1], k = mesh.indices[t + 2];
      const uint32_t ij = Midpoint(mesh.vertices, i, j, radius);
      const uint32_t jk = Midpoint(mesh.vertices, j, k, radius);
      const uint32_t ki = Midpoint(mesh.vertices, k, i, radius);
      // All four triangles keep the winding of (i, j, k), so the facing stays consistent through
      // every pass.
      next.insert(next.end(), {i, ij, ki, j, jk, ij, k, ki, jk, ij, jk, ki});
    }
    mesh.indices.swap(next);
  }
  return mesh;
}
