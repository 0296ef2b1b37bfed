/*
 * Packs values for the interface movies into data objects, and holds three small decisions that
 * panels need while filling them. Each builder creates an object with a fixed number of fields,
 * gives up with null if that fails, and then sets every field by index and name. The index, the
 * name and the count in UIDataObjectN must change together, and the header's field lists with
 * them. The free functions at the end keep no state and report through a bool and optional out
 * pointers.
 */
#include "game/frontend/ui_panel_data.h"

#include <utility>

#include "game/frontend/location_texts.h"
#include "game/interfaces/body_scan_provider.h"

namespace UIData {

// The same shape as MakeGroupRequestEntry except for field 0, which is the group's id here and the
// request's id there.
UIValueRef MakeGroupEntry(uint32_t groupId, const char* groupName, uint32_t membersCount) {
  UIRef<UIDataObject> entry = UIDataObjectN<3>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetUInt(0, "groupId", groupId);
  entry->SetText(1, "groupName", groupName);
  entry->SetUInt(2, "membersCount", membersCount);
  return entry;
}

UIValueRef MakeGroupRequestEntry(uint32_t requestId, const char* groupName, uint32_t membersCount) {
  UIRef<UIDataObject> entry = UIDataObjectN<3>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetUInt(0, "requestId", requestId);
  entry->SetText(1, "groupName", groupName);
  entry->SetUInt(2, "membersCount", membersCount);
  return entry;
}

// The lists come in by value and are moved into the object, so it takes over the caller's
// references. If the object cannot be created, they are released on return.
UIValueRef MakeGroupsData(UIValueRef invites, UIValueRef groups) {
  UIRef<UIDataObject> data = UIDataObjectN<2>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "invites", std::move(invites));
  data->SetValue(1, "groups", std::move(groups));
  return data;
}

UIValueRef MakeYourGroupData(UIValueRef requests, UIValueRef online, UIValueRef offline, uint32_t groupId,
                             const char* groupName, uint32_t ownerPlayerId, const char* ownerPlayerName,
                             bool ownerIsYou) {
  UIRef<UIDataObject> data = UIDataObjectN<8>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "requests", std::move(requests));
  data->SetValue(1, "online", std::move(online));
  data->SetValue(2, "offline", std::move(offline));
  data->SetUInt(3, "groupId", groupId);
  data->SetText(4, "groupName", groupName);
  data->SetUInt(5, "ownerPlayerId", ownerPlayerId);
  data->SetText(6, "ownerPlayerName", ownerPlayerName);
  data->SetBool(7, "ownerIsYou", ownerIsYou);
  return data;
}

UIValueRef MakeGroupSearchEntry(uint32_t groupId, const char* groupName, uint32_t membersCount, bool requestSent,
                                bool alreadyIn) {
  UIRef<UIDataObject> entry = UIDataObjectN<5>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetUInt(0, "groupId", groupId);
  entry->SetText(1, "groupName", groupName);
  entry->SetUInt(2, "membersCount", membersCount);
  entry->SetBool(3, "requestSent", requestSent);
  entry->SetBool(4, "alreadyIn", alreadyIn);
  return entry;
}

UIValueRef MakeOwnGroupSummary(uint32_t ownGroupId, const char* ownGroupName, uint32_t requests) {
  UIRef<UIDataObject> summary = UIDataObjectN<3>::Create();
  if (summary.Get() == nullptr) return nullptr;
  summary->SetUInt(0, "ownGroupId", ownGroupId);
  summary->SetText(1, "ownGroupName", ownGroupName);
  summary->SetUInt(2, "requests", requests);
  return summary;
}

UIValueRef MakeMessage(const char* message) {
  UIRef<UIDataObject> data = UIDataObjectN<1>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetText(0, "message", message);
  return data;
}

UIValueRef MakeCommsPlayerEntry(uint32_t playerId, uint64_t objectId, const oStringA& label, bool hasOptions,
                                int32_t voiceState) {
  UIRef<UIDataObject> entry = UIDataObjectN<5>::Create();
  if (entry.Get() == nullptr) return nullptr;
  entry->SetUInt(0, "playerID", playerId);
  // The id has 64 bits and does not fit a UInt field, so it is stored as a high and a low half:
  // 0x0000000100000002 becomes high 1 and low 2.
  entry->SetValue(1, "objectID", UIValue::MakeUInt64(objectId));
  entry->SetString(2, "label", label);
  entry->SetBool(3, "hasOptions", hasOptions);
  entry->SetInt(4, "voiceState", voiceState);
  return entry;
}

