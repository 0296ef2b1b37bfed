/*
 * Checks loaded records and remembers the outcome, passed ones by address and refusals by item
 * name. NotifyItem finds the record and its block and hands both to Admit, which runs the derived
 * Check; Passed and RefusalOf answer from what Admit stored. Addresses are kept with the flag bits
 * cleared, so a data word and a plain pointer reach the same entry.
 */
#include "game/ai_groups/checked_resource_type.h"

#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"

namespace {

uintptr_t RecordAddress(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

}  // namespace

CheckedResourceType::CheckedResourceType(const char* typeName, const char* tag)
    : ResourceTypeInfo("Project", typeName, 1, tag), typeName_(typeName) {}

CheckedResourceType::~CheckedResourceType() {
  ResourceLock lock;
  passed_.clear();
}

const void* CheckedResourceType::RecordOf(const void* data) {
  return reinterpret_cast<const void*>(RecordAddress(reinterpret_cast<uintptr_t>(data)));
}

// Takes no lock itself; NotifyItem calls it with the resource lock held.
bool CheckedResourceType::Admit(const char* itemName, const void* record, ResourceBlock block) {
  const char* reason = Check(record, block);
  const std::string name = itemName != nullptr ? itemName : "";
  if (reason != nullptr) {
    ObjectLogFormat(0, "%s '%s': %s", typeName_, name.c_str(), reason);
    refusals_[name] = reason;
    return false;
  }
  // An item that passes on a later load loses its old refusal.
  refusals_.erase(name);
  passed_.insert(reinterpret_cast<uintptr_t>(record));
  return true;
}

void CheckedResourceType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t, const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = RecordAddress(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // A repeated notice for a record that has passed is skipped until ReleaseItem drops it.
  if (passed_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  ResourceBlock block;
  if (arena->Contains(reinterpret_cast<const void*>(address), 4)) {
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(arena->OffsetOf(reinterpret_cast<void*>(address)));
    // Outside the arena or without a span the block stays empty, and RootInside fails on an empty
    // block.
    if (span.size != 0) block = {static_cast<const uint8_t*>(arena->PointerAt(span.start)), span.size};
  }
  Admit(itemName, reinterpret_cast<const void*>(address), block);
}

void CheckedResourceType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  // Arena addresses can be used again: a stale entry would make the next record at this address
  // count as passed unchecked.
  passed_.erase(RecordAddress(dataWord));
}

bool CheckedResourceType::Passed(const void* record) const {
  ResourceLock lock;
  return passed_.count(RecordAddress(reinterpret_cast<uintptr_t>(record))) != 0;
}

std::string CheckedResourceType::RefusalOf(const std::string& itemName) const {
  ResourceLock lock;
  const auto found = refusals_.find(itemName);
  return found != refusals_.end() ? found->second : std::string();
}
