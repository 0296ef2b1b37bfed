#include "src/core/resource/resource_ref.h"

#include <cstring>

#include "src/core/file/packed_records.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_listener.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_system.h"

ResourceEntry NullResourceEntry;

namespace {

const char* LastColon(const char* name) {
  if (name == nullptr) return nullptr;
  return std::strrchr(name, ':');
}

}  // namespace

uint32_t ResourceRef::HashItemName(const char* name, uint32_t length) {
  // The files' own hash: a reference finds what the file stored.
  return PackedNameHash(name, length < kHashedNameChars ? length : kHashedNameChars);
}

uint32_t ResourceRef::HashName(const char* name) {
  const char* colon = LastColon(name);
  if (colon == nullptr) return 0;
  return HashItemName(name, static_cast<uint32_t>(colon - name));
}

ResourceRef::ResourceRef() : entry_(&NullResourceEntry) { scopeLink_.owner = this; }

ResourceRef::ResourceRef(const oStringA& name, ResourceObject* scope)
    : name_(name), nameHash_(HashName(name.Text())), entry_(&NullResourceEntry) {
  scopeLink_.owner = this;
  Construct(scope);
}

ResourceRef::ResourceRef(const oStringA& name, uint32_t nameHash, ResourceObject* scope)
    : name_(name), nameHash_(nameHash), entry_(&NullResourceEntry) {
  scopeLink_.owner = this;
  Construct(scope);
}

ResourceRef::ResourceRef(const char* name, uint32_t nameHash, ResourceObject* scope)
    : name_(name), nameHash_(nameHash), entry_(&NullResourceEntry) {
  scopeLink_.owner = this;
  Construct(scope);
}

ResourceRef::ResourceRef(const ResourceRef& other) : ResourceRef() { *this = other; }

void ResourceRef::Construct(ResourceObject* scope) {
  ResourceLock lock;
  SetScope(scope);
  Resolve();
}

ResourceRef& ResourceRef::operator=(const ResourceRef& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  nameHash_ = other.nameHash_;
  ResourceLock lock;
  SetScope(other.scope_);
  Bind(other.entry_ != nullptr ? other.entry_ : &NullResourceEntry);
  NotifyListeners();
  return *this;
}

ResourceRef::~ResourceRef() {
  ResourceLock lock;
  Bind(&NullResourceEntry);
  LeaveScope();
  NotifyListeners();
  while (ResourceLink* link = listeners_.First()) {
    static_cast<ResourceListener*>(link->owner)->owner_ = nullptr;
    link->Unlink();
  }
}

void ResourceRef::SetScope(ResourceObject* scope) {
  if (scope_ == scope && (scope == nullptr || scopeLink_.IsLinked())) return;
  LeaveScope();
  scope_ = scope;
  if (scope != nullptr) scope->scopedRefs_.Append(&scopeLink_);
}

void ResourceRef::LeaveScope() {
  scopeLink_.Unlink();
  scope_ = nullptr;
}

void ResourceRef::Bind(ResourceEntry* entry) {
  if (entry_ != &NullResourceEntry) {
    ResourceEntry* old = entry_;
    if (old->ringHead == this) old->ringHead = (ringNext_ == this) ? nullptr : ringNext_;
    if (ringNext_ != nullptr) {
      ringNext_->ringPrevious_ = ringPrevious_;
      ringPrevious_->ringNext_ = ringNext_;
    }
    ringNext_ = ringPrevious_ = nullptr;
    entry_ = &NullResourceEntry;
  }
  if (entry != &NullResourceEntry) {
    ResourceRef* head = entry->ringHead;
    if (head == nullptr) {
      ringNext_ = ringPrevious_ = this;
      entry->ringHead = this;
    } else {
      ringNext_ = head;
      ringPrevious_ = head->ringPrevious_;
      head->ringPrevious_->ringNext_ = this;
      head->ringPrevious_ = this;
      if (!listeners_.IsEmpty()) entry->ringHead = this;
    }
  }
  entry_ = entry;
}

void ResourceRef::Resolve() {
  ResourceLock lock;
  if (scope_ != nullptr) {
    ResourceEntry* found = ResourceSystem::ResolveName(scope_, name_.Text(), nameHash_);
    if (found == nullptr) found = &NullResourceEntry;
    if (found != entry_) Bind(found);
  } else if (entry_ != &NullResourceEntry) {
    Bind(&NullResourceEntry);
  }
  NotifyListeners();
}

void ResourceRef::NotifyListeners() {
  for (ResourceLink* link = listeners_.First(); link != nullptr;) {
    ResourceLink* next = listeners_.Next(link);
    static_cast<ResourceListener*>(link->owner)->OnResourceChanged();
    link = next;
  }
}

void ResourceRef::AddListener(ResourceListener* listener) {
  ResourceLock lock;
  const bool had = !listeners_.IsEmpty();
  if (listener->owner_ != nullptr) listener->owner_->RemoveListener(listener);
  listeners_.Append(&listener->link_);
  listener->owner_ = this;
  if (!had) {
    ResourceEntry* entry = entry_;
    Bind(&NullResourceEntry);
    Bind(entry);
  }
}

void ResourceRef::RemoveListener(ResourceListener* listener) {
  ResourceLock lock;
  if (listener->owner_ != this) return;
  listener->link_.Unlink();
  listener->owner_ = nullptr;
  if (listeners_.IsEmpty()) {
    ResourceEntry* entry = entry_;
    Bind(&NullResourceEntry);
    Bind(entry);
  }
}

bool ResourceRef::HasData() const { return entry_ != nullptr && entry_->HasData(); }

uintptr_t ResourceRef::DataAddress() const { return entry_ != nullptr ? entry_->DataAddress() : 0; }

ResourceListener::~ResourceListener() {
  if (owner_ != nullptr) owner_->RemoveListener(this);
}

void ReleaseResourceEntry(ResourceEntry& entry) {
  if (&entry == &NullResourceEntry) return;
  ResourceLock lock;
  while (ResourceRef* ref = entry.ringHead) {
    ResourceEntry* found = nullptr;
    if (ref->scope_ != nullptr) found = ResourceSystem::ResolveName(ref->scope_, ref->name_.Text(), ref->nameHash_);
    // An entry that still answers its own name is going: nothing to bind.
    if (found == nullptr || found == &entry) found = &NullResourceEntry;
    ref->Bind(found);
    ref->NotifyListeners();
  }
}
