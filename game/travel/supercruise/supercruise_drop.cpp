/*
 * Turns a drive's limits and one measurement into conditions, and those with the frame's flags
 * into a single action. Nothing is kept here: the caller owns DropState and the exit timer, and
 * passes them back each frame. MeasureDrop has to run before DecideDrop, which reads its result.
 */
#include "game/travel/supercruise/supercruise_drop.h"

#include <algorithm>
#include <cmath>

#include "game/interfaces/ship_messages.h"

namespace supercruise {

namespace {

void Post(IShipMessages* messages, int32_t channel, const char* token) {
  if (messages != nullptr) messages->Broadcast(channel, oStringA(token));
}

}  // namespace

DropConditions MeasureDrop(const DropDriveValues& drive, const DropMeasurement& measurement) {
  DropConditions c;
  c.minDropDistance = drive.minDropDistance;
  c.maxDropDistance = drive.maxDropDistance;
  c.maxDropSpeed = drive.maxDropSpeed;
  c.maxDropAngle = drive.maxDropAngleDegrees * kDegreesToRadians;
  c.relativeSpeed = measurement.relativeSpeed;
  // Without a target the angle becomes the largest float, so no finite limit can count as aligned.
  c.targetDistance = measurement.hasTarget ? measurement.distance : 0.0f;
  c.angleToTarget = measurement.hasTarget ? measurement.angle : kNoAngle;
  const bool usable = std::isfinite(c.minDropDistance) && std::isfinite(c.maxDropDistance) &&
                      std::isfinite(c.maxDropSpeed) && std::isfinite(c.maxDropAngle);
  if (!usable) return c;
  // Both ends are exclusive: in a band of 100 to 1000, a distance of 100 is outside and 101
  // inside.
  c.inDropRange = measurement.hasTarget && c.maxDropDistance > c.targetDistance && c.targetDistance > c.minDropDistance;
  c.slowEnough = c.maxDropSpeed > c.relativeSpeed;
  c.aligned = c.maxDropAngle > c.angleToTarget;
  return c;
}

DropAction DecideDrop(DropState& state, const DropConditions& conditions, const DropFrame& frame,
                      IShipMessages* messages) {
  state.confirmCountdown -= frame.dt;
  for (const bool failed : {frame.engineFailed, frame.driveFailed}) {
    if (!failed) continue;
    Post(messages, 2, "$CruiseModeModuleFailed;");
    state.emergency = true;
  }
  // An interdiction skips this block without clearing targetDropRequested, so that request takes
  // effect once the interdiction ends.
  if ((frame.pilotRequest || state.targetDropRequested) && !frame.interdictionActive) {
    if ((conditions.inDropRange && conditions.slowEnough && conditions.aligned) || state.targetDropRequested) {
      state.targetDropRequested = false;
      return DropAction::kTargetDrop;
    }
    if (!conditions.slowEnough) {
      // With a window of 3 s, a request at -0.1 warns and sets 3; another 1 s later finds 2 and
      // drops. A request flag left set would confirm itself on the next frame.
      if (state.confirmCountdown < 0.0f) {
        Post(messages, 2, "$CruiseEmergencyStopFastWarning;");
        state.confirmCountdown = frame.confirmWindow;
        return DropAction::kNone;
      }
      return DropAction::kEmergencyDrop;
    }
    Post(messages, 0, "$CruiseDropOut;");
    return DropAction::kDrop;
  }
  if (!state.hasFuel || state.dropRequested || state.emergency) {
    if (state.exitLocationGiven) return DropAction::kExitAtGiven;
    return state.emergency ? DropAction::kEmergencyDrop : DropAction::kDrop;
  }
  return DropAction::kNone;
}

bool AdvanceExit(float* timer, float dt) {
  *timer += dt;
  return *timer > kExitSeconds;
}

float ExitProgress(bool exiting, float timer) {
  if (!exiting) return 0.0f;
  const float progress = timer / kExitSeconds;
  // Clamping alone would let NaN through.
  return std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
}

}  // namespace supercruise
