// MapViewFade: which part of the galaxy the 3D map shows fully, which part
// it fades out and where it hides what lies too close to the eye. The fully
// shown region is an ellipsoid around the centre, six times flatter across
// the galactic plane (y) than along it while the blend is 0, growing into a
// sphere as the blend approaches 1; from a blend of 0.99 the outer fade is
// off. Points closer than 3 LY to the eye fade out, and within 1.5 LY they
// are hidden.
//
// A plain value: built per drawn view, read by any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

struct MapViewFade {
  static constexpr float kThird = 0.33333334f;
  static constexpr float kNearOuter = 3.0f;
  static constexpr float kDisableBlend = 0.99f;

  uint8_t enabled = 0;  // the outer (ellipsoid) fade applies
  oVector4 centre;
  oVector4 insideScale;
  oVector4 fadeScale;
  oVector4 outerRadius;   // lane 0: beyond it (scaled) the fade is 0
  oVector4 innerRadius;   // lane 0: within it the fade is 1
  oVector4 insideRadius;  // lane 0: the marker region's radius
  oVector4 nearOuterRadius;
  oVector4 nearInnerRadius;
  oVector4 offset;  // added to a point before its distance to the eye
  oVector4 eye;

  // R and f are the first lanes of `radius` and `blend`; lanes 1 to 3 of
  // `radius` are kept in the three radius rows.
  void Set(oVector4 offsetValue, oVector4 eyeValue, oVector4 centreValue, oVector4 radius, oVector4 blend);
  // The point's fade: 1 fully shown, 0 hidden.
  float FadeFactor(oVector4 point) const;
  // Inside the marker region: the inside-scaled distance to the centre below
  // the inside radius (whether or not the fade is enabled).
  bool InMarkerRegion(oVector4 point) const;
};
