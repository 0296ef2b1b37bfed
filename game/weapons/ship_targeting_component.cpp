#include "game/weapons/ship_targeting_component.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_control.h"

namespace {

// True outside a received call, or when the call came from the machine.
bool CalledBy(const oNet2::MachineHandle& machine) {
  const ReplicationReader* call = CurrentCallReader();
  return call == nullptr || call->SenderHandle() == machine;
}

bool IsShip(const GameObjectHandle& object) { return object.GetInterfacePlain<ISpaceShip>() != nullptr; }

const UpdatePass<ShipTargetingComponent, &ShipTargetingComponent::slot_, float, &ShipTargetingComponent::FrameUpdate>
    kSelectionPass;

std::atomic<bool> gNoSightReported{false};

}  // namespace

ShipTargetingComponent::ShipTargetingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(ship_.ref);
  owner->Resolve(moduleList_.ref);
  owner->Resolve(fireGroups_.ref);
  owner->Resolve(control_.ref);
  owner->Resolve(location_.ref);
}

bool ShipTargetingComponent::ReadSightSettings(const void* data, uint32_t bytes, SightSettings* out) {
  constexpr uint32_t kValues = 5;
  if (data == nullptr || bytes < kSettingsOffset + kValues * 4) return false;
  float values[kValues];
  std::memcpy(values, static_cast<const uint8_t*>(data) + kSettingsOffset, sizeof values);
  for (const float value : values) {
    if (!std::isfinite(value) || value < 0.0f) return false;
  }
  SightSettings settings;
  std::copy(values, values + 3, settings.levelTimes);
  settings.prunePeriod = values[3];
  settings.coneDegrees = values[4];
  *out = settings;
  return true;
}

void ShipTargetingComponent::OnAttached() {
  if (hasSight_) return;
  hasSight_ = ReadSightSettings(Data(), DataBytes(), &sight_);
  if (!hasSight_ && DataBytes() > 0 && !gNoSightReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes holds no sight times; contacts are not identified by sight",
                    kClassName, DataBytes());
  }
}

void ShipTargetingComponent::OnActivated() {
  if (hasSight_ && !subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kSelectionPass) != nullptr;
}

void ShipTargetingComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSelectionPass);
  subscribed_ = false;
}

bool ShipTargetingComponent::FrameUpdate(float dt) {
  const IShipControl* control = control_.Get();
  oMatrix44 view = oMatrix44::Identity();
  if (const ILocation* location = location_.Get()) location->GetTransform(&view);
  SightStep(control != nullptr && control->IsPilotedByLocalPlayer(), view, dt);
  return false;
}

void ShipTargetingComponent::SightStep(bool localPlayer, const oMatrix44& view, float dt) {
  if (!localPlayer || !hasSight_ || !(dt > 0.0f) || !targetShip_.IsLive() || !IsShip(targetShip_)) return;
  const ILocation* location = targetShip_.GetInterfacePlain<ILocation>();
  if (location == nullptr) return;
  oMatrix44 target = oMatrix44::Identity();
  location->GetTransform(&target);
  if (!TargetSelection::InSightCone(view.translation, view.rows[2], target.translation, sight_.coneDegrees)) return;
  // A contact first seen here starts from its classification.
  Classify(targetShip_);
  const int32_t level = identification_.AddSightTime(targetShip_.GetId(), dt, sight_.levelTimes);
  if (level > 0) ReportIdentificationLevel(targetShip_, level);
}

void ShipTargetingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITargeting>(registry, this, clearing);
  RegisterInterface<IShipTargeting>(registry, this, clearing);
}

bool ShipTargetingComponent::GetTarget(GameObjectHandle* out) const {
  if (!target_.IsSet()) return false;
  *out = target_;
  return true;
}

bool ShipTargetingComponent::GetSelectedTarget(GameObjectHandle* out) const { return GetTarget(out); }

void ShipTargetingComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&target_));
  dispatcher.AddVariable(MakeReplicatedVariable(&targetShip_));
  identifiedByCall_ = dispatcher.AddRemoteHandler<GameObjectHandle, uint32_t>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&, const uint32_t&)>(
          [this](const GameObjectHandle& ship, const uint32_t& value) {
            // A notice counts only from the identifying ship's own machine.
            if (CalledBy(ship.GetAuthorityMachine())) TakeIdentifiedBy(ship, value);
          }));
}

void ShipTargetingComponent::GetSubTargetModules(std::vector<GameObjectHandle>* out) const {
  out->clear();
  const IShipModuleList* list = targetShip_.IsLive() ? targetShip_.GetInterface<IShipModuleList>() : nullptr;
  if (list == nullptr) return;
  const int32_t count = list->Count();
  for (int32_t i = 0; i < count; ++i) {
    const GameObjectHandle module = list->GetObject(i);
    if (module.IsLive()) out->push_back(module);
  }
}

