/*
 * Keeps a list of published items beside the listeners and changes both under one lock, so a newly
 * added listener gets the earlier items by replay and later ones live, with none lost or doubled
 * in between.
 */
#include "engine/startup_resources/resource_notification_set.h"

#include <algorithm>

#include "src/core/platform/scoped_lock.h"

ResourceNotificationSet* ResourceNotificationSet::Get(uint32_t index) {
  static ResourceNotificationSet sets[kSets];
  return index < kSets ? &sets[index] : nullptr;
}

bool ResourceNotificationSet::AddListener(IResourceNotificationListener* listener) {
  if (listener == nullptr) return false;
  oScopedLock<oCriticalSection> guard(lock_);
  // A listener already registered also gets true, but no second replay.
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return true;
  listeners_.push_back(listener);
  for (const Published& p : published_) listener->OnResourceItem(p.name.c_str(), p.item, p.type);
  return true;
}

void ResourceNotificationSet::RemoveListener(IResourceNotificationListener* listener) {
  oScopedLock<oCriticalSection> guard(lock_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ResourceNotificationSet::Publish(const char* name, const void* item, const ResourceTypeInfo* type) {
  oScopedLock<oCriticalSection> guard(lock_);
  // A null name is stored as an empty string, since std::string cannot be built from null.
  published_.push_back({name != nullptr ? name : "", item, type});
  for (IResourceNotificationListener* listener : listeners_) listener->OnResourceItem(name, item, type);
}

void ResourceNotificationSet::Withdraw(const void* item) {
  oScopedLock<oCriticalSection> guard(lock_);
  // Items are matched by address, so every entry for that item goes, whatever its name; listeners
  // are not told.
  published_.erase(
      std::remove_if(published_.begin(), published_.end(), [item](const Published& p) { return p.item == item; }),
      published_.end());
}

uint32_t ResourceNotificationSet::ListenerCount() const {
  oScopedLock<oCriticalSection> guard(lock_);
  return static_cast<uint32_t>(listeners_.size());
}
