#include "game/ai_pilots/pursuit_commands.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/basic_commands.h"
#include "game/ai_pilots/control_demands.h"
#include "game/ai_pilots/orientation_commands.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/rotation_override.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "src/core/serialisation/random.h"

namespace {

constexpr float kPursuitRadiansPerDegree = 0.017453292f;

float Lerp(float a, float b, float s) { return a + (b - a) * s; }

float FloatParam(const Activity& activity, uint32_t n) { return activity.ParamFloat(n); }

// The byte at a record offset (offset 4 is the first byte of parameter 0).
uint8_t RecordByte(const Activity& activity, uint32_t offset) {
  const uint32_t word = activity.Param((offset - 4) / 4);
  return static_cast<uint8_t>(word >> (8 * (offset % 4)));
}

void SetCommonGain(float* gains, float value) { gains[0] = gains[1] = gains[2] = value; }

}  // namespace

float PilotSkillOf(const IUnitController* unit) {
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  return pilot != nullptr ? pilot->GetSkill() : 0.0f;
}

float ChaseGainScale(float skill) { return skill == 0.0f ? 0.2f : 0.5f + 0.5f * skill; }

template <class T>
PursuitCommand<T>::PursuitCommand(IActivityOwner* owner, const uint32_t* block, uint32_t words, int32_t listId)
    : UpdatingActivity<T>(owner, block, words, listId) {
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
  physicsFrame_ = PhysicsFrameOf(owner);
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

template <class T>
ITargetState* PursuitCommand<T>::TargetingState(uint32_t index) const {
  return targeting_ != nullptr ? targeting_->GetTargetState(index) : nullptr;
}

ChaseTarget::ChaseTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void ChaseTarget::Start() {
  SetCommonGain(gains_, ChaseGainScale(PilotSkillOf(unit_)));
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
}

bool ChaseTarget::Update(float) { return false; }

FaceTarget::FaceTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void FaceTarget::Start() {
  const float s = PilotSkillOf(unit_);
  const float b = 0.15f * (1.0f - s);
  unalignedSpeed_ = RandomFloatRange(0.5f - b, 0.5f + b);
  alignedSpeed_ = Lerp(FloatParam(*this, 0), FloatParam(*this, 1), s);
  SetCommonGain(gains_, ChaseGainScale(s));
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
}

void FaceTarget::Stop() {
  if (control_ != nullptr) {
    const int order[] = {IShipControl::kDemandUp,  IShipControl::kDemandRight, IShipControl::kDemandForward,
                         IShipControl::kDemandYaw, IShipControl::kDemandRoll,  IShipControl::kDemandPitch};
    for (int channel : order) WriteDemand(*control_, channel, 0.0f);
  }
  LeaveList();
}

bool FaceTarget::Update(float) { return false; }

GetBehindTarget::GetBehindTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, 0) {
  gains_[0] = gains_[1] = gains_[2] = 1.0f;
  const int32_t listId = RecordByte(*this, 29);
  SetListId(listId);
}

void GetBehindTarget::Start() {
  const float s = PilotSkillOf(unit_);
  SetCommonGain(gains_, Lerp(FloatParam(*this, 2), FloatParam(*this, 3), s));
  speedScale_ = Lerp(FloatParam(*this, 0), FloatParam(*this, 1), s);
  const float a = FloatParam(*this, 4), b = FloatParam(*this, 5);
  enterThreshold_ = std::cos(std::min(a, b) * kPursuitRadiansPerDegree);
  leaveThreshold_ = std::cos(std::max(a, b) * kPursuitRadiansPerDegree);
  target_ = TargetingState(1);
  navigation_ = TargetingState(0);
  JoinList();
}

bool GetBehindTarget::Update(float) { return false; }

HoldDistanceFromTarget::HoldDistanceFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void HoldDistanceFromTarget::Start() {
  directions_.SetTarget(TargetingState(0));
  JoinList();
  target_ = TargetingState(0);
  holdDistance_ = FloatParam(*this, 0);
  if (blackboard_ != nullptr) {
    if (const float* value = PayloadOf<::ParamFloat>(blackboard_->Get("HoldDistanceFromTarget:Dist").Get())) {
      holdDistance_ = *value;
    }
  }
}

