/*
 * Moves the main game flow to an emergency state once an empty tank or a beacon request has lasted
 * longer than one configured delay. Attaching reads that delay, activation subscribes WatchFuel to
 * the hub resolved in the constructor, and deactivation takes it off again. WatchFuel runs a timer
 * for each trigger and leaves the change of state to Transition, which also resets what would
 * otherwise fire again on the next pass.
 */
#include "game/ship/cockpit/emergency_fuel_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/game_phase_hubs.h"

std::atomic<bool> EmergencyFuelComponent::gShortSettingsReported{false};

const UpdatePass<EmergencyFuelComponent, &EmergencyFuelComponent::slot_, float, &EmergencyFuelComponent::WatchFuel>
    EmergencyFuelComponent::kPass;

EmergencyFuelComponent::EmergencyFuelComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void EmergencyFuelComponent::OnAttached() {
  delay_ = 0.0f;
  // The delay fills bytes 8 to 11, so the block needs at least 12 bytes.
  if (Data() != nullptr && DataBytes() >= kDelayOffset + 4) {
    std::memcpy(&delay_, static_cast<const uint8_t*>(Data()) + kDelayOffset, 4);
    // A NaN or positive infinite delay would keep both timer comparisons false for good.
    if (!std::isfinite(delay_)) delay_ = 0.0f;
  } else if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes holds no delay; 0 s is used", kClassName, DataBytes());
  }
}

void EmergencyFuelComponent::OnActivated() {
  const IShipControl* control = LookupInterface<IShipControl>();
  if (subscribed_ || control == nullptr || !control->IsFlownByLocalPlayer()) return;
  subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
}

void EmergencyFuelComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}

bool EmergencyFuelComponent::InGame() const {
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const char* state = flow != nullptr ? flow->GetCurrentStateName() : nullptr;
  return state != nullptr && std::strcmp(state, kInGame) == 0;
}

void EmergencyFuelComponent::Transition(const char* state) {
  if (auto* flow = LookupInterface<IMainGameFlow>()) flow->RequestState(state);
  emptyTimer_ = kAfterTransition;
  if (auto* control = LookupInterface<IShipControl>()) control->beaconRequest = 0;
}

bool EmergencyFuelComponent::WatchFuel(float dt) {
  const IFuelManager* fuel = LookupInterface<IFuelManager>();
  const float level = fuel != nullptr ? fuel->GetMainTankFraction() : 1.0f;
  if (level < kEmptyLevel) {
    emptyTimer_ += dt;
    // This comes before the beacon check because Transition clears the request, which keeps one
    // pass from asking for both states.
    if (emptyTimer_ > delay_ && InGame()) Transition(kEmptyState);
  } else {
    // Fuel in the tank also ends the hold after a transition, taking the timer from -600 straight
    // to 0.
    emptyTimer_ = 0.0f;
  }
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr || control->beaconRequest == 0) {
    beaconTimer_ = 0.0f;
    return false;
  }
  beaconTimer_ += dt;
  if (beaconTimer_ > delay_ && InGame()) Transition(kBeaconState);
  return false;
}
