// Frame helpers the impacts share: points and directions of a
// 4-float vector, a local frame placed in a world frame (row vectors) and
// the inverse of a rigid frame.
#pragma once

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace impact_frames {

inline oVector4 Point(oVector4 v) { return oVector4(v.x(), v.Lane(1), v.Lane(2), 1.0f); }
inline oVector4 Direction(oVector4 v) { return oVector4(v.x(), v.Lane(1), v.Lane(2), 0.0f); }

// local placed in world (row vectors), with canonical w lanes.
inline oMatrix44 Compose(const oMatrix44& local, const oMatrix44& world) {
  oMatrix44 out = TransformFrame(local, world);
  for (int i = 0; i < 3; ++i) out.rows[i] = Direction(out.rows[i]);
  out.translation = Point(out.translation);
  return out;
}

// The inverse of a rigid frame.
inline oMatrix44 InverseRigid(const oMatrix44& frame) {
  oMatrix44 out;
  static_cast<oMatrix33&>(out) = frame.Transposed();
  const oVector4 p = frame.translation;
  out.translation = oVector4(-Dot3f(p, frame.rows[0]), -Dot3f(p, frame.rows[1]), -Dot3f(p, frame.rows[2]), 1.0f);
  return out;
}

}  // namespace impact_frames
