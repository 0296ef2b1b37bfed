/*
 * Turns a loaded skeleton block into usable arrays in place, answers name lookups on it and
 * reports its end to listeners. FixUp has PlaceArrays walk the header's slots in a fixed order,
 * where a non-null slot only says that its array is present, and the physics description is fixed
 * up in the space left. The lookups are linear scans over the placed arrays, so they need a
 * successful FixUp first. The listener list is global to all skeletons and guarded by one lock.
 */
#include "engine/model/model_skeleton.h"

#include <cstddef>

#include "engine/model/hierarchy_mapping.h"
#include "engine/model/model_physics_description.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

// Guards the list head and the links of every listener. Callbacks run while it is held, so once
// Remove returns on another thread that listener gets no further call.
oCriticalSection gListenerLock;
SkeletonListener* gListeners = nullptr;

// The caller passes its own absent value, as node lookups answer 255 and the others 0xFFFF. A
// missing array counts as absent, and the first of several equal names wins.
uint32_t IndexOf(const uint16_t* names, uint32_t count, uint16_t symbol, uint32_t absent) {
  if (names == nullptr) return absent;
  for (uint32_t i = 0; i < count; ++i) {
    if (names[i] == symbol) return i;
  }
  return absent;
}

// Answers 0 when there is no table, no text or no such symbol. Callers must test for 0 before
// searching, or an unknown name would match an entry that stores 0.
uint16_t SymbolOf(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  if (table == nullptr || text == nullptr || text[0] == '\0') return 0;
  return table->Find(text, table->Hash(text));
}

// The mask works only for powers of two: 76 aligned to 16 is 91 with its low four bits cleared,
// which is 80.
uint64_t SkeletonAlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Lays the arrays out one after another from the first 16-byte boundary
// after the header.
class Placer {
 public:
  Placer(uint8_t* block, uint32_t blockBytes, oStringA* message)
      : block_(block), blockBytes_(blockBytes), message_(message) {}

  // Sets slot to the next array of bytes at alignment when the slot is
  // present; false (with the message) when it does not fit.
  template <class T>
  bool Place(Ptr32<T>* slot, uint64_t bytes, uint32_t alignment, const char* what) {
    // An absent array takes no room and leaves the cursor alone, so the next present one moves up.
    if (slot->IsNull()) return true;
    // The first array starts at the first 16-byte boundary after the header.
    const uint64_t at = SkeletonAlignUp(cursor_, cursor_ == omModelSkeleton::kHeaderBytes ? 16 : alignment);
    // The sum is 64-bit, so large counts cannot wrap around and pass. An array that ends exactly
    // at the block's end fits.
    if (at + bytes > blockBytes_) {
      if (message_ != nullptr) {
        message_->Format("Skeleton block: %s (%llu bytes at %llu) runs past the block's %u bytes", what,
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(at), blockBytes_);
      }
      return false;
    }
    *slot = reinterpret_cast<T*>(block_ + at);
    // For 5 nodes the names start at 80 and end at 90; group names would follow at 90, and a
    // 16-byte aligned array right after the node names would start at 96.
    cursor_ = at + bytes;
    return true;
  }

  uint8_t* block_;
  uint32_t blockBytes_;
  oStringA* message_;
  uint64_t cursor_ = omModelSkeleton::kHeaderBytes;
};

}  // namespace

uint32_t SymbolIndexList::Find(uint16_t symbol) const { return IndexOf(NodeNames(), nodeCount_, symbol, kNoNode); }

uint32_t SymbolIndexList::FindByName(const char* text) const {
  const uint16_t symbol = SymbolOf(text);
  return symbol == 0 ? kNoNode : Find(symbol);
}

uint32_t SymbolIndexList::FindGroup(uint16_t symbol) const {
  return IndexOf(GroupNames(), GroupCount(), symbol, kNoIndex);
}

// The answer indexes the whole member array, not the group: a hit on the second member of range
// [4, 7) gives 5.
uint32_t SymbolIndexList::FindInGroup(uint32_t group, uint16_t symbol) const {
  const SkeletonGroupRange* ranges = GroupRanges();
  const uint16_t* members = MemberNames();
  if (ranges == nullptr || members == nullptr || group >= GroupCount()) return kNoIndex;
  const SkeletonGroupRange range = ranges[group];
  for (uint32_t i = range.first; i < range.end && i < memberCount_; ++i) {
    if (members[i] == symbol) return i;
  }
  return kNoIndex;
}

