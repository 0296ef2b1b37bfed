/*
 * Turns command records into yaw, pitch, roll and thrust demands on the ship's control, once per
 * update. The constructors look up the ship's services and bind the record's spec and gains;
 * Start, where a target matters, fetches the target state before joining the update list, so the
 * first update already has it. Attitude comes from a wanted orientation that is steered towards,
 * from a table of timed steps, or from both added together. Thrust may pass through obstacle
 * avoidance on its way out. Every Update here returns false.
 */
#include "game/ai_pilots/orientation_commands.h"

#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/rotation_override.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "game/physics/physics_system_interface.h"

namespace {

template <class I>
I* ServiceOf(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

RecipeShip RecipeShipOf(IActivityOwner* owner) {
  RecipeShip ship;
  ship.control = ServiceOf<IShipControl>(owner);
  ship.location = ServiceOf<ILocation>(owner);
  ship.avoidance = ServiceOf<IObstacleAvoidance>(owner);
  return ship;
}

// Control and location are passed in so that the steering and the rest of the command work on the
// same ones.
SteeringShip SteeringShipOf(IActivityOwner* owner, IShipControl* control, const ILocation* location) {
  SteeringShip ship;
  ship.control = control;
  ship.location = location;
  ship.drive = ServiceOf<IDriveProperties>(owner);
  ship.rotationOverride = ServiceOf<IRotationOverride>(owner);
  // Read once at construction, so a later change of the physics step is not seen by the command.
  ship.physicsFrame = PhysicsFrameOf(owner);
  return ship;
}

// The OrientationSpec at +4 and the gain block at +24 of an orientation record; null
// when the block is shorter.
const OrientationSpec* SpecOf(const Activity& activity) {
  // The spec starts at word 1 and the gains at word 6, so a record shorter than 9 parameters
  // cannot hold both. Both functions make the same test, so spec and gains are either both there
  // or both null.
  if (activity.Block() == nullptr || activity.ParamCount() < 9) return nullptr;
  return reinterpret_cast<const OrientationSpec*>(activity.Block() + 1);
}
const float* GainsOf(const Activity& activity) {
  if (activity.Block() == nullptr || activity.ParamCount() < 9) return nullptr;
  return reinterpret_cast<const float*>(activity.Block() + 6);
}

// Without avoidance the thrust goes through unchanged, and the boost flag is left alone.
oVector4 ThrustThroughAvoidance(const RecipeShip& ship, oVector4 thrust, bool* boost) {
  return ship.avoidance != nullptr ? ship.avoidance->Blend(thrust, boost) : thrust;
}

}  // namespace

float PhysicsFrameOf(IActivityOwner* owner) {
  const IPhysicsSystem* physics = ServiceOf<IPhysicsSystem>(owner);
  if (physics == nullptr) return 0.0f;
  const oVector4 step = physics->GetStepLength();
  return step.x() * step.y();
}

// Plays one step per call and moves on when the ship has turned far enough or the step has run too
// long. Progress lives in step_, turned_ and time_, so the caller has to pass the same table each
// time. After the last step the attitude demands are no longer written here, but the last thrust
// still is.
void ManeuverPlayback::Play(const RecipeShip& ship, const ManeuverStep* steps, uint32_t count, float dt,
                            bool addToCurrent) {
  if (ship.control == nullptr) return;
  IShipControl& control = *ship.control;
  if (steps != nullptr && step_ < count) {
    const ManeuverStep& s = steps[step_];
    // The bases are read before the first write. With 0.25 already demanded in yaw and a step of
    // 0.5, 0.75 is passed on; without adding it is 0.5.
    const float base[3] = {addToCurrent ? control.controls[IShipControl::kDemandYaw].x() : 0.0f,
                           addToCurrent ? control.controls[IShipControl::kDemandPitch].x() : 0.0f,
                           addToCurrent ? control.controls[IShipControl::kDemandRoll].x() : 0.0f};
    WriteDemand(control, IShipControl::kDemandYaw, base[0] + s.yaw);
    WriteDemand(control, IShipControl::kDemandPitch, base[1] + s.pitch);
    WriteDemand(control, IShipControl::kDemandRoll, base[2] + s.roll);
    const bool thrusting = s.thrust != 0;
    // Kept in a member because the writes at the end also run after the last step. A step that
    // does not thrust clears all three, so nothing is carried over from the step before.
    thrust_[0] = thrusting ? s.lateral : 0.0f;
    thrust_[1] = thrusting ? s.vertical : 0.0f;
    thrust_[2] = thrusting ? s.forward : 0.0f;
    // Stays zero when the step names no axis from 1 to 3 or the ship has no location. turned_ then
    // does not grow, and a step with a threshold of 0 or more ends by time alone.
    oVector4 axis = oVector4::Zero();
    if (ship.location != nullptr && s.progressAxis >= 1 && s.progressAxis <= 3) {
      oMatrix44 transform;
      ship.location->GetTransform(&transform);
      axis = transform.rows[s.progressAxis - 1];
    }
    oVector4 spin = oVector4::Zero();
    if (ship.location != nullptr) ship.location->GetAngularVelocity(&spin);
    // The part of the spin about the chosen ship axis, summed over time. Turning back takes away
    // from it.
    turned_ += Dot3f(spin, axis) * dt;
    time_ += dt;
    // The sign of the threshold gives the direction. At a spin of -0.5 and a dt of 0.1 each call
    // adds -0.05, so a threshold of -1.57 is passed on the 32nd call, at -1.6.
    const bool turnedEnough = s.threshold < 0.0f ? turned_ < s.threshold : turned_ > s.threshold;
    if (turnedEnough || time_ > s.maxDuration) {
      ++step_;
      // Angle and time start from zero for each step; what went beyond the threshold is not
      // carried over.
      turned_ = 0.0f;
      time_ = 0.0f;
      if (step_ >= count) ++completions_;
    }
  } else {
    // Also counts each call after the last step, and each call with no table or an empty one, so
    // the number goes on rising and is no count of full runs.
    ++completions_;
  }
  // The stored thrust is left as the step gave it; avoidance is blended in afresh on each call,
  // also when the steps are over.
  const oVector4 t = ThrustThroughAvoidance(ship, oVector4(thrust_[0], thrust_[1], thrust_[2], 0.0f), nullptr);
  WriteDemand(control, IShipControl::kDemandUp, t.y());
  WriteDemand(control, IShipControl::kDemandRight, t.x());
  WriteDemand(control, IShipControl::kDemandForward, t.z());
}

SetOrientation::SetOrientation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words) {
  steering_ = SteeringShipOf(owner, ServiceOf<IShipControl>(owner), ServiceOf<ILocation>(owner));
  targeting_ = ServiceOf<ITargetCalculation>(owner);
  attitude_.SetGains(GainsOf(*this));
  directions_.Bind(steering_.location, nullptr);
  directions_.SetSpec(SpecOf(*this));
}

