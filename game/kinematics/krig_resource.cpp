/*
 * Checks packed rig trees where they lie in the resource arena and remembers the addresses of
 * those that passed. A load notice reaches NotifyItem, which finds the enclosing block and runs
 * CheckKRig over the root record, the shared table and then every node. Only an address that
 * passed enters valid_, and Find returns a rig only for an address in that set. ReleaseItem takes
 * the address out again. The set and the error texts are used under the resource lock.
 */
#include "game/kinematics/krig_resource.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "engine/replication/object_log.h"
#include "src/core/memory/arena_block_check.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"

// CheckDriver rejects a key that is not listed here. A new driver type needs its case here and,
// unless words[0] is a required input name, its own case in CheckDriver too.
bool krig_driver::IsKnown(uint32_t key) {
  switch (key) {
    case kLookAt:
    case kSpin:
    case kInputRotate:
    case kRangeRotate:
    case kOscillate:
    case kInputTranslate:
    case kRangeTranslate:
      return true;
    default:
      return false;
  }
}

// For the oscillating driver words[0] is the axis, so InputName() gives null and A() and B() read
// words 1 and 2 instead of 2 and 3.
bool KRigDriverDef::AxisFirst() const { return key == krig_driver::kOscillate; }

namespace {

const uint8_t* RigAt(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

// The checks of one block: every slot is an arena offset that must lie
// inside [begin, end).
class BlockChecker : public ArenaBlockCheck {
 public:
  using ArenaBlockCheck::ArenaBlockCheck;

  // A record of another item: null, or bytes of the arena that do not
  // overlap this block.
  bool Foreign(uint32_t offset, uint64_t bytes) const {
    // Offset 0 is the null slot, which stands for no record.
    if (offset == 0) return true;
    // The sum is 64 bits wide, so an offset near the top of the 32-bit range cannot wrap past the
    // test. For a block [1000, 2000), 100 bytes at 900 end at 1000 and pass, at 901 they overlap,
    // and at 2000 they pass again.
    if (offset + bytes > begin_ && offset < end_) return false;
    ResourceArena* arena = ResourceArena::Get();
    return arena != nullptr && RigAt(offset) != nullptr && arena->Contains(RigAt(offset), bytes);
  }
  // Does no bounds check of its own; callers run Array over the whole slot array first.
  uint32_t Word(uint32_t offset) const {
    uint32_t w;
    std::memcpy(&w, RigAt(offset), 4);
    return w;
  }
};

bool CheckAttachRef(BlockChecker& c, uint32_t offset, const std::string& what) {
  if (!c.Inside(offset, sizeof(KRigAttachRef))) return c.Fail(what + " lies outside the block");
  KRigAttachRef ref;
  // Copied out rather than read through a cast pointer, so the packed bytes need no particular
  // alignment. The Inside test has to come first.
  std::memcpy(&ref, RigAt(offset), sizeof ref);
  if (!c.Text(ref.outputName.Offset(), false)) return c.Fail(what + " has no terminated output name");
  if (!c.Text(ref.partName.Offset(), true)) return c.Fail(what + " has an unterminated part name");
  return true;
}

bool CheckDriver(BlockChecker& c, uint32_t offset, const std::string& what) {
  if (!c.Inside(offset, sizeof(KRigDriverDef))) return c.Fail(what + " lies outside the block");
  KRigDriverDef d;
  std::memcpy(&d, RigAt(offset), sizeof d);
  // The key decides what the four words mean, so it is settled before any of them is read.
  if (!krig_driver::IsKnown(d.key)) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%08X", d.key);
    return c.Fail(what + " has the unknown driver key " + key);
  }
  // Axis() takes words[0] for the oscillating driver and words[1] for the others. kNoAxis fails
  // here, although a node's fixedAxis may hold it.
  if (d.Axis() > 2) return c.Fail(what + " has the axis code " + std::to_string(d.Axis()));
  switch (d.key) {
    case krig_driver::kLookAt:
      // A zero word means no target; otherwise the word is the offset of an attach reference in
      // the same block.
      return d.words[0] == 0 || CheckAttachRef(c, d.words[0], what + "'s target");
    // No word of this type is an offset: words[0] is the axis and the rest are numbers, so a text
    // check would misread them.
    case krig_driver::kOscillate:
      return true;
    case krig_driver::kSpin:
      if (!c.Text(d.words[0], true)) return c.Fail(what + " has an unterminated input name");
      return true;
    default:
      if (!c.Text(d.words[0], false)) return c.Fail(what + " needs a terminated input name");
      return true;
  }
}

// Checks one node's own slots. Its child array is only tested for fitting into the block; the
// children's contents are checked when CheckKRig takes them from its queue.
bool CheckNode(BlockChecker& c, const KRigNode& n, const KRigRoot& rig, const std::string& what) {
  if (!c.Text(n.name.Offset(), true)) return c.Fail(what + " has an unterminated name");
  if (!c.Foreign(n.model.Offset(), sizeof(omModel2Model))) return c.Fail(what + "'s model is not a model record");
  if (!c.Foreign(n.collisionModel.Offset(), sizeof(omModel2Model))) {
    return c.Fail(what + "'s collision model is not a model record");
  }
  if (!c.Foreign(n.greebles.Offset(), sizeof(GreebleDef))) return c.Fail(what + "'s greebles are not a definition");
  if (n.attach.Offset() != 0 && !CheckAttachRef(c, n.attach.Offset(), what + "'s attach reference")) return false;
  if (n.fixedAxis > 2 && n.fixedAxis != krig_driver::kNoAxis) {
    return c.Fail(what + " has the fixed axis code " + std::to_string(n.fixedAxis));
  }
  if (!c.Text(n.lodName.Offset(), true)) return c.Fail(what + " has an unterminated level-of-detail name");
  if (!c.Array(n.lodDistances.Offset(), n.lodDistanceCount, 4)) {
    return c.Fail(what + "'s " + std::to_string(n.lodDistanceCount) + " distances do not fit inside the block");
  }
  // The index matters only to a node without distances of its own. With a table of 3 entries index
  // 2 passes and 3 fails; with an empty table the index is not tested.
  if (n.lodDistanceCount == 0 && rig.lodTableCount != 0 && n.lodIndex >= rig.lodTableCount) {
    return c.Fail(what + "'s level-of-detail index " + std::to_string(n.lodIndex) + " is not below the table's " +
                  std::to_string(rig.lodTableCount));
  }
  if (!c.Text(n.bodyName.Offset(), true)) return c.Fail(what + " has an unterminated body name");
  if (!c.Array(n.outputs.Offset(), n.outputCount, sizeof(KRigOutputEntry))) {
    return c.Fail(what + "'s " + std::to_string(n.outputCount) + " outputs do not fit inside the block");
  }
  for (uint32_t i = 0; i < n.outputCount; ++i) {
    KRigOutputEntry e;
    // The Array test above must come first, since it shows that every entry addressed here lies
    // inside the block.
    std::memcpy(&e, RigAt(n.outputs.Offset() + i * uint32_t{sizeof(KRigOutputEntry)}), sizeof e);
    if (!c.Text(e.name.Offset(), false) || !c.Text(e.alias.Offset(), true)) {
      return c.Fail(what + "'s output " + std::to_string(i) + " has an unterminated name");
    }
  }
  if (!c.Array(n.children.Offset(), n.childCount, sizeof(KRigNode))) {
    return c.Fail(what + "'s " + std::to_string(n.childCount) + " children do not fit inside the block");
  }
  if (!c.Array(n.drivers.Offset(), n.driverCount, 4)) {
    return c.Fail(what + "'s " + std::to_string(n.driverCount) + " drivers do not fit inside the block");
  }
  for (uint32_t i = 0; i < n.driverCount; ++i) {
    // CheckDriver has already recorded the precise reason, so this returns without another Fail.
    if (!CheckDriver(c, c.Word(n.drivers.Offset() + 4 * i), what + "'s driver " + std::to_string(i))) return false;
  }
  if (!c.Array(n.tags.Offset(), n.tagCount, 4)) {
    return c.Fail(what + "'s " + std::to_string(n.tagCount) + " tags do not fit inside the block");
  }
  for (uint32_t i = 0; i < n.tagCount; ++i) {
    if (!c.Text(c.Word(n.tags.Offset() + 4 * i), false)) {
      return c.Fail(what + "'s tag " + std::to_string(i) + " is not a terminated text");
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (!c.Foreign(n.effects[k], 4)) return c.Fail(what + "'s render effect " + std::to_string(k) + " lies nowhere");
  }
  return true;
}

// Clears the flag bits of a data word. NotifyItem, ReleaseItem and Find all go through this, so
// one item has the same key in valid_ whatever its flags are.
uintptr_t RigAddress(uintptr_t dataWord) { return dataWord & ~ResourceEntry::kFlagMask; }

}  // namespace

bool CheckKRig(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* error, uint32_t* nodeCount) {
  BlockChecker c(blockOffset, blockBytes, error);
  if (!c.Inside(record, sizeof(KRigRoot))) return c.Fail("the rig does not lie inside its block");
  KRigRoot rig;
  std::memcpy(&rig, RigAt(record), sizeof rig);
  if (!c.Text(rig.name.Offset(), true)) return c.Fail("the rig's name is not terminated");
  if (!c.Text(rig.defaultLodName.Offset(), true)) return c.Fail("the default level-of-detail name is not terminated");
  // Zero means there is no such record; otherwise 12 bytes must fit.
  if (rig.unreadRecord != 0 && !c.Inside(rig.unreadRecord, 12))
    return c.Fail("the value record lies outside the block");
  if (!c.Array(rig.lodTable.Offset(), rig.lodTableCount, sizeof(KRigLodEntry))) {
    return c.Fail("the " + std::to_string(rig.lodTableCount) + " level-of-detail entries do not fit inside the block");
  }
  for (uint32_t i = 0; i < rig.lodTableCount; ++i) {
    KRigLodEntry e;
    std::memcpy(&e, RigAt(rig.lodTable.Offset() + i * uint32_t{sizeof(KRigLodEntry)}), sizeof e);
    if (!c.Array(e.values.Offset(), e.count, 4)) {
      return c.Fail("level-of-detail entry " + std::to_string(i) + "'s values do not fit inside the block");
    }
  }
  // The loop below copies a node before checking it, so the root must be known to lie inside the
  // block by now.
  if (!c.Inside(rig.root.Offset(), sizeof(KRigNode))) return c.Fail("the root node does not lie inside the block");
  // Breadth first, each node reached once; the queue grows with the tree.
  struct Pending {
    uint32_t offset;
    uint32_t depth;
  };
  std::deque<Pending> queue{{rig.root.Offset(), 1}};
  // Holds the offset of every node queued so far, the root included, so a child that points back
  // to the root is caught as well.
  std::unordered_set<uint32_t> seen{rig.root.Offset()};
  uint32_t count = 0;
  while (!queue.empty()) {
    const Pending at = queue.front();
    queue.pop_front();
    if (++count > kKRigMaxNodes) return c.Fail("the tree has more than " + std::to_string(kKRigMaxNodes) + " nodes");
    KRigNode n;
    std::memcpy(&n, RigAt(at.offset), sizeof n);
    if (!CheckNode(c, n, rig, "node " + std::to_string(count - 1))) return false;
    // The root is at depth 1, so a node at depth 64 may exist but may not have children.
    if (n.childCount != 0 && at.depth >= kKRigMaxDepth) {
      return c.Fail("the tree is deeper than " + std::to_string(kKRigMaxDepth) + " levels");
    }
    for (uint32_t i = 0; i < n.childCount; ++i) {
      const uint32_t child = n.children.Offset() + i * uint32_t{sizeof(KRigNode)};
      if (!seen.insert(child).second) return c.Fail("a node is reached twice (a cycle or a shared subtree)");
      // Tested per child, before the push, so a huge childCount stops at the limit instead of
      // filling the queue first.
      if (seen.size() > kKRigMaxNodes) {
        return c.Fail("the tree has more than " + std::to_string(kKRigMaxNodes) + " nodes");
      }
      queue.push_back({child, at.depth + 1});
    }
  }
  // Written only on success; after a failure the caller's value is unchanged.
  if (nodeCount != nullptr) *nodeCount = count;
  return true;
}

namespace {
KRigType* gActiveRigType = nullptr;
}  // namespace

KRigType::KRigType() : ResourceTypeInfo("Project", kTypeName, 4, "kinematic") {
  if (gActiveRigType == nullptr) gActiveRigType = this;
}

KRigType::~KRigType() {
  // A later instance that never became active leaves the pointer alone when it goes.
  if (gActiveRigType == this) gActiveRigType = nullptr;
  ResourceLock lock;
  valid_.clear();
}

KRigType* KRigType::Active() { return gActiveRigType; }

void KRigType::NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t, const char*) {
  ResourceArena* arena = ResourceArena::Get();
  const uintptr_t address = RigAddress(reinterpret_cast<uintptr_t>(itemData));
  // A word with nothing but flag bits leaves address 0 and counts as no item; it is dropped
  // without an error.
  if (arena == nullptr || loadInfo == nullptr || address < 4) return;
  ResourceLock lock;
  // A rig that already passed is not walked again. Failures are not remembered here, so another
  // notice for a failed item repeats the check.
  if (valid_.count(address) != 0) return;
  const char* itemName = loadInfo->File().ItemName(item);
  std::string error;
  const auto* rig = reinterpret_cast<const KRigRoot*>(address);
  // Membership in the arena is settled before OffsetOf turns the pointer into an offset.
  if (!arena->Contains(rig, sizeof(KRigRoot))) {
    error = "the item does not lie in the resource arena";
  } else {
    const uint32_t offset = arena->OffsetOf(rig);
    const ResourceLoadInfo::BlockSpan span = loadInfo->FindBlock(offset);
    if (span.size == 0 || offset < span.start) {
      error = "the item does not lie inside a loaded block";
    } else {
      // The result is read from the error text: an empty string after this call lets the item into
      // valid_.
      CheckKRig(offset, span.start, span.size, &error);
    }
  }
  if (!error.empty()) {
    ObjectLogFormat(0, "%s '%s': %s", kTypeName, itemName != nullptr ? itemName : "", error.c_str());
    lastError_ = error;
    // Items without a name share the empty key, and a later failure under the same name replaces
    // the earlier reason.
    errors_[itemName != nullptr ? itemName : ""] = error;
    return;
  }
  valid_.insert(address);
}

void KRigType::ReleaseItem(uintptr_t dataWord) {
  ResourceLock lock;
  // Without this a new item loaded at the same address would meet the early return in NotifyItem
  // and be accepted unchecked.
  valid_.erase(RigAddress(dataWord));
}

// The result points into the arena, not to a copy, and is null for a rig that failed its check or
// was released.
const KRigRoot* KRigType::Find(const ResourceRef& ref) const {
  ResourceLock lock;
  const uintptr_t address = RigAddress(ref.DataAddress());
  return valid_.count(address) != 0 ? reinterpret_cast<const KRigRoot*>(address) : nullptr;
}

// Returns a copy made under the lock, so a later failure cannot change the text the caller holds.
std::string KRigType::LastError() const {
  ResourceLock lock;
  return lastError_;
}

std::string KRigType::ErrorOf(const std::string& itemName) const {
  ResourceLock lock;
  const auto found = errors_.find(itemName);
  return found != errors_.end() ? found->second : std::string();
}