uint32_t SymbolIndexList::Find16(uint16_t symbol) const { return IndexOf(ExtraNames(), extraCount_, symbol, kNoIndex); }

uint32_t SymbolIndexList::Find16ByName(const char* text) const {
  const uint16_t symbol = SymbolOf(text);
  return symbol == 0 ? kNoIndex : Find16(symbol);
}

uint8_t* SymbolIndexList::GetNodeRecord(uint32_t i) const {
  uint8_t* records = nodeRecords8_.Get();
  if (records == nullptr || i >= nodeCount_) return nullptr;
  return records + static_cast<size_t>(i) * 8;
}

// PlaceArrays can stop halfway, with some slots placed and others still holding their loaded
// marks, so a failure clears them all.
bool omModelSkeleton::FixUp(uint32_t blockBytes, bool withPhysics, Sizes* sizes, oStringA* message) {
  if (PlaceArrays(blockBytes, withPhysics, sizes, message)) return true;
  // A block shorter than the header does not have all the slots, so nothing is written to it.
  if (blockBytes >= kHeaderBytes) {
    // A refused block answers no arrays.
    nodeNames_ = groupNames_ = memberNames_ = extraNames_ = nullptr;
    nodeRecords64_ = nodeRecords32_ = nodeBytes_ = nodeRecords8_ = nullptr;
    groupRanges_ = nullptr;
    nodeValues_ = nullptr;
    nodeBits_ = nullptr;
    recordList_ = nullptr;
    physics_ = nullptr;
  }
  return false;
}

