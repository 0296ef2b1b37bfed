/*
 * Keeps one ship's heat and moves it on once a frame. OnAttached copies the settings and picks the
 * update list, ReadinessPhase1 refuses a ship without them, and the first OnActivated fixes the
 * capacity before Update is subscribed. Heat added or set by other components lands directly in
 * heat_, and the next Update passes it through the modifiers and then the absorbers. goodHeat_
 * trails heat_ as the value to return to when replication delivers a bad one.
 */
#include "game/cockpit/ship_heat_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"

// Shared by all ships, so the capacity report appears once and not once per ship.
bool ShipHeatComponent::gZeroCapacityReported = false;

const UpdatePass<ShipHeatComponent, &ShipHeatComponent::updateSlot_, float, &ShipHeatComponent::Update>
    ShipHeatComponent::kUpdatePass;

ShipHeatComponent::ShipHeatComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  updateSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(updateSlot_.hub);
}

ShipHeatComponent::~ShipHeatComponent() { SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass); }

void ShipHeatComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ShipHeatState>(registry, this, clearing);
  RegisterInterface<ShipHeatControl>(registry, this, clearing);
  RegisterInterface<IShipComponentState>(registry, this, clearing);
}

float ShipHeatComponent::GetFraction() const {
  // The capacity is 0 until the first activation, so the level must not be divided out before
  // then.
  if (!initialised_) return 0.0f;
  const float level = GetHeatLevel();
  if (!(level > 0.0f)) return 0.0f;  // also a level that is not a number
  return level < 1.0f ? level : 1.0f;
}

void ShipHeatComponent::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&heat_); }

void ShipHeatComponent::OnAttached() {
  // A longer record is accepted and its extra bytes are ignored. A short one leaves the defaults,
  // and the readiness check then reports it.
  if (Data() != nullptr && DataBytes() >= sizeof settings_) {
    std::memcpy(&settings_, Data(), sizeof settings_);
    settingsValid_ = true;
  }
  SubscriberSlot::MoveToList(updateSlot_, kUpdatePass, static_cast<int32_t>(settings_.updateList));
}

bool ShipHeatComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!settingsValid_) {
    return reporter.AppendFormat("%s: a settings record of %u bytes, %u needed", kClassName, DataBytes(),
                                 static_cast<uint32_t>(sizeof settings_));
  }
  return true;
}

void ShipHeatComponent::InitialiseCapacity() {
  initialised_ = true;
  float capacity = kDefaultCapacity;
  if (const ISpaceShip* ship = LookupInterface<ISpaceShip>()) {
    float read = 0.0f;
    if (ShipItemRecord::ReadFloat(ship->GetShipItem(), ShipItemRecord::kHeatCapacity, &read)) capacity = read;
  }
  // Written as a negation so that a capacity that is not a number is caught along with 0 and
  // negative ones.
  if (!(capacity > 0.0f)) {
    if (!gZeroCapacityReported) {
      gZeroCapacityReported = true;
      ObjectLogFormat(1, "%s: a heat capacity of %g cannot hold heat; %g is used", kClassName,
                      static_cast<double>(capacity), static_cast<double>(kDefaultCapacity));
    }
    capacity = kDefaultCapacity;
  }
  capacity_ = capacity;
  // Heat starts at -1 to mark it as never set. With the default capacity it becomes 0.4 * 100000 =
  // 40000; a heat already set or replicated, even 0, is kept.
  if (heat_ < 0.0f) heat_ = kStartLevel * capacity_;
  goodHeat_ = heat_;
}

void ShipHeatComponent::OnActivated() {
  // A ship activated again keeps its capacity and its heat.
  if (!initialised_) InitialiseCapacity();
  SubscriberSlot::SubscribeLocal(updateSlot_, kUpdatePass);
}

void ShipHeatComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass); }

void ShipHeatComponent::OnAuthorityGained() {
  lastAuthorityHeat_ = heat_;
  // The address identifies the variable, so it must be the one given to AddVariable.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&heat_);
}

void ShipHeatComponent::OnVariablesReceived() {
  if (std::isfinite(heat_)) {
    goodHeat_ = heat_;
  } else {
    heat_ = goodHeat_;
  }
}

bool ShipHeatComponent::AddHeatListener(ShipHeatListener* listener) {
  listeners_.Append(listener);
  return true;
}

bool ShipHeatComponent::RemoveHeatListener(ShipHeatListener* listener) {
  listeners_.Remove(listener);
  return true;
}

bool ShipHeatComponent::AddHeatModifier(ShipHeatModifier* modifier) {
  modifiers_.Append(modifier);
  return true;
}

bool ShipHeatComponent::RemoveHeatModifier(ShipHeatModifier* modifier) {
  modifiers_.Remove(modifier);
  return true;
}

bool ShipHeatComponent::AddSecondHeatListener(ShipHeatListener* listener) {
  secondListeners_.Append(listener);
  return true;
}

bool ShipHeatComponent::RemoveSecondHeatListener(ShipHeatListener* listener) {
  secondListeners_.Remove(listener);
  return true;
}

bool ShipHeatComponent::AddAbsorber(IHeatAbsorber* absorber) {
  if (absorber == nullptr) return false;
  absorbers_.Append(absorber);
  return true;
}

bool ShipHeatComponent::RemoveAbsorber(IHeatAbsorber* absorber) {
  absorbers_.Remove(absorber);
  return true;
}

void ShipHeatComponent::AddHeat(float amount, const oStringA& source) {
  (void)source;
  heat_ += amount;
}

void ShipHeatComponent::AddHeat(float amount, const char* source) {
  (void)source;
  heat_ += amount;
}

bool ShipHeatComponent::Update(float dt) {
  // Taken before the ambient heat, so that the urgency below counts it as part of this frame's
  // change.
  const float old = heat_;
  // The ceiling is tested only before adding, so one step may pass it: at a ceiling of 50 and a
  // rate of 10, a heat of 49 and a dt of 0.5 give 54.
  if (settings_.ambientCeiling > heat_) {
    const IShipDocking* docking = LookupInterface<IShipDocking>();
    if (docking != nullptr && docking->IsInsideStation()) AddHeat(settings_.ambientRate * dt, kAmbientSource);
  }
  float h = heat_;
  for (ShipHeatModifier* modifier : modifiers_) {
    const float next = modifier->Modify(h, dt);
    // Each modifier gets the previous one's result, so their order matters. A negative result or
    // one that is not a number becomes 0 before it is passed on.
    h = next > 0.0f ? next : 0.0f;
  }
  for (IHeatAbsorber* absorber : absorbers_) {
    const float left = absorber->AbsorbHeat(h, dt);
    h = left > 0.0f ? left : 0.0f;
  }
  // Reset in a pass of its own, after every absorber has had its turn.
  for (IHeatAbsorber* absorber : absorbers_) absorber->taken = 0.0f;
  heat_ = h;
  if (std::isfinite(heat_)) goodHeat_ = heat_;
  if (GameObject* owner = GetOwner(); owner != nullptr && capacity_ > 0.0f) {
    // Both figures are shares of the capacity: this frame's change and the distance from the heat
    // when authority was gained. At a capacity of 100000, going from 40000 to 41000 with 36000 at
    // that time gives 0.01 and 0.05.
    owner->AddReplicationUrgency(std::fabs(heat_ - old) / capacity_, std::fabs(heat_ - lastAuthorityHeat_) / capacity_);
  }
  for (ShipHeatModifier* modifier : modifiers_) modifier->word = 0;
  return false;
}
