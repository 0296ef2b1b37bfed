/*
 * Intersects a ray with triangles kept as one corner plus the two edges leaving it, the form the
 * Möller-Trumbore test in Intersect works on directly. HitTest and HitTestCoordinates both walk
 * the list through Intersect and stop at the first success. HitTestCoordinates then works back
 * from the hit point to corner weights and blends the three uv pairs with them.
 */
#include "engine/ui/ui_hit_mesh.h"

#include <cmath>

namespace {

UIVector3 Sub(const UIVector3& a, const UIVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
UIVector3 Cross(const UIVector3& a, const UIVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const UIVector3& a, const UIVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const UIVector3& a) { return std::sqrt(Dot(a, a)); }

}  // namespace

UIHitTriangle UIHitTriangle::FromCorners(const UIVector3& a, const UIVector3& b, const UIVector3& c,
                                         const float (&uvA)[2], const float (&uvB)[2], const float (&uvC)[2]) {
  UIHitTriangle t;
  t.vertex = a;
  t.edge1 = Sub(b, a);
  t.edge2 = Sub(c, a);
  const float* uvs[3] = {uvA, uvB, uvC};
  for (int i = 0; i < 3; ++i) {
    t.uv[i][0] = uvs[i][0];
    t.uv[i][1] = uvs[i][1];
  }
  return t;
}

bool UIHitMesh::Intersect(const UIHitTriangle& triangle, const UIVector3& origin, const UIVector3& direction,
                          UIVector3* point) {
  const UIVector3 p = Cross(direction, triangle.edge2);
  const float det = Dot(triangle.edge1, p);
  if (!(std::fabs(det) >= kEpsilon)) return false;  // parallel (or not a number)
  const UIVector3 s = Sub(origin, triangle.vertex);
  const float u = Dot(s, p) / det;
  // Written as a negated condition because a comparison with a not-a-number is false, so such a u
  // is turned away too.
  if (!(u >= 0.0f && u <= 1.0f)) return false;
  const UIVector3 q = Cross(s, triangle.edge1);
  const float v = Dot(direction, q) / det;
  if (!(v >= 0.0f && u + v <= 1.0f)) return false;
  // t counts lengths of direction, which need not be normalised: with direction (0, 0, 2) a t of
  // 0.5 lies one unit away.
  const float t = Dot(triangle.edge2, q) / det;
  if (!(std::fabs(t) >= kEpsilon)) return false;
  *point = {origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
  return true;
}

bool UIHitMesh::HitTest(const UIVector3& origin, const UIVector3& direction, UIVector3* point) const {
  for (const UIHitTriangle& triangle : triangles_) {
    if (Intersect(triangle, origin, direction, point)) return true;
  }
  return false;
}

bool UIHitMesh::HitTestCoordinates(const UIVector3& origin, const UIVector3& direction, float* u, float* v) const {
  for (const UIHitTriangle& t : triangles_) {
    UIVector3 point;
    if (!Intersect(t, origin, direction, &point)) continue;
    const UIVector3 a = Sub(point, t.vertex);
    const float area = Length(Cross(t.edge1, t.edge2));
    // Each weight is a parallelogram area over the whole one. With edges (1, 0, 0) and (0, 1, 0)
    // and a = (0.25, 0.5, 0), b1 is 0.25, b2 is 0.5 and b0 the remaining 0.25. Lengths drop the
    // sign, which works because Intersect accepts only points inside the triangle.
    const float b1 = Length(Cross(a, t.edge2)) / area;
    const float b2 = Length(Cross(t.edge1, a)) / area;
    const float b0 = 1.0f - b1 - b2;
    *u = t.uv[0][0] * b0 + t.uv[1][0] * b1 + t.uv[2][0] * b2;
    *v = t.uv[0][1] * b0 + t.uv[1][1] * b1 + t.uv[2][1] * b2;
    return true;
  }
  return false;
}
