/*
 * Flies an AI ship relative to a target: chasing, facing, tailing, keeping a distance, arriving,
 * fleeing or thrusting to a point. Construction looks up the ship's interfaces through the owner,
 * Start fetches the target states and joins the activity list, and Update turns the ship's and
 * target's transforms into a wanted direction and velocity. The flying commands put the result
 * into one shared ship control as thrust demands, and some add a boost flag or steer the attitude,
 * so two of them running at once overwrite each other's demands. TargetBehindObject writes no
 * demands; it moves the point held by target state 0.
 */
#include "game/ai_pilots/pursuit_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/basic_commands.h"
#include "game/ai_pilots/control_demands.h"
#include "game/ai_pilots/orientation_commands.h"
#include "game/ai_pilots/weapon_commands.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/rotation_override.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr float kPursuitRadiansPerDegree = 0.017453292f;
// Keeps FlyToTarget's approach law from dividing by an axis share of nearly zero.
constexpr float kFloatEpsilon = std::numeric_limits<float>::epsilon();

// Not clamped: a share outside 0 to 1 goes past the ends, so a pilot skill above 1 would give more
// than the second value.
float Lerp(float a, float b, float s) { return a + (b - a) * s; }

float FloatParam(const Activity& activity, uint32_t n) { return activity.ParamFloat(n); }

// The byte at a record offset (offset 4 is the first byte of parameter 0).
uint8_t RecordByte(const Activity& activity, uint32_t offset) {
  // Offsets start at 4 and parameters are 4 bytes wide, so offset 13 is (13 - 4) / 4 = parameter
  // 2, shifted by 8 x (13 % 4) = 8 bits, its second byte. An offset below 4 would wrap round, as
  // the arithmetic is unsigned.
  const uint32_t word = activity.Param((offset - 4) / 4);
  return static_cast<uint8_t>(word >> (8 * (offset % 4)));
}

// Sets the first three gains only; the fourth, which FlyToTarget and FlyFromTarget load from their
// records, stays as it is.
void SetCommonGain(float* gains, float value) { gains[0] = gains[1] = gains[2] = value; }

// The unit vector along v, or the fallback when v has no finite direction.
oVector4 UnitOr(oVector4 v, oVector4 fallback) {
  // The comparison also fails for NaN, so a broken vector ends in the fallback. The fallback is
  // returned as given, so a caller that passes zero gets a zero vector and not a unit one.
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? ClearW(v) * (1.0f / length) : fallback;
}

// The rows are the ship's right, up and forward axes, so the result reads x right, y up, z
// forward, the layout WriteThrust expects.
oVector4 InShipAxes(const oMatrix44& own, oVector4 v) {
  return oVector4(Dot3f(v, own.rows[0]), Dot3f(v, own.rows[1]), Dot3f(v, own.rows[2]), 0.0f);
}

bool IsShipModule(const GameObjectHandle& object) { return object.GetInterface<IModuleIdentity>() != nullptr; }

}  // namespace

// A missing unit controller or pilot counts as skill 0, which ChaseGainScale turns into its lowest
// gain.
float PilotSkillOf(const IUnitController* unit) {
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  return pilot != nullptr ? pilot->GetSkill() : 0.0f;
}

// Exactly 0 is a case of its own: the result steps from 0.2 at skill 0 to just over 0.5 for the
// smallest positive skill, then climbs evenly to 1.0 at skill 1.
float ChaseGainScale(float skill) { return skill == 0.0f ? 0.2f : 0.5f + 0.5f * skill; }

// Any lookup may come back null. ReadFrame insists on the control, location and drive; the other
// interfaces are optional, and the code that uses them tests them first.
template <class T>
PursuitCommand<T>::PursuitCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words, int32_t listId)
    : UpdatingActivity<T>(owner, block, words, listId) {
  // The gains are handed over once, here. The commands later write new values into gains_ in place
  // and do not call SetGains again.
  attitude_.SetGains(gains_);
  if (owner == nullptr) return;
  targeting_ = owner->LookupInterface<ITargetCalculation>();
  unit_ = owner->LookupInterface<IUnitController>();
  control_ = owner->LookupInterface<IShipControl>();
  drive_ = owner->LookupInterface<IDriveProperties>();
  blackboard_ = owner->LookupInterface<GenericParamTable>();
  location_ = owner->LookupInterface<ILocation>();
  avoidance_ = owner->LookupInterface<IObstacleAvoidance>();
  heat_ = owner->LookupInterface<ShipHeatState>();
  rotationOverride_ = owner->LookupInterface<IRotationOverride>();
  physics_ = owner->LookupInterface<IShipPhysics>();
  physicsFrame_ = PhysicsFrameOf(owner);
  // Only the ship's own side is bound here; a command that aims through directions_ must give it a
  // target in Start.
  directions_.Bind(location_, nullptr);
}

template <class T>
SteeringShip PursuitCommand<T>::Steering() const {
  SteeringShip ship;
  ship.control = control_;
  ship.location = location_;
  ship.drive = drive_;
  ship.rotationOverride = rotationOverride_;
  ship.physicsFrame = physicsFrame_;
  return ship;
}

// The gate for an update. Once it has returned true, control_, location_, drive_ and the frame's
// flight figures are known to be non-null, and the callers use them without further tests.
template <class T>
bool PursuitCommand<T>::ReadFrame(PursuitFrame* frame) const {
  if (control_ == nullptr || location_ == nullptr || drive_ == nullptr) return false;
  frame->flight = drive_->GetCharacteristics();
  if (frame->flight == nullptr) return false;
  location_->GetTransform(&frame->own);
  // Without a target state the frame keeps this identity transform at the origin with zero
  // velocity. A command that must not fly by that has to test the target itself, as FlyFromTarget
  // does.
  frame->target = oMatrix44::Identity();
  frame->target.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  frame->targetVelocity = oVector4::Zero();
  if (target_ != nullptr) {
    oMatrix44 local;
    // A failed call may have left the matrix partly written, so it is put back to identity. The
    // local transform is needed for the call only.
    if (!target_->GetTargetTransforms(&frame->target, &local)) frame->target = oMatrix44::Identity();
    target_->GetTargetVelocity(&frame->targetVelocity);
  }
  return true;
}

