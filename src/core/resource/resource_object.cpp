#include "src/core/resource/resource_object.h"

#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_walk.h"

ResourceObject::ResourceObject() { pendingLink_.owner = this; }

ResourceObject::~ResourceObject() {
  ResourceLock lock;
  ResourceSystem::LeavePending(this);
  // Refs keep working unscoped; each is told once.
  while (ResourceLink* link = scopedRefs_.First()) {
    ResourceRef* ref = static_cast<ResourceRef*>(link->owner);
    link->Unlink();
    ref->scope_ = nullptr;
    if (ref->entry_ != &NullResourceEntry) ref->Bind(&NullResourceEntry);
    ref->NotifyListeners();
  }
  dependants_.UnlinkAll();
}

void ResourceObject::AddRef() {
  ResourceLock lock;
  if (refCount_ > 0) ++refCount_;
}

void ResourceObject::Release() {
  ResourceLock lock;
  if (refCount_ <= 0) return;
  if (--refCount_ == 0) delete this;
}

ResourceEntry* ResourceObject::Find(const char*, uint32_t, uint32_t) { return nullptr; }

// Walks over the dependants run under the resource lock; an object reached
// along several paths (shared dependants, cycles) passes the notice on once.
void ResourceObject::NotifyDependants() {
  ResourceWalk walk(ResourceWalk::kNotices);
  if (!walk.Reach(notifyWalk_)) return;
  for (ResourceLink* link = dependants_.First(); link != nullptr; link = dependants_.Next(link)) {
    ResourceObject* dependant = static_cast<ResourceObject*>(link->owner);
    dependant->QueueForResolve();
    dependant->NotifyDependants();
  }
}

void ResourceObject::AnnounceLoadedFile(ResourceLoadInfo* file) {
  ResourceWalk walk(ResourceWalk::kAnnouncements);
  // The object that starts the walk; the walk marks every other before the
  // call, so an override hears the file once per walk.
  walk.Reach(announceWalk_);
  for (ResourceLink* link = dependants_.First(); link != nullptr; link = dependants_.Next(link)) {
    ResourceObject* dependant = static_cast<ResourceObject*>(link->owner);
    if (walk.Reach(dependant->announceWalk_)) dependant->AnnounceLoadedFile(file);
  }
}

void ResourceObject::QueueForResolve() {
  if (!pendingLink_.IsLinked()) ResourceSystem::QueuePending(this);
}

void ResourceObject::Visit(ResourceVisitor*) {}
void ResourceObject::EnumerateItems(const char*, ResourceNameVisitor*) {}
void ResourceObject::VisitOverlays(ResourceVisitor*) {}

int32_t ResourceObject::RequestPart(const char*, int32_t, float) { return 0; }
bool ResourceObject::ReleasePart(const char*) { return false; }
bool ResourceObject::IsPartLoaded(const char*) const { return true; }
bool ResourceObject::HasPart(const char*) const { return false; }
