// SymbolRecord and the nodes the fix-ups keep per loaded stream: item
// placements (where an item's data lives in one stream) and item references
// (pointer slots that always hold an item's current data). Native records
// beside the file's tables; handlers receive SymbolRecords in their
// finalise step with symbols. Under the resource lock only.
#pragma once

#include <cstdint>

struct ResourceEntry;

struct ItemPlacement {
  static constexpr uint32_t kHasAddress = 0x80000000u;
  ResourceEntry* item = nullptr;
  uintptr_t address = 0;  // 0 when the block is missing
  ItemPlacement* next = nullptr;
  ItemPlacement* previous = nullptr;
  uint32_t word = 0;  // bit 31: has an address; low 31 bits: stream index

  bool HasAddress() const { return (word & kHasAddress) != 0; }
};

struct ItemReference {
  uint32_t* slot = nullptr;  // a 32-bit slot in a loaded block
  ItemReference* next = nullptr;
  ItemReference** previousLink = nullptr;
};

struct SymbolRecord {
  const char* name = "";
  ItemPlacement* placement = nullptr;

  // Moves the item's data in this stream to address (which the handler
  // built); refused (false) for an address outside the resource arena.
  bool SetPlacementAddress(void* address);
};
