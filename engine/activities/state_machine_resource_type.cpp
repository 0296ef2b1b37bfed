#include "engine/activities/state_machine_resource_type.h"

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

StateMachineResourceType::~StateMachineResourceType() {
  ResourceLock lock;
  valid_.clear();
}

void StateMachineResourceType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t,
                                          const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = AddressOf(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  if (valid_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  oStringA error;
  uint32_t bytes = 0;
  const auto* definition = reinterpret_cast<const StateMachineDefinition*>(address);
  if (!arena->Contains(definition, sizeof(StateMachineDefinition))) {
    error = "the item does not lie in the resource arena";
  } else {
    const uint32_t offset = arena->OffsetOf(definition);
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "the item does not lie inside a loaded block";
    } else {
      bytes = span.size - (offset - span.start);
      if (bytes >= sizeof(StateMachineDefinition) && (definition->flags & StateMachineDefinition::kLoaded) == 0) {
        error = "the definition is not marked as loaded";
      } else {
        ValidateDefinition(definition, bytes, &error);
      }
    }
  }
  if (!error.IsEmpty()) {
    ObjectLogFormat(0, "%s '%s': %s", TypeName().Text(), itemName != nullptr ? itemName : "", error.Text());
    return;
  }
  valid_.emplace(address, bytes);
}

void StateMachineResourceType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  valid_.erase(AddressOf(dataWord));
}

bool StateMachineResourceType::GetItemSize(uint32_t out[2], void* itemData) {
  const uintptr_t address = AddressOf(reinterpret_cast<uintptr_t>(itemData));
  ResourceLock lock;
  auto it = valid_.find(address);
  if (it == valid_.end()) return false;
  out[0] = reinterpret_cast<const StateMachineDefinition*>(address)->flags;
  out[1] = it->second;
  return true;
}

const StateMachineDefinition* StateMachineResourceType::Find(const ResourceRef& ref, uint32_t* bytes) const {
  ResourceLock lock;
  const uintptr_t address = AddressOf(ref.DataAddress());
  auto it = valid_.find(address);
  if (it == valid_.end()) return nullptr;
  if (bytes != nullptr) *bytes = it->second;
  return reinterpret_cast<const StateMachineDefinition*>(address);
}

const StateMachineDefinition* ResourceDefinitionSource::FindDefinition(const char* name, const char*,
                                                                       uint32_t* bytes) const {
  ResourceObject* scope = scope_ != nullptr ? scope_ : GetCoreResourceNode();
  if (scope == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  const ResourceRef ref(type_.QualifyName(name), scope);
  return type_.Find(ref, bytes);
}
