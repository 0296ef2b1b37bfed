// What the loaders of the two-part animation resources (hierarchies and
// mappings) share: the bounded walk over a structure part, the registry of
// strings parts held during a load, by the item data they belong to, for
// the types' memory reports, and the set of fixed-up items.
//
// Threads: the registry takes its own lock; the walk is the caller's.
#pragma once

#include <cstdint>

#include "src/core/text/symbol.h"

class ResourceBlockReader;

namespace anim_parts {

inline uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Moves the cursor over count records of recordBytes; false, the cursor
// unchanged, when they do not end inside a part of bytes bytes.
inline bool Take(uint64_t* cursor, uint64_t count, uint64_t recordBytes, uint64_t bytes) {
  const uint64_t need = count * recordBytes;  // counts are at most 32 bits, records at most 64 bytes
  if (*cursor > bytes || need > bytes - *cursor) return false;
  *cursor += need;
  return true;
}

// Releases the symbol a loaded record's field holds and clears the field.
inline void ReleaseSymbolField(oSymbolTable* table, uint16_t* field) {
  if (table != nullptr && *field != 0 && *field != oSymbolTable::kInvalidSymbol) table->Release(*field);
  *field = 0;
}

void HoldStrings(const void* data, const uint8_t* strings);
// Gives the registries' storage back (the module's shutdown, while the heap
// that holds it is still there; they hold nothing by then).
void ReleaseRegistries();
// Forgets the strings of data when they are these.
void DropStrings(const void* data, const uint8_t* strings);
// The heap block bytes of the strings held for data (0 when none).
uint64_t HeldStringsBytes(const void* data);

// The item data whose structure part a loader fixed up, with that part: a
// header's own pointer words say nothing until then (they hold what the
// file stored). MarkFixedUp(data, null) forgets the item.
void MarkFixedUp(const void* data, const void* structure);
// True when data's structure, as its header gives it, is the one fixed up.
bool IsFixedUp(const void* data, const void* structure);

// The two parts a loader reads from the resource arena: part 0 (strings)
// and part 1 (structure), each one byte longer than asked so that an empty
// part still has an address. Freeing a part gives its block back; the
// owner says what its item's flags and registries make of it.
class HeldParts {
 public:
  HeldParts() = default;
  HeldParts(const HeldParts&) = delete;
  HeldParts& operator=(const HeldParts&) = delete;
  ~HeldParts() {
    FreeStrings();
    FreeStructure();
  }

  // The part's block of byteCount bytes (the old one freed first); null
  // when the arena cannot give it.
  uint8_t* AllocateStrings(uint32_t byteCount);
  uint8_t* AllocateStructure(uint32_t byteCount);
  // Reads part 0 or 1 whole; false for another part, a size other than the
  // one allocated or a failed read.
  bool Read(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part);
  void FreeStrings();
  void FreeStructure();
  // The structure now belongs to the item: it is no longer freed here.
  void GiveStructureAway() {
    structure_ = nullptr;
    structureSize_ = 0;
  }

  uint8_t* Strings() const { return strings_; }
  uint32_t StringsSize() const { return stringsSize_; }
  uint8_t* Structure() const { return structure_; }
  uint32_t StructureSize() const { return structureSize_; }

 private:
  uint8_t* strings_ = nullptr;
  uint32_t stringsSize_ = 0;
  uint8_t* structure_ = nullptr;
  uint32_t structureSize_ = 0;
};

}  // namespace anim_parts
