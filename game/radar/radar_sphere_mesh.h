// The radar display's sphere mesh: an icosphere of the given radius
// (1.0 by default) subdivided the given number of times (3 by default).
// Each pass replaces every triangle (a, b, c) by (a, ab, ca), (b, bc, ab),
// (c, ca, bc), (ab, bc, ca), appending its three midpoints (normalised and
// scaled to the radius; a zero midpoint becomes +z) without sharing them
// between neighbours, and every vertex made is kept: 12 + 3 * (20 + 80 +
// 320) = 1272 vertices and 1280 triangles for three passes.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

struct RadarSphereMesh {
  static constexpr float kDefaultRadius = 1.0f;
  static constexpr uint32_t kDefaultSubdivisions = 3;

  std::vector<float> vertices;    // three floats per vertex
  std::vector<uint32_t> indices;  // a triangle list
};

RadarSphereMesh GenerateRadarSphere(float radius = RadarSphereMesh::kDefaultRadius,
                                    uint32_t subdivisions = RadarSphereMesh::kDefaultSubdivisions);
