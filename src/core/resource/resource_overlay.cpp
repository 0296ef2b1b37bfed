#include "src/core/resource/resource_overlay.h"

#include <cmath>

#include "src/core/platform/time.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_loader.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_name_visitor.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/resource/resource_walk.h"

namespace {

uint64_t NowMilliseconds() { return static_cast<uint64_t>(oTime(true).ToMilliseconds()); }

ResourceLoader* Loader() {
  ResourceManager* manager = ResourceManager::Get();
  return manager != nullptr ? manager->Loader() : nullptr;
}

}  // namespace

uint64_t ResourceOverlay::DeadlineFromSeconds(float seconds) {
  if (!(seconds >= 0.0f)) return kNoDeadline;
  const long double milliseconds =
      static_cast<long double>(NowMilliseconds()) + static_cast<long double>(seconds) * 1000.0L;
  // Past the 64-bit range: the latest deadline short of "none".
  constexpr uint64_t kLatest = 0xFFFFFFFFFFFFFFFDull;
  if (milliseconds >= static_cast<long double>(kLatest)) return kLatest;
  return static_cast<uint64_t>(milliseconds);
}

ResourceOverlay::ResourceOverlay(const oStringA& path, ResourceObject* scope)
    : loadInfo_(new ResourceLoadInfo(this, path, scope)) {
  ownLink_.owner = this;
}

ResourceOverlay::~ResourceOverlay() {
  if (!orphan_) ResourceSystem::EraseOverlay(this);
  delete loadInfo_;
}

const oStringA& ResourceOverlay::Path() const { return loadInfo_->Path(); }

ResourceEntry* ResourceOverlay::Find(const char* lowerName, uint32_t tagHash, uint32_t nameHash) {
  if (loadInfo_->Stage() != kLoadLoaded) return nullptr;
  // A look-up searches each file once, however many paths lead to it. A
  // file reached again is still being searched (a cycle) or held nothing
  // with data (the look-up would have ended) and its first flagged entry is
  // already remembered, so the answer is the one a search of every path in
  // the same order gives.
  ResourceWalk walk(ResourceWalk::kLookUps);
  if (!walk.Reach(lookUpWalk_)) return nullptr;
  return FindOwnOrDependency(lowerName, tagHash, nameHash);
}

ResourceEntry* ResourceOverlay::FindOwnOrDependency(const char* lowerName, uint32_t tagHash, uint32_t nameHash) {
  // An entry with data wins; a flagged one is remembered, the own first.
  ResourceEntry* flagged = nullptr;
  if (ResourceEntry* entry = loadInfo_->FindEntry(tagHash, nameHash)) {
    if (!entry->HasFlags()) return entry;
    flagged = entry;
  }
  for (uint32_t i = 0; i < loadInfo_->DependencyCount(); ++i) {
    ResourceEntry* entry = loadInfo_->Dependency(i)->Find(lowerName, tagHash, nameHash);
    if (entry == nullptr) continue;
    if (!entry->HasFlags()) return entry;
    if (flagged == nullptr) flagged = entry;
  }
  return flagged;
}

void ResourceOverlay::Visit(ResourceVisitor* visitor) {
  ResourceLock lock;
  ResourceWalk walk(ResourceWalk::kFiles);
  if (!walk.Reach(filesWalk_)) return;
  if (loadInfo_->Stage() == kLoadLoaded) visitor->VisitFile(loadInfo_);
  for (uint32_t i = 0; i < loadInfo_->DependencyCount(); ++i) loadInfo_->Dependency(i)->Visit(visitor);
}

void ResourceOverlay::EnumerateItems(const char* partName, ResourceNameVisitor* visitor) {
  ResourceLock lock;
  ResourceWalk walk(ResourceWalk::kItems);
  if (!walk.Reach(itemsWalk_)) return;
  if (loadInfo_->Stage() == kLoadLoaded) loadInfo_->EnumerateItems(partName, visitor);
  for (uint32_t i = 0; i < loadInfo_->DependencyCount() && !visitor->Stopped(); ++i) {
    loadInfo_->Dependency(i)->EnumerateItems(partName, visitor);
  }
}

