/*
 * Checks greeble definitions as their items load and hands out the ones that passed. NotifyItem
 * finds the loaded block that holds the item and runs CheckGreebleDef on it, and only a definition
 * without an error enters valid_, keyed by its address. Find answers from that set, and
 * ReleaseItem takes the address out again. The set is shared between the loader and the lookups,
 * so it is touched only under ResourceLock.
 */
#include "game/kinematics/greeble_def.h"

#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

namespace {

// The sums run in 64 bits, so a large 32-bit offset or size can't wrap round and pass. The end is
// inclusive: with a block at 1000 of 200 bytes, 20 bytes at 1180 fit and at 1181 they don't.
bool InsideBlock(uint64_t offset, uint64_t bytes, uint32_t blockOffset, uint32_t blockBytes) {
  return offset >= blockOffset && offset + bytes <= uint64_t{blockOffset} + blockBytes;
}

const uint8_t* At(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

// A model slot: null, or a whole model record of the arena outside the
// definition's own block (models are items of their own).
bool ModelSlotSound(uint32_t offset, uint32_t blockOffset, uint32_t blockBytes) {
  if (offset == 0) return true;
  // Overlap test on half-open ranges: a model that starts exactly at the block's end, or ends
  // exactly at its start, counts as outside.
  if (offset + uint64_t{sizeof(omModel2Model)} > blockOffset && offset < uint64_t{blockOffset} + blockBytes) {
    return false;
  }
  ResourceArena* arena = ResourceArena::Get();
  const uint8_t* model = At(offset);
  return arena != nullptr && model != nullptr && arena->Contains(model, sizeof(omModel2Model));
}

// Strips the flag bits, so that the item pointer, a ref's data address and a released data word
// all give the same key in valid_.
uintptr_t DefAddress(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

}  // namespace

// The record is checked first, since its fields are read only after that. Each offset is then
// checked before anything is read through it, and the first failure ends the check. A null error
// drops the reason.
bool CheckGreebleDef(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (!InsideBlock(record, sizeof(GreebleDef), blockOffset, blockBytes) || At(record) == nullptr) {
    return fail("the definition does not lie inside its block");
  }
  GreebleDef d;
  std::memcpy(&d, At(record), sizeof d);
  if (d.groupName.Offset() != 0) {
    const uint32_t n = d.groupName.Offset();
    if (!InsideBlock(n, 1, blockOffset, blockBytes)) return fail("the group name lies outside the block");
    // The search stops at the block's end: a name at 1190 in a block covering 1000 to 1200 must
    // have its zero within 10 bytes. The check above keeps this length from going below 1.
    if (std::memchr(At(n), 0, static_cast<size_t>(uint64_t{blockOffset} + blockBytes - n)) == nullptr) {
      return fail("the group name is not terminated");
    }
  }
  if (!ModelSlotSound(d.mergedModel.Offset(), blockOffset, blockBytes))
    return fail("the merged model is not a model record");
  if (d.placementCount != 0 &&
      !InsideBlock(d.placements.Offset(), uint64_t{d.placementCount} * sizeof(GreeblePlacement), blockOffset,
                   blockBytes)) {
    return fail(std::to_string(d.placementCount) + " placements do not fit inside the block");
  }
  for (uint32_t i = 0; i < d.placementCount; ++i) {
    uint32_t model;
    // The model offset is the first word of a placement, so placement 3 is read 132 bytes in. The
    // range check above keeps this 32-bit sum inside the block.
    std::memcpy(&model, At(d.placements.Offset() + i * uint32_t{sizeof(GreeblePlacement)}), 4);
    if (!ModelSlotSound(model, blockOffset, blockBytes))
      return fail("placement " + std::to_string(i) + " names no model record");
  }
  if (d.distances.Offset() != 0) {
    if (!InsideBlock(d.distances.Offset(), sizeof(GreebleDistanceList), blockOffset, blockBytes)) {
      return fail("the distance list lies outside the block");
    }
    GreebleDistanceList list;
    std::memcpy(&list, At(d.distances.Offset()), sizeof list);
    if (list.count > 6) return fail(std::to_string(list.count) + " distances pass the six a table holds");
    if (list.count != 0 && !InsideBlock(list.distances.Offset(), uint64_t{list.count} * 4, blockOffset, blockBytes)) {
      return fail("the distances lie outside the block");
    }
  }
  return true;
}

GreebleDefType::~GreebleDefType() {
  ResourceLock lock;
  valid_.clear();
}

void GreebleDefType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t, const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = DefAddress(reinterpret_cast<uintptr_t>(itemData));
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // An address already in the set is not checked again until ReleaseItem removes it.
  if (valid_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  std::string error;
  const auto* def = reinterpret_cast<const GreebleDef*>(address);
  if (!arena->Contains(def, sizeof(GreebleDef))) {
    error = "the item does not lie in the resource arena";
  } else {
    const uint32_t offset = arena->OffsetOf(def);
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "the item does not lie inside a loaded block";
    } else {
      // The result can be ignored because every failure leaves a non-empty reason, which is what
      // decides below.
      CheckGreebleDef(offset, span.start, span.size, &error);
    }
  }
  if (!error.empty()) {
    ObjectLogFormat(0, "%s '%s': %s", kTypeName, itemName != nullptr ? itemName : "", error.c_str());
    return;
  }
  valid_.insert(address);
}

void GreebleDefType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  // Without this, a later item at the same address would count as checked.
  valid_.erase(DefAddress(dataWord));
}

const GreebleDef* GreebleDefType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  const uintptr_t address = DefAddress(ref.DataAddress());
  return valid_.count(address) != 0 ? reinterpret_cast<const GreebleDef*>(address) : nullptr;
}
