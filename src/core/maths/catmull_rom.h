// The uniform Catmull-Rom curve through P1 and P2 with P0 and P3 as outer
// control points, at the parameter in lane 0 of t (0 at P1, 1 at P2).
#pragma once

#include "src/core/maths/vector.h"

inline oVector4 CatmullRom(oVector4 p0, oVector4 p1, oVector4 p2, oVector4 p3, oVector4 t) {
  const float s = t.x();
  const float s2 = s * s;
  const float s3 = s2 * s;
  const oVector4 linear = (p2 - p0) * s;
  const oVector4 square = (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * s2;
  const oVector4 cube = (p1 * 3.0f - p0 - p2 * 3.0f + p3) * s3;
  return (p1 * 2.0f + linear + square + cube) * 0.5f;
}
