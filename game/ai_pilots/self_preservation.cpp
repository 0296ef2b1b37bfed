#include "game/ai_pilots/self_preservation.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/maths/scalar_functions.h"

namespace self_preservation_detail {

bool IsShip(const GameObjectHandle& object) { return object.GetInterface<ISpaceShip>() != nullptr; }

bool NamesState(const PilotResponse* response) {
  const char* state = response != nullptr ? RecordText(response->stateName) : nullptr;
  return state != nullptr && state[0] != '\0';
}

}  // namespace self_preservation_detail

using self_preservation_detail::IsShip;
using self_preservation_detail::NamesState;

// AIFlee: +4 minimum and +8 maximum time.

AIFlee::AIFlee(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)) {}

void AIFlee::Start() {
  const float minimum = ParamFloat(0);
  const float maximum = ParamFloat(1);
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  timeLeft_ = minimum + (maximum - minimum) * skill;
  const oVector4 direction = RandomUnitVector3();
  const float away[3] = {direction.x(), direction.y(), direction.z()};
  if (tactics_ != nullptr) tactics_->SetFleeParameters(3.0f, away, GameObjectHandle(), false);
  JoinList();
}

void AIFlee::Stop() {
  if (tactics_ != nullptr) tactics_->ClearFleeParameters(GameObjectHandle());
  LeaveList();
}

bool AIFlee::Update(float dt) {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  if (!ship.IsLive() || ship.GetInterface<ILocation>() == nullptr) return true;
  timeLeft_ -= dt;
  if (!(timeLeft_ < 0.0f)) return false;
  pilot_->EnterDefaultState();
  if (tactics_ != nullptr) tactics_->ClearDummy(GameObjectHandle());
  return true;
}

// SelfPreservation: +8 switch factor, +12 retaliation response.

SelfPreservation::SelfPreservation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      niggles_(OwnerService<INiggleTracker>(owner)),
      control_(OwnerService<IShipControl>(owner)),
      docking_(OwnerService<IShipDocking>(owner)) {
  if (ITargetCalculation* targeting = OwnerService<ITargetCalculation>(owner)) tracker_ = targeting->GetTargetState(1);
}

void SelfPreservation::Stop() {
  LeaveList();
  if (tactics_ != nullptr) tactics_->ClearAttackSlot(pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle(), 2);
  if (niggles_ != nullptr) niggles_->SetFlag(0);
}

void SelfPreservation::Retaliate(const GameObjectHandle& offender) {
  if (niggles_ != nullptr) niggles_->SetFlag(1);
  if (control_ != nullptr) control_->hardpointsDeployed = true;
  if (tactics_ != nullptr) tactics_->SetAttackParameters(2.0f, pilot_->ShipRef(), offender, 2, false);
}

bool SelfPreservation::Update(float) {
  if (pilot_ == nullptr || niggles_ == nullptr) return false;
  const GameObjectHandle worst = niggles_->WorstObject();
  const float annoyance = niggles_->NuisanceOf(worst);
  const PilotResponse* response = RecordResponse(*this, 12);
  const bool namesState = NamesState(response);
  const bool worstLive = worst.IsLive();
  const bool worstPaid = pilot_->IsCargoContact(worst);

  GameObjectHandle target = tracker_ != nullptr ? tracker_->GetTargetObject() : GameObjectHandle();
  if (target.IsLive() && !IsShip(target)) {
    const GameObjectHandle parent = GameObject::ParentHandleOf(target);
    if (IsShip(parent)) target = parent;
  }

  if (target.IsSet()) {
    if (namesState && worstLive && !worstPaid) pilot_->RespondAt(*response, worst);
    if (!(worst == target) && !worstPaid && niggles_->NuisanceOf(target) < ParamFloat(1) * annoyance) {
      Retaliate(worst);
      if (!namesState && worstLive && response != nullptr) pilot_->RespondAt(*response, worst);
    }
    if (target.IsLive() && !pilot_->IsCargoContact(target)) return false;
    niggles_->SetFlag(0);
    if (tactics_ != nullptr) tactics_->ClearAttackSlot(pilot_->ShipRef(), 2);
    return false;
  }

  const bool inDockingArea = docking_ != nullptr && docking_->IsInsideStationZone();
  if (!worstLive || worstPaid || inDockingArea) return false;
  if (namesState) {
    pilot_->RespondAt(*response, worst);
    return false;
  }
  Retaliate(worst);
  if (response != nullptr) pilot_->RespondAt(*response, worst);
  return false;
}