void SetOrientation::Start() {
  directions_.SetTarget(targeting_ != nullptr ? targeting_->GetTargetState(0) : nullptr);
  JoinList();
}

bool SetOrientation::Update(float dt) {
  oMatrix33 wanted;
  directions_.BuildOrientation(&wanted);
  attitude_.Steer(steering_, dt, wanted);
  return false;
}

ExecuteManeuver::ExecuteManeuver(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), ship_(RecipeShipOf(owner)) {}

bool ExecuteManeuver::Update(float dt) {
  const uint32_t count = Param(1);
  playback_.Play(ship_, DataTable<ManeuverStep>(Param(0), count), count, dt, false);
  return false;
}

SetOrientationExecuteManeuver::SetOrientationExecuteManeuver(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : UpdatingActivity(owner, block, words), ship_(RecipeShipOf(owner)) {
  steering_ = SteeringShipOf(owner, ship_.control, ship_.location);
  targeting_ = ServiceOf<ITargetCalculation>(owner);
  attitude_.SetGains(GainsOf(*this));
  directions_.Bind(steering_.location, nullptr);
  directions_.SetSpec(SpecOf(*this));
}

void SetOrientationExecuteManeuver::Start() {
  directions_.SetTarget(targeting_ != nullptr ? targeting_->GetTargetState(0) : nullptr);
  JoinList();
}

// Steering must come first: it writes the attitude demands that the playback then reads and adds
// its step to. The other way round the steps would have no steering to build on.
bool SetOrientationExecuteManeuver::Update(float dt) {
  oMatrix33 wanted;
  directions_.BuildOrientation(&wanted);
  attitude_.Steer(steering_, dt, wanted);
  // The spec and the gains take up the parameters before 9, so the step table follows them here,
  // while ExecuteManeuver has it at 0.
  const uint32_t count = Param(10);
  playback_.Play(ship_, DataTable<ManeuverStep>(Param(9), count), count, dt, true);
  return false;
}

SetThrusters::SetThrusters(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      ship_(RecipeShipOf(owner)),
      drive_(ServiceOf<IDriveProperties>(owner)),
      targeting_(ServiceOf<ITargetCalculation>(owner)) {}

void SetThrusters::Start() {
  target_ = targeting_ != nullptr ? targeting_->GetTargetState(0) : nullptr;
  JoinList();
}

bool SetThrusters::Update(float) {
  if (ship_.control == nullptr) return false;
  IShipControl& control = *ship_.control;
  // One word holds four byte-wide settings, lowest first: enabled, scaling, avoidance, boost.
  // 0x00010101 means enabled, scaled by distance, through avoidance and without boost.
  const uint32_t flags = Param(0);
  const bool enabled = (flags & 0xFFu) != 0;
  const uint8_t scaling = static_cast<uint8_t>(flags >> 8);
  const bool useAvoidance = ((flags >> 16) & 0xFFu) != 0;
  bool boost = ((flags >> 24) & 0xFFu) != 0;
  // Switched off, the command still writes zeros on every update, which holds the thrusters still
  // against demands left from before.
  if (!enabled) {
    control.boostInput = false;
    WriteDemand(control, IShipControl::kDemandForward, 0.0f);
    WriteDemand(control, IShipControl::kDemandRight, 0.0f);
    WriteDemand(control, IShipControl::kDemandUp, 0.0f);
    return false;
  }
  float k = 1.0f;
  // Scales the thrust by distance over top speed: 600 away at a top speed of 300 gives k = 2, so a
  // parameter of 0.5 becomes 1.0.
  if (scaling == 1) {
    oMatrix44 targetWorld = oMatrix44::Identity(), local;
    targetWorld.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // The translation is set again after a failed call in case the call had already written to it.
    if (target_ != nullptr && !target_->GetTargetTransforms(&targetWorld, &local)) {
      targetWorld.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    oMatrix44 own = oMatrix44::Identity();
    if (ship_.location != nullptr) ship_.location->GetTransform(&own);
    const FlightCharacteristics* flight = drive_ != nullptr ? drive_->GetCharacteristics() : nullptr;
    const float topSpeed = flight != nullptr ? flight->scalars[FlightWords::kMaxSpeed] : 0.0f;
    k = Length3f(ClearW(targetWorld.translation - own.translation)) / topSpeed;
  }
  oVector4 t(ParamFloat(1) * k, ParamFloat(2) * k, ParamFloat(3) * k, 0.0f);
  // Avoidance is given the boost flag by pointer and may change it, so boostInput is written only
  // afterwards.
  if (useAvoidance && ship_.avoidance != nullptr) t = ship_.avoidance->Blend(t, &boost);
  control.boostInput = boost;
  WriteDemand(control, IShipControl::kDemandRight, t.x());
  WriteDemand(control, IShipControl::kDemandUp, t.y());
  WriteDemand(control, IShipControl::kDemandForward, t.z());
  return false;
}

IdleFlight::IdleFlight(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), ship_(RecipeShipOf(owner)), unit_(ServiceOf<IUnitController>(owner)) {}

// Holds the attitude demands at zero and lets avoidance alone move the ship. Without avoidance, a
// location or a unit with a pilot, the thrust is zero as well.
bool IdleFlight::Update(float) {
  if (ship_.control == nullptr) return false;
  IShipControl& control = *ship_.control;
  WriteDemand(control, IShipControl::kDemandYaw, 0.0f);
  WriteDemand(control, IShipControl::kDemandPitch, 0.0f);
  WriteDemand(control, IShipControl::kDemandRoll, 0.0f);
  oVector4 t = oVector4::Zero();
  if (ship_.avoidance != nullptr && unit_ != nullptr && unit_->GetPilot() != nullptr && ship_.location != nullptr) {
    const oVector4 c = ship_.avoidance->GetScaledAvoidance();
    oMatrix44 rows;
    ship_.location->GetTransform(&rows);
    // The avoidance vector is projected on the ship's own axes, because the demands are meant
    // along those. If row 2 points along world x, a vector of (0.3, 0, 0) becomes 0.3 forward.
    t = oVector4(Dot3f(c, rows.rows[0]), Dot3f(c, rows.rows[1]), Dot3f(c, rows.rows[2]), 0.0f);
  }
  WriteDemand(control, IShipControl::kDemandUp, t.y());
  WriteDemand(control, IShipControl::kDemandRight, t.x());
  WriteDemand(control, IShipControl::kDemandForward, t.z());
  return false;
}
