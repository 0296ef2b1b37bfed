// Helpers shared by the contact tests of contact.cpp and contact_manifold.cpp.
// Internal to the maths library.
#pragma once

#include <cmath>

#include "src/core/maths/vector.h"

// The contact normal and depth of two round shapes (radii summing to radius)
// whose nearest core points lie delta apart, delta running from the first
// shape's towards the second's, and dd = Dot3f(delta, delta): the normal is
// delta made unit and the depth radius − |delta|. When the points (nearly)
// coincide, delta gives no direction: answers false with the depth set to
// radius and the normal left as it was.
inline bool RoundContactNormal(oVector4 delta, float dd, float radius, oVector4* normal, float* depth) {
  if (dd > 1e-12f) {
    const float len = std::sqrt(dd);
    *depth = radius - len;
    *normal = delta * (1.0f / len);
    return true;
  }
  *depth = radius;
  return false;
}