void ResourceOverlay::VisitOverlays(ResourceVisitor* visitor) { visitor->VisitOverlay(Path(), this); }

void ResourceOverlay::EnumeratePartNames(ResourceVisitor* visitor) {
  ResourceLock lock;
  ResourceWalk walk(ResourceWalk::kPartNames);
  if (!walk.Reach(partNamesWalk_)) return;
  const ResourceLoadInfo& info = *loadInfo_;
  if (info.HasHeader()) {
    for (uint32_t i = 0; i < info.File().Streams().Count(); ++i) visitor->VisitPart(info.File().StreamName(i));
  }
  if (!visitor->WantsDependencyParts()) return;
  for (uint32_t i = 0; i < info.DependencyCount(); ++i) info.Dependency(i)->EnumeratePartNames(visitor);
}

void ResourceOverlay::EnumerateDependencies(ResourceVisitor* visitor) {
  ResourceLock lock;
  for (uint32_t i = 0; i < loadInfo_->DependencyCount(); ++i) visitor->VisitDependency(loadInfo_->Dependency(i));
}

bool ResourceOverlay::AddDependencyRequest(ResourceOverlay* requester) {
  ResourceLoadInfo& info = *loadInfo_;
  if (info.Stage() == kLoadFailed) return false;
  if (!ownLink_.IsLinked()) AddDependant(&ownLink_);
  if (info.partRequestCount != 0xFFFF) ++info.partRequestCount;
  if (info.requestCount + info.partRequestCount != 1) return false;
  ResourceLoader* loader = Loader();
  if (loader == nullptr) return false;
  // Only a load whose main file is still to be closed reports back.
  const bool reading = info.Stage() == kLoadNotRequested || info.Stage() == kLoadQueued || info.Stage() == kLoadLoading;
  info.parent = reading ? requester : nullptr;
  loader->ActivateDependency(this);
  return reading;
}

void ResourceOverlay::DropDependencyRequest() {
  ResourceLoadInfo& info = *loadInfo_;
  if (info.partRequestCount != 0 && info.partRequestCount != 0xFFFF) --info.partRequestCount;
  if (info.requestCount + info.partRequestCount == 0) {
    if (ResourceLoader* loader = Loader()) loader->MarkChanged(this);
    ownLink_.Unlink();
  }
}

bool ResourceOverlay::RequestLoad(float deadlineSeconds) {
  if (loadInfo_->Stage() == kLoadFailed) return false;
  ResourceCountedLock lock;
  if (!ownLink_.IsLinked()) AddDependant(&ownLink_);
  const uint64_t deadline = DeadlineFromSeconds(deadlineSeconds);
  ResourceLoadInfo& info = *loadInfo_;
  if (info.requestCount != 0xFFFF) ++info.requestCount;
  if (deadline < info.deadline) info.deadline = deadline;
  if (info.requestCount + info.partRequestCount == 1) {
    info.parent = nullptr;
    if (ResourceLoader* loader = Loader()) loader->MarkChanged(this);
  }
  return true;
}

bool ResourceOverlay::CancelLoad() {
  if (loadInfo_->Stage() == kLoadFailed) return false;
  ResourceCountedLock lock;
  ResourceLoadInfo& info = *loadInfo_;
  if (info.requestCount != 0 && info.requestCount != 0xFFFF) --info.requestCount;
  if (info.requestCount != 0) return false;
  if (info.partRequestCount == 0) {
    if (ResourceLoader* loader = Loader()) loader->MarkChanged(this);
    ownLink_.Unlink();
  }
  return true;
}

