/*
 * Ties a rack module to its ship's cargo container: readiness hands the container this object's
 * handle, deactivation takes it back, and attached_ keeps the two paired. Capacity is not cached;
 * each query reads it through the module's item.
 */
#include "game/cargo/cargo_rack.h"

#include "game/cargo/cargo_arena.h"

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/cargo_container.h"

uint32_t RackCapacityOf(const ItemHandle& item) {
  uint32_t slot = 0;
  // The word is a byte offset that must be a multiple of 4 to address a 32-bit value; a failed
  // read or an odd offset gives capacity 0.
  if (!item.ReadDataWord(CargoRackComponent::kCapacityWord, &slot) || slot % 4 != 0) return 0;
  const uint32_t* capacity = cargo_detail::ArenaRecord<uint32_t>(slot, 1);
  return capacity != nullptr ? *capacity : 0;
}

void CargoRackComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICargoRack>(registry, this, clearing);
}

bool CargoRackComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (attached_) return true;
  auto* cargo = LookupInterface<ICargoContainer>();
  if (cargo == nullptr) {
    reporter.AppendFormat("Waiting for interface %s that isn't bound", ICargoContainer::kInterfaceName);
    return false;
  }
  cargo->AttachRack(GetOwnerHandle());
  attached_ = true;
  return true;
}

void CargoRackComponent::OnDeactivated() {
  if (!attached_) return;
  if (auto* cargo = LookupInterface<ICargoContainer>()) cargo->DetachRack(GetOwnerHandle());
  // Cleared even when the container no longer resolves, so a later readiness pass attaches again.
  attached_ = false;
}

uint32_t CargoRackComponent::GetCapacity() const {
  const auto* module = LookupInterface<IModule>();
  return module != nullptr ? RackCapacityOf(module->GetItem()) : 0;
}
