// The group's member records and its two text containers as GroupController
// keeps and replicates them:
//
//   GroupMemberRecord  one member: its ship object, ship name, role, the
//                      entry it came from, its formation slot, task,
//                      status and four flags.
//   GroupRoleLists     per role name (compared with case) a list of other
//                      role names.
//   GroupKeyedTexts    texts under u32 keys (the leader priorities).
//
// Wire forms: counts are compact; texts a 32-bit length and 8-bit
// characters; members: count, then per record the object handle, ship name,
// role, entry index (signed 32 bits), formation slot (32 bits), task and
// status (8 bits each), then optional, placed, from prototype and needs
// customising (one bit each); role lists: count, then per entry in bucket
// order the role, its list's count and texts; keyed texts: count, then per
// entry in bucket order the key (32 bits) and the text.
//
// Reading replaces the whole container. Peers are checked: at most
// kMaxMembers records, kMaxRoles roles of at most kMaxRoleTexts texts and
// kMaxKeyedTexts keyed texts, every count against the bits left, texts at
// most kMaxTextBytes long, tasks 0-2 and statuses 0-5. A container that
// fails is refused with its reason and left as it was. A key read twice
// keeps its first text.
//
// MakeGroupMembersVariable and the two others: the replicated variables
// ("oArray<GroupMemberRecord>", "oHashMap<oStringA, oArray<oStringA> >",
// "oHashMap<uint32, oStringA>") over a component's containers: the wire
// form above, a pending copy swapped in once the letter read cleanly, and
// snapshots compared as the containers compare (records index by index;
// maps by key, lists in order). A refusal is reported to the stream.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/replicated_variable.h"
#include "game/interfaces/group_controller.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

struct GroupMemberRecord {
  GameObjectHandle object;
  oStringA shipName;
  oStringA role;
  int32_t entryIndex = -1;
  int32_t formationSlot = -1;
  MemberTask task = MemberTask::kUnallocated;
  MemberStatus status = MemberStatus::kDocked;
  bool optional = false;
  bool placed = false;
  bool fromPrototype = false;
  bool needsCustomising = false;

  bool operator==(const GroupMemberRecord& other) const;
};

using GroupMemberArray = oArray<GroupMemberRecord>;
using GroupRoleLists = oHashMap<oStringA, oArray<oStringA>>;
using GroupKeyedTexts = oHashMap<uint32_t, oStringA>;

namespace GroupContainers {

constexpr uint32_t kMaxMembers = 256;
constexpr uint32_t kMaxRoles = 64;
constexpr uint32_t kMaxRoleTexts = 64;
constexpr uint32_t kMaxKeyedTexts = 64;
constexpr uint32_t kMaxTextBytes = 256;

void WriteMembers(oBitStream& stream, const GroupMemberArray& members);
void WriteRoleLists(oBitStream& stream, const GroupRoleLists& lists);
void WriteKeyedTexts(oBitStream& stream, const GroupKeyedTexts& texts);
// Null when the container was read (and replaced), else the reason.
const char* ReadMembers(oBitStream& stream, GroupMemberArray* members);
const char* ReadRoleLists(oBitStream& stream, GroupRoleLists* lists);
const char* ReadKeyedTexts(oBitStream& stream, GroupKeyedTexts* texts);

bool MembersEqual(const GroupMemberArray& a, const GroupMemberArray& b);
bool RoleListsEqual(const GroupRoleLists& a, const GroupRoleLists& b);
bool KeyedTextsEqual(const GroupKeyedTexts& a, const GroupKeyedTexts& b);
// Copies into the destination (emptied first), sized for the source's count
// (the smallest prime of at least 17 and count + 1 buckets).
void CopyRoleLists(const GroupRoleLists& source, GroupRoleLists* destination);
void CopyKeyedTexts(const GroupKeyedTexts& source, GroupKeyedTexts* destination);

}  // namespace GroupContainers

ReplRef<ReplicatedVariable> MakeGroupMembersVariable(GroupMemberArray* members);
ReplRef<ReplicatedVariable> MakeGroupRoleListsVariable(GroupRoleLists* lists);
ReplRef<ReplicatedVariable> MakeGroupKeyedTextsVariable(GroupKeyedTexts* texts);
