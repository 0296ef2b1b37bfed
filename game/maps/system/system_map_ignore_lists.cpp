#include "game/maps/system/system_map_ignore_lists.h"

#include <cstring>

#include "engine/objects/prototype_item.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"

namespace system_map {

namespace {

bool Refuse(oStringA* reason, const char* name, const oStringA& what) {
  if (reason != nullptr) *reason = oStringA::FromFormat("the ignore list '%s' %s", name, what.Text());
  return false;
}

ArenaBlockSpan FindFileBlock(const void* context, uint32_t offset) {
  const ResourceLoadInfo::BlockSpan span = static_cast<const ResourceLoadInfo*>(context)->FindBlock(offset);
  return {span.start, span.size};
}

// The resource name without its qualifier (":<tag>").
bool SameName(const char* resource, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(resource, name, length) == 0 && (resource[length] == 0 || resource[length] == ':');
}

// The first list of the name among the resources a unit delivers, with the
// file whose blocks bound it.
class ListFinder final : public ResourceVisitor {
 public:
  explicit ListFinder(const char* name) : name_(name) {}

  void VisitFile(ResourceLoadInfo* file) override {
    if (found_ != nullptr) return;
    file_ = file;
    ResourceVisitor::VisitFile(file);
  }
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    if (found_ != nullptr) return false;
    if (type == nullptr || data == nullptr || name == nullptr || !(type->TypeName() == oStringA(kIgnoreListType)) ||
        !SameName(name, name_)) {
      return true;
    }
    const ResourceArena* arena = ResourceArena::Get();
    const auto address = reinterpret_cast<uintptr_t>(data) & ~ResourceEntry::kFlagMask;
    offset_ = arena != nullptr ? arena->OffsetOf(reinterpret_cast<const void*>(address)) : 0;
    found_ = file_;
    return false;
  }

  const ResourceLoadInfo* Found() const { return found_; }
  uint32_t Offset() const { return offset_; }

 private:
  const char* name_;
  ResourceLoadInfo* file_ = nullptr;
  const ResourceLoadInfo* found_ = nullptr;
  uint32_t offset_ = 0;
};

}  // namespace

bool ReadIgnoreList(const ArenaItemChecker& checker, uint32_t offset, const char* name, std::vector<oStringA>* out,
                    oStringA* reason) {
  out->clear();
  if (name == nullptr) name = "";
  const ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || !checker.Inside(offset, sizeof(IgnoreListRecord), 4)) {
    return Refuse(reason, name, oStringA("does not lie wholly inside its block at a 4-byte boundary"));
  }
  const auto* record = static_cast<const IgnoreListRecord*>(arena->PointerAt(offset));
  if (record->count == 0) return true;
  if (record->count > kMaxIgnoreListEntries) {
    return Refuse(reason, name,
                  oStringA::FromFormat("holds %u entries, more than %u", record->count, kMaxIgnoreListEntries));
  }
  const uint32_t table = record->entries.Offset();
  if (!checker.Inside(table, uint64_t{4} * record->count, 4)) {
    return Refuse(reason, name, oStringA("has an entry table that does not lie wholly inside its block"));
  }
  const auto* slots = static_cast<const Ptr32<const char>*>(arena->PointerAt(table));
  std::vector<oStringA> entries;
  entries.reserve(record->count);
  for (uint32_t i = 0; i < record->count; ++i) {
    const uint32_t text = slots[i].Offset();
    if (text == 0 || !checker.Text(text)) {
      return Refuse(reason, name, oStringA::FromFormat("has an entry %u that does not end inside its block", i));
    }
    const char* chars = static_cast<const char*>(arena->PointerAt(text));
    const size_t length = std::strlen(chars);
    if (length > kMaxIgnoreListEntryLength) {
      return Refuse(reason, name,
                    oStringA::FromFormat("has an entry %u of %zu characters, more than %zu", i, length,
                                         kMaxIgnoreListEntryLength));
    }
    entries.emplace_back(chars);
  }
  *out = std::move(entries);
  return true;
}

std::vector<oStringA> FindIgnoreList(const ItemDataUnit* unit, const char* name, oStringA* reason) {
  std::vector<oStringA> entries;
  if (unit == nullptr || name == nullptr) return entries;
  ListFinder finder(name);
  unit->DeliverResources(&finder);
  if (finder.Found() == nullptr) return entries;
  const ArenaItemChecker checker(&FindFileBlock, finder.Found());
  ReadIgnoreList(checker, finder.Offset(), name, &entries, reason);
  return entries;
}

}  // namespace system_map
