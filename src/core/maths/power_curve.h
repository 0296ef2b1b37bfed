// The three-point power curve: a falling (or rising) curve through (x0, c),
// (x1, b) and (x2, a), held at its end values outside [x0, x2]. Ship and
// module records keep its six parameters and ask it for a factor at a mass
// or a level. Pure; any thread.
#pragma once

#include <cmath>

// a + (c - a)(1 - t)^p with t = (x - x0) / (x2 - x0) clamped to [0, 1] and
// the exponent p fitted so that the curve passes through the middle point
// (p = 1 when x1 lies at or past x2); 1 when x1 <= 0.
inline float PowerCurve3(float x0, float x1, float x2, float a, float b, float c, float x) {
  if (x1 <= 0.0f) return 1.0f;
  const float u = (x1 - x0) / (x2 - x0);
  const float p = u < 1.0f ? std::log((b - a) / (c - a)) / std::log(1.0f - u) : 1.0f;
  float t = (x - x0) / (x2 - x0);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + (c - a) * std::pow(1.0f - t, p);
}
