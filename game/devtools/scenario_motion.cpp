/*
 * Turns raw bone matrices into orthonormal frames and estimates velocities from two of them.
 * Callers convert with ScenarioBoneFrame, clean the result, then pass it to EstimateBoneMotion,
 * whose dot products only give a rotation if both frames have unit, perpendicular axes.
 */
#include "game/devtools/scenario_motion.h"

#include <cmath>

namespace {

oVector4 Cross(const oVector4& a, const oVector4& b) {
  return oVector4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x(), 0.0f);
}

float Dot(const oVector4& a, const oVector4& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// A zero vector stays zero rather than becoming NaN.
oVector4 Normalized3(const oVector4& v) {
  const float length = std::sqrt(Dot(v, v));
  // Written as a negated test so that a NaN length also ends up here.
  if (!(length > 0.0f)) return oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  return oVector4(v.x() / length, v.y() / length, v.z() / length, 0.0f);
}

}  // namespace

oMatrix44 ScenarioBoneFrame(const float m[16]) {
  oMatrix44 out;
  for (int row = 0; row < 4; ++row) {
    out.Row(row) = oVector4(m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]);
  }
  return out;
}

// Row 0 of the input is not read but rebuilt from the other two, so scale, shear and mirroring all
// drop out.
oMatrix44 CleanBoneFrame(const oMatrix44& m) {
  const oVector4 z = Normalized3(m.Row(2));
  const oVector4 x = Normalized3(Cross(m.Row(1), z));
  const oVector4 y = Cross(z, x);
  oMatrix44 out = m;
  out.Row(0) = x;
  out.Row(1) = y;
  out.Row(2) = z;
  return out;
}

void EstimateBoneMotion(const oMatrix44& previous, const oMatrix44& current, float dt, oVector4* velocity,
                        oVector4* angularVelocity) {
  // Moving 2 units in 0.5 s gives an inverse of 2 and a speed of 4 units per second.
  const float inverse = dt > 0.0f ? 1.0f / dt : 0.0f;
  const oVector4 moved = current.Row(3) - previous.Row(3);
  *velocity = oVector4(moved.x() * inverse, moved.y() * inverse, moved.z() * inverse, 0.0f);
  oMatrix33 relative;
  for (int row = 0; row < 3; ++row) {
    const oVector4 r = current.Row(row);
    relative.rows[row] = oVector4(Dot(r, previous.Row(0)), Dot(r, previous.Row(1)), Dot(r, previous.Row(2)), 0.0f);
  }
  const oVector4 w = relative.ToRotationVector();
  const oVector4 world =
      (w.x() * inverse) * previous.Row(0) + (w.y() * inverse) * previous.Row(1) + (w.z() * inverse) * previous.Row(2);
  *angularVelocity = oVector4(world.x(), world.y(), world.z(), 0.0f);
}
