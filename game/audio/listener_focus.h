// How squarely the listener faces a point: 1 straight ahead, falling off
// beside the listener and reaching 0 behind it. Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>

#include "src/core/maths/vector.h"

// forward, up and side are the listener's axes; offset runs from the
// listener to the point (a zero offset counts as straight ahead).
inline float ListenerFocus(const oVector4& forward, const oVector4& up, const oVector4& side, const oVector4& offset) {
  const float length = std::sqrt(Dot3f(offset, offset));
  if (!(length > 0.0f)) return 1.0f;
  const oVector4 d = offset * (1.0f / length);
  const float f = Dot3f(forward, d);
  float k = (std::fabs(Dot3f(up, d)) + std::fabs(Dot3f(side, d))) * 0.5f;
  if (f <= 0.0f) k += std::fabs(f);
  return 1.0f - std::clamp(k, 0.0f, 1.0f);
}
