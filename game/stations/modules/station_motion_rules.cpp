/*
 * Holds the arithmetic for turning and joining station modules, free of any component state. A
 * turning angle is advanced by its owner or followed elsewhere, and both ways end in the same
 * wrap. A module's placement runs in two steps: the join node's offset within its own rig, then
 * the rig frame that lays this node on the parent's. The station clock alone keeps state between
 * calls, and steers its rate towards server time instead of jumping to it.
 */
#include "game/stations/modules/station_motion_rules.h"

#include <cmath>
#include <cstring>

namespace station_motion {

float WrapAngle(float angle) {
  if (!std::isfinite(angle)) return angle;
  if (angle > kPi || angle <= -kPi) {
    // Fully reduced: one 2 pi would leave a step of several turns outside.
    angle = std::remainder(angle, kTwoPi);
    if (angle <= -kPi) angle += kTwoPi;
    if (angle > kPi) angle -= kTwoPi;
  }
  return angle;
}

float AdvanceAngle(float angle, float step) {
  if (!std::isfinite(step)) return angle;
  return WrapAngle(angle + step);
}

FollowResult FollowAngle(float control, float target, float step) {
  FollowResult result{control, target};
  if (!std::isfinite(step) || !std::isfinite(control) || !std::isfinite(target)) return result;
  float predicted = WrapAngle(control + step);
  result.target = WrapAngle(target + step);
  // The short way round, on whichever side of the wrap the owner is.
  if (predicted - result.target > kPi) predicted -= kTwoPi;
  if (result.target - predicted > kPi) predicted += kTwoPi;
  // The correction comes on top of the predicted step, so a control that lags can move two steps
  // in a frame and one that is ahead can stand still. With a step of 0 it stays put whatever the
  // gap.
  const float limit = std::fabs(step);
  float difference = result.target - predicted;
  if (difference > limit) difference = limit;
  if (difference < -limit) difference = -limit;
  result.control = WrapAngle(predicted + difference);
  return result;
}

const char* JoinNodeName(const char* parentNodeName, uint32_t attachKind) {
  if (attachKind == 1) return "!JoinPoint";
  if (parentNodeName != nullptr && std::strstr(parentNodeName, "Front") != nullptr) return "!Rear";
  return "!Front";
}

// The whole name must match here, while JoinNodeName looks for a part of it: "!AttachFront2" is
// joined by "!Rear" but is not chained.
bool IsChainedNode(const char* nodeName) {
  return nodeName != nullptr && (std::strcmp(nodeName, "!Front") == 0 || std::strcmp(nodeName, "!Rear") == 0);
}

oMatrix44 JoinOffset(const oMatrix44& joinInRig, const oMatrix44& rigRoot) {
  // The transpose stands in for the inverse, which holds only while the root's axes are
  // orthonormal; a scaled rig would give a wrong offset.
  const oMatrix33 rootInverse = static_cast<const oMatrix33&>(rigRoot).Transposed();
  oMatrix44 offset;
  for (int i = 0; i < 3; ++i) offset.rows[i] = ClearW(rootInverse.TransformVector(joinInRig.rows[i]));
  offset.translation = SetW(rootInverse.TransformVector(ClearW(joinInRig.translation - rigRoot.translation)), 1.0f);
  return offset;
}

// With unrotated frames, a join node at z = 5 in the rig and an attach node at z = 20 put the rig
// at z = 15.
oMatrix44 ModuleFrame(const oMatrix44& joinOffset, const oMatrix44& attachWorld) {
  // inverse(join) x attach: rotation transpose(J) x A, position
  // A.p + (-J.p) x transpose(J) x A.
  const oMatrix33 joinInverse = static_cast<const oMatrix33&>(joinOffset).Transposed();
  const oMatrix33 rotation = RowProduct(joinInverse, static_cast<const oMatrix33&>(attachWorld));
  oMatrix44 frame;
  for (int i = 0; i < 3; ++i) frame.rows[i] = ClearW(rotation.rows[i]);
  const oVector4 back = rotation.TransformVector(ClearW(-joinOffset.translation));
  frame.translation = SetW(ClearW(attachWorld.translation) + back, 1.0f);
  return frame;
}

oMatrix44 WithOrientation(const oMatrix44& frame, const oMatrix33& orientation) {
  oMatrix44 result = frame;
  for (int i = 0; i < 3; ++i) result.rows[i] = orientation.rows[i];
  return result;
}

float StationAngle(double clock, float revolutionsPerMinute) {
  if (!std::isfinite(revolutionsPerMinute) || std::fabs(revolutionsPerMinute) <= StationClock::kStillSpeed) {
    return 0.0f;
  }
  // Seconds per turn: 2 revolutions per minute give 30. A clock of 45 is then half way through a
  // turn, which is angle 0, and a clock of 0 gives -pi.
  const double period = 1.0 / (static_cast<double>(revolutionsPerMinute) / 60.0);
  return static_cast<float>((std::fmod(clock, period) / period - 0.5) * static_cast<double>(kTwoPi));
}

float StationClock::Synchronise(double serverTime, float revolutionsPerMinute) {
  // A server time that is not finite leaves a fresh clock at -1, so it still counts as
  // unsynchronised and the next Advance tries again.
  if (std::isfinite(serverTime)) clock_ = serverTime;
  return StationAngle(clock_, revolutionsPerMinute);
}

float StationClock::Advance(double serverTime, float dt, float revolutionsPerMinute) {
  if (!IsSynchronised()) return Synchronise(serverTime, revolutionsPerMinute);
  if (!std::isfinite(serverTime) || !std::isfinite(dt) || dt < 0.0f) return StationAngle(clock_, revolutionsPerMinute);
  // The gap is measured against where the clock would be after dt at normal rate. At 2 revolutions
  // per minute the tolerance is about 0.021, so a gap of 0.3 gives e = 0.56 and a target rate of
  // 1.056; beyond e = 1 the fixed fast or slow rate applies.
  const double diff = serverTime - (clock_ + dt);
  const double tolerance = static_cast<double>(revolutionsPerMinute) * 0.1 * kTwoPi * (1.0 / 60.0);
  const double d = std::fabs(diff) - tolerance;
  const double e = 2.0 * (d > 0.0 ? d : 0.0);
  if (e > 1.0) {
    targetRate_ = diff > 0.0 ? kFastRate : kSlowRate;
    holdTime_ = kHoldSeconds;
  } else if (e > 0.0) {
    targetRate_ = static_cast<float>(diff > 0.0 ? 1.0 + 0.1 * e : 1.0 - 0.1 * e);
    holdTime_ = kHoldSeconds;
  } else if (holdTime_ > 0.0f) {
    // Within the tolerance the target is held a while, then returns to 1.
    holdTime_ -= dt;
    if (holdTime_ <= 0.0f) {
      holdTime_ = 0.0f;
      targetRate_ = 1.0f;
    }
  }
  // The rate ramps without overshooting its target; from 1.0 to 1.1 takes a tenth of a second.
  if (rate_ < targetRate_) rate_ = rate_ + dt < targetRate_ ? rate_ + dt : targetRate_;
  if (rate_ > targetRate_) rate_ = rate_ - dt > targetRate_ ? rate_ - dt : targetRate_;
  clock_ += static_cast<double>(rate_) * dt;
  return StationAngle(clock_, revolutionsPerMinute);
}

}  // namespace station_motion