int32_t ResourceOverlay::GetLoadState() const {
  switch (loadInfo_->Stage()) {
    case kLoadQueued:
    case kLoadLoading:
    case kLoadAwaitingFinalise:
      return 1;
    case kLoadLoaded:
      return 2;
    case kLoadUnloading:
      return 3;
    case kLoadFailed:
      return -1;
    default:
      return 0;
  }
}

int32_t ResourceOverlay::RequestPart(const char* partName, int32_t priority, float deadlineSeconds) {
  if (loadInfo_->Stage() == kLoadFailed) return 0;
  ResourceCountedLock lock;
  const uint32_t stream = loadInfo_->FindStream(partName);
  if (stream == 0xFFFF) return 0;
  ResourceLoadInfo& info = *loadInfo_;
  if (info.partRequestCount != 0xFFFF) ++info.partRequestCount;
  if (info.Stream(stream) == nullptr) {
    // The state exists from the first request on.
    ResourceLoader* loader = Loader();
    if (loader == nullptr) return 0;
    info.EnsureStream(stream);
    loader->QueuePart(this, stream, priority, DeadlineFromSeconds(deadlineSeconds));
  }
  return 1;
}

bool ResourceOverlay::ReleasePart(const char* partName) {
  if (loadInfo_->Stage() == kLoadFailed) return false;
  ResourceCountedLock lock;
  const uint32_t stream = loadInfo_->FindStream(partName);
  if (stream == 0xFFFF || loadInfo_->Stream(stream) == nullptr) return false;
  ResourceLoadInfo& info = *loadInfo_;
  if (info.partRequestCount != 0 && info.partRequestCount != 0xFFFF) --info.partRequestCount;
  // The main stream goes with the whole file, never as a part.
  if (stream != loadInfo_->MainStream()) {
    if (ResourceLoader* loader = Loader()) loader->QueueRelease(this, stream);
  }
  if (info.requestCount + info.partRequestCount == 0) {
    if (ResourceLoader* loader = Loader()) loader->MarkChanged(this);
  }
  return true;
}

bool ResourceOverlay::IsPartLoaded(const char* partName) const {
  const uint32_t stream = loadInfo_->FindStream(partName);
  const int32_t state = loadInfo_->StreamState(stream);
  return stream != 0xFFFF && (state == kStreamLive || state == kStreamUnloading);
}

bool ResourceOverlay::HasPart(const char* partName) const { return loadInfo_->FindStream(partName) != 0xFFFF; }

bool ResourceOverlay::RequestDebugData() {
  if (loadInfo_->Stage() == kLoadFailed) return false;
  ResourceCountedLock lock;
  ResourceLoader* loader = Loader();
  if (loader == nullptr || loadInfo_->DebugLoaded()) return false;
  loader->QueuePart(this, kDebugPart, 0, kNoDeadline);
  return true;
}

bool ResourceOverlay::ReleaseDebugData() {
  ResourceCountedLock lock;
  ResourceLoader* loader = Loader();
  if (loader == nullptr || !loadInfo_->DebugLoaded()) return false;
  loader->QueueRelease(this, kDebugPart);
  return true;
}

ResourceEntry* ResourceOverlay::GetItem(uint32_t index) { return loadInfo_->Item(index); }

ResourceOverlay* MountOverlay(ResourceOverlayNode* node, uint32_t slot, const char* path) {
  ResourceOverlay* overlay = ResourceSystem::OpenOverlay(oStringA(path), node);
  if (overlay == nullptr) return nullptr;
  node->SetSlot(slot, overlay);
  overlay->RequestLoad(-86400.0f);
  return overlay;
}

void UnmountOverlay(ResourceOverlayNode* node, uint32_t slot, ResourceOverlay** overlay) {
  if (*overlay != nullptr) {
    node->SetSlot(slot, nullptr);
    (*overlay)->ReleaseDebugData();
    (*overlay)->CancelLoad();
    (*overlay)->Release();
  }
  *overlay = nullptr;
}
