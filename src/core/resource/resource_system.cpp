#include "src/core/resource/resource_system.h"

#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "src/core/file/file_notes.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_loader.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_scheduler.h"
#include "src/core/resource/resource_type_info.h"

namespace resource_detail {
extern std::atomic<ResourceManager*> gManager;
}

namespace {

// Objects whose scoped refs must be resolved again (under the lock).
ResourceLinkList gPending;
// Start counts: the pending list, the system tables, the loader settings.
int32_t gPendingStarts = 0;
int32_t gTableStarts = 0;
int32_t gSettingStarts = 0;
// Opened overlays by lower-cased normalised path, several per path (one per
// scope); the map does not count them.
std::multimap<std::string, ResourceOverlay*>* gOverlays = nullptr;
// Bytes of the lowered name copy that a lookup keeps on the stack.
constexpr uint32_t kNameCopyBytes = 512;

}  // namespace

bool ResourceSystem::Init(uint32_t arenaMegabytes) {
  const ResourceArena::StartResult started = ResourceArena::Start(arenaMegabytes);
  if (started != ResourceArena::StartResult::kStarted) {
    oStringA note("Resources: the resource arena of ");
    note.AppendUInt(arenaMegabytes);
    note.AppendCString(" MB could not be reserved (");
    note.AppendCString(ResourceArena::ResultText(started));
    note.AppendCString("); resources stay down");
    FileNote(note.Text());
    return false;
  }
  ResourceLoader* loader = new ResourceLoader();
  oFileSystem::StartUp(false);
  ++gPendingStarts;
  ResourceScheduler* scheduler = new InlineResourceScheduler(loader);
  ResourceManager* previous = resource_detail::gManager.load(std::memory_order_acquire);
  ResourceManager* manager = new ResourceManager(scheduler, loader);
  // Callers pair Init with Shutdown; a nested Init keeps the first manager's
  // lock so that objects made under it stay guarded by the same section.
  if (previous == nullptr)
    resource_detail::gManager.store(manager, std::memory_order_release);
  else
    delete manager;
  if (gTableStarts++ == 0) {
    gOverlays = new std::multimap<std::string, ResourceOverlay*>();
    if (gSettingStarts++ == 0) {
      loader->perAllocationOverhead = 0;
      loader->fixedOverhead = 32;
      ResourceTypeInfo::StartTypeMap();
    }
  }
  loader->Release();
  return true;
}

void ResourceSystem::Shutdown() {
  ResourceManager* manager = resource_detail::gManager.load(std::memory_order_acquire);
  if (manager == nullptr) return;
  if (--gTableStarts == 0) {
    TearDownOverlays();
    manager->ProcessQueue();
    if (--gSettingStarts == 0) ResourceTypeInfo::StopTypeMap();
    delete gOverlays;
    gOverlays = nullptr;
    resource_detail::gManager.store(nullptr, std::memory_order_release);
    delete manager;
  }
  if (--gPendingStarts == 0) gPending.UnlinkAll();
  oFileSystem::ShutDown();
  ResourceArena::Stop();
}

ResourceOverlayNode* ResourceSystem::NewOverlayNode(uint32_t slotCount) {
  ResourceOverlayNode* node = new (std::nothrow) ResourceOverlayNode(slotCount);
  if (node != nullptr && node->SlotCount() != slotCount) {
    node->Release();
    return nullptr;
  }
  return node;
}

void ResourceSystem::QueuePending(ResourceObject* object) { gPending.Append(&object->pendingLink_); }

void ResourceSystem::LeavePending(ResourceObject* object) { object->pendingLink_.Unlink(); }

bool ResourceSystem::HasPendingRefs() {
  ResourceLock lock;
  return !gPending.IsEmpty();
}

void ResourceSystem::ResolvePendingRefs() {
  ResourceLock lock;
  while (ResourceLink* link = gPending.First()) {
    link->Unlink();
    ResourceObject* object = static_cast<ResourceObject*>(link->owner);
    // A listener may move refs between scopes: walk what is in the list now.
    for (ResourceLink* refLink = object->scopedRefs_.First(); refLink != nullptr;) {
      ResourceLink* next = object->scopedRefs_.Next(refLink);
      static_cast<ResourceRef*>(refLink->owner)->Resolve();
      refLink = next;
    }
  }
}

uint32_t ResourceSystem::HashTag(const char* text) {
  uint32_t hash = 5381;
  if (text == nullptr) return hash;
  for (; *text != '\0'; ++text) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    hash = hash * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return hash;
}

