#include "game/ai_pilots/simple_duties.h"

#include <atomic>

#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"

namespace {

void ShowName(Duty& duty) {
  if (DebugLabelValueRow* row = duty.Display()) row->SetText(duty.Name());
}

// Successive patrol duties begin at different points.
std::atomic<uint32_t> gPatrolStartCounter{0};

}  // namespace

WeightedDuty::WeightedDuty(IUnitController* unit, const char* name, uint32_t key, float factor, bool allLanes,
                           const char* state)
    : Duty(unit), name_(name), key_(key), factor_(factor), allLanes_(allLanes), state_(state) {
  ShowName(*this);
}

void WingmanDuty::SetLeader(const GameObjectHandle& leader, bool disabled) {
  leader_ = leader;
  if (leader.IsGoingLiveOrLater() && !disabled && !IsRegistered()) Register();
}

FormationDuty::FormationDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }

void FormationDuty::Start() {
  running_ = true;
  SetUnitState(holdDistance ? "HoldDistanceFromTarget" : "HoldAtTarget");
}

void FormationDuty::SetReferenceObject(const GameObjectHandle& object, bool disabled) {
  reference = object;
  if ((!object.IsSet() || object.IsGoingLiveOrLater()) && !disabled && !IsRegistered()) Register();
}

PatrolDuty::PatrolDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }

oVector4 PatrolDuty::Evaluate(float) {
  const bool present = !reference.IsSet() || reference.IsGoingLiveOrLater();
  return oVector4(present ? weight_ : 0.0f, 0.0f, 0.0f, 0.0f);
}

void PatrolDuty::Start() {
  SetUnitState("Follow Patrol Position");
  if (pointIndex_ != -1) return;
  pointIndex_ = 0;
  if (pointCount >= 2) {
    pointIndex_ = static_cast<int32_t>(gPatrolStartCounter.fetch_add(1, std::memory_order_relaxed) % pointCount);
  }
}

FleeDuty::FleeDuty(IUnitController* unit, IShipControl* control) : Duty(unit), control_(control) { ShowName(*this); }

void FleeDuty::Start() {
  SetUnitState("Follow Flyby Position");
  timer_ = 0.0f;
}

void FleeDuty::Stop() {
  if (control_ == nullptr) return;
  control_->boostInput = false;
  WriteDemand(*control_, IShipControl::kDemandUp, 0.0f);
  WriteDemand(*control_, IShipControl::kDemandRight, 0.0f);
  WriteDemand(*control_, IShipControl::kDemandForward, 0.0f);
}

FlybyDuty::FlybyDuty(IUnitController* unit) : Duty(unit) { ShowName(*this); }
