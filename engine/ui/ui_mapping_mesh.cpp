#include "engine/ui/ui_mapping_mesh.h"

#include <cmath>

#include "engine/ui/ui_movie_definition.h"

namespace {

// Twice the area below this (in movie coordinates, 0 to 1) is no triangle
// (2^-23).
constexpr float kMappingMinDet = 1.0f / 8388608.0f;
// A point this close outside an edge (in the triangle's own weights) is on
// it, so that rounding does not open gaps between neighbouring triangles.
constexpr float kMappingEdgeSlack = 1e-6f;

}  // namespace

UIMappingTriangle UIMappingTriangle::FromCorners(const float (&a)[2], const float (&b)[2], const float (&c)[2],
                                                 const IUIDisplay* display) {
  UIMappingTriangle t;
  t.edge1[0] = b[0] - a[0];
  t.edge1[1] = b[1] - a[1];
  t.edge2[0] = c[0] - a[0];
  t.edge2[1] = c[1] - a[1];
  const float* corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    t.corners[i][0] = corners[i][0];
    t.corners[i][1] = corners[i][1];
  }
  t.display = display;
  return t;
}

bool UIMappingTriangle::Map(float x, float y, float* u, float* v) const {
  int32_t width = 0, height = 0;
  if (display == nullptr || !display->DisplaySize(&width, &height) || width <= 0 || height <= 0) return false;
  const float det = edge1[0] * edge2[1] - edge1[1] * edge2[0];
  // No area, or corners so far apart (outside data) that the area is no
  // number.
  if (!(std::fabs(det) >= kMappingMinDet) || !std::isfinite(det)) return false;
  // The point in movie coordinates, from the first corner.
  const float sx = x / static_cast<float>(width) - corners[0][0];
  const float sy = y / static_cast<float>(height) - corners[0][1];
  const float b1 = (sx * edge2[1] - sy * edge2[0]) / det;
  const float b2 = (edge1[0] * sy - edge1[1] * sx) / det;
  if (!(b1 >= -kMappingEdgeSlack && b2 >= -kMappingEdgeSlack && b1 + b2 <= 1.0f + kMappingEdgeSlack)) return false;
  const float mu = corners[0][0] + b1 * edge1[0] + b2 * edge2[0];
  const float mv = corners[0][1] + b1 * edge1[1] + b2 * edge2[1];
  if (!std::isfinite(mu) || !std::isfinite(mv)) return false;
  *u = mu;
  *v = mv;
  return true;
}

void UIMappingMesh::Build(const UIMovieDefinition& definition, const IUIDisplay* display) {
  triangles_.clear();
  triangles_.reserve(definition.triangles.size());
  const size_t cornerCount = definition.corners.size();
  for (const UIMovieDefinition::Triangle& triangle : definition.triangles) {
    float at[3][2];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const uint8_t index = triangle.corner[k];
      if (index >= cornerCount) {
        inside = false;  // a definition made in code, not read
        break;
      }
      at[k][0] = definition.corners[index].x;
      at[k][1] = definition.corners[index].y;
    }
    if (inside) triangles_.push_back(UIMappingTriangle::FromCorners(at[0], at[1], at[2], display));
  }
}

void UIMappingMesh::SetDisplay(const IUIDisplay* display) {
  for (UIMappingTriangle& triangle : triangles_) triangle.display = display;
}

bool UIMappingMesh::MapPoint(float x, float y, float* u, float* v) const {
  for (const UIMappingTriangle& triangle : triangles_) {
    if (triangle.Map(x, y, u, v)) return true;
  }
  return false;
}

bool UIMappingMesh::HitTest(float x, float y) const {
  float u = 0, v = 0;
  return MapPoint(x, y, &u, &v);
}
