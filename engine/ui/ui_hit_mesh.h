// The mesh a movie is drawn on in the 3D scene (a cockpit panel on cockpit
// geometry), for pointer input: each triangle holds its two edges from its
// first vertex, that vertex, and the movie coordinates (u, v) of its three
// vertices. A pointer ray is tested against the triangles in list order and
// the first one hit answers, whatever the distances.
//
// Threads: set and tested on the game thread.
#pragma once

#include <vector>

struct UIVector3 {
  float x = 0, y = 0, z = 0;
};

struct UIHitTriangle {
  UIVector3 edge1, edge2, vertex;  // edges from the first vertex
  float uv[3][2] = {};             // movie coordinates of the three vertices
  // The triangle of three corners and their movie coordinates.
  static UIHitTriangle FromCorners(const UIVector3& a, const UIVector3& b, const UIVector3& c, const float (&uvA)[2],
                                   const float (&uvB)[2], const float (&uvC)[2]);
};

class UIHitMesh {
 public:
  // Determinant and distance below this are no hit (2^-23).
  static constexpr float kEpsilon = 1.0f / 8388608.0f;

  void SetTriangles(std::vector<UIHitTriangle> triangles) { triangles_ = std::move(triangles); }
  const std::vector<UIHitTriangle>& Triangles() const { return triangles_; }

  // The ray against one triangle: false for a ray parallel to it (|det|
  // below epsilon), outside it, or at a distance below epsilon; a hit
  // behind the origin (negative t) counts. *point is o + t d.
  static bool Intersect(const UIHitTriangle& triangle, const UIVector3& origin, const UIVector3& direction,
                        UIVector3* point);
  // True when the ray hits a triangle; the point of the first one hit.
  bool HitTest(const UIVector3& origin, const UIVector3& direction, UIVector3* point) const;
  // The movie coordinates of the first triangle's hit point, weighted by
  // the lengths of the cross products; no hit leaves *u and *v unchanged.
  bool HitTestCoordinates(const UIVector3& origin, const UIVector3& direction, float* u, float* v) const;

 private:
  std::vector<UIHitTriangle> triangles_;
};
