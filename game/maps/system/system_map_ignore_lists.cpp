/*
 * Finds a named ignore list in an item's data and copies its entries out of the resource arena
 * into owned strings. FindIgnoreList lets the unit deliver its resources to a finder, then hands
 * the finder's checker and offset to ReadIgnoreList. That function checks each range before it
 * reads through it, and the first failed check ends the read through Refuse, which words the
 * reason.
 */
#include "game/maps/system/system_map_ignore_lists.h"

#include <cstring>

#include "engine/objects/arena_record_finder.h"
#include "engine/objects/prototype_item.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/resource/resource_visitor.h"

namespace system_map {

namespace {

// Returns false in every case, so a failed check can set the reason and leave in one statement; a
// null reason skips the text.
bool Refuse(oStringA* reason, const char* name, const oStringA& what) {
  if (reason != nullptr) *reason = oStringA::FromFormat("the ignore list '%s' %s", name, what.Text());
  return false;
}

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
  // An empty list ends here, before its table slot is looked at, so a null slot is accepted for
  // it.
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
  // Entries gather in a local vector and move to the caller after the last one passes, so a
  // refusal halfway leaves the caller's vector empty.
  std::vector<oStringA> entries;
  entries.reserve(record->count);
  for (uint32_t i = 0; i < record->count; ++i) {
    const uint32_t text = slots[i].Offset();
    // This must come before strlen, which would otherwise run past the block on a text without a
    // terminator.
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
  ArenaRecordFinder finder(kIgnoreListType, name);
  unit->DeliverResources(&finder);
  if (finder.Found() == nullptr) return entries;
  // The result can be dropped because a refused list leaves the entries empty and its cause in the
  // reason.
  ReadIgnoreList(finder.Checker(), finder.Offset(), name, &entries, reason);
  return entries;
}

}  // namespace system_map
