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
bool PursuitCommand<T>::ReadFrame(PursuitFrame* frame) const {
  if (control_ == nullptr || location_ == nullptr || drive_ == nullptr) return false;
  frame->flight = drive_->GetCharacteristics();
  if (frame->flight == nullptr) return false;
  location_->GetTransform(&frame->own);
  frame->target = oMatrix44::Identity();
  frame->target.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  frame->targetVelocity = oVector4::Zero();
  if (target_ != nullptr) {
    oMatrix44 local;
    if (!target_->GetTargetTransforms(&frame->target, &local)) frame->target = oMatrix44::Identity();
    target_->GetTargetVelocity(&frame->targetVelocity);
  }
  return true;
}

template <class T>
void PursuitCommand<T>::ApproachPoint(const PursuitFrame& frame, oVector4 point, bool writeBoost) {
  const oMatrix44& own = frame.own;
  const auto inShipAxes = [&own](oVector4 v) {
    return oVector4(Dot3f(v, own.rows[0]), Dot3f(v, own.rows[1]), Dot3f(v, own.rows[2]), 0.0f);
  };
  const oVector4 toPoint = ClearW(point - own.translation);
  const float* w = frame.flight->scalars;
  ApproachAccelerations accelerations;
  accelerations.lateral = w[FlightWords::kLateralAcceleration];
  accelerations.forward = w[FlightWords::kForwardAcceleration];
  accelerations.reverse = w[FlightWords::kReverseAcceleration];
  accelerations.thrusterFactor = drive_->GetAngularAccelerationCurveValue().x();
  const oVector4 d = inShipAxes(toPoint);
  oVector4 velocity = ApproachVelocity(d, inShipAxes(frame.targetVelocity), accelerations);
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
  VelocityToDemands(*control_, velocity, w[FlightWords::kMaxSpeed], writeBoost && boost);
}

template <class T>
ITargetState* PursuitCommand<T>::TargetingState(uint32_t index) const {
  return targeting_ != nullptr ? targeting_->GetTargetState(index) : nullptr;
}

ChaseTarget::ChaseTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PursuitCommand(owner, block, words) {}

void ChaseTarget::Start() {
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
  ApproachPoint(frame, frame.target.translation - ClearW(frame.target.rows[2]) * behind, true);
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.AimDirection();
  const float c = Dot3f(aim, frame.own.rows[2]);
  const float k = 2.0f * std::max(0.0f, c - 0.5f);
  SetCommonGain(gains_, std::max(0.1f, (1.0f - k * k) * gainScale_));
  attitude_.Steer(Steering(), dt, BuildBasis(static_cast<uint8_t>(BasisKind::kZY), aim, frame.own.rows[0]));
  return false;
}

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
  PursuitFrame frame;
  if (!ReadFrame(&frame)) return false;
  // The point: the hold distance out from the target toward the ship (along
  // the ship's nose when the two coincide).
  const oVector4 fromTarget = ClearW(frame.own.translation - frame.target.translation);
  const float apart = Length3f(fromTarget);
  const oVector4 away = apart > 0.0f && std::isfinite(apart) ? fromTarget * (1.0f / apart) : ClearW(frame.own.rows[2]);
  // The boost decision only feeds the avoidance: this command never boosts.
  ApproachPoint(frame, frame.target.translation + away * holdDistance_, false);
  if (avoidance_ != nullptr && avoidance_->IsShipCloseAhead()) return false;
  const oVector4 aim = directions_.AimDirection();
  const float c = Dot3f(aim, frame.own.rows[2]);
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
