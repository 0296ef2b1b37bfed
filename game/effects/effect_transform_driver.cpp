/*
 * Moves a launched effect that flies on by itself: construction settles whether it spins, then
 * Advance steps the same matrix each frame, so the motion builds up from its previous result.
 */
#include "game/effects/effect_transform_driver.h"

#include <cmath>

ThrownTransformDriver::ThrownTransformDriver(const oMatrix44& m, const oVector4& velocity, const oVector4& axis,
                                             float spinSpeed)
    : matrix_(m), velocity_(velocity), axis_(oVector4::Zero()), spinSpeed_(spinSpeed) {
  const float x = axis.Lane(0), y = axis.Lane(1), z = axis.Lane(2);
  const float length = std::sqrt(x * x + y * y + z * z);
  // An axis without direction (or not a number) would spread NaN through
  // the rotation rows: such an effect flies on without spinning.
  if (length > 0.0f && std::isfinite(length) && std::isfinite(spinSpeed)) {
    axis_ = oVector4(x / length, y / length, z / length, 0.0f);
    spins_ = spinSpeed != 0.0f;
  }
}

void ThrownTransformDriver::Advance(float dt) {
  if (spins_) {
    const float angle = dt * spinSpeed_;
    // A quaternion takes half the angle: at 2 radians per second and dt 0.1 the turn is 0.2, from
    // the sine and cosine of 0.1.
    const float s = std::sin(angle * 0.5f);
    const oQuaternion q(axis_.Lane(0) * s, axis_.Lane(1) * s, axis_.Lane(2) * s, std::cos(angle * 0.5f));
    oRotationTranslation rt{q, oVector4::Zero()};
    const oMatrix44 turn = oMatrix44::FromQuaternionTranslation(rt);
    // Only the rotation rows turn; the translation stays out, so the effect spins about its own
    // origin instead of circling the world's.
    for (int r = 0; r < 3; ++r) matrix_.rows[r] = turn.TransformVector(matrix_.rows[r]);
  }
  const float v[3] = {velocity_.Lane(0) * dt, velocity_.Lane(1) * dt, velocity_.Lane(2) * dt};
  matrix_.translation = oVector4(matrix_.translation.Lane(0) + v[0], matrix_.translation.Lane(1) + v[1],
                                 matrix_.translation.Lane(2) + v[2], matrix_.translation.Lane(3));
}