bool HoldDistanceFromTarget::Update(float dt) {
  if (control_ == nullptr || location_ == nullptr || drive_ == nullptr) return false;
  const FlightCharacteristics* flight = drive_->GetCharacteristics();
  if (flight == nullptr) return false;
  oMatrix44 own;
  location_->GetTransform(&own);
  oMatrix44 target = oMatrix44::Identity(), local;
  target.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 targetVelocity = oVector4::Zero();
  if (target_ != nullptr) {
    if (!target_->GetTargetTransforms(&target, &local)) target = oMatrix44::Identity();
    target_->GetTargetVelocity(&targetVelocity);
  }
  // The point: the hold distance out from the target toward the ship (along
  // the ship's nose when the two coincide).
  const oVector4 fromTarget = ClearW(own.translation - target.translation);
  const float apart = Length3f(fromTarget);
  const oVector4 away = apart > 0.0f && std::isfinite(apart) ? fromTarget * (1.0f / apart) : ClearW(own.rows[2]);
  const oVector4 toPoint = ClearW(target.translation + away * holdDistance_ - own.translation);
  const auto inShipAxes = [&own](oVector4 v) {
    return oVector4(Dot3f(v, own.rows[0]), Dot3f(v, own.rows[1]), Dot3f(v, own.rows[2]), 0.0f);
  };
  const float* w = flight->scalars;
  ApproachAccelerations accelerations;
  accelerations.lateral = w[FlightWords::kLateralAcceleration];
  accelerations.forward = w[FlightWords::kForwardAcceleration];
  accelerations.reverse = w[FlightWords::kReverseAcceleration];
  accelerations.thrusterFactor = drive_->GetAngularAccelerationCurveValue().x();
  const oVector4 d = inShipAxes(toPoint);
  oVector4 velocity = ApproachVelocity(d, inShipAxes(targetVelocity), accelerations);
  // The boost decision only feeds the avoidance: this command never boosts.
  const float distance = Length3f(toPoint);
  BoostQuery query;
  query.coneCosine = distance > 0.0f ? d.z() / distance : 0.0f;
  query.coneThreshold = 0.9f;
  query.heatLevel = heat_ != nullptr ? heat_->GetHeatLevel() : 0.0f;
  query.forwardDistance = d.z();
  query.boostSpeed = drive_->GetBoostSpeed().x();
  query.boostDuration = drive_->GetBoostDuration().x();
  bool boost = IsBoostWanted(query);
  if (avoidance_ != nullptr) velocity = avoidance_->Blend(velocity, &boost);
  VelocityToDemands(*control_, velocity, w[FlightWords::kMaxSpeed], false);
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.AimDirection();
  const oMatrix33 wanted = BuildBasis(static_cast<uint8_t>(BasisKind::kZY), aim, own.rows[0]);
  const float c = Dot3f(aim, own.rows[2]);
  SetCommonGain(gains_, std::max(0.1f, 1.0f - 2.0f * std::max(0.0f, c - 0.5f)));
  attitude_.Steer(Steering(), dt, wanted);
  return false;
}

FlyToTarget::FlyToTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words, 0) {
  for (uint32_t i = 0; i < 4; ++i) gains_[i] = FloatParam(*this, i);
  const int32_t listId = RecordByte(*this, 75);
  SetListId(listId);
}

bool FlyToTarget::IsReadyToStart(ReadinessReporter& reporter) {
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
  linkedLimit_.Reset();
  const char* name = DataText(Param(9));
  if (name != nullptr && name[0] != '\0' && blackboard_ != nullptr) linkedLimit_ = blackboard_->Get(name);
  if (blackboard_ != nullptr) {
    if (const float* value = PayloadOf<::ParamFloat>(blackboard_->Get("AIPassThrough:MaxSpeedProp").Get())) {
      cruiseDemand_ = *value;
    }
  }
}

bool FlyToTarget::Update(float) { return false; }

template class PursuitCommand<ChaseTarget>;
template class PursuitCommand<FaceTarget>;
template class PursuitCommand<GetBehindTarget>;
template class PursuitCommand<HoldDistanceFromTarget>;
template class PursuitCommand<FlyToTarget>;
