/*
 * Keeps a tank's fuel as a level, a fraction of the capacity, and turns amounts into levels by
 * dividing by that capacity. OnAttached has to run before fuel is used or added, because it reads
 * the capacity and the starting properties from items. ReadinessPhase2 then sets registered_, the
 * flag under which OnDeactivated hands the fuel back. Consumption raises the replication urgency,
 * while an addition marks the owner dirty.
 */
#include "game/ship_modules/fuel_tank_component.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/module_item_layout.h"

namespace {

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The item's two fuel properties; false when it has none.
bool FuelPropertiesOf(const ItemHandle& item, float* first, float* second) {
  // On false neither output is written, so OnAttached keeps the properties' starting value of 1.
  if (item.IsEmpty()) return false;
  const uint8_t* block = ModuleItemRecord(item).Block(ModuleItemLayout::kFuelProperties, 8);
  if (block == nullptr) return false;
  std::memcpy(first, block, 4);
  std::memcpy(second, block + 4, 4);
  return true;
}

}  // namespace

FuelTankComponent::FuelTankComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  items_ = LookupInterface<IItemDatabase>();
  if (owner != nullptr) {
    owner->ResolveInParents(manager_.ref);
    owner->Resolve(module_.ref);
  }
}

void FuelTankComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFuelTank>(registry, this, clearing);
}

void FuelTankComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&level_);
  dispatcher.AddVariable(&property1_);
  dispatcher.AddVariable(&property2_);
}

void FuelTankComponent::OnAttached() {
  if (items_ != nullptr) FuelPropertiesOf(items_->FindItem("ValueFuel"), &property1_, &property2_);
  if (const IModule* module = module_.Get()) item_ = module->GetItem();
  capacity_ = ModuleItemRecord(item_).FuelCapacity();
}

bool FuelTankComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  IFuelManager* manager = manager_.Get();
  if (manager == nullptr) return AppendInterfaceWait<IFuelManager>(reporter, *this, manager_);
  // registered_ keeps a repeated readiness call from making this tank the active one a second
  // time.
  if (!registered_) {
    manager->SetActiveTank(GetOwnerHandle());
    registered_ = true;
  }
  return true;
}

void FuelTankComponent::OnDeactivated() {
  if (!registered_) return;
  if (IFuelManager* manager = manager_.Get()) {
    // The product is passed instead of GetFuel(), which would give FLT_MAX for an infinite tank.
    manager->RemoveTank(GetOwnerHandle(), capacity_ * level_, property1_, property2_);
  }
  registered_ = false;
}

void FuelTankComponent::MarkForReplication() {
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void FuelTankComponent::RaiseUrgency(float amount) {
  if (GetOwner() != nullptr) GetOwner()->AddReplicationUrgency(amount, 1.0f);
}

float FuelTankComponent::GetFuel() const { return infinite_ ? FLT_MAX : capacity_ * level_; }

void FuelTankComponent::ConsumeFuel(float amount) {
  if (infinite_ || !(capacity_ > 0.0f)) return;
  // With a capacity of 50, using 5 gives a share of 0.1: the level drops by 0.1 and the urgency
  // passed on is 10.
  const float share = amount / capacity_;
  level_ = Clamp01(level_ - share);
  RaiseUrgency(share * 100.0f);
}

void FuelTankComponent::SetLevel(float level, float rate) {
  const float previous = level_;
  level_ = Clamp01(level);
  if (rate > 0.0f) {
    // A smaller rate makes the same change more urgent: from 1 to 0.5 at a rate of 0.1 gives 5.
    RaiseUrgency(std::fabs(previous - level) / rate);
  } else {
    MarkForReplication();
  }
}

void FuelTankComponent::AddFuel(float amount, float property1, float property2) {
  // The blend weighs by the fuel held before the addition, so it must come ahead of the level
  // change. With capacity 10, level 0.5 and property1_ at 1, adding 5 with property 3 gives 1 * 5
  // / 10 + 3 * 5 / 10 = 2, and the level becomes 1.
  const float current = GetFuel();
  const float sum = current + amount;
  if (sum > 0.0f && std::isfinite(sum)) {
    const float w = 1.0f / sum;
    property1_ = property1_ * current * w + property1 * amount * w;
    property2_ = property2_ * current * w + property2 * amount * w;
  }
  if (capacity_ > 0.0f) level_ = Clamp01(level_ + amount / capacity_);
  MarkForReplication();
}

void FuelTankComponent::AddFuelOfItem(const ItemHandle& item, float amount) {
  float first = 0.0f, second = 0.0f;
  if (FuelPropertiesOf(item, &first, &second)) AddFuel(amount, first, second);
}