template <class T>
ApproachAccelerations PursuitCommand<T>::Accelerations(const PursuitFrame& frame) const {
  const float* w = frame.flight->scalars;
  ApproachAccelerations accelerations;
  accelerations.lateral = w[FlightWords::kLateralAcceleration];
  accelerations.forward = w[FlightWords::kForwardAcceleration];
  accelerations.reverse = w[FlightWords::kReverseAcceleration];
  // Whatever the name says, this value is used as a factor on linear accelerations; FaceTarget and
  // ThrustToTarget multiply by it in the same way.
  accelerations.thrusterFactor = drive_->GetAngularAccelerationCurveValue().x();
  return accelerations;
}

// Shared by ChaseTarget and HoldDistanceFromTarget: works out the approach velocity in ship axes,
// decides on boost, lets the avoidance alter both, then writes the demands. It only moves the
// ship; the callers steer the nose afterwards.
template <class T>
void PursuitCommand<T>::ApproachPoint(const PursuitFrame& frame, oVector4 point, bool writeBoost) {
  const oMatrix44& own = frame.own;
  const auto inShipAxes = [&own](oVector4 v) {
    return oVector4(Dot3f(v, own.rows[0]), Dot3f(v, own.rows[1]), Dot3f(v, own.rows[2]), 0.0f);
  };
  const oVector4 toPoint = ClearW(point - own.translation);
  const float* w = frame.flight->scalars;
  const ApproachAccelerations accelerations = Accelerations(frame);
  const oVector4 d = inShipAxes(toPoint);
  oVector4 velocity = ApproachVelocity(d, inShipAxes(frame.targetVelocity), accelerations);
  const float distance = Length3f(toPoint);
  BoostQuery query;
  // The cosine of the angle between the nose and the point. A point at (30, 0, 40) in ship axes is
  // 50 away and gives 40 / 50 = 0.8, below the 0.9 threshold; a point at the ship itself gives 0
  // and not a division by zero.
  query.coneCosine = distance > 0.0f ? d.z() / distance : 0.0f;
  query.coneThreshold = 0.9f;
  query.heatLevel = heat_ != nullptr ? heat_->GetHeatLevel() : 0.0f;
  query.forwardDistance = d.z();
  query.boostSpeed = drive_->GetBoostSpeed().x();
  query.boostDuration = drive_->GetBoostDuration().x();
  // Decided before the avoidance runs, since Blend takes the flag by address and has to see it.
  bool boost = IsBoostWanted(query);
  if (avoidance_ != nullptr) velocity = avoidance_->Blend(velocity, &boost);
  VelocityToDemands(*control_, velocity, w[FlightWords::kMaxSpeed], writeBoost && boost);
}

template <class T>
bool PursuitCommand<T>::RadiusOf(const GameObjectHandle& object, float* radius) {
  const IShipPhysics* physics = object.GetInterface<IShipPhysics>();
  // The caller's value is left untouched on failure, so callers preset the radius they want for an
  // object without physics: 10 in GetBehindTarget, 0 elsewhere.
  if (physics == nullptr) return false;
  *radius = physics->GetBoundingRadius().x();
  return true;
}

// Takes a demand in ship axes, not world axes, and needs a non-null control_.
template <class T>
void PursuitCommand<T>::WriteThrust(oVector4 demand) {
  WriteDemand(*control_, IShipControl::kDemandRight, demand.x());
  WriteDemand(*control_, IShipControl::kDemandUp, demand.y());
  WriteDemand(*control_, IShipControl::kDemandForward, demand.z());
}

template <class T>
ITargetState* PursuitCommand<T>::TargetingState(uint32_t index) const {
  // Most commands fly by state 0. GetBehindTarget is different: it reads its target from state 1
  // and writes its own aim point into state 0.
  return targeting_ != nullptr ? targeting_->GetTargetState(index) : nullptr;
}

ChaseTarget::ChaseTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void ChaseTarget::Start() {
  // Skill is sampled at Start, so a change of skill while the command runs has no effect until it
  // starts again.
  gainScale_ = ChaseGainScale(PilotSkillOf(unit_));
  SetCommonGain(gains_, gainScale_);
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
}

bool ChaseTarget::Update(float dt) {
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  // The chase point lies the mean of the near and far distances behind the
  // target.
  const float behind = 0.5f * (FloatParam(*this, 0) + FloatParam(*this, 1));
  // Row 2 is the target's forward axis, so subtracting it goes behind the target: distances of 200
  // and 400 put the point 300 back.
  ApproachPoint(frame, frame.target.translation - ClearW(frame.target.rows[2]) * behind, true);
  // The thrust has already been written at this point; only the steering is left out while a ship
  // is close ahead.
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.AimDirection();
  const float c = Dot3f(aim, frame.own.rows[2]);
  // Softens the steering as the nose comes onto the aim. Up to a cosine of 0.5 the gain is full;
  // at 0.75 k is 0.5 and the gain 1 - 0.25 = 0.75 of gainScale_; at 1 it would reach zero, so the
  // floor of 0.1 keeps some correction.
  const float k = 2.0f * std::max(0.0f, c - 0.5f);
  SetCommonGain(gains_, std::max(0.1f, (1.0f - k * k) * gainScale_));
  attitude_.Steer(Steering(), dt, BuildBasis(static_cast<uint8_t>(BasisKind::kZY), aim, frame.own.rows[0]));
  return false;
}

