/*
 * Keeps the three shared resource kinds and drives one package through request, load, walk and
 * release. Request mounts an overlay on a new node, LoadState is polled until it gives 2, and Walk
 * then passes each usable resource to the callback as an arena offset with a checker for its file.
 * The kinds must stay registered during a walk whose callback compares types against them.
 */
#include "game/factions/faction_package.h"

#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"

namespace {

// Owned here and deleted by the last UnregisterFactionKinds; type pointers obtained from the
// accessors dangle after that.
GenericResourceType* gFactionKind = nullptr;
GenericResourceType* gRelationshipsKind = nullptr;
GenericResourceType* gPermitKind = nullptr;
int32_t gFactionKindUsers = 0;

class FactionPackageVisitor final : public ResourceVisitor {
 public:
  explicit FactionPackageVisitor(const FactionPackage::Callback& callback) : callback_(callback) {}
  void VisitFile(ResourceLoadInfo* file) override {
    // Set before the base call, so that a VisitResource made from inside it already sees this
    // file.
    file_ = file;
    ResourceVisitor::VisitFile(file);
  }
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    ResourceArena* arena = ResourceArena::Get();
    if (file_ == nullptr || data == nullptr || arena == nullptr) return true;
    // The checker lives on this stack frame, so the callback must finish its checks before
    // returning and not keep a reference to it.
    const ArenaItemChecker checker(&FindLoadedBlock, file_);
    callback_(name, arena->OffsetOf(data), type, checker);
    return true;
  }

 private:
  const FactionPackage::Callback& callback_;
  ResourceLoadInfo* file_ = nullptr;
};

}  // namespace

bool RegisterFactionKinds() {
  // Repeated calls return true without looking at the pointers; only the first call's result tells
  // whether registration worked. Each call counts, even one that returned false, and needs its own
  // unregister.
  if (gFactionKindUsers++ > 0) return true;
  gFactionKind = RegisterResourceType(FactionKinds::kGroup, FactionKinds::kFactionType, FactionKinds::kVersion,
                                      FactionKinds::kFactionTag);
  gRelationshipsKind = RegisterResourceType(FactionKinds::kGroup, FactionKinds::kRelationshipsType,
                                            FactionKinds::kVersion, FactionKinds::kRelationshipsTag);
  gPermitKind = RegisterResourceType(FactionKinds::kGroup, FactionKinds::kPermitType, FactionKinds::kVersion,
                                     FactionKinds::kPermitTag);
  return gFactionKind != nullptr && gRelationshipsKind != nullptr && gPermitKind != nullptr;
}

void UnregisterFactionKinds() {
  if (gFactionKindUsers == 0 || --gFactionKindUsers > 0) return;
  delete gPermitKind;
  gPermitKind = nullptr;
  delete gRelationshipsKind;
  gRelationshipsKind = nullptr;
  delete gFactionKind;
  gFactionKind = nullptr;
}

const ResourceTypeInfo* FactionKindType() { return gFactionKind; }
const ResourceTypeInfo* FactionRelationshipsKindType() { return gRelationshipsKind; }
const ResourceTypeInfo* PermitKindType() { return gPermitKind; }

bool FactionPackage::Request(const char* path) {
  ResourceManager* manager = ResourceManager::Get();
  // A package holds one request at a time; Release must come before the next. A refused call
  // leaves path_ unchanged.
  if (manager == nullptr || node_ != nullptr || path == nullptr) return false;
  path_ = oStringA::FromFormat("%s%s", "Win32/", path);
  {
    ResourceCountedLock lock;
    node_ = ResourceSystem::NewOverlayNode(1);
    if (node_ != nullptr) overlay_ = MountOverlay(node_, 0, path_.Text());
  }
  // True means that the node exists. If the mount gave no overlay, the result is still true and
  // LoadState reports -1.
  return node_ != nullptr;
}

int32_t FactionPackage::LoadState() const {
  if (node_ == nullptr) return 0;
  return overlay_ != nullptr ? overlay_->GetLoadState() : -1;
}

void FactionPackage::Walk(const Callback& callback) {
  // Calling too early is not reported: the callback simply never runs, so check LoadState first.
  if (overlay_ == nullptr || overlay_->GetLoadState() != 2) return;
  FactionPackageVisitor visitor(callback);
  overlay_->Visit(&visitor);
}

void FactionPackage::Release() {
  if (node_ == nullptr) return;
  ResourceCountedLock lock;
  // The overlay is unmounted while its node still exists, then the node is released. Clearing both
  // pointers makes a second Release, such as the destructor's, do nothing and lets Request be used
  // again; path_ keeps the old path.
  UnmountOverlay(node_, 0, &overlay_);
  node_->Release();
  node_ = nullptr;
  overlay_ = nullptr;
}