void ShipTargetingComponent::SetTarget(const GameObjectHandle& target) {
  if (target == target_) return;
  target_ = target;
  targetShip_ = target;
  if (target.IsLive() && !IsShip(target)) {
    const GameObjectHandle parent = GameObject::ParentHandleOf(target);
    if (parent.IsLive() && IsShip(parent)) targetShip_ = parent;
  }
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    dispatcher->MarkChanged(&target_);
    dispatcher->MarkChanged(&targetShip_);
  }
}

void ShipTargetingComponent::Classify(const GameObjectHandle& contact) {
  const uint64_t id = contact.GetId();
  if (!contact.IsLive() || identification_.Contains(id)) return;
  TargetSelection::ContactFacts facts;
  facts.isShip = IsShip(contact);
  const int32_t level = TargetSelection::ClassifyContact(facts);
  if (level < 0) {
    identification_.MarkNotShip(id);
  } else {
    ReportIdentificationLevel(contact, level);
  }
}

float ShipTargetingComponent::GetSightTime(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  return entry != nullptr ? entry->sightTime : 0.0f;
}

int32_t ShipTargetingComponent::GetIdentificationLevel(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  return entry != nullptr ? entry->level : 0;
}

float ShipTargetingComponent::GetScanProgress(const GameObjectHandle& contact) {
  Classify(contact);
  const IdentificationMap::Entry* entry = identification_.Find(contact.GetId());
  if (entry == nullptr) return 0.0f;
  return TargetSelection::ScanProgress(entry->level, entry->sightTime, hasSight_ ? sight_.levelTimes[2] : 0.0f);
}

void ShipTargetingComponent::ReportIdentificationLevel(const GameObjectHandle& contact, int32_t level) {
  if (!contact.IsSet()) return;
  if (!identification_.Report(contact.GetId(), level)) return;
  if (auto* targeting = contact.GetInterfacePlain<ITargeting>()) targeting->NotifyIdentifiedBy(GetOwnerHandle(), 1);
}

void ShipTargetingComponent::NotifyIdentifiedBy(const GameObjectHandle& ship, uint32_t value) {
  const bool here = identifiedByCall_ == nullptr || identifiedByCall_->Call(ship, value);
  if (here) TakeIdentifiedBy(ship, value);
}

void ShipTargetingComponent::TakeIdentifiedBy(const GameObjectHandle& ship, uint32_t value) {
  if ((value & 0xFFu) == 0 || !ship.IsSet() || IsIdentifiedBy(ship)) return;
  identifiedBy_.push_back(ship);
}

bool ShipTargetingComponent::IsIdentifiedBy(const GameObjectHandle& ship) const {
  return std::find(identifiedBy_.begin(), identifiedBy_.end(), ship) != identifiedBy_.end();
}

bool ShipTargetingComponent::GetFireGroupAimPoint(oVector4* viewPosition, oVector4* aimPoint) const {
  if (!targetShip_.IsLive()) return false;
  oMatrix44 view = oMatrix44::Identity();
  if (const ISpaceShip* ship = ship_.Get()) {
    const GameObjectHandle cockpit = ship->GetCockpitObject();
    const IKinematicRig* rig = cockpit.IsLive() ? cockpit.GetInterfacePlain<IKinematicRig>() : nullptr;
    if (const KinematicOutput* node = rig != nullptr ? rig->GetNodeBinding(ship->GetCockpitCameraNode()) : nullptr) {
      view = TransformFrame(node->local, *node->partWorld);
    }
  }
  const IShipModuleList* list = moduleList_.Get();
  const IFireGroups* groups = fireGroups_.Get();
  if (list == nullptr || groups == nullptr) return false;
  const int32_t group = groups->GetCurrentGroup();
  float angle = 0.0f;
  bool any = false;
  for (int32_t i = 0; i < list->Count(); ++i) {
    if (!groups->ContainsModule(group, i)) continue;
    const IHardpoint* hardpoint = list->GetHardpoint(i);
    IWeaponControl* weapon = hardpoint != nullptr ? hardpoint->GetWeapon() : nullptr;
    const float value = weapon != nullptr ? weapon->Aim().frameVector.x() : 0.0f;
    if (value > 0.0f) {
      angle = any ? std::max(angle, value) : value;
      any = true;
    }
  }
  if (!any) return false;
  const ILocation* location = targetShip_.GetInterfacePlain<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 target;
  location->GetTransform(&target);
  if (!TargetSelection::FireGroupAimPoint(view, target.translation, angle, aimPoint)) return false;
  *viewPosition = view.translation;
  return true;
}