FaceTarget::FaceTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void FaceTarget::Start() {
  const float s = PilotSkillOf(unit_);
  // The spread shrinks with skill: skill 0 draws the unaligned speed from 0.35 to 0.65, skill 1
  // gives exactly 0.5. It is drawn once for each Start.
  const float b = 0.15f * (1.0f - s);
  unalignedSpeed_ = RandomFloatRange(0.5f - b, 0.5f + b);
  alignedSpeed_ = Lerp(FloatParam(*this, 0), FloatParam(*this, 1), s);
  gainScale_ = ChaseGainScale(s);
  SetCommonGain(gains_, gainScale_);
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
}

// Zeroes the six thrust and rotation demands, so the last update's values do not go on driving the
// ship once the command has ended.
void FaceTarget::Stop() {
  if (control_ != nullptr) {
    const int order[] = {IShipControl::kDemandUp,  IShipControl::kDemandRight, IShipControl::kDemandForward,
                         IShipControl::kDemandYaw, IShipControl::kDemandRoll,  IShipControl::kDemandPitch};
    for (int channel : order) WriteDemand(*control_, channel, 0.0f);
  }
  LeaveList();
}

bool FaceTarget::Update(float dt) {
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  // Three separate flags packed into the low three bytes of parameter 2; any non-zero byte counts
  // as set.
  const bool boostAllowed = RecordByte(*this, 12) != 0;
  const bool useAvoidance = RecordByte(*this, 13) != 0;
  const bool turnAway = RecordByte(*this, 14) != 0;
  const oMatrix44& own = frame.own;
  const oVector4 forward = ClearW(own.rows[2]);
  const oVector4 toTarget = ClearW(frame.target.translation - own.translation);
  const float distance = Length3f(toTarget);
  // Without a target state this is an empty handle, used below for the module test and the radius.
  const GameObjectHandle object = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  oVector4 velocity;
  location_->GetVelocity(&velocity);

  oVector4 u;
  oVector4 hint = ClearW(own.rows[0]);
  if (turnAway) {
    // With ship and target at the same place there is no direction away, so the world's z axis is
    // taken.
    u = UnitOr(-toTarget, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
    // Off the nose of a ship: slide out of its cone sideways rather than
    // flee along it.
    if (!IsShipModule(object) && Dot3f(u, frame.target.rows[2]) > 0.5f) {
      // The cross product is at right angles to both the target's right axis and the escape line.
      // Its sign is arbitrary, so the next line picks the side the ship is already drifting
      // towards, and it does not have to cancel its own motion first.
      u = Cross3(ClearW(frame.target.rows[0]), u);
      if (Dot3f(u, velocity) < 0.0f) u = -u;
    }
  } else {
    u = directions_.AimDirection();
    // Break off from a large target that the ship could not stop short of.
    const float speed = std::max(0.001f, Length3f(ClearW(velocity)));
    const float reverse =
        frame.flight->scalars[FlightWords::kReverseAcceleration] * drive_->GetAngularAccelerationCurveValue().x();
    // The test below compares times, which amounts to distance < speed squared / reverse, twice
    // the true braking distance. At speed 100 with reverse 25 it trips inside 400, while stopping
    // takes 200, which leaves room for the turn.
    const float timeToReach = distance / speed;
    const float timeToStop = speed / std::max(0.001f, reverse);
    float targetRadius = 0.0f;
    const bool hasRadius = RadiusOf(object, &targetRadius);
    const float ownRadius = physics_ != nullptr ? physics_->GetBoundingRadius().x() : 0.0f;
    // Also needs the nose within a cosine of 0.8 of the aim. A target without a radius counts as
    // large, and one up to four times the ship's own radius is not broken off from. Without own
    // physics the own radius is 0, so a target with any positive radius is large.
    if (timeToReach < timeToStop && Dot3f(u, forward) > 0.8f && (!hasRadius || targetRadius > 4.0f * ownRadius)) {
      u = UnitOr(-toTarget, forward);
      // The aim has just been reversed; reversing the second axis with it keeps their cross
      // product on the same side, so the break-off does not also ask for a roll upside down.
      hint = -hint;
    }
  }
  const oMatrix33 wanted = BuildBasis(static_cast<uint8_t>(BasisKind::kZY), u, hint);

  const float c = std::max(0.0f, Dot3f(u, forward));
  // Runs from 0 at a cosine of 0.9 to almost exactly 1 at 1. With an unaligned speed of 0.5 and an
  // aligned one of 1.0, a cosine of 0.95 gives k = 0.5 and a forward demand of 0.75.
  const float k = std::max(0.0f, c - 0.9f) * 9.999998f;
  oVector4 demand(0.0f, 0.0f, unalignedSpeed_ + (alignedSpeed_ - unalignedSpeed_) * k, 0.0f);

  bool boost = boostAllowed && c > 0.8f && (heat_ == nullptr || heat_->GetHeatLevel() < 1.0f);
  // A target within 60 degrees of the nose must be at least one and a half boost lengths away:
  // boost speed 300 for 4 s asks for 1800. When the ship flies away from the target the check does
  // not apply.
  if (boost && distance > 0.0f && Dot3f(toTarget, forward) / distance > 0.5f) {
    boost = distance >= 1.5f * drive_->GetBoostSpeed().x() * drive_->GetBoostDuration().x();
  }
  if (useAvoidance && avoidance_ != nullptr) demand = avoidance_->Blend(demand, &boost);
  // A ship close ahead suspends steering only when the record asks for avoidance; the thrust below
  // is written either way.
  if (!(useAvoidance && avoidance_ != nullptr && avoidance_->IsShipCloseAhead())) {
    SetCommonGain(gains_, std::max(0.1f, (1.0f - k * k) * gainScale_));
    attitude_.Steer(Steering(), dt, wanted);
  }
  // Written in every full update, so a boost that is no longer wanted is cleared too.
  control_->boostInput = boost;
  SetAssistedFlight(*control_);
  WriteThrust(demand);
  return false;
}

GetBehindTarget::GetBehindTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, 0) {
  gains_[0] = gains_[1] = gains_[2] = 1.0f;
  // The list id lies in the record, which can be read only once the base class has been built;
  // hence the 0 passed to the base and the id set afterwards.
  const int32_t listId = RecordByte(*this, 29);
  SetListId(listId);
}

