/*
 * Drives an AI ship's weapons from a per-frame update. Attaching finds the sibling interfaces,
 * activating subscribes the update when this machine owns the ship, and deactivation or
 * destruction takes it off the hub. An update sorts the weapons if that is still to do, measures
 * the distance to the current target and passes it to the range choice, whose answer may switch a
 * group off through FireGroup.
 */
#include "game/ai_groups/ai_fire_control.h"

#include <vector>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<AIFireControl, &AIFireControl::slot_, float, &AIFireControl::Update> AIFireControl::kPass;

AIFireControl::AIFireControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AIFireControl::~AIFireControl() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void AIFireControl::FireGroup(int32_t group, float value) {
  if (weapons_ == nullptr) return;
  for (const AIWeaponEntry& entry : groups_.Group(group)) weapons_->SetControl(entry.moduleIndex, value);
}

void AIFireControl::Classify() {
  std::vector<AIWeaponFacts> facts;
  if (weapons_ != nullptr) {
    const uint32_t count = weapons_->Count();
    facts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) facts.push_back(weapons_->Facts(i));
  }
  groups_.Classify(facts.data(), static_cast<uint32_t>(facts.size()));
}

bool AIFireControl::Update(float dt) {
  groups_.RunFiringTimer(dt);
  // Facts are read once, so the module indices kept in the groups must stay valid afterwards; with
  // no weapon interface an empty list is sorted.
  if (!groups_.Classified()) Classify();
  target_ = targeting_ != nullptr ? targeting_->GetTarget() : GameObjectHandle();
  // hasTarget, not a distance of 0, tells the range choice that nothing could be measured: both
  // ships need a location and the target must be fully live.
  bool hasTarget = false;
  float distance = 0.0f;
  ILocation* theirs = target_.IsFullyLive() ? target_.GetInterface<ILocation>() : nullptr;
  if (theirs != nullptr && location_ != nullptr) {
    oMatrix44 own, other;
    location_->GetTransform(&own);
    theirs->GetTransform(&other);
    distance = Length3f(other.Row(3) - own.Row(3));
    hasTarget = true;
  }
  const int32_t stop = groups_.RangeChoice(
      dt, hasTarget, distance, [this](int32_t index) { return weapons_ != nullptr && weapons_->IsReady(index); });
  if (stop >= 0) FireGroup(stop, 0.0f);
  return false;
}

void AIFireControl::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAIFireControl>(registry, this, clearing);
}

void AIFireControl::OnAttached() {
  weapons_ = LookupInterface<IAIWeaponModules>();
  targeting_ = LookupInterface<ITargeting>();
  location_ = LookupInterface<ILocation>();
  control_ = LookupInterface<IShipControl>();
  unit_ = LookupInterface<IUnitController>();
}

void AIFireControl::OnActivated() {
  if (control_ == nullptr || !control_->IsOwned()) return;
  const IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
  skill_ = pilot != nullptr ? pilot->GetSkill() : 0.0f;
  // The slot is given its hub before it subscribes; a ship flown elsewhere has already returned
  // above without joining.
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  subscribed_ = true;
}

void AIFireControl::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}