bool omModelSkeleton::PlaceArrays(uint32_t blockBytes, bool withPhysics, Sizes* sizes, oStringA* message) {
  static_assert(offsetof(omModelSkeleton, nodeNames_) == 20);
  static_assert(offsetof(omModelSkeleton, groupRanges_) == 48);
  static_assert(offsetof(omModelSkeleton, physics_) == 68);
  // Zeroed before any check, so each failure reports empty sizes.
  if (sizes != nullptr) *sizes = Sizes{0, 0};
  ResourceArena* arena = ResourceArena::Get();
  uint8_t* block = reinterpret_cast<uint8_t*>(this);
  if (arena == nullptr || !arena->Contains(block, blockBytes) || blockBytes < kHeaderBytes ||
      (reinterpret_cast<uintptr_t>(block) & 15) != 0) {
    if (message != nullptr)
      message->Format("Skeleton block: %u bytes are not a block of the resource arena", blockBytes);
    return false;
  }
  if (nodeCount_ > kMaxNodes) {
    if (message != nullptr) message->Format("Skeleton block: %u nodes (at most %u)", nodeCount_, kMaxNodes);
    return false;
  }
  const uint64_t nodes = nodeCount_;
  const uint64_t groups = GroupCount();
  Placer placer(block, blockBytes, message);
  // This order is the block's layout. Each array starts where the last one ended, so swapping two
  // calls would shift everything after them. The bit set takes whole 32-bit words: 32 nodes need 4
  // bytes, 33 need 8.
  if (!placer.Place(&nodeNames_, nodes * 2, 2, "node names") ||
      !placer.Place(&groupNames_, groups * 2, 2, "group names") ||
      !placer.Place(&memberNames_, uint64_t{memberCount_} * 2, 2, "member names") ||
      !placer.Place(&extraNames_, uint64_t{extraCount_} * 2, 2, "extra names") ||
      !placer.Place(&nodeRecords64_, nodes * 64, 16, "64-byte node records") ||
      !placer.Place(&nodeRecords32_, nodes * 32, 16, "32-byte node records") ||
      !placer.Place(&nodeBytes_, nodes, 1, "node bytes") ||
      !placer.Place(&groupRanges_, groups * 4, 2, "group ranges") ||
      !placer.Place(&nodeRecords8_, nodes * 8, 8, "8-byte node records") ||
      !placer.Place(&nodeValues_, nodes * 2, 2, "node values") ||
      !placer.Place(&nodeBits_, ((nodes + 31) >> 3) & ~uint64_t{3}, 4, "node bit set")) {
    return false;
  }
  if (!recordList_.IsNull()) {
    // The list's own count says how long it is: place its head first.
    if (!placer.Place(&recordList_, 8, 4, "record list")) return false;
    // The count can be read only once the 8-byte head is known to fit. The records follow
    // directly: a count of 3 moves the cursor by 108 bytes.
    SkeletonRecordList* list = recordList_.Get();
    const uint64_t listBytes = uint64_t{list->count} * SkeletonRecordList::kRecordBytes;
    if (placer.cursor_ + listBytes > blockBytes) {
      if (message != nullptr) {
        message->Format("Skeleton block: record list of %u records runs past the block's %u bytes", list->count,
                        blockBytes);
      }
      return false;
    }
    list->records = list->count == 0 ? nullptr : block + placer.cursor_;
    placer.cursor_ += listBytes;
  }
  const SkeletonGroupRange* ranges = GroupRanges();
  // FindInGroup relies on these bounds. An empty range, with first equal to end, passes.
  for (uint32_t g = 0; ranges != nullptr && g < groups; ++g) {
    if (ranges[g].first > ranges[g].end || ranges[g].end > memberCount_) {
      if (message != nullptr) {
        message->Format("Skeleton block: group %u has members [%u, %u) of %u", g, ranges[g].first, ranges[g].end,
                        memberCount_);
      }
      return false;
    }
  }
  // The cursor never passes blockBytes here, so the cast loses nothing. Padding before the physics
  // description is not counted: if the skeleton ends at 1000, physics starts at 1008 and this
  // stays 1000.
  const uint32_t skeletonBytes = static_cast<uint32_t>(placer.cursor_);
  uint32_t physicsBytes = 0;
  if (!physics_.IsNull() && withPhysics) {
    const uint64_t at = SkeletonAlignUp(placer.cursor_, 16);
    if (at >= blockBytes) {
      if (message != nullptr)
        message->Format("Skeleton block: no room for the physics description; loaded without physics");
      physics_ = nullptr;
    } else {
      auto* description = reinterpret_cast<omModelPhysicsDescription*>(block + at);
      oStringA note;
      physicsBytes = description->FixUp(static_cast<uint32_t>(blockBytes - at), &note);
      // A size of 0 means the description was refused. Only the physics slot is cleared, and the
      // skeleton still loads.
      if (physicsBytes == 0) {
        if (message != nullptr) message->Format("Skeleton block: %s; loaded without physics", note.Text());
        physics_ = nullptr;
      } else {
        physics_ = description;
      }
    }
  } else {
    physics_ = nullptr;
  }
  if (sizes != nullptr) *sizes = Sizes{skeletonBytes, physicsBytes};
  return true;
}

// Listeners are told while the block and its mappings still exist. The inner scope ends the lock
// before the mappings are released.
void omModelSkeleton::OnDestroy() const {
  {
    oScopedLock<oCriticalSection> guard(gListenerLock);
    for (SkeletonListener* listener = gListeners; listener != nullptr; listener = listener->next_) {
      listener->OnSkeletonDestroyed(this);
    }
  }
  HierarchyMapping::ReleaseSkeleton(this);
}

void SkeletonListener::Add() {
  oScopedLock<oCriticalSection> guard(gListenerLock);
  // Linking a node that is already the head would make it its own successor, and the walk in
  // OnDestroy would not end.
  if (linked_) return;
  next_ = gListeners;
  previous_ = nullptr;
  if (gListeners != nullptr) gListeners->previous_ = this;
  gListeners = this;
  linked_ = true;
}

// A linked listener must be removed before it is destroyed, as the base destructor does not unlink
// it.
void SkeletonListener::Remove() {
  oScopedLock<oCriticalSection> guard(gListenerLock);
  // An unlinked node has no previous_ and would pass for the head below, which would empty the
  // whole list.
  if (!linked_) return;
  if (previous_ != nullptr)
    previous_->next_ = next_;
  else
    gListeners = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  // Clearing the links and the flag lets the same node be added again.
  next_ = previous_ = nullptr;
  linked_ = false;
}
