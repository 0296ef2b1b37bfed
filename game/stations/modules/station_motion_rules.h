// The arithmetic of a station's moving parts, apart from their components:
//
// - Angles in radians kept in (-pi, pi]: `WrapAngle` reduces any finite
//   angle fully (a step of several turns lands in range too).
// - A turning module or part: the owner of the object integrates the angle
//   (`AdvanceAngle`); other machines predict one step and follow the owner's
//   replicated angle by at most one step a frame (`FollowAngle`), taking
//   the short way round across the wrap in either direction. Modules turn
//   at revolutions per minute (`ModuleStep`), parts keep revolutions per
//   second (`PartSpeed`, `PartStep`).
// - How a module joins its parent: the node of its own it joins by
//   (`JoinNodeName`), whether it hangs chained on "!Front" or "!Rear"
//   (`IsChainedNode`), the join offset (`JoinOffset`) and the module's rig
//   frame that puts its join node on the parent's attach node
//   (`ModuleFrame`).
// - The station's turn by the server clock (`StationClock`): the angle at
//   first synchronisation, then a local clock that runs a little faster or
//   slower (1.1 / 0.9 at most) until it agrees with the server again.
//
// Frames are row frames (rows 0-2 the axes, row 3 the position), as
// oMatrix44 keeps them. Non-finite angles, speeds and steps leave the
// value as it was. Pure; any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace station_motion {

inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 6.2831855f;
// 2 pi / 60: revolutions per minute to radians per second.
inline constexpr float kRpmToRadians = 0.10471976f;
// 1 / 60: revolutions per minute to revolutions per second.
inline constexpr float kRpmToRps = 0.016666668f;

float WrapAngle(float angle);
float AdvanceAngle(float angle, float step);

struct FollowResult {
  float control = 0.0f;  // the rig control's new value
  float target = 0.0f;   // the replicated angle advanced by the step
};
FollowResult FollowAngle(float control, float target, float step);

inline float ModuleStep(float revolutionsPerMinute, float dt) { return revolutionsPerMinute * dt * kRpmToRadians; }
inline float PartSpeed(float revolutionsPerMinute) { return revolutionsPerMinute * kRpmToRps; }
inline float PartStep(float revolutionsPerSecond, float dt) { return revolutionsPerSecond * dt * kTwoPi; }

// "!JoinPoint" for a fitting (attach kind 1); otherwise "!Rear" when the
// parent's node name contains "Front", else "!Front".
const char* JoinNodeName(const char* parentNodeName, uint32_t attachKind);
bool IsChainedNode(const char* nodeName);

// The join node's frame relative to the rig's root.
oMatrix44 JoinOffset(const oMatrix44& joinInRig, const oMatrix44& rigRoot);
// The rig frame that puts the join node (at `joinOffset` in the rig) on
// `attachWorld`.
oMatrix44 ModuleFrame(const oMatrix44& joinOffset, const oMatrix44& attachWorld);
// The attach frame with its axes replaced by the station's (position
// kept).
oMatrix44 WithOrientation(const oMatrix44& frame, const oMatrix33& orientation);

// The station's angle from a clock in seconds (0 for a speed of 0).
float StationAngle(double clock, float revolutionsPerMinute);

class StationClock {
 public:
  static constexpr float kFastRate = 1.1f;
  static constexpr float kSlowRate = 0.9f;
  static constexpr float kHoldSeconds = 3.0f;
  static constexpr float kStillSpeed = 1.1920929e-7f;

  bool IsSynchronised() const { return clock_ >= 0.0; }
  // First synchronisation: the clock becomes the server time.
  float Synchronise(double serverTime, float revolutionsPerMinute);
  // One frame of `dt` seconds of the simulation clock: the rate moves by
  // at most dt towards the rate that closes the gap to the server, the
  // clock runs at it. Answers the angle.
  float Advance(double serverTime, float dt, float revolutionsPerMinute);

  double Clock() const { return clock_; }
  float Rate() const { return rate_; }
  float TargetRate() const { return targetRate_; }
  float HoldTime() const { return holdTime_; }

 private:
  double clock_ = -1.0;
  float rate_ = 1.0f;
  float targetRate_ = 1.0f;
  float holdTime_ = 0.0f;
};

}  // namespace station_motion
