#include "src/core/resource/resource_object.h"

#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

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

namespace {

// Walks over the dependants run under the resource lock. Each outermost call
// starts a walk; an object reached along several paths (shared dependants,
// cycles) is marked with the walk and passes the notice on once, so a graph
// of many shared dependants costs its links, not its paths.
uint64_t gNotifyWalk = 0;
uint32_t gNotifyDepth = 0;
uint64_t gAnnounceWalk = 0;
uint32_t gAnnounceDepth = 0;

}  // namespace

void ResourceObject::NotifyDependants() {
  if (gNotifyDepth == 0) ++gNotifyWalk;
  if (notifyWalk_ == gNotifyWalk) return;
  notifyWalk_ = gNotifyWalk;
  ++gNotifyDepth;
  for (ResourceLink* link = dependants_.First(); link != nullptr; link = dependants_.Next(link)) {
    ResourceObject* dependant = static_cast<ResourceObject*>(link->owner);
    dependant->QueueForResolve();
    dependant->NotifyDependants();
  }
  --gNotifyDepth;
}

void ResourceObject::AnnounceLoadedFile(ResourceLoadInfo* file) {
  if (gAnnounceDepth == 0) {
    ++gAnnounceWalk;
    announceWalk_ = gAnnounceWalk;
  }
  ++gAnnounceDepth;
  for (ResourceLink* link = dependants_.First(); link != nullptr; link = dependants_.Next(link)) {
    ResourceObject* dependant = static_cast<ResourceObject*>(link->owner);
    // Marked before the call: an override hears the file once per walk.
    if (dependant->announceWalk_ == gAnnounceWalk) continue;
    dependant->announceWalk_ = gAnnounceWalk;
    dependant->AnnounceLoadedFile(file);
  }
  --gAnnounceDepth;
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