void GetBehindTarget::Start() {
  const float s = PilotSkillOf(unit_);
  // Gains and speed scale are blended by skill between two record values each, not taken from
  // ChaseGainScale.
  SetCommonGain(gains_, Lerp(FloatParam(*this, 2), FloatParam(*this, 3), s));
  speedScale_ = Lerp(FloatParam(*this, 0), FloatParam(*this, 1), s);
  const float a = FloatParam(*this, 4), b = FloatParam(*this, 5);
  // A smaller angle has the larger cosine, so the narrower cone is the one to enter and the wider
  // one the one to leave, whichever order the record gives them in. Angles of 20 and 40 degrees
  // give about 0.94 and 0.77.
  enterThreshold_ = std::cos(std::min(a, b) * kPursuitRadiansPerDegree);
  leaveThreshold_ = std::cos(std::max(a, b) * kPursuitRadiansPerDegree);
  target_ = TargetingState(1);
  navigation_ = TargetingState(0);
  JoinList();
}

bool GetBehindTarget::Update(float dt) {
  // The target: the combat target's object, or the ship that carries it
  // when it is a module.
  GameObjectHandle object = target_ != nullptr ? target_->GetTargetObject() : GameObjectHandle();
  // A module may point anywhere on its ship, so what counts as behind has to come from the
  // carrier's own transform.
  if (IsShipModule(object)) object = GameObject::ParentHandleOf(object);
  const ILocation* targetLocation = object.IsFullyLive() ? object.GetInterface<ILocation>() : nullptr;
  oMatrix44 world, local;
  // Only the success of the call matters; the transform used below is read from the object's
  // location.
  const bool valid = target_ != nullptr && target_->GetTargetTransforms(&world, &local);
  if (!valid || targetLocation == nullptr) {
    // Clears the aim point this command placed in state 0, so nothing keeps flying to a target
    // that is gone. This is the only path in these commands that returns true.
    if (navigation_ != nullptr) navigation_->SetTargetObject(GameObjectHandle());
    return true;
  }
  if (control_ == nullptr || location_ == nullptr || drive_ == nullptr) return false;
  const FlightCharacteristics* flight = drive_->GetCharacteristics();
  if (flight == nullptr) return false;
  // The floor keeps the divisions by top speed finite.
  const float topSpeed = std::max(0.25f, flight->scalars[FlightWords::kMaxSpeed]);
  oMatrix44 own, target;
  location_->GetTransform(&own);
  targetLocation->GetTransform(&target);
  oVector4 targetVelocity;
  targetLocation->GetVelocity(&targetVelocity);
  const oVector4 targetForward = ClearW(target.rows[2]);
  const oVector4 up = ClearW(own.rows[1]);

  // Behind, with hysteresis: h is 1 straight behind the target.
  const oVector4 fromShip = ClearW(target.translation - own.translation);
  // When ship and target coincide the direction is zero and h is 0, which is neither ahead nor
  // behind.
  const float h = Dot3f(targetForward, UnitOr(fromShip, oVector4::Zero()));
  // Between the two thresholds the flag keeps its last value. With cones of 20 and 40 degrees, a
  // ship 30 degrees off the tail (h about 0.87) stays in whichever phase it was in, so it does not
  // flicker between the two.
  if (h > enterThreshold_) behind_ = true;
  if (h < leaveThreshold_) behind_ = false;

  float radius = 10.0f;
  RadiusOf(object, &radius);
  // Nine target radii back: a radius of 20 puts the point 180 behind.
  oVector4 aim = target.translation - targetForward * (9.0f * radius);
  oVector4 demand;
  float a = 0.0f;
  oMatrix33 wanted;
  if (behind_) {
    oMatrix44 point = target;
    point.translation = SetW(aim, 1.0f);
    if (navigation_ != nullptr) navigation_->SetWorldTarget(object, point);
    const oVector4 toAim = ClearW(aim - own.translation);
    wanted = BuildBasis(static_cast<uint8_t>(BasisKind::kZX), toAim, up);
    // The target's velocity, as a fraction of the ship's top speed, is added to the direction, so
    // the ship keeps pace with the target as well as closing on the point.
    const oVector4 q = UnitOr(toAim, oVector4(0.0f, 0.0f, 1.0f, 0.0f)) + ClearW(targetVelocity) * (1.0f / topSpeed);
    a = Dot3f(own.rows[2], q);
    // Thrust eases off inside half a second's flight at top speed. With a top speed of 200 the
    // distance factor is 1 from 100 outward, 0.5 at 50, and not less than 0.1 close in.
    demand = InShipAxes(own, q) * (a * std::clamp(Length3f(toAim) / (0.5f * topSpeed), 0.1f, 1.0f) * speedScale_);
  } else {
    // Round the target's tail on the far side of the ship's up plane.
    aim = aim + up * (Dot3f(fromShip, up) > 0.0f ? -2.0f * radius : 2.0f * radius);
    const oVector4 toAim = ClearW(aim - own.translation);
    const oVector4 unit = UnitOr(toAim, oVector4::Zero());
    wanted = BuildBasis(static_cast<uint8_t>(BasisKind::kXY), ClearW(own.rows[0]), unit);
    // Both vectors have at most unit length, so a cannot exceed 0.5 here. It stays under the 0.7
    // that boost needs below, so this command asks for no boost of its own while rounding the
    // target.
    a = 0.5f * Dot3f(own.rows[2], unit);
    // Half thrust when the point is abeam or behind, full when it is dead ahead, fading in
    // proportion within one second's flight at top speed.
    demand = InShipAxes(own, unit) * ((std::max(0.0f, a) + 0.5f) * std::min(1.0f, Length3f(toAim) / topSpeed));
  }
  attitude_.Steer(Steering(), dt, wanted);
  bool boost = RecordByte(*this, 28) != 0 && a > 0.7f;
  if (avoidance_ != nullptr) demand = avoidance_->Blend(demand, &boost);
  WriteThrust(demand);
  control_->boostInput = boost;
  return false;
}

