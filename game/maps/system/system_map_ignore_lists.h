// The system map's ignore lists: resources of the type "SystemMapIgnoreList"
// (group "Project", version 1, tag "SystemMapData") in the data of the item
// "SystemMapResources". A station's facilities row leaves out the services
// the list "Facilities" names, its prohibited goods row the goods
// "Prohibited" names.
//
// The stored record, 8 bytes, little-endian:
//   +0  u32  entry count
//   +4  u32  slot of the entry table (null for an empty list): count
//            32-bit text slots, each to a zero-terminated entry name in the
//            record's own data.
//
// Bad input: a list is read whole or refused whole with a reason: more
// than kMaxEntries entries, a record or table that does not lie inside its
// block at a 4-byte boundary, a null entry or one that does not end inside
// its block or is longer than kMaxEntryLength characters.
//
// Threads: any (the data is read only while its unit stays loaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class ArenaItemChecker;
class ItemDataUnit;

namespace system_map {

struct IgnoreListRecord {
  uint32_t count;
  Ptr32<const Ptr32<const char>> entries;
};
static_assert(sizeof(IgnoreListRecord) == 8);

inline constexpr const char* kIgnoreListType = "SystemMapIgnoreList";
inline constexpr uint32_t kMaxIgnoreListEntries = 1024;
inline constexpr size_t kMaxIgnoreListEntryLength = 256;

// Reads the record at the arena offset; false with the reason (naming the
// list) when it is refused, leaving *out empty.
bool ReadIgnoreList(const ArenaItemChecker& checker, uint32_t offset, const char* name, std::vector<oStringA>* out,
                    oStringA* reason);

// The entries of the unit's list of that name. A unit that is not loaded
// or holds no such list gives none and no reason; a list that is refused
// gives none and the reason.
std::vector<oStringA> FindIgnoreList(const ItemDataUnit* unit, const char* name, oStringA* reason);

}  // namespace system_map
