/*
 * Keeps a ship's current mode and a table of per-mode values read from its item. A local choice
 * goes through SelectMode, which writes the replicated variable only with authority;
 * OnVariablesReceived takes the mode from that variable. Both paths end in InvokeOperation, which
 * hands the new mode's value to the bound variable. OnAttached must run first, since it fills the
 * table and makes the binding.
 */
#include "game/ship/flight/operation_mode_component.h"

#include <cstdio>
#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"

std::atomic<bool> OperationModeComponent::gBadModeReported{false};

namespace {

// The position here is the mode number used in values_, in replication and in the test for 4 and
// 5, so the order must stay.
const char* const kModeNames[IOperationMode::kModeCount] = {"Travel", "Cruise", "Combat", "Docked", "Stealth", "Dying"};

}  // namespace

int32_t OperationModeComponent::ModeOfName(const char* name) {
  if (name == nullptr) return kNoMode;
  for (int32_t i = 0; i < kModeCount; ++i) {
    if (std::strcmp(name, kModeNames[i]) == 0) return i;
  }
  return kNoMode;
}

OperationModeComponent::OperationModeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void OperationModeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IOperationMode>(registry, this, clearing);
}

void OperationModeComponent::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&replicated_); }

void OperationModeComponent::OnAttached() {
  // The name, read only within the block and only up to its terminator.
  const auto* bytes = static_cast<const char*>(Data());
  if (bytes != nullptr && DataBytes() > kNameOffset) {
    const uint32_t room = DataBytes() - kNameOffset;
    const void* end = std::memchr(bytes + kNameOffset, '\0', room);
    // A name with no terminator inside the block is skipped and requested_ stays as it was, while
    // a terminated but unknown name sets it to kNoMode.
    if (end != nullptr) requested_ = ModeOfName(bytes + kNameOffset);
  }
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  // Without a ship the values stay 0, so no mode counts as available.
  if (ship != nullptr) ShipItemRecord::ReadOperationValues(item, values_);
  if (auto* host = LookupInterface<IStateMachineHost>()) {
    char text[16];
    // The range test keeps kNoMode from indexing values_; text is then left unwritten and null is
    // passed instead.
    const bool known = requested_ >= 0 && requested_ < kModeCount;
    if (known) std::snprintf(text, sizeof text, "%u", values_[requested_]);
    const char* itemName = item.IsEmpty() ? "" : item.GetName().Text();
    host->BindVariable(operation_, kOperationInterface, itemName != nullptr ? itemName : "", known ? text : nullptr,
                       nullptr);
  }
}

void OperationModeComponent::InvokeOperation(int32_t index) const {
  if (!operation_.IsBound()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%u", ModeValue(index));
  operation_.Invoke(text);
}

uint32_t OperationModeComponent::ModeValue(int32_t index) const {
  return index >= 0 && index < kModeCount ? values_[index] : 0u;
}

void OperationModeComponent::SelectMode(int32_t index) {
  // current_ starts at 0, so selecting mode 0 first invokes nothing.
  if (index == current_) return;
  if (index < 0 || index >= kModeCount) return;  // names no mode
  current_ = index;
  InvokeOperation(index);
  // Without authority the last received mode stays in replicated_.
  if (GetOwnerHandle().HasLocalAuthority()) replicated_ = static_cast<uint32_t>(index);
}

void OperationModeComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&replicated_);
}

void OperationModeComponent::OnVariablesReceived() {
  // With current_ at 4, a received 2 is dropped; after this machine selects 0, the next receipt
  // applies.
  if (current_ == 4 || current_ == 5) return;
  // Comparing unsigned before the cast refuses huge values that would turn negative as an index.
  if (replicated_ >= static_cast<uint32_t>(kModeCount)) {
    if (!gBadModeReported.exchange(true)) {
      ObjectLogFormat(1, "%s: received mode %u is none of the six; ignored", kClassName, replicated_);
    }
    return;
  }
  if (static_cast<int32_t>(replicated_) != current_) {
    current_ = static_cast<int32_t>(replicated_);
    InvokeOperation(current_);
  }
}

// The new authority publishes its own mode, which can differ from the last received one, for
// instance when it kept 4 against it.
void OperationModeComponent::OnAuthorityGained() { replicated_ = static_cast<uint32_t>(current_); }