HoldDistanceFromTarget::HoldDistanceFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void HoldDistanceFromTarget::Start() {
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
  holdDistance_ = FloatParam(*this, 0);
  // A float on the blackboard under this name replaces the record's distance. It is read at Start
  // only, so a later change waits for the next Start. The leading :: picks the global type, since
  // inside an activity ParamFloat is a method.
  if (blackboard_ != nullptr) {
    if (const float* value = PayloadOf<::ParamFloat>(blackboard_->Get("HoldDistanceFromTarget:Dist").Get())) {
      holdDistance_ = *value;
    }
  }
}

bool HoldDistanceFromTarget::Update(float dt) {
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  // The point: the hold distance out from the target toward the ship (along
  // the ship's nose when the two coincide).
  const oVector4 fromTarget = ClearW(frame.own.translation - frame.target.translation);
  // Tested by hand because the fallback is the nose direction: a ship on top of its target still
  // gets a definite way out.
  const float apart = Length3f(fromTarget);
  const oVector4 away = apart > 0.0f && std::isfinite(apart) ? fromTarget * (1.0f / apart) : ClearW(frame.own.rows[2]);
  // The boost decision only feeds the avoidance: this command never boosts.
  ApproachPoint(frame, frame.target.translation + away * holdDistance_, false);
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.AimDirection();
  const float c = Dot3f(aim, frame.own.rows[2]);
  // Falls in a straight line, unlike ChaseTarget's squared curve, and takes no account of skill: a
  // cosine of 0.75 gives 0.5.
  SetCommonGain(gains_, std::max(0.1f, 1.0f - 2.0f * std::max(0.0f, c - 0.5f)));
  attitude_.Steer(Steering(), dt, BuildBasis(static_cast<uint8_t>(BasisKind::kZY), aim, frame.own.rows[0]));
  return false;
}

FlyToTarget::FlyToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, 0) {
  for (uint32_t i = 0; i < 4; ++i) gains_[i] = FloatParam(*this, i);
  const int32_t listId = RecordByte(*this, 75);
  SetListId(listId);
}

bool FlyToTarget::IsReadyToStart(ReadinessReporter& reporter) {
  // Only these two are checked before starting; a missing location is caught by ReadFrame, which
  // then makes each update do nothing.
  if (drive_ == nullptr) return ReportUnboundInterface(reporter, "IDriveProperties");
  if (control_ == nullptr) return ReportUnboundInterface(reporter, "IShipControl");
  return true;
}

void FlyToTarget::Start() {
  target_ = TargetingState(0);
  if (control_ != nullptr) {
    demands_[0] = control_->controls[IShipControl::kDemandForward].x();
    demands_[1] = control_->controls[IShipControl::kDemandRight].x();
    demands_[2] = control_->controls[IShipControl::kDemandUp].x();
  }
  JoinList();
  speedLimit_ = FloatParam(*this, 8);
  // Dropped first, so a link from an earlier run does not survive when the record names no entry.
  linkedLimit_.Reset();
  const char* name = DataText(Param(9));
  if (name != nullptr && name[0] != '\0' && blackboard_ != nullptr) linkedLimit_ = blackboard_->Get(name);
  if (blackboard_ != nullptr) {
    // Sampled once, unlike the linked limit, and used as the share of full demand when cruising
    // far from the target. Without the entry cruiseDemand_ keeps the value it had.
    if (const float* value = PayloadOf<::ParamFloat>(blackboard_->Get("AIPassThrough:MaxSpeedProp").Get())) {
      cruiseDemand_ = *value;
    }
  }
}

// The limit is a factor on the approach speed, not a speed. The linked value is read anew at each
// call. With 0.8 in the record and 0.5 linked the result is 0.5; with parameter 10 equal to 1 the
// linked value wins even when it is larger.
float FlyToTarget::CurrentSpeedLimit() const {
  const float* linked = linkedLimit_ ? PayloadOf<::ParamFloat>(linkedLimit_.Get()) : nullptr;
  if (linked == nullptr) return speedLimit_;
  return Param(10) == 1 ? *linked : std::min(speedLimit_, *linked);
}

