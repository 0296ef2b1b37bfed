/*
 * Solves a two-bone knee with plain geometry and turns bone matrices towards points. The knee can
 * lie anywhere on the circle where a sphere about the root, with the upper length, meets a sphere
 * about the target, with the lower length. omAnimKneeSolve builds that circle, then picks a point
 * on it by the hint plane or by nearness to the current knee. omAnimAimMatrix is separate and
 * takes any point, a solved knee among them. Nothing is kept between calls.
 */
#include "engine/animation/anim_ik_solve.h"

#include <algorithm>
#include <cmath>

namespace anim_ik_solve {

// Compared with squared lengths as well as plain ones: for two sphere centres it means a distance
// below about 0.0045.
constexpr float kNear = 0.00002f;

struct V3 {
  float x, y, z;
};
V3 Load(const float* v) { return {v[0], v[1], v[2]}; }
void Store(const V3& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Scale(const V3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
bool Finite(const V3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// The unit vector along a; the unit z axis when that is not finite.
V3 Unit(const V3& a) {
  // A zero vector gives 0 times infinity, which is not a number, and so ends in the fallback axis.
  const V3 u = Scale(a, 1.0f / std::sqrt(Dot(a, a)));
  return Finite(u) ? u : V3{0.0f, 0.0f, 1.0f};
}
// v turned about the unit axis k by the angle with this cosine and sine.
V3 Turn(const V3& v, const V3& k, float c, float s) {
  // Rodrigues' rotation formula. The x axis turned about z with cosine 0 and sine 1 becomes the y
  // axis.
  return Add(Add(Scale(v, c), Scale(Cross(k, v), s)), Scale(k, Dot(k, v) * (1.0f - c)));
}

}  // namespace anim_ik_solve

bool omAnimSphereIntersection(const float a[3], float ra, const float b[3], float rb, omAnimCircle* out) {
  using namespace anim_ik_solve;
  const V3 A = Load(a);
  const V3 e = Sub(Load(b), A);
  const float f = Dot(e, e);
  // Compares squares to spare a root. Spheres that just touch pass and give a circle of radius 0.
  if (f > (ra + rb) * (ra + rb)) return false;
  if (f < kNear) {
    if (!(std::fabs(ra - rb) < kNear)) return false;
    *out = {{A.x, A.y, A.z}, {0.0f, 0.0f, 1.0f}, ra};
    return true;
  }
  // The share of the way from a to b at which the circle's plane cuts the line of centres. Radii 3
  // and 4 at distance 5 give 0.36, so the centre is 1.8 from a and the radius is 2.4.
  const float s = 0.5f * (1.0f + (ra * ra - rb * rb) / f);
  // One sphere lies inside the other: radii 1 and 5 at distance 2 give s = -2.5, and 1 < 25. It
  // also keeps the root below from a negative value.
  if (ra * ra < s * s * f) return false;
  Store(Add(A, Scale(e, s)), out->centre);
  Store(Scale(e, 1.0f / std::sqrt(f)), out->axis);
  out->radius = std::sqrt(ra * ra - s * s * f);
  return true;
}

bool omAnimPlaneLine(const omAnimPlane& p, const omAnimPlane& q, float point[3], float direction[3]) {
  using namespace anim_ik_solve;
  const V3 P = Load(p.normal);
  const V3 Q = Load(q.normal);
  // Normals within about 0.36 degrees of parallel, in the same or opposite sense, are refused; the
  // determinant below would come close to zero.
  if (std::fabs(Dot(P, Q)) >= 0.99998f) return false;
  const V3 d = Unit(Cross(P, Q));
  // Rows P, Q and d; the right-hand side (p.distance, q.distance, 0).
  const float det = Dot(P, Cross(Q, d));
  // Cramer's rule written with cross products. The third equation, d . X = 0, is what picks one
  // point of the line.
  const V3 X = Scale(Add(Scale(Cross(Q, d), p.distance), Scale(Cross(d, P), q.distance)), 1.0f / det);
  Store(X, point);
  Store(d, direction);
  return true;
}

uint32_t omAnimCirclePlane(const omAnimCircle& circle, const omAnimPlane& plane, float points[2][3]) {
  using namespace anim_ik_solve;
  const V3 centre = Load(circle.centre);
  // The circle's own plane: its distance is the centre measured along the axis.
  const omAnimPlane own{{circle.axis[0], circle.axis[1], circle.axis[2]}, Dot(Load(circle.axis), centre)};
  float x0[3];
  float u[3];
  if (!omAnimPlaneLine(own, plane, x0, u)) return 0;
  const V3 X0 = Load(x0);
  const V3 U = Load(u);
  const V3 off = Sub(X0, centre);
  const float q = Dot(U, off);
  const float disc = q * q - (Dot(off, off) - circle.radius * circle.radius);
  if (disc <= -kNear) return 0;
  // Within the tolerance the line counts as touching, even when disc is slightly negative, and the
  // nearest point is returned alone.
  if (disc < kNear) {
    Store(Sub(X0, Scale(U, q)), points[0]);
    return 1;
  }
  const float root = std::sqrt(disc);
  Store(Sub(X0, Scale(U, q + root)), points[0]);
  Store(Sub(X0, Scale(U, q - root)), points[1]);
  return 2;
}

void omAnimCircleClosest(const omAnimCircle& circle, const float k[3], float out[3]) {
  using namespace anim_ik_solve;
  const V3 centre = Load(circle.centre);
  const V3 axis = Load(circle.axis);
  const V3 rel = Sub(Load(k), centre);
  // Removes the part along the axis, which leaves the direction within the circle's plane.
  const V3 inPlane = Sub(rel, Scale(axis, Dot(rel, axis)));
  Store(Add(centre, Scale(Unit(inPlane), circle.radius)), out);
}

void omAnimKneeSolve(const float r[3], const float t[3], float upper, float lower, const float k[3],
                     const IKChainHint* hint, float out[3]) {
  using namespace anim_ik_solve;
  const V3 R = Load(r);
  const V3 T = Load(t);
  omAnimCircle circle;
  const V3 reach = Sub(T, R);
  // The second test also fails when the target is too near for segments of unequal length. Giving
  // the target as the knee then makes the upper segment point straight at it.
  if (upper + lower < std::sqrt(Dot(reach, reach)) || !omAnimSphereIntersection(r, upper, t, lower, &circle)) {
    Store(T, out);
    return;
  }
  if (hint != nullptr) {
    const omAnimPlane plane{{hint->plane[0], hint->plane[1], hint->plane[2]}, hint->value};
    float points[2][3];
    const uint32_t count = omAnimCirclePlane(circle, plane, points);
    if (count == 1) {
      Store(Load(points[0]), out);
      return;
    }
    if (count == 2) {
      const V3 P = Load(points[0]);
      // The sign tells which way the chain bends at the first crossing. With root 0, target (6, 0,
      // 0), both lengths 5 and the hint plane z = 0, the first crossing (3, 4, 0) gives -0.96 and
      // is taken.
      const float side = Dot(Cross(Unit(Sub(P, R)), Unit(Sub(T, P))), Load(plane.normal));
      Store(Load(points[side < 0.0f ? 0 : 1]), out);
      return;
    }
  }
  omAnimCircleClosest(circle, k, out);
}

void omAnimAimMatrix(omAnimMatrix& m, const float p[3], const float axis[3], float weight) {
  using namespace anim_ik_solve;
  const V3 position = Load(m.m[3]);
  const V3 g = Unit(Sub(Load(p), position));
  const V3 rows[3] = {Load(m.m[0]), Load(m.m[1]), Load(m.m[2])};
  const V3 l = Unit(Add(Add(Scale(rows[0], axis[0]), Scale(rows[1], axis[1])), Scale(rows[2], axis[2])));
  // Rounding can push the dot product just past 1, where acos has no value.
  const float theta = std::acos(std::clamp(Dot(g, l), -1.0f, 1.0f));
  // Written as a negation so that an angle that is not a number leaves the matrix alone too.
  if (!(theta > 0.001f)) return;
  // The order l, then g, makes a positive angle turn the bone's axis towards the point. A right
  // angle at weight 0.5 turns it by 45 degrees.
  const V3 about = Unit(Cross(l, g));
  const float angle = theta * weight;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int i = 0; i < 3; ++i) Store(Turn(rows[i], about, c, s), m.m[i]);
  m.m[3][3] = 1.0f;
}
