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
  item_ = items != nullptr ? items->FindItem(kItemName) : ItemHandle();
  const auto* record = reinterpret_cast<const NpcNameData*>(item_.GetDefinitionRecord(0));
  ResourceArena* arena = ResourceArena::Get();
  const ResourceEntry* entry = !item_.IsEmpty() ? item_.Entry()->definition.Entry() : nullptr;
  if (record == nullptr || arena == nullptr || entry == nullptr || entry->loadInfo == nullptr) {
    ObjectLogFormat(0, "%s: the item '%s' has no name data", kClassName, kItemName);
    return;
  }
  const ResourceLoadInfo::BlockSpan span = entry->loadInfo->FindBlock(arena->OffsetOf(record));
  const ResourceBlock block = span.size != 0
                                  ? ResourceBlock{static_cast<const uint8_t*>(arena->PointerAt(span.start)), span.size}
                                  : ResourceBlock{};
  UseData(record, block);
}