// Three tests in turn, distance, relative speed and attitude, each switched off by a 0 in the
// record. The remaining distance is signed, so a ship that has overshot its stop point passes the
// first one.
bool FlyToTarget::HasArrived(const PursuitFrame& frame, float remaining, float topSpeed) const {
  const float arrivalTime = FloatParam(*this, 14);
  if (arrivalTime != 0.0f && !(remaining < arrivalTime * topSpeed)) return false;
  const float speedMatch = FloatParam(*this, 15);
  if (speedMatch != 0.0f) {
    oVector4 velocity;
    location_->GetVelocity(&velocity);
    if (!(Length3f(ClearW(velocity - frame.targetVelocity)) < speedMatch * topSpeed)) return false;
  }
  // The unit depends on the mode. In mode 0 it is an angle in radians, so 0.1 is about 6 degrees;
  // in mode 1 it is compared with 1 - cosine, so 0.1 is about 26 degrees. Other modes skip the
  // attitude test.
  const float tolerance = FloatParam(*this, 16);
  if (tolerance == 0.0f) return true;
  const oMatrix44& own = frame.own;
  switch (Param(13)) {
    case 0: {
      // The angle of the rotation from the ship's orientation to the
      // target's: cos = (trace - 1) / 2.
      float trace = 0.0f;
      // Dotting matching rows gives the trace of the rotation between the two frames: 3 when
      // aligned, 1 at 90 degrees. The clamp below matters because rounding can push the cosine
      // just past 1, where acos gives NaN.
      for (int i = 0; i < 3; ++i) trace += Dot3f(own.rows[i], frame.target.rows[i]);
      const float angle = std::acos(std::clamp(0.5f * (trace - 1.0f), -1.0f, 1.0f));
      return angle < tolerance;
    }
    case 1: {
      const oVector4 to = UnitOr(frame.target.translation - own.translation, ClearW(own.rows[2]));
      return 1.0f - Dot3f(own.rows[2], to) < tolerance;
    }
    default:
      return true;
  }
}

bool FlyToTarget::Update(float dt) {
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  if (target_ != nullptr) {
    const GameObjectHandle object = target_->GetTargetObject();
    // An object that is set but not yet going live is waited for: no demands are written in the
    // meantime.
    if (object.IsSet() && !object.IsGoingLiveOrLater()) return false;
  }
  const oMatrix44& own = frame.own;
  const oVector4 offset = ClearW(frame.target.translation - own.translation);
  const float distance = Length3f(offset);
  if (!std::isfinite(distance)) return false;

  const float* w = frame.flight->scalars;
  const float topSpeed = w[FlightWords::kMaxSpeed];
  const float scale = std::max(0.25f, topSpeed);
  const float reverse = w[FlightWords::kReverseAcceleration];
  // These two bytes work in reverse: 0 turns the avoidance and the approach law on, anything else
  // turns them off.
  const bool avoid = RecordByte(*this, 72) == 0 && avoidance_ != nullptr;
  const bool approachLaw = RecordByte(*this, 73) == 0;

  // The distance left to the stop point (to the target's surface in
  // surface mode).
  float stopDistance = FloatParam(*this, 12) * topSpeed;
  float surfaceOffset = 0.0f;
  if (Param(5) != 0) {
    if (physics_ != nullptr) stopDistance += physics_->GetBoundingRadius().x();
    float targetRadius = 0.0f;
    if (target_ != nullptr && RadiusOf(target_->GetTargetObject(), &targetRadius)) surfaceOffset = targetRadius;
  }
  // Signed: negative means inside the stop point. With 0.5 s at a top speed of 200, radii of 20
  // and 30 in surface mode and a distance of 500, it is 500 - 120 - 30 = 350.
  const float n = distance - stopDistance - surfaceOffset;
  remaining_ = n;
  const oVector4 toTarget = UnitOr(offset, ClearW(own.rows[2]));
  // The near phase starts at least as far out as the full-speed stopping time flown at top speed:
  // 200 with a reverse acceleration of 50 gives 4 s, or 800. Parameter 6 can only lengthen that
  // time.
  const float slowDown = topSpeed * std::max(FloatParam(*this, 6), topSpeed / std::max(0.001f, reverse));

  oVector4 demand;
  if (n > slowDown) {
    // Far: cruise for where the target will be when the ship gets there.
    phase_ = 0;
    // Leads by the flight time at top speed: 1000 left at 200 is 5 s, so a target moving at 30 is
    // met 150 further on.
    const oVector4 lead = frame.target.translation + ClearW(frame.targetVelocity) * (n / scale);
    const oVector4 toLead = UnitOr(lead - own.translation, toTarget);
    attitude_.TurnTowards(Steering(), toLead, dt);
    demand = InShipAxes(own, toLead);
    if (avoid) demand = avoidance_->Blend(demand, nullptr);
    // Scaled after the blend, so the cruise share holds back the avoidance's part as well.
    demand = demand * cruiseDemand_;
  } else {
    // Starting from the target's velocity means the ship ends up moving with the target, not
    // halting in space, when the remaining distance reaches zero.
    oVector4 velocity = ClearW(frame.targetVelocity);
    if (avoid) velocity += avoidance_->GetScaledAvoidance() * (0.5f * scale);
    if (approachLaw && distance > kFloatEpsilon) {
      // The acceleration the ship can give along the line to the target:
      // the least of its axes' accelerations over their share of it.
      const oVector4 along = InShipAxes(own, toTarget);
      // The starting maximum never survives: the direction has unit length, so at least one axis
      // share is well above epsilon. Shares of 0.6 sideways and 0.8 forward with accelerations 30
      // and 60 give min(50, 75) = 50.
      float a = std::numeric_limits<float>::max();
      const float lateral = w[FlightWords::kLateralAcceleration];
      const float forward =
          along.z() > 0.0f ? w[FlightWords::kForwardAcceleration] : w[FlightWords::kReverseAcceleration];
      if (std::fabs(along.z()) > kFloatEpsilon) a = std::min(a, forward / std::fabs(along.z()));
      if (std::fabs(along.x()) > kFloatEpsilon) a = std::min(a, lateral / std::fabs(along.x()));
      if (std::fabs(along.y()) > kFloatEpsilon) a = std::min(a, lateral / std::fabs(along.y()));
      const float sign = n > 0.0f ? 1.0f : (n < 0.0f ? -1.0f : 0.0f);
      // The braking law v = sqrt(2 a n): 100 left at an acceleration of 50 gives 100, times the
      // limit. The root is taken of the magnitude and the sign put back, so a ship inside the stop
      // point backs out.
      const float speed = sign * std::sqrt(std::fabs(n)) * std::sqrt(2.0f * a) * CurrentSpeedLimit();
      velocity += toTarget * speed;
    }
    const float maxSpeed = FloatParam(*this, 11);
    const float length = Length3f(velocity);
    // A maximum of 1 or less means no cap. The cap covers the whole velocity, the target's share
    // included.
    if (maxSpeed > 1.0f && length > maxSpeed) velocity = velocity * (maxSpeed / length);
    demand = InShipAxes(own, velocity) * (1.0f / scale);

    // Further out than parameter 7 seconds at top speed the nose follows the direction of travel;
    // closer in the ship takes up its final attitude.
    if (n > FloatParam(*this, 7) * topSpeed) {
      phase_ = 1;
      attitude_.TurnTowards(Steering(), UnitOr(velocity, toTarget), dt);
    } else {
      phase_ = 2;
      // The same parameter selects the attitude test in HasArrived, so a new mode has to be added
      // in both places. Unknown modes leave the attitude unsteered.
      switch (Param(13)) {
        case 0:
          attitude_.Steer(Steering(), dt,
                          oMatrix33{{frame.target.rows[0], frame.target.rows[1], frame.target.rows[2]}});
          break;
        case 1:
          attitude_.TurnTowards(Steering(), toTarget, dt);
          break;
        case 2:
          attitude_.Steer(Steering(), dt,
                          BuildBasis(static_cast<uint8_t>(BasisKind::kZY), offset, ClearW(frame.target.rows[0])));
          break;
        default:
          break;
      }
    }
  }
  SetAssistedFlight(*control_);
  WriteThrust(demand);
  // Goes up in every update in which the tests hold, not once for each arrival.
  if (Param(4) != 0 && HasArrived(frame, n, topSpeed)) ++arrivals_;
  return false;
}

