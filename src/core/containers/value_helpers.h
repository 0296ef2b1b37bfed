// Small value helpers kept with the containers.
#pragma once

// min when value < min, else max when value > max, else value: the tests
// run in that order, so min wins when min > max.
inline const float& ClampFloatRef(const float& value, const float& min, const float& max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

inline double ClampDouble(double value, double min, double max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// (x - a) / (b - a) clamped to [0, 1]. When a equals b the ratio has no
// value: the answer is then 0 below a and 1 from a on.
inline float InverseLerpClamped(float x, float a, float b) {
  if (a == b) return x < a ? 0.0f : 1.0f;
  const float t = (x - a) / (b - a);
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return t;
}
