/*
 * Copies texts out of a component's record into strings, for a list or for one name. Both readers
 * first look for a checker belonging to the overlay that holds the record. With a checker, offsets
 * are tested before any text is read; without one, the pointers are followed as they stand. A
 * failed test returns false and leaves the output untouched.
 */
#include "game/frontend/record_names.h"

#include <optional>

#include "engine/objects/prototype_item.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

// The checker of the overlay a loaded record came from; none for a record
// made in memory.
std::optional<ArenaItemChecker> CheckerOf(const void* record) {
  ResourceArena* arena = ResourceArena::Get();
  ResourceOverlay* overlay =
      arena != nullptr && arena->Contains(record, 4) ? ResourceSystem::FindAddress(record) : nullptr;
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return std::nullopt;
  return ArenaItemChecker(&FindLoadedBlock, overlay->LoadInfo());
}

}  // namespace

bool ReadRecordNames(const void* record, uint32_t count, const Ptr32<Ptr32<char>>& names, const char* what,
                     std::vector<std::string>* out, oStringA* error) {
  if (count == 0) return true;
  if (const std::optional<ArenaItemChecker> checker = CheckerOf(record)) {
    // The count is widened before it is multiplied: 0x40000000 slots come to 4294967296 bytes,
    // where 32-bit arithmetic would wrap to 0 and pass as an empty range.
    if (!checker->Inside(names.Offset(), uint64_t{count} * 4u, 4)) {
      *error = oStringA::FromFormat("the %s run past their block", what);
      return false;
    }
    // Each slot is checked before the first name is copied, so a bad name late in the list cannot
    // leave a partial result in the output.
    for (uint32_t i = 0; i < count; ++i) {
      const Ptr32<char>& slot = names.Get()[i];
      if (!slot.IsNull() && !checker->Text(slot.Offset())) {
        *error = oStringA::FromFormat("one of the %s does not end inside its block", what);
        return false;
      }
    }
  }
  if (names.Get() == nullptr) {
    *error = oStringA::FromFormat("no %s", what);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = names.Get()[i].Get();
    // Names are appended; whatever the vector already held stays in front of them.
    out->emplace_back(name != nullptr ? name : "");
  }
  return true;
}

bool ReadRecordName(const void* record, const Ptr32<char>& name, const char* what, std::string* out, oStringA* error) {
  if (name.IsNull()) {
    out->clear();
    return true;
  }
  if (const std::optional<ArenaItemChecker> checker = CheckerOf(record)) {
    if (!checker->Text(name.Offset())) {
      *error = oStringA::FromFormat("the %s does not end inside its block", what);
      return false;
    }
  }
  *out = name.Get();
  return true;
}