FlyFromTarget::FlyFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {
  for (uint32_t i = 0; i < 4; ++i) gains_[i] = FloatParam(*this, i);
}

void FlyFromTarget::Start() {
  target_ = TargetingState(0);
  JoinList();
}

bool FlyFromTarget::Update(float dt) {
  oMatrix44 world, local;
  // Checked before ReadFrame, which would put an identity frame in place of a missing target and
  // have the ship flee from the origin. A lost target counts as completion.
  if (target_ == nullptr || !target_->GetTargetTransforms(&world, &local)) {
    ++completions_;
    return false;
  }
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  const float spread = FloatParam(*this, 4);
  timer_ -= dt;
  // New sideways offsets are drawn when the timer runs out, and the time to the next draw is
  // itself random, so the weaving has no fixed rhythm.
  if (timer_ <= 0.0f) {
    timer_ = RandomFloatRange(0.0f, FloatParam(*this, 5));
    jinkX_ = RandomFloatRange(0.0f, spread);
    jinkY_ = RandomFloatRange(0.0f, spread);
  }
  const oVector4 fromTarget = ClearW(frame.own.translation - frame.target.translation);
  attitude_.TurnTowards(Steering(), UnitOr(fromTarget, oVector4(1.0f, 0.0f, 0.0f, 0.0f)), dt);
  // Moves the draws from 0 to spread onto a range centred on zero: a spread of 0.6 gives -0.3 to
  // 0.3. Forward demand stays at full, with the nose turned away from the target.
  oVector4 demand(jinkX_ - 0.5f * spread, jinkY_ - 0.5f * spread, 1.0f, 0.0f);
  if (avoidance_ != nullptr) demand = avoidance_->Blend(demand, nullptr);
  WriteThrust(demand);
  // Far enough away (measured in the ship's own lengths, when it has them).
  const float finish = FloatParam(*this, 6);
  const float length = drive_->GetReferenceLength();
  // A finish of 0 or a ship without a reference length switches this test off. With a finish of 20
  // and a length of 30 it holds beyond 600.
  if (finish > 0.0f && length > 0.0f && Length3f(fromTarget) > finish * length) ++completions_;
  return false;
}

ThrustToTarget::ThrustToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, 0) {
  // The top byte of parameter 0; the three bytes below it are the flags that Update reads.
  const int32_t listId = RecordByte(*this, 7);
  SetListId(listId);
}

void ThrustToTarget::Start() {
  target_ = TargetingState(0);
  JoinList();
}

