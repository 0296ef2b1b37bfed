/*
 * Holds what a jump leaves for others to read: a destination id, a departure transform and details
 * of the ship. Only the id and the transform are registered for replication, and each setter
 * checks for the other one, so SetId and SetLocation may come in either order. A receiving machine
 * derives the departure system from the transform. From activation on, a frame pass ages the wake,
 * and the authority kills the object past the lifetime read on attaching.
 */
#include "game/ship/flight/hyperspace_wake_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "galaxy/sectors/system_access.h"
#include "game/commander/ship_record.h"
#include "game/interfaces/replicated_values.h"

std::atomic<bool> HyperspaceWakeComponent::gBadSettingsReported{false};

const UpdatePass<HyperspaceWakeComponent, &HyperspaceWakeComponent::slot_, float,
                 &HyperspaceWakeComponent::UpdateLifetime>
    HyperspaceWakeComponent::kPass;

HyperspaceWakeComponent::HyperspaceWakeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  departure_.ownerName = kClassName;
}

// The slot knows whether it is listed (leaving is nothing for an idle slot),
// so a wake always leaves the frame hub however its lifetime ended.
HyperspaceWakeComponent::~HyperspaceWakeComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void HyperspaceWakeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceWake>(registry, this, clearing);
}

void HyperspaceWakeComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&destination_));
  dispatcher.AddVariable(UniversalAddressType::Get(), &departure_);
}

void HyperspaceWakeComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  // The addresses must be those registered in RegisterVariables. Both variables are marked on
  // every gather, without comparing them to earlier values.
  dispatcher->MarkChanged(&destination_);
  dispatcher->MarkChanged(&departure_);
}

void HyperspaceWakeComponent::OnVariablesReceived() {
  if (!HasDeparture()) return;
  if (SystemAccess* access = LookupInterface<SystemAccess>()) {
    departureSystem_ = access->GetSystem(departure_.value.System());
  }
}

void HyperspaceWakeComponent::OnAttached() {
  // NaN stands for no usable value: a missing or short block leaves it in place, and the finite
  // test refuses it along with a stored NaN or infinity, so lifetime_ keeps its -1.
  float lifetime = NAN;
  if (Data() != nullptr && DataBytes() >= sizeof lifetime) std::memcpy(&lifetime, Data(), sizeof lifetime);
  if (std::isfinite(lifetime)) {
    lifetime_ = lifetime;
  } else if (!gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings of %u bytes give no finite lifetime; the wake stays until it is removed",
                    kClassName, DataBytes());
  }
}

void HyperspaceWakeComponent::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void HyperspaceWakeComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void HyperspaceWakeComponent::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void HyperspaceWakeComponent::SetId(uint64_t id) {
  destination_ = id;
  // Only the departure is tested, so setting the id back to 0 marks the object dirty too.
  if (HasDeparture()) MarkDirty();
}

void HyperspaceWakeComponent::SetLocation(const BodyFrameLocation& location) {
  departure_.value = location;
  // A transform that is not finite is kept as invalid and never sent.
  if (destination_ != 0 && HasDeparture()) MarkDirty();
}

void HyperspaceWakeComponent::SetShipDescription(const std::shared_ptr<const ShipRecord>& record) {
  // The wake holds its own copy, so later changes to the caller's record do not reach it. Null
  // clears the description.
  description_ = record != nullptr ? std::make_shared<const ShipRecord>(*record) : nullptr;
}

bool HyperspaceWakeComponent::GetShipValue(uint32_t out[2]) const {
  // The low half goes first: 0x0000000500000007 gives 7, then 5. Both words are written even when
  // no value was set; the result tells that case from a value of 0.
  out[0] = static_cast<uint32_t>(shipValue_);
  out[1] = static_cast<uint32_t>(shipValue_ >> 32);
  return hasShipValue_;
}

void HyperspaceWakeComponent::SetShipValue(uint64_t value) {
  shipValue_ = value;
  hasShipValue_ = true;
}

void HyperspaceWakeComponent::SetShipRecord(const oStringA& shipItem, const oStringA& role) {
  shipItem_ = shipItem;
  role_ = role;
}

bool HyperspaceWakeComponent::UpdateLifetime(float dt) {
  // Time before the destination is set does not count, and setting it back to 0 halts the age
  // without resetting it.
  if (destination_ != 0) age_ += dt;
  // The comparison is strict, so a lifetime of 0 still spares a wake whose age is 0.
  if (lifetime_ < 0.0f || !(age_ > lifetime_)) return false;
  const GameObjectHandle self = GetOwnerHandle();
  // Machines without authority go on ageing the wake, so one that gains authority late kills it on
  // its next pass.
  if (!self.HasLocalAuthority()) return false;
  self.KillObject(0);
  return true;
}