ResourceEntry* ResourceSystem::ResolveName(ResourceObject* scope, const char* name, uint32_t nameHash) {
  if (scope == nullptr || name == nullptr) return nullptr;
  const char* colon = std::strrchr(name, ':');
  if (colon == nullptr) return nullptr;
  char lower[kNameCopyBytes];
  size_t length = static_cast<size_t>(colon - name);
  if (length > kNameCopyBytes - 1) length = kNameCopyBytes - 1;
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  lower[length] = '\0';
  const uint32_t tagHash = HashTag(colon + 1);
  ResourceLock lock;
  return scope->Find(lower, tagHash, nameHash);
}

namespace {
std::string MapKey(const oStringA& path) {
  oStringA normalised;
  NormalisePath(normalised, path.ToLower());
  return std::string(normalised.Text());
}
}  // namespace

ResourceOverlay* ResourceSystem::OpenOverlay(const oStringA& path, ResourceObject* scope) {
  if (ResourceManager::Get() == nullptr || gOverlays == nullptr) return nullptr;
  const std::string key = MapKey(path);
  ResourceLock lock;
  auto range = gOverlays->equal_range(key);
  ResourceOverlay* found = nullptr;
  if (range.first != range.second && scope == nullptr && range.first->second->GetLoadState() != -1) {
    found = range.first->second;
  }
  for (auto it = range.first; found == nullptr && it != range.second; ++it) {
    if (it->second->LoadInfo()->Scope() == scope && it->second->LoadInfo()->Stage() != kLoadFailed) found = it->second;
  }
  if (found != nullptr) {
    found->AddRef();
    return found;
  }
  oStringA normalised;
  NormalisePath(normalised, path);
  ResourceOverlay* overlay = new (std::nothrow) ResourceOverlay(normalised, scope);
  if (overlay == nullptr) return nullptr;
  gOverlays->emplace(key, overlay);
  return overlay;
}

uint32_t ResourceSystem::OverlayCount() {
  ResourceLock lock;
  return gOverlays != nullptr ? static_cast<uint32_t>(gOverlays->size()) : 0;
}

std::vector<ResourceOverlay*> ResourceSystem::Overlays() {
  std::vector<ResourceOverlay*> out;
  ResourceLock lock;
  if (gOverlays == nullptr) return out;
  for (auto& entry : *gOverlays) out.push_back(entry.second);
  return out;
}

void ResourceSystem::EraseOverlay(ResourceOverlay* overlay) {
  if (gOverlays == nullptr) return;
  for (auto it = gOverlays->begin(); it != gOverlays->end(); ++it) {
    if (it->second == overlay) {
      gOverlays->erase(it);
      return;
    }
  }
}

void ResourceSystem::TearDownOverlays() {
  ResourceManager* manager = ResourceManager::Get();
  ResourceLock lock;
  while (!gOverlays->empty()) {
    ResourceOverlay* overlay = gOverlays->begin()->second;
    gOverlays->erase(gOverlays->begin());
    if (overlay->GetLoadState() == -1 && overlay->RefCount() > 0) {
      // A failed overlay stays with its holders; it is simply forgotten.
      overlay->orphan_ = true;
      continue;
    }
    overlay->AddRef();
    manager->Loader()->Forget(overlay);
    overlay->LoadInfo()->Reset();
    overlay->orphan_ = true;
    const int32_t remaining = overlay->RefCount() - 1;
    overlay->Release();
    if (remaining > 0) {
      oStringA note("Resources: overlay ");
      note.Append(overlay->Path());
      note.AppendCString(" still held ");
      note.AppendInt(remaining);
      note.AppendCString(" times at shutdown; it is freed by its last release");
      FileNote(note.Text());
    }
  }
}

ResourceOverlay* ResourceSystem::FindAddress(const void* address) {
  if (gOverlays == nullptr) return nullptr;
  ResourceLock lock;
  for (auto& entry : *gOverlays) {
    ResourceLoadInfo* info = entry.second->LoadInfo();
    if (info->Stage() == kLoadLoaded && info->HoldsAddress(address)) return entry.second;
  }
  return nullptr;
}

void ResourceSystem::ForgetType(const ResourceTypeInfo* type) {
  if (gOverlays == nullptr) return;
  ResourceLock lock;
  for (auto& entry : *gOverlays) entry.second->LoadInfo()->ForgetType(type);
}
