/*
 * Turns drive state, speed and pilot demands into floats written straight into a visual object's
 * parameter table and rig. Bind caches the mount and the pointers; the two update passes then
 * write through them, skipping null ones. Both consult Inactive, but the thrust pass runs on with
 * zero drive while the control pass returns. The eased values restart each step from what the
 * table or rig holds.
 */
#include "game/interfaces/ship_thruster_visuals.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/supercruise.h"

namespace {

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// From c toward target by at most step.
float Approach(float c, float target, float step) { return Clamp(target, c - step, c + step); }

}  // namespace

// Zero axes make every projection through the mount 0 until Bind supplies a real one.
ShipThrusterVisuals::ShipThrusterVisuals() : mount_(oMatrix44::Identity()) {
  for (oVector4& row : mount_.rows) row = oVector4::Zero();
  mount_.translation = oVector4::Zero();
}

ShipThrusterVisuals::~ShipThrusterVisuals() = default;

oMatrix44 ShipThrusterVisuals::HalfTurnMount() {
  oMatrix44 mount = oMatrix44::Identity();
  mount.rows[0] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  mount.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  mount.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  mount.translation = oVector4::Zero();
  return mount;
}

void ShipThrusterVisuals::Bind(GameObjectHandle ship, GameObjectHandle visual, const oMatrix44& mount) {
  ship_ = std::move(ship);
  visual_ = std::move(visual);
  mount_ = mount;
  mountOrigin_ = mount.translation;
  // For HalfTurnMount, whose z row is (0, 0, -1), this gives (0, 0, 1), so positive z demand
  // pushes forward.
  thrustAxis_ = -mount.rows[2];
  if (auto* params = visual_.GetInterfacePlain<GenericParamTable>()) {
    thrustParam_ = params->GetOrInsertFloat(kThrust, 0.0f);
    retroThrustParam_ = params->GetOrInsertFloat(kRetroThrust, 0.0f);
    trailsParam_ = params->GetOrInsertFloat(kTrails, 0.0f);
  }
  if (auto* rig = visual_.GetInterfacePlain<IKinematicRig>()) {
    pitchControl_ = rig->FindControl(kPitchControl, 0);
    yawControl_ = rig->FindControl(kYawControl, 0);
    rollControl_ = rig->FindControl(kRollControl, 0);
  }
}

// An interface the ship lacks never counts as a reason to be inactive.
bool ShipThrusterVisuals::Inactive() const {
  if (const auto* state = ship_.GetInterfacePlain<IDriveState>(); state != nullptr && state->GetState() == 2) {
    return true;
  }
  if (const auto* control = ship_.GetInterfacePlain<IShipControl>(); control != nullptr && control->derelict) {
    return true;
  }
  const auto* cruise = ship_.GetInterface<ISupercruise>();
  return cruise != nullptr && cruise->IsSupercruising();
}

void ShipThrusterVisuals::UpdateThrust(float dt) {
  float thrust = 0.0f;
  oVector4 drive;
  UpdateThrust(dt, &thrust, &drive);
}

