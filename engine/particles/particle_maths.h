// Small vector and quaternion helpers of the particle stages: three-float
// vectors, (x, y, z, w) quaternions with Hamilton products, the rotation
// rule rot(v, q) and guarded normalisation.
#pragma once

#include <cmath>

namespace particle_maths {

struct Vec3 {
  float x, y, z;
};
struct Quat {
  float x, y, z, w;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// x / |x|, each non-finite component replaced by fallback's.
inline Vec3 NormaliseOr(Vec3 a, Vec3 fallback) {
  const float l = Length(a);
  Vec3 n{a.x / l, a.y / l, a.z / l};
  if (!std::isfinite(n.x)) n.x = fallback.x;
  if (!std::isfinite(n.y)) n.y = fallback.y;
  if (!std::isfinite(n.z)) n.z = fallback.z;
  return n;
}
// A zero-length vector normalises to the zero vector.
inline Vec3 Normalise(Vec3 a) { return NormaliseOr(a, {0, 0, 0}); }

inline Quat Mul(Quat a, Quat b) {
  return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
          a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}
inline Quat Conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
inline float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quat RotX(float a) { return {std::sin(a / 2), 0, 0, std::cos(a / 2)}; }
inline Quat RotY(float a) { return {0, std::sin(a / 2), 0, std::cos(a / 2)}; }
inline Quat RotZ(float a) { return {0, 0, std::sin(a / 2), std::cos(a / 2)}; }

// rot(v, q) = v (2 w^2 - 1) + 2 (q.v . v) q.v + 2 w (q.v x v).
inline Vec3 Rotate(Vec3 v, Quat q) {
  const Vec3 u{q.x, q.y, q.z};
  return v * (2 * q.w * q.w - 1) + u * (2 * Dot(u, v)) + Cross(u, v) * (2 * q.w);
}

// normalise((1 - t) a + s t b), s = -1 when a . b < 0; the identity for
// each non-finite component.
inline Quat Nlerp(Quat a, Quat b, float t) {
  const float s = Dot(a, b) < 0 ? -1.0f : 1.0f;
  Quat q{(1 - t) * a.x + s * t * b.x, (1 - t) * a.y + s * t * b.y, (1 - t) * a.z + s * t * b.z,
         (1 - t) * a.w + s * t * b.w};
  const float l = std::sqrt(Dot(q, q));
  q = {q.x / l, q.y / l, q.z / l, q.w / l};
  if (!std::isfinite(q.x)) q.x = 0;
  if (!std::isfinite(q.y)) q.y = 0;
  if (!std::isfinite(q.z)) q.z = 0;
  if (!std::isfinite(q.w)) q.w = 1;
  return q;
}

}  // namespace particle_maths
