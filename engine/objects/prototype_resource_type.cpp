#include "engine/objects/prototype_resource_type.h"

#include "engine/objects/object_prototype.h"
#include "engine/objects/prototype_item.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_startup.h"

namespace {

uintptr_t AddressOf(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

}  // namespace

PrototypeResourceType::~PrototypeResourceType() {
  ResourceLock lock;
  views_.clear();
}

void PrototypeResourceType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t,
                                       const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = AddressOf(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  if (views_.count(address) != 0) return;  // an item placed in a second stream
  const char* itemName = loadInfo->File().ItemName(item);
  oStringA error;
  const uint32_t offset = arena->Contains(reinterpret_cast<const void*>(address))
                              ? arena->OffsetOf(reinterpret_cast<const void*>(address))
                              : 0;
  const ArenaItemChecker checker(&FindLoadedBlock, loadInfo);
  if (offset == 0 || !ValidatePrototypeItem(offset, checker, &error)) {
    if (offset == 0) error = "the item does not lie in the resource arena";
    ObjectLogFormat(0, "%s '%s': %s", TypeName().Text(), itemName != nullptr ? itemName : "", error.Text());
    return;
  }
  std::unique_ptr<ObjectPrototype> view = MakePrototypeView(offset, itemName);
  if (view != nullptr) views_.emplace(address, std::move(view));
}

void PrototypeResourceType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  views_.erase(AddressOf(dataWord));
}

bool PrototypeResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const uintptr_t address = AddressOf(reinterpret_cast<uintptr_t>(itemData));
  ResourceLock lock;
  if (views_.count(address) == 0) return false;
  const auto* item = reinterpret_cast<const PrototypeItemData*>(address);
  out[0] = item->name.Offset();
  out[1] = static_cast<uint32_t>(sizeof(PrototypeItemData));
  return true;
}

const ObjectPrototype* PrototypeResourceType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  const uintptr_t address = AddressOf(ref.DataAddress());
  auto it = views_.find(address);
  return it != views_.end() ? it->second.get() : nullptr;
}

uint32_t PrototypeResourceType::ViewCount() const {
  ResourceLock lock;
  return static_cast<uint32_t>(views_.size());
}

const ObjectPrototype* ResourcePrototypeSource::FindPrototype(const oStringA& name) {
  ResourceObject* scope = scope_ != nullptr ? scope_ : GetCoreResourceNode();
  if (scope == nullptr || name.IsEmpty()) return nullptr;
  const ResourceRef ref(type_.QualifyName(name.Text()), scope);
  return type_.Find(ref);
}

const ObjectPrototype* ResourcePrototypeSource::ReadForObject(oNetObjectContext& context, ObjectId id,
                                                              const oStringA& name) {
  const GameObjectHandle record = context.FindRecord(id);
  if (!record.IsSet() || record.GetState() != 1) return nullptr;
  return FindPrototype(name);
}
