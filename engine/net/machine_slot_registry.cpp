/*
 * Keeps the per-machine slot tables of several providers at one common capacity and tells them
 * when a machine index goes away. One spin lock guards the list and is held during the calls to
 * providers, so a provider must not call back into the registry from them. Providers are not owned
 * and must unregister before they die.
 */
#include "engine/net/machine_slot_registry.h"

#include "src/core/platform/scoped_lock.h"

namespace oNet2 {

void MachineSlotRegistry::Register(const oStringA& name, MachineSlotProvider* provider) {
  oScopedLock<oSpinLock> guard(lock_);
  entries_.push_back(Entry{name, provider});
  // A late provider is brought to the current capacity at once.
  provider->GrowSlots(capacity_);
}

void MachineSlotRegistry::Unregister(MachineSlotProvider* provider) {
  oScopedLock<oSpinLock> guard(lock_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].provider == provider) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void MachineSlotRegistry::EnsureIndex(uint32_t index) {
  oScopedLock<oSpinLock> guard(lock_);
  if (index < capacity_) return;
  // Doubling keeps growth rare: at capacity 64, index 64 gives 128, while index 200 gives 201.
  uint32_t capacity = capacity_ * 2;
  if (capacity < index + 1) capacity = index + 1;
  capacity_ = capacity;
  for (Entry& entry : entries_) entry.provider->GrowSlots(capacity_);
}

void MachineSlotRegistry::MachineGoing(uint32_t index) {
  oScopedLock<oSpinLock> guard(lock_);
  for (Entry& entry : entries_) entry.provider->MachineGoing(index);
}

uint32_t MachineSlotRegistry::Capacity() {
  oScopedLock<oSpinLock> guard(lock_);
  return capacity_;
}

oStringA MachineSlotRegistry::NameOf(const MachineSlotProvider* provider) {
  oScopedLock<oSpinLock> guard(lock_);
  for (const Entry& entry : entries_) {
    if (entry.provider == provider) return entry.name;
  }
  return oStringA();
}

}  // namespace oNet2
