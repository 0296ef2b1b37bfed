/*
 * Runs the oxygen and breathability rules of one module. Activation fetches the cockpit's handle
 * and starts the frame update; each Update then turns docking, power and breach state into two
 * timers, derives atmosphere_ from them, and only afterwards drains the reserve and tests for
 * destruction. oxygen_ and atmosphere_ are shared with outside callers through both interfaces, so
 * a value set there is what the next Update starts from.
 */
#include "game/travel/shipcomponents/life_support_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/damage_sources.h"
#include "game/interfaces/hyperspace_transition.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"

const UpdatePass<LifeSupportComponent, &LifeSupportComponent::slot_, float, &LifeSupportComponent::Update>
    LifeSupportComponent::kPass;

namespace {

// With the station flag set, being landed decides; without it only docking states 6 and 7 count,
// and without a station nothing does.
bool DockedAt(const IShipDocking& docking) {
  if (!docking.GetStation().IsSet()) return false;
  if (docking.GetStationFlag()) return docking.IsLanded();
  const int32_t state = docking.GetDockingState();
  return state == 6 || state == 7;
}

}  // namespace

LifeSupportComponent::LifeSupportComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LifeSupportComponent::~LifeSupportComponent() {
  // Covers destruction while still active; after OnDeactivated the flag is false and nothing
  // happens.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void LifeSupportComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILifeSupport>(registry, this, clearing);
  RegisterInterface<IOxygenSupply>(registry, this, clearing);
}

bool LifeSupportComponent::Capacity(float* seconds) const {
  const IModule* module = LookupInterface<IModule>();
  if (module == nullptr) return false;
  // The fitting record begins with the category mask; the oxygen record is
  // the module's own record behind it.
  const uint8_t* record =
      ModuleItemRecord(module->GetItem()).Block(ModuleItemLayout::kFurtherModuleRecord, sizeof(float));
  if (record == nullptr) return false;
  std::memcpy(seconds, record, sizeof(float));
  return std::isfinite(*seconds);
}

// A value that is not finite is dropped and leaves both the reserve and reserveSet_ as they were.
void LifeSupportComponent::SetOxygenTimeLeft(float seconds) {
  if (!std::isfinite(seconds)) return;
  oxygen_ = seconds;
  reserveSet_ = true;
}

// Exact equality works because RefillOxygen stores the very value Capacity reads; a time above the
// capacity counts as not full too.
bool LifeSupportComponent::IsOxygenFull() const {
  float capacity = 0.0f;
  return !Capacity(&capacity) || oxygen_ == capacity;
}

void LifeSupportComponent::RefillOxygen() {
  float capacity = 0.0f;
  if (Capacity(&capacity)) SetOxygenTimeLeft(capacity);
}

void LifeSupportComponent::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(LifeSupportData)) std::memcpy(&data_, Data(), sizeof(data_));
  if (!std::isfinite(data_.powerLossGrace)) data_.powerLossGrace = 0.0f;
  if (!std::isfinite(data_.breachGrace)) data_.breachGrace = 0.0f;
  float capacity = 0.0f;
  // The initial -1 marks a reserve without a time, so a saved time of 0 or more survives.
  if (oxygen_ < 0.0f && Capacity(&capacity)) SetOxygenTimeLeft(capacity);
}

// A cockpit that is not yet live, or offers no state, counts as unbreached.
bool LifeSupportComponent::CockpitBreached() const {
  if (!cockpit_.IsGoingLiveOrLater()) return false;
  const ICockpitState* cockpit = cockpit_.GetInterface<ICockpitState>();
  return cockpit != nullptr && cockpit->GetBreachState() != 0;
}

void LifeSupportComponent::OnActivated() {
  if (const IModuleProvider* modules = LookupInterface<IModuleProvider>()) {
    cockpit_ = modules->GetModuleByName(kCockpitModule);
    cockpitSources_ = cockpit_;
  }
  // A breach found on activation gets no new grace: a grace of 30 starts the timer at 31, already
  // past the limit.
  if (CockpitBreached()) {
    atmosphere_ = 0;
    breachTime_ = data_.breachGrace + 1.0f;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void LifeSupportComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

// The cockpit's damage sources take precedence when breached; the module's own are asked only if
// the first handle is still unset and power is lost. The killer is reported before Destroy.
void LifeSupportComponent::DestroyShip(bool breached, bool powerLost) {
  GameObjectHandle first, second;
  if (breached && cockpitSources_.IsGoingLiveOrLater()) {
    if (const IDamageSources* sources = cockpitSources_.GetInterface<IDamageSources>()) {
      sources->GetDamageSources(&first, &second);
    }
  }
  if (!first.IsSet() && powerLost) {
    if (const IDamageSources* sources = LookupInterface<IDamageSources>()) sources->GetDamageSources(&first, &second);
  }
  // An empty reserve alone destroys nothing.
  if (!breached && !powerLost) return;
  atmosphere_ = 1;
  if (ISpaceShip* ship = LookupInterface<ISpaceShip>()) {
    ship->ReportKiller(first, second);
    ship->Destroy();
  }
}

bool LifeSupportComponent::Update(float dt) {
  if (!std::isfinite(dt)) dt = 0.0f;
  const GameObjectHandle self = GetOwnerHandle();
  if (!self.HasLocalAuthority()) return false;
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  if (ship != nullptr && ship->IsDestroyed()) return false;

  const IShipDocking* docking = LookupInterface<IShipDocking>();
  const bool sealed = docking != nullptr && docking->IsInSealedSurroundings();
  const bool docked = docking != nullptr && DockedAt(*docking);
  const IModuleStatus* status = LookupInterface<IModuleStatus>();
  const bool powerLost = status != nullptr && !status->IsWorking();
  const bool breached = CockpitBreached();
  // Each timer falls back to 0 as soon as its cause ends, so separate short outages do not add up.
  powerLossTime_ = powerLost ? powerLossTime_ + dt : 0.0f;
  breachTime_ = breached ? breachTime_ + dt : 0.0f;
  const int32_t breathable =
      (breachTime_ < data_.breachGrace && powerLossTime_ < data_.powerLossGrace) ? 1 : (sealed ? 1 : 0);

  IShipMessages* messages = LookupInterface<IShipMessages>();
  if (docked && !IsOxygenFull()) {
    RefillOxygen();
    if (messages != nullptr) messages->Broadcast(0, oStringA(kReplenished));
  }
  // Announces only the change to 1, also when SetAtmosphereState made the difference.
  if (atmosphere_ != breathable) {
    atmosphere_ = breathable;
    if (atmosphere_ == 1 && messages != nullptr) messages->Broadcast(3, oStringA(kRestored));
  }
  if (IAudioConditions* conditions = LookupInterface<IAudioConditions>()) {
    conditions->SetAtmosphereLost(self, atmosphere_ == 0);
  }
  // A reserve never set (no capacity record, no saved time) counts as
  // always full: it neither runs down nor runs out.
  if (reserveSet_) {
    if (atmosphere_ != 1) oxygen_ -= dt;
    if (oxygen_ <= 0.0f) DestroyShip(breached, powerLost);
  }
  // A reserve never set goes out as -1.
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->SetObjectParameter(self, kTimeLeftParameter, oxygen_);
  return false;
}
