// Quaternion helpers of the integrator and the joint projection: the
// Hamilton product and the rotation an angular rate makes over a step
// (the quaternion exponential, with its series for slow rates). Pure
// functions, any thread.
#pragma once

#include <cmath>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace oPhysics {

// a * b: b's rotation followed by a's.
inline oQuaternion Hamilton(oQuaternion a, oQuaternion b) {
  const float ax = a.x(), ay = a.y(), az = a.z(), aw = a.w();
  const float bx = b.x(), by = b.y(), bz = b.z(), bw = b.w();
  return oQuaternion(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}

// The rotation of an angular rate (radians a second, w ignored) over h
// seconds.
inline oQuaternion RotationOverStep(const oVector4& rate, float h) {
  const float speed = Length3f(rate);
  oVector4 vector;
  float real;
  if (speed < 0.001f) {
    vector = rate * (h * 0.5f - h * h * h * speed * speed / 48.0f);
    real = std::cos(speed * h * 0.5f);
  } else {
    const float half = speed * h * 0.5f;
    vector = rate * (std::sin(half) / speed);
    real = std::cos(half);
  }
  return oQuaternion(vector.x(), vector.y(), vector.z(), real);
}

}  // namespace oPhysics
