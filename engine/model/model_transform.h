// ModelTransform: a 3 x 4 transform as model files store it: three rotation
// rows of three floats, then the position (row-vector convention: a point p
// goes to p * R + t). Plain value maths, any thread.
#pragma once

#include <cstring>

struct ModelTransform {
  float m[12];

  static ModelTransform Identity() { return ModelTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }
  static ModelTransform FromFloats(const float* twelve) {
    ModelTransform t;
    std::memcpy(t.m, twelve, sizeof(t.m));
    return t;
  }
  bool IsIdentity() const { return *this == Identity(); }
  // Element by element as floats (-0 equals 0).
  bool operator==(const ModelTransform& other) const {
    for (int i = 0; i < 12; ++i) {
      if (m[i] != other.m[i]) return false;
    }
    return true;
  }
  bool operator!=(const ModelTransform& other) const { return !(*this == other); }

  // p * R + t.
  void TransformPoint(const float* p, float* out) const {
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
    std::memcpy(out, r, sizeof(r));
  }
  // v * R.
  void RotateVector(const float* v, float* out) const {
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c];
    std::memcpy(out, r, sizeof(r));
  }
  // This transform followed by outer (first this, then outer).
  ModelTransform Then(const ModelTransform& outer) const {
    ModelTransform r;
    for (int row = 0; row < 3; ++row) outer.RotateVector(m + row * 3, r.m + row * 3);
    outer.TransformPoint(m + 9, r.m + 9);
    return r;
  }
  // The inverse of a rigid transform (orthonormal rotation).
  ModelTransform RigidInverse() const {
    ModelTransform r;
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 3; ++c) r.m[row * 3 + c] = m[c * 3 + row];
    }
    float t[3];
    r.RotateVector(m + 9, t);
    for (int c = 0; c < 3; ++c) r.m[9 + c] = -t[c];
    return r;
  }
  // The position scaled by s (rotation kept).
  ModelTransform PositionScaled(float s) const {
    ModelTransform r = *this;
    for (int c = 9; c < 12; ++c) r.m[c] *= s;
    return r;
  }
};
static_assert(sizeof(ModelTransform) == 48);
