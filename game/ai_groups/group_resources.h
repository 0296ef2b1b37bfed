// The two resource kinds that describe AI groups, read in place as loaded
// (32-bit words, slots through Ptr32, NUL-terminated texts):
//
//   "GroupMembers" ("grpmem"): which ships a group is made of and in which
//   roles: {entries, count} of 24-byte GroupMembersEntry records (the same
//   entry a group's parameter block holds).
//   "FormationData" ("formation"): where members fly relative to their
//   leader: {layout mode, entries, count} of 36-byte FormationEntry
//   records, one per role.
//
// GroupResourceType checks each item as it loads (CheckedResourceType):
// every array inside the block (counts times sizes in 64 bits), every
// text ending inside it, each customisation record slot inside it with
// room for its handler word; FormationData's spacing, second distance
// and offsets finite. A refusal is logged "GroupMembers '<item>':
// <reason>" (or "FormationData ...") and the item never reaches a group.
//
// FindFormationEntry: the first entry whose role equals the name exactly.
// FormationSlotPosition: the slot's position relative to the leader (x to
// the right, y up, z forward; the entry's offset added):
//   mode 0, kinds 0, 1  a line behind: (0, 0, -s n)
//   mode 0, kinds 2, 3  two columns: (-d for even n, +d for odd, 0, -s (n div 2))
//   mode 1, kind 4      a wedge in rows of 1, 2, 3 ...
//   mode 1, kind 5      a chevron opening from (0, 0, d)
//   mode 2              a sphere of radius s over the entry's maximum m > 1
// any other mode and kind (or a sphere of m <= 1): the offset alone.
// FormationSlotTransform is that position under the identity rotation.
// FirstFreeFormationSlot: the smallest index not used, below the entry's
// maximum when it has one; -1 when every allowed index is taken.
//
// Pure functions on the game thread; the type's sets are guarded by the
// resource lock.
#pragma once

#include <cstdint>

#include "game/ai_groups/checked_resource_type.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

struct GroupMembersEntry {
  Ptr32<const char> shipName;
  Ptr32<const Ptr32<const uint32_t>> customisers;
  Ptr32<const char> role;
  uint32_t memberCount;
  uint16_t optional;
  uint16_t unread;
  uint32_t customiserCount;
};
static_assert(sizeof(GroupMembersEntry) == 24, "a group members entry is 24 bytes");

struct GroupMembersData {
  Ptr32<const GroupMembersEntry> entries;
  uint32_t count;
};
static_assert(sizeof(GroupMembersData) == 8, "the group members record is 8 bytes");

struct FormationEntry {
  Ptr32<const char> role;
  uint32_t kind;
  float spacing;
  float secondDistance;
  float offset[3];
  uint32_t hasMaximum;
  uint32_t maximum;
};
static_assert(sizeof(FormationEntry) == 36, "a formation entry is 36 bytes");

struct FormationData {
  static constexpr uint32_t kLines = 0;
  static constexpr uint32_t kWedges = 1;
  static constexpr uint32_t kSpheres = 2;
  uint32_t mode;
  Ptr32<const FormationEntry> entries;
  uint32_t count;
};
static_assert(sizeof(FormationData) == 12, "the formation record is 12 bytes");

// Null when the record passes.
const char* CheckGroupMembers(const void* record, ResourceBlock block);
const char* CheckGroupMembersEntries(Ptr32<const GroupMembersEntry> entries, uint32_t count, ResourceBlock block);
const char* CheckFormationData(const void* record, ResourceBlock block);

class GroupResourceType final : public CheckedResourceType {
 public:
  enum class Kind { kGroupMembers, kFormationData };
  static constexpr const char* kMembersTypeName = "GroupMembers";
  static constexpr const char* kMembersTag = "grpmem";
  static constexpr const char* kFormationTypeName = "FormationData";
  static constexpr const char* kFormationTag = "formation";

  explicit GroupResourceType(Kind kind);
  Kind GetKind() const { return kind_; }

 protected:
  const char* Check(const void* record, ResourceBlock block) const override;

 private:
  Kind kind_;
};

const FormationEntry* FindFormationEntry(const FormationData& formation, const char* role);
oVector4 FormationSlotPosition(const FormationData& formation, const FormationEntry& entry, int32_t slot);
oMatrix44 FormationSlotTransform(const FormationData& formation, const FormationEntry& entry, int32_t slot);

// used(i) answers whether slot index i is taken.
template <class Used>
int32_t FirstFreeFormationSlot(const FormationEntry& entry, Used used) {
  for (int32_t i = 0;; ++i) {
    if (entry.hasMaximum != 0 && static_cast<uint32_t>(i) >= entry.maximum) return -1;
    if (i == INT32_MAX) return -1;
    if (!used(i)) return i;
  }
}
