/*
 * Binds the name record of a database item and makes names from it on request. Activation looks up
 * the random service and the item, UseItem finds the record and its memory block, and UseData
 * accepts the record only if the check passes. Until then, and after any failure, data_ is null
 * and GenerateName answers an empty text.
 */
#include "game/ai_groups/npc_name_generator.h"

#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"

oStringA NpcNameGenerator::GenerateName(const char* key) {
  oStringA name;
  if (data_ == nullptr || !GenerateNpcName(*data_, key, random_ != nullptr ? *random_ : own_, &name)) {
    return oStringA();
  }
  return name;
}

void NpcNameGenerator::UseData(const NpcNameData* data, ResourceBlock block) {
  // Dropped before the check, so a refused record does not leave the previous one in use.
  data_ = nullptr;
  if (data == nullptr) return;
  if (const char* reason = CheckNpcNameData(data, block)) {
    ObjectLogFormat(0, "%s: %s", kClassName, reason);
    return;
  }
  data_ = data;
}

void NpcNameGenerator::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INpcNameGenerator>(registry, this, clearing);
}

void NpcNameGenerator::OnActivated() {
  random_ = LookupInterface<RandomService>();
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  UseItem(items != nullptr ? items->FindItem(kItemName) : ItemHandle());
}

void NpcNameGenerator::UseItem(const ItemHandle& item) {
  item_ = item;
  const uint32_t* record = item_.GetDefinitionRecord(kDataWord);
  if (record == nullptr) {
    data_ = nullptr;
    ObjectLogFormat(0, "%s: the item '%s' has no name data", kClassName, kItemName);
    return;
  }
  // The block the definition was loaded in holds the record, its arrays and
  // their texts.
  ResourceBlock block;
  ResourceArena* arena = ResourceArena::Get();
  // Reached only when the item has yielded a record, which is why its entry is followed without a
  // test.
  const ResourceEntry* entry = item_.Entry()->definition.Entry();
  if (arena != nullptr && entry != nullptr && entry->loadInfo != nullptr) {
    const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(arena->OffsetOf(record));
    // If no span is found the block keeps its initial value, and the record is still checked
    // against that.
    if (span.size != 0) block = {static_cast<const uint8_t*>(arena->PointerAt(span.start)), span.size};
  }
  UseData(reinterpret_cast<const NpcNameData*>(record), block);
}