// Moves the ship by thrust alone and never steers its attitude, so another command is free to turn
// it.
bool ThrustToTarget::Update(float dt) {
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  const oMatrix44& own = frame.own;
  const float* w = frame.flight->scalars;
  const float topSpeed = w[FlightWords::kMaxSpeed];
  const float thruster = drive_->GetAngularAccelerationCurveValue().x();
  const float smoothing = FloatParam(*this, 3);
  const oVector4 point = SetW(frame.target.translation, 0.0f);
  // Must come before the smoothing: a single NaN mixed into stored_ would stay there in later
  // updates.
  if (!std::isfinite(Length3f(point))) return false;
  // The first frame starts the stored point on the target point rather
  // than at the origin.
  if (!primed_) {
    stored_ = point;
    primed_ = true;
  }
  // While holding, the stored point is frozen until the target strays further than this. Top speed
  // 200, factor 1 and smoothing 0.5 allow 100; beyond that the stored point jumps straight to the
  // target.
  if (hold_ && Length3f(point - stored_) > topSpeed * thruster * smoothing) {
    hold_ = false;
    stored_ = point;
  } else if (!hold_) {
    // Exponential smoothing that gives the same result at any frame rate: with smoothing 0.5 and a
    // step of 0.1 about 82% of the old point is kept. A smoothing of 0 follows the target
    // directly.
    const float keep = smoothing > 0.0f ? std::exp(-dt / smoothing) : 0.0f;
    stored_ = stored_ * keep + point * (1.0f - keep);
  }
  const oVector4 offset = ClearW(stored_ - own.translation);
  const oVector4 u = UnitOr(offset, oVector4::Zero());
  // Negative once the ship is inside the standoff distance, which turns the velocities below
  // outward.
  float d = Length3f(offset) - FloatParam(*this, 2) * topSpeed;
  if (RecordByte(*this, 4) != 0) {
    float radius = 0.0f;
    if (target_ != nullptr && RadiusOf(target_->GetTargetObject(), &radius)) d -= radius;
  }

  // Per ship axis: the stopping law toward the point d along the line.
  const oVector4 along = InShipAxes(own, u);
  const oVector4 shipOffset = along * d;
  const float gain = FloatParam(*this, 1);
  const float lateral = w[FlightWords::kLateralAcceleration];
  // With the point ahead the ship will have to brake with its reverse thrust, so that is what
  // limits the speed; with the point astern it is the forward thrust.
  const float z = d * along.z() > 0.0f ? w[FlightWords::kReverseAcceleration] : w[FlightWords::kForwardAcceleration];
  const float acc[3] = {lateral, lateral, z};
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const float di = shipOffset.Lane(i);
    const float sign = di > 0.0f ? 1.0f : (di < 0.0f ? -1.0f : 0.0f);
    // Each axis obeys its own braking law: an offset of 50, factor 1, acceleration 25 and gain 1
    // give sqrt(2500) = 50.
    v[i] = sign * std::sqrt(std::fabs(di)) * gain * std::sqrt(2.0f * thruster * acc[i]);
  }
  oVector4 velocity = ClearW(own.rows[0]) * v[0] + ClearW(own.rows[1]) * v[1] + ClearW(own.rows[2]) * v[2];
  const float scale = std::max(0.25f, topSpeed);
  if (!hold_) {
    const oVector4 targetVelocity = ClearW(frame.targetVelocity);
    // With the flag at offset 5 set only the target's motion along the line is matched, and its
    // sideways drift is ignored. While holding none of it is added.
    velocity += RecordByte(*this, 5) != 0 ? u * Dot3f(targetVelocity, u) : targetVelocity;
  }
  if (RecordByte(*this, 6) != 0 && avoidance_ != nullptr) {
    velocity += avoidance_->GetScaledAvoidance() * (0.5f * scale);
  }
  // Past the point: hold it until the target moves clear.
  if (smoothing > 0.0f && !hold_ && Dot3f(velocity, previousVelocity_) < 0.0f) hold_ = true;
  // Stored after the reversal test above, which needs the velocity of the update before.
  previousVelocity_ = velocity;
  SetAssistedFlight(*control_);
  WriteThrust(InShipAxes(own, velocity) * (1.0f / scale));
  return false;
}

// Takes the list id straight from the block, since the record cannot be read through the base
// before it exists. A missing or short block gives list 0.
TargetBehindObject::TargetBehindObject(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, static_cast<int32_t>(block != nullptr && words > 3 ? block[3] : 0)) {}

void TargetBehindObject::Start() {
  target_ = TargetingState(0);
  JoinList();
}

// Places state 0's target point behind the object, so that a command flying by state 0 heads
// there.
bool TargetBehindObject::Update(float) {
  if (target_ == nullptr || drive_ == nullptr) return false;
  const FlightCharacteristics* flight = drive_->GetCharacteristics();
  if (flight == nullptr) return false;
  const GameObjectHandle object = target_->GetTargetObject();
  const bool module = IsShipModule(object);
  const GameObjectHandle carrier = module ? GameObject::ParentHandleOf(object) : object;
  const ILocation* carrierLocation = carrier.IsFullyLive() ? carrier.GetInterface<ILocation>() : nullptr;
  if (carrierLocation == nullptr) return false;
  float distance = FloatParam(*this, 0) * flight->scalars[FlightWords::kMaxSpeed];
  if (Param(1) != 0 && physics_ != nullptr) distance += physics_->GetBoundingRadius().x();
  float radius = 0.0f;
  RadiusOf(carrier, &radius);
  // With 0.5 s at top speed 200, an own radius of 20 and a carrier radius of 30 the point lies 150
  // behind. A carrier without physics adds nothing.
  distance += radius;
  oMatrix44 placed;
  carrierLocation->GetTransform(&placed);
  // Worked out from the carrier's axes before the module case below replaces those rows with the
  // viewing direction.
  const oVector4 point = placed.translation - ClearW(placed.rows[2]) * distance;
  if (module) {
    // Behind the carrier, looking at the module.
    const ILocation* moduleLocation = object.GetInterface<ILocation>();
    oMatrix44 at = placed;
    if (moduleLocation != nullptr) moduleLocation->GetTransform(&at);
    const oMatrix33 rows =
        BuildBasis(static_cast<uint8_t>(BasisKind::kZY), ClearW(at.translation - point), ClearW(placed.rows[1]));
    for (int i = 0; i < 3; ++i) placed.rows[i] = rows.rows[i];
  }
  placed.translation = SetW(point, 1.0f);
  // The original object is passed back, the module and not its carrier, so the next update reads
  // the same target again.
  target_->SetWorldTarget(object, placed);
  return false;
}

// The template's members are defined in this source file, so each command built on it needs a line
// here to link; a new one must be added to the list.
template class PursuitCommand<ChaseTarget>;
template class PursuitCommand<FaceTarget>;
template class PursuitCommand<GetBehindTarget>;
template class PursuitCommand<HoldDistanceFromTarget>;
template class PursuitCommand<FlyToTarget>;
template class PursuitCommand<FlyFromTarget>;
template class PursuitCommand<ThrustToTarget>;
template class PursuitCommand<TargetBehindObject>;
template class PursuitCommand<UseLimpets>;