UIValueRef MakeListSeparator(const oStringA& label) {
  UIRef<UIDataObject> row = UIDataObjectN<2>::Create();
  if (row.Get() == nullptr) return nullptr;
  // This field marks the row as a heading among the player rows, which have no "isSeparator" field
  // at all.
  row->SetBool(0, "isSeparator", true);
  row->SetString(1, "label", label);
  return row;
}

UIValueRef MakeHudMessage(int32_t priority, const oStringA& message, const oStringA& shortMessage) {
  UIRef<UIDataObject> data = UIDataObjectN<3>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetInt(0, "priority", priority);
  data->SetString(1, "message", message);
  data->SetString(2, "shortMessage", shortMessage);
  return data;
}

UIValueRef MakeIdName(uint64_t id, const oStringA& name) {
  UIRef<UIDataObject> data = UIDataObjectN<2>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetValue(0, "id", UIValue::MakeUInt64(id));
  data->SetString(1, "name", name);
  return data;
}

UIValueRef MakeMapLabel(const oStringA& label, const float (&colour)[4], bool hasStoredShip, bool hasMission,
                        bool labelVisible) {
  UIRef<UIDataObject> data = UIDataObjectN<5>::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetString(0, "label", label);
  // Only the first of the four floats is used: {0.5, 1, 0, 0} gives alpha 0.5, and the other three
  // never reach the movie.
  data->SetFloat(1, "alpha", colour[0]);
  data->SetBool(2, "hasStoredShip", hasStoredShip);
  data->SetBool(3, "hasMission", hasMission);
  data->SetBool(4, "labelVisible", labelVisible);
  return data;
}

}  // namespace UIData

// The switch settles whether the target is known before anything is written, so a false answer
// leaves all outs untouched. True does not mean the name is given: a body of category 1 with scan
// levels {true, false} returns true with the not-scanned text, kind 5 and identified false. With
// {true, true} it returns its own name and the kind of category 1.
bool TargetNameText(const BodyScanProvider* scans, const TargetNameRecord& target, oStringA* text, uint32_t* kind,
                    bool* identified) {
  bool known = false;
  switch (target.category) {
    case 0:
      if (target.state != 2) return false;
      known = true;
      break;
    case 1:
    case 2:
    case 5:
    case 6:
    case 9: {
      bool levels[4] = {false, false, false, false};
      // Level 0 decides whether the body is listed at all and level 1 whether its name may be
      // shown; levels 2 and 3 are not looked at. Without a provider no scanned body is known.
      if (scans == nullptr || !scans->GetScanLevels(target.body, levels) || !levels[0]) return false;
      known = levels[1];
      break;
    }
    case 7:
    case 8:
      if (!target.flag) return false;
      known = true;
      break;
    // Takes categories 3 and 4 along with anything outside 0 to 9.
    default:
      return false;
  }
  if (text != nullptr) *text = known ? target.name : oStringA("$EXT_PANEL_location_not_scanned;");
  if (kind != nullptr) *kind = known ? LocationKindOfCategory(target.category) : 5;
  if (identified != nullptr) *identified = known;
  return true;
}

bool IsContactShown(const GameObjectHandle& object, float strength) {
  // The limit is inclusive, so a strength of exactly 1.0 passes and 0.99 does not. A NaN strength
  // compares false and hides the contact.
  return object.IsSet() && object.IsShutdownRT() && strength >= 1.0f;
}

// Searches from the back: flags {0, 0, 1} give index 1 and true. With {1, 1} the index is still
// written, as 1, but the answer is false, so false alone does not mean the index was left as it
// was.
bool FindLastUnflaggedMode(int32_t* index, std::vector<frontend::DisplayModeEntry> modes) {
  // An empty list has no last entry: callers index with the answer.
  if (modes.empty()) return false;
  // The test compares i before decrementing it, so the body sees size - 1 down to 0 and the
  // unsigned counter never wraps inside the loop.
  for (size_t i = modes.size(); i-- > 0;) {
    if (modes[i].flag == 0) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return true;
    }
  }
  if (index != nullptr) *index = static_cast<int32_t>(modes.size() - 1);
  return false;
}
