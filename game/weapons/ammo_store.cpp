/*
 * Tracks how many rounds each ammunition slot holds. BindItem sizes the slot list from the
 * module's item and keeps that item; SetAmmoItem later combines it with an ammunition item to work
 * out a slot's capacity. The other calls move a slot's count between zero and that capacity.
 * Binding has to come first, because indices are checked against a list that is empty until then.
 */
#include "game/weapons/ammo_store.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "game/weapons/weapon_records.h"
#include "src/core/diagnostics/report_channel.h"

using namespace WeaponLayout;

AmmoStore::AmmoStore(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(module_.ref);
    owner->Resolve(consumer_.ref);
  }
}

void AmmoStore::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAmmoStore>(registry, this, clearing);
}

void AmmoStore::OnActivated() {
  // Bound before the loop below, which would otherwise find no slots to fill.
  if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  const IAmmoConsumer* consumer = consumer_.Get();
  if (consumer == nullptr) return;
  const ItemHandle ammunition = consumer->GetAmmunition();
  if (ammunition.IsEmpty()) return;
  for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
    // Slots that already have an item are skipped, so a repeated activation keeps their rounds.
    if (slots_[slot].item.IsEmpty()) SetAmmoItem(slot, ammunition);
  }
}

void AmmoStore::BindItem(const ItemHandle& item) {
  // A second pass would assign fresh slots and lose the items and counts in the old ones.
  if (bound_) return;
  bound_ = true;
  moduleItem_ = item;
  const WeaponItemRecord record(item);
  uint32_t count = 1;
  if (record.HasWeaponRecord()) {
    count = record.Weapon<uint32_t>(kStoreSlotCount);
    if (count > kMaxSlots) {
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("Item %s names %u ammunition slots; the store keeps %u",
                                           item.GetName().Text(), count, kMaxSlots),
                      "AmmoStore");
      count = kMaxSlots;
    }
  }
  slots_.assign(count, Slot());
}

uint32_t AmmoStore::CapacityMultiplier(const ItemHandle& moduleItem) {
  const WeaponItemRecord record(moduleItem);
  uint32_t multiplier = 1;
  if (record.HasWeaponRecord()) multiplier = record.Weapon<uint32_t>(kStoreCapacityMultiplier);
  // This multiplier replaces the weapon record's rather than compounding it: 2 there and 3 here
  // give 3, not 6.
  if (record.HasFurtherRecord()) {
    multiplier = record.Field<uint32_t>(ModuleItemLayout::kFurtherModuleRecord, kFurtherStoreMultiplier);
  }
  return multiplier;
}

uint32_t AmmoStore::TakeRounds(uint32_t slot, uint32_t n) {
  if (slot >= slots_.size()) return 0;
  Slot& s = slots_[slot];
  // A short slot gives what it has: asking for 8 from a count of 5 returns 5 and leaves 0.
  const uint32_t taken = std::min(s.count, n);
  s.count -= taken;
  return taken;
}

void AmmoStore::AddRounds(uint32_t slot, uint32_t n) {
  if (slot >= slots_.size()) return;
  Slot& s = slots_[slot];
  // Summed in 64 bits so a large n cannot wrap to a small count. With capacity 100, 90 plus 20
  // stops at 100; a slot without an item has capacity 0 and stays at 0.
  s.count = static_cast<uint32_t>(std::min<uint64_t>(s.capacity, static_cast<uint64_t>(s.count) + n));
}

ItemHandle AmmoStore::GetAmmoItem(uint32_t slot) const {
  return slot < slots_.size() ? slots_[slot].item : ItemHandle();
}

void AmmoStore::SetAmmoItem(uint32_t slot, const ItemHandle& item) {
  if (slot >= slots_.size() || item.IsEmpty()) return;
  const WeaponItemRecord ammunition(item);
  if (!ammunition.HasAmmunitionRecord()) return;
  // The old count belonged to the previous item, so with fillOnSet_ off the slot is left at zero.
  EmptySlot(slot);
  Slot& s = slots_[slot];
  s.item = item;
  // The product is formed in 64 bits and then capped, since two 32-bit factors can exceed the
  // field.
  const uint64_t capacity =
      static_cast<uint64_t>(ammunition.Ammunition<uint32_t>(kAmmoCapacity)) * CapacityMultiplier(moduleItem_);
  s.capacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX));
  if (fillOnSet_) FillSlot(slot);
}

void AmmoStore::EmptySlot(uint32_t slot) {
  if (slot < slots_.size()) slots_[slot].count = 0;
}

void AmmoStore::FillSlot(uint32_t slot) {
  if (slot < slots_.size()) slots_[slot].count = slots_[slot].capacity;
}

uint32_t AmmoStore::TotalRounds() const {
  uint64_t total = 0;
  for (const Slot& s : slots_) total += s.count;
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}
