/*
 * Answers questions about a ship from its other components: the worth of the fitted modules,
 * whether a hardpoint is active and how long life support has held. Walks over the module slots
 * skip handles that are unset or not fully live. Update drives the clocks, and one of them decides
 * when the cached hardpoint answer is old enough to be worked out again.
 */
#include "game/ship/cockpit/ship_information.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"

namespace {

const UpdatePass<ShipInformationComponent, &ShipInformationComponent::slot_, float, &ShipInformationComponent::Update>
    kInformationPass;

constexpr uint32_t kThresholdOffset = 8;

}  // namespace

bool ShipInformationComponent::debugAllHardpointsActive_ = false;

ShipInformationComponent::ShipInformationComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

ShipInformationComponent::~ShipInformationComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, kInformationPass);
}

void ShipInformationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipInformation>(registry, this, clearing);
}

void ShipInformationComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&pilotFlag_));
}

void ShipInformationComponent::GatherChangesAsAuthority() {
  // The address ties this to the variable added in RegisterVariables, so both must name the same
  // member.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&pilotFlag_);
}

void ShipInformationComponent::OnAttached() {
  // Offset 8 plus 4 bytes asks for a block of at least 12. A shorter or missing one leaves the
  // threshold at 0, and then only a negative count is below it.
  if (Data() != nullptr && DataBytes() >= kThresholdOffset + 4) {
    std::memcpy(&threshold_, static_cast<const uint8_t*>(Data()) + kThresholdOffset, sizeof threshold_);
  }
  const auto* control = LookupInterface<IShipControl>();
  const GameObjectHandle pilot = control != nullptr ? control->pilot : GameObjectHandle();
  const auto* character = pilot.IsSet() && pilot.IsFullyLive() ? pilot.GetInterfacePlain<IPlayerCharacter>() : nullptr;
  if (character != nullptr) pilotFlag_ = character->GetStatusFlag();
}

void ShipInformationComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kInformationPass) != nullptr;
}

void ShipInformationComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kInformationPass);
  subscribed_ = false;
}

uint64_t ShipInformationComponent::GetTotalValue() const {
  uint64_t total = baseValue_;
  const auto* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr) return total;
  // EndSlot is exclusive. A base value of 1000 with live modules worth 200 and 50 gives 1250; an
  // empty slot adds nothing.
  for (uint32_t slot = modules->FirstSlot(); slot < modules->EndSlot(); ++slot) {
    const GameObjectHandle module = modules->ModuleInSlot(slot);
    if (!module.IsSet() || !module.IsFullyLive()) continue;
    if (const auto* fitted = module.GetInterfacePlain<IModule>()) total += fitted->GetValue();
  }
  return total;
}

bool ShipInformationComponent::IsBelowThreshold() const {
  if (flag_) return false;
  if (const auto* status = LookupInterface<IDamageStatus>(); status != nullptr && status->IsActive()) return false;
  // Strict: with a threshold of 3 a count of 2 is below it and 3 is not.
  return threshold_ > count_;
}

bool ShipInformationComponent::HasActiveHardpoint() {
  // The first call scans; after that the answer is kept until more than 0.2 s of pass time has
  // gone by. With passes of 0.06 s it holds at 0.18 and is renewed by a call after the fourth, at
  // 0.24. The clock moves only in Update, so without passes the old answer stands.
  if (!hardpointChecked_ || sinceHardpointCheck_ > kHardpointCheckSeconds) {
    hardpointActive_ = false;
    if (const auto* modules = LookupInterface<IModuleProvider>()) {
      for (uint32_t slot = modules->FirstSlot(); slot < modules->EndSlot() && !hardpointActive_; ++slot) {
        const GameObjectHandle module = modules->ModuleInSlot(slot);
        if (!module.IsSet() || !module.IsFullyLive()) continue;
        const auto* hardpoint = module.GetInterfacePlain<IHardpoint>();
        if (hardpoint != nullptr && hardpoint->IsActive()) hardpointActive_ = true;
      }
    }
    sinceHardpointCheck_ = 0.0f;
    hardpointChecked_ = true;
  }
  // The debug switch is joined in here and not cached, so turning it off shows the scanned answer
  // at once.
  return hardpointActive_ || debugAllHardpointsActive_;
}

bool ShipInformationComponent::Update(float dt) {
  lifeSupportTime_ += dt;
  totalTime_ += dt;
  sinceHardpointCheck_ += dt;
  bool failing = false;
  if (const auto* modules = LookupInterface<IModuleProvider>()) {
    const GameObjectHandle module = modules->GetModuleByName(kLifeSupportModule);
    const auto* lifeSupport =
        module.IsSet() && module.IsFullyLive() ? module.GetInterfacePlain<ILifeSupport>() : nullptr;
    failing = lifeSupport != nullptr && !lifeSupport->IsWorking();
  }
  if (const auto* ship = LookupInterface<ISpaceShip>(); ship != nullptr && ship->GetStatusCounter() != 0) {
    failing = true;
  }
  // Comes after dt was added, so a failing pass ends at exactly 0. A ship without a live
  // life-support module does not fail on that account.
  if (failing) lifeSupportTime_ = 0.0f;
  return false;
}
