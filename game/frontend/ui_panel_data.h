// The data objects of the social screens, the comms channel list, the HUD
// messages and contact lists and the map labels, and three small routines
// panels use when they fill them: the shown name and panel kind of a
// navigation target, whether a sensor contact is shown, and the last
// usable display mode. Each builder makes exactly its fields in order
// (names and kinds are the movies' contract) and returns one reference
// (null when the value pool has no room); values handed in are held by
// the object.
//
// Threads: any thread that may make UI values; TargetNameText and
// IsContactShown on the game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_value.h"
#include "galaxy/model/system_address.h"
#include "src/core/text/string.h"

class BodyScanProvider;

namespace UIData {

// ---- social screens ----
// {"groupId" UInt, "groupName" text, "membersCount" UInt}.
UIValueRef MakeGroupEntry(uint32_t groupId, const char* groupName, uint32_t membersCount);
// {"requestId" UInt, "groupName" text, "membersCount" UInt}.
UIValueRef MakeGroupRequestEntry(uint32_t requestId, const char* groupName, uint32_t membersCount);
// {"invites", "groups"}.
UIValueRef MakeGroupsData(UIValueRef invites, UIValueRef groups);
// {"requests", "online", "offline", "groupId" UInt, "groupName" text,
// "ownerPlayerId" UInt, "ownerPlayerName" text, "ownerIsYou" Boolean}.
UIValueRef MakeYourGroupData(UIValueRef requests, UIValueRef online, UIValueRef offline, uint32_t groupId,
                             const char* groupName, uint32_t ownerPlayerId, const char* ownerPlayerName,
                             bool ownerIsYou);
// {"groupId" UInt, "groupName" text, "membersCount" UInt, "requestSent",
// "alreadyIn"}.
UIValueRef MakeGroupSearchEntry(uint32_t groupId, const char* groupName, uint32_t membersCount, bool requestSent,
                                bool alreadyIn);
// {"ownGroupId" UInt, "ownGroupName" text, "requests" UInt}.
UIValueRef MakeOwnGroupSummary(uint32_t ownGroupId, const char* ownGroupName, uint32_t requests);
// {"message" text}.
UIValueRef MakeMessage(const char* message);

// ---- comms channel list, HUD ----
// {"playerID" UInt, "objectID" {"high", "low"}, "label" String,
// "hasOptions" Boolean, "voiceState" Int}.
UIValueRef MakeCommsPlayerEntry(uint32_t playerId, uint64_t objectId, const oStringA& label, bool hasOptions,
                                int32_t voiceState);
// {"isSeparator" true, "label" String}.
UIValueRef MakeListSeparator(const oStringA& label);
// {"priority" Int, "message" String, "shortMessage" String}.
UIValueRef MakeHudMessage(int32_t priority, const oStringA& message, const oStringA& shortMessage);
// {"id" {"high", "low"}, "name" String}.
UIValueRef MakeIdName(uint64_t id, const oStringA& name);
// {"label" String, "alpha" (the vector's first lane, a Float),
// "hasStoredShip", "hasMission", "labelVisible"}.
UIValueRef MakeMapLabel(const oStringA& label, const float (&colour)[4], bool hasStoredShip, bool hasMission,
                        bool labelVisible);

}  // namespace UIData

// A navigation target as its name is shown: its object (and the body that
// object is), its name, body category (0-9), the state word of category 0
// and the flag of categories 7 and 8.
struct TargetNameRecord {
  GameObjectHandle object;
  BodyAddress body;
  oStringA name;
  int32_t category = 0;
  int32_t state = 0;
  bool flag = false;
};

// The shown name and panel kind of a target: false, writing nothing, when
// the target is not known (category 0 without state 2, a body without a
// scan record or whose level 0 is missing, categories 3 and 4, 7 and 8
// without the flag, any other category). Otherwise identified is level 1
// for scanned bodies and true else; the text is the name when identified,
// else "$EXT_PANEL_location_not_scanned;"; the kind the category's display
// kind when identified, else 5. Any out may be null.
bool TargetNameText(const BodyScanProvider* scans, const TargetNameRecord& target, oStringA* text, uint32_t* kind,
                    bool* identified);

// A contact is shown when its handle is live and its strength is at least
// 1.0.
bool IsContactShown(const GameObjectHandle& object, float strength);

namespace frontend {

// One display mode as the settings detection lists them: three values (the
// second and third the mode's sides), a flag and its sub-entries.
struct DisplayModeEntry {
  uint32_t values[3] = {0, 0, 0};
  uint8_t flag = 0;
  std::vector<uint32_t> subEntries;
};

}  // namespace frontend

// The last entry whose flag is 0: its index and true. When every entry is
// flagged, the last index and false; an empty list gives false and leaves
// the index as it was.
bool FindLastUnflaggedMode(int32_t* index, std::vector<frontend::DisplayModeEntry> modes);
