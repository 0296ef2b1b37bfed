/*
 * Shares one counted item and data reference among the listeners of a name. FindOrCreate makes the
 * record and attaches the listener, the first of which triggers the item lookup; when Release
 * detaches the last, the record calls back into RetireIfUnused, which erases and deletes it. That
 * callback takes the registry lock again on the same thread, so the lock has to stay recursive.
 */
#include "engine/ui/ui_resource_records.h"

#include "src/core/platform/scoped_lock.h"

UIResourceRecord::UIResourceRecord(UIResourceRegistry* registry, const oSymbol& name)
    : name_(name), registry_(registry) {}

UIResourceRecord::~UIResourceRecord() {
  IUIResourceItems* items = registry_->Items();
  if (data_ != nullptr && items != nullptr) items->ReleaseDataRef(data_);
  data_ = nullptr;
  if (item_ != nullptr && items != nullptr) items->ReleaseItem(item_);
  item_ = nullptr;
  name_ = oSymbol();
}

bool UIResourceRecord::IsReady() const {
  IUIResourceItems* items = registry_->Items();
  return data_ != nullptr && items != nullptr && items->IsDataLoaded(data_);
}

ResourceObject* UIResourceRecord::DataScope() const {
  IUIResourceItems* items = registry_->Items();
  return data_ != nullptr && items != nullptr ? items->DataScope(data_) : nullptr;
}

void UIResourceRecord::OnFirstListenerAttached() {
  IUIResourceItems* items = registry_->Items();
  if (items == nullptr) return;
  const char* text = name_.Text();
  UIResourceItem* found = (text != nullptr && text[0] != '\0') ? items->FindItem(text) : nullptr;
  // The new item and data first; then the old ones go, data before item as
  // at destruction (a record kept for a returning listener still holds them).
  UIResourceItem* oldItem = item_;
  UIResourceItemData* oldData = data_;
  // Taking the new use before dropping the old keeps a shared item's count from touching zero: 1
  // to 2 to 1 instead of 1 to 0 to 1, which could unload data still wanted.
  item_ = found;
  data_ = item_ != nullptr ? items->GetDataRef(item_) : nullptr;
  if (oldData != nullptr) items->ReleaseDataRef(oldData);
  if (oldItem != nullptr) items->ReleaseItem(oldItem);
}

// The record may be deleted when this returns, so its members mustn't be touched afterwards.
void UIResourceRecord::OnLastListenerDetached() { registry_->RetireIfUnused(this); }

UIResourceRegistry::~UIResourceRegistry() {
  oScopedLock<oCriticalSection> hold(lock_);
  for (auto& entry : records_) delete entry.second;
  records_.clear();
}

UIResourceRecord* UIResourceRegistry::FindOrCreate(const oSymbol& name, UIInterfaceListener* listener) {
  // Refused before the map is touched, since the indexing below would insert an entry for the bad
  // name.
  if (listener == nullptr || !name.IsValid() || name.IsEmpty()) return nullptr;
  oScopedLock<oCriticalSection> hold(lock_);
  UIResourceRecord*& slot = records_[name.Handle()];
  if (slot == nullptr) slot = new UIResourceRecord(this, name);
  UIResourceRecord* record = slot;
  record->AttachListener(listener);
  return record;
}

void UIResourceRegistry::Release(const oSymbol& name, UIInterfaceListener* listener) {
  if (listener == nullptr) return;
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = records_.find(name.Handle());
  if (it == records_.end()) return;
  // This may erase the entry and delete the record, so neither it nor the iterator is used again.
  it->second->DetachListener(listener);
}

bool UIResourceRegistry::SetItems(IUIResourceItems* items) {
  oScopedLock<oCriticalSection> hold(lock_);
  // Records release their items through the current database, so a swap while records exist would
  // hand handles to a database that never issued them.
  if (!records_.empty()) return false;
  items_ = items;
  return true;
}

// The pointer is only sure to last while the caller holds Lock() or keeps a listener attached to
// the record.
UIResourceRecord* UIResourceRegistry::Find(const oSymbol& name) const {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = records_.find(name.Handle());
  return it == records_.end() ? nullptr : it->second;
}

bool UIResourceRegistry::IsReady(const oSymbol& name) const {
  oScopedLock<oCriticalSection> hold(lock_);
  auto it = records_.find(name.Handle());
  return it != records_.end() && it->second->IsReady();
}

size_t UIResourceRegistry::RecordCount() const {
  oScopedLock<oCriticalSection> hold(lock_);
  return records_.size();
}

void UIResourceRegistry::RetireIfUnused(UIResourceRecord* record) {
  oScopedLock<oCriticalSection> hold(lock_);
  // A listener that joined after the count reached 0 keeps the record.
  if (record->ListenerCount() != 0) return;
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second == record) {
      records_.erase(it);
      break;
    }
  }
  delete record;
}
