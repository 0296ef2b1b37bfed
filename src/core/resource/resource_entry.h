// ResourceEntry: what a resource name resolves to. Inside a loaded overlay it
// is one record of the overlay's item table; other subsystems may embed one.
//
// The data word is native (the item's data address); its two low bits are
// flags, and an entry with either flag set, or with a data word below 4, has
// no usable data. NullResourceEntry is the one static entry without data to
// which every unresolved reference is bound; it never holds a ring of refs.
//
// Entries are read and changed under the resource lock only.
#pragma once

#include <cstdint>

class ResourceRef;
class ResourceLoadInfo;
struct ItemPlacement;
struct ItemReference;

struct ResourceEntry {
  static constexpr uintptr_t kFlagMask = 3;
  static constexpr uintptr_t kNoData = 2;

  ResourceLoadInfo* loadInfo = nullptr;
  uintptr_t dataWord = kNoData;
  ResourceRef* ringHead = nullptr;
  ItemPlacement* placements = nullptr;
  ItemReference* references = nullptr;

  bool HasFlags() const { return (dataWord & kFlagMask) != 0; }
  // True when the word names data: no flag bit set and at least 4.
  bool HasData() const { return !HasFlags() && dataWord >= 4; }
  // The address the entry's data word gives a pointer slot: the word with
  // its flag bits cleared, or 0 when it names no data.
  uintptr_t DataAddress() const { return HasData() ? dataWord : 0; }
};

extern ResourceEntry NullResourceEntry;

// Releases an entry that goes away: every ref bound to it is looked up again
// (a ref whose lookup still answers this entry, and a ref without scope, is
// bound to NullResourceEntry) and its listeners are told. Takes the plain
// resource lock.
void ReleaseResourceEntry(ResourceEntry& entry);