void ShipThrusterVisuals::UpdateThrust(float dt, float* thrust, oVector4* drive) {
  const IDriveProperties* properties = ship_.GetInterfacePlain<IDriveProperties>();
  oVector4 driveVector = oVector4::Zero();
  float retro = 0.0f;
  float w = 0.0f;
  if (!Inactive() && properties != nullptr) {
    const float s = properties->GetSignedSpeedProportion();
    const oVector4 rates = properties->GetRotationRates();
    const float m = std::max(std::max(std::abs(rates.x()), std::abs(rates.y())), 0.0f);
    const float u = properties->GetDriveScale().x();
    oVector4 linear;
    oVector4 rotational;
    properties->GetDriveDemands(&linear, &rotational);
    const oVector4 t = s > 1.0f ? oVector4::Zero() : linear * kThrustGain;
    // With axis (0, 0, 1), z demand 0.2, s 0.4 and u 1, q is 0.5 and r 0.7: thrust 0.7, retro 0. A
    // z demand of -0.4 gives q -1 and r -0.8, so retro takes 0.8.
    const float q = Dot3f(thrustAxis_, t);
    const float r = q + 0.5f * s * u;
    driveVector = oVector4(std::max(r, 0.0f), 0.5f, 0.5f, 0.5f);
    retro = std::max(-r, 0.0f);
    // Backward demand adds nothing, yet turning still can: with m 0.3, q 0.5 gives about 0.27 and
    // q -1 gives 0.1.
    w = s > kTrailSpeed ? std::max(q / 3.0f, 0.0f) + m / 3.0f : 0.0f;
  }
  const auto* state = ship_.GetInterfacePlain<IDriveState>();
  lastDriveState_ = state != nullptr ? state->GetState() : 0;
  // Placed after w is computed, which keeps the override out of the trails. It applies even while
  // inactive, and the drive's other lanes become 0.
  if (overrideActive_) {
    const float value = Clamp(overrideValue_, 0.0f, 1.0f);
    driveVector = oVector4(value, 0.0f, 0.0f, 0.0f);
    retro = value;
  }
  const float thrustValue = Clamp(driveVector.x(), 0.0f, 1.0f);
  if (thrust != nullptr) *thrust = thrustValue;
  if (drive != nullptr) *drive = driveVector;
  if (thrustParam_ != nullptr) *thrustParam_ = thrustValue;

  // The trails follow their raw flag only once it has held one value for
  // longer than the debounce.
  const bool oldRaw = trailRaw_;
  trailRaw_ = w > kTrailDriver;
  if (trailTimer_ > kTrailDebounce) trailOn_ = trailRaw_;
  if (trailRaw_ != oldRaw) trailTimer_ = 0.0f;
  trailTimer_ += dt;
  const float s = properties != nullptr ? properties->GetSignedSpeedProportion() : 0.0f;
  // The floor keeps a lit trail's target above 0 even when w drops to 0; zero or reverse speed
  // sends it to 0 whatever trailOn_ says.
  const float target = trailOn_ && s > 0.0f ? Clamp(w, kTrailFloor, 1.0f) : 0.0f;
  if (trailsParam_ != nullptr) *trailsParam_ = Approach(*trailsParam_, target, kTrailRate * dt);
  if (retroThrustParam_ != nullptr) *retroThrustParam_ = Clamp(retro, 0.0f, 1.0f);
}

void ShipThrusterVisuals::UpdateControlSurfaces(float dt) {
  if (Inactive()) return;
  const auto* control = ship_.GetInterfacePlain<IShipControl>();
  if (control == nullptr) return;
  const oVector4 d(control->controls[IShipControl::kDemandPitch].x(), control->controls[IShipControl::kDemandYaw].x(),
                   control->controls[IShipControl::kDemandRoll].x());
  // Through the half turn, demands (0.5, 0, 0.25) give pitch 0.5, as the two negations cancel, yaw
  // 0 and roll -0.25.
  pitchTarget_ = Clamp(Dot3f(-mount_.rows[0], d), -1.0f, 1.0f);
  yawTarget_ = Clamp(Dot3f(mount_.rows[1], d), -1.0f, 1.0f);
  rollTarget_ = Clamp(Dot3f(mount_.rows[2], d), -1.0f, 1.0f);
  const float step = kControlRate * dt;
  // The rig's own value is the starting point; the member only mirrors the result. At dt 0.1 the
  // step is 0.2, so 0 moves to 0.2 toward a target of 0.5.
  if (pitchControl_ != nullptr) *pitchControl_ = pitchValue_ = Approach(*pitchControl_, pitchTarget_, step);
  if (yawControl_ != nullptr) *yawControl_ = yawValue_ = Approach(*yawControl_, yawTarget_, step);
  if (rollControl_ != nullptr) *rollControl_ = rollValue_ = Approach(*rollControl_, rollTarget_, step);
}
