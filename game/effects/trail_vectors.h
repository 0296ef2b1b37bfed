// Small three-float vector arithmetic shared by the trail geometry builders
// (cloud trails, star glow trails): plain values over float triples as the
// vertex records store them.
#pragma once

#include <cmath>

namespace trail_vectors {

struct V {
  float x, y, z;
};
inline V Of(const float* p) { return V{p[0], p[1], p[2]}; }
inline V Sub(V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V Add(V a, V b) { return V{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V Scale(V a, float s) { return V{a.x * s, a.y * s, a.z * s}; }
inline float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(V a) { return std::sqrt(Dot(a, a)); }
inline V Cross(V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V Lerp(V a, V b, float t) { return Add(a, Scale(Sub(b, a), t)); }
// The unit vector, or the fallback when it cannot be normalised.
inline V UnitOr(V a, V fallback) {
  const float l = Length(a);
  if (!(l > 0.0f) || !std::isfinite(l)) return fallback;
  return Scale(a, 1.0f / l);
}
inline void Put(float* out, V v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

}  // namespace trail_vectors
