/*
 * Keeps the set of players offered for the comms channel list, turns it into sorted rows with
 * separators for the UI movies, and works out prompts, targets and actions for chat input. A list
 * refresh runs BeginUpdate, one Offer per player, then EndUpdate, whose result tells whether
 * anything changed; Send then builds the rows and passes them on. The chat functions keep no state
 * of their own: they work on the target and names the caller holds.
 */
#include "engine/ui/ui_comms_channels.h"

#include <algorithm>

#include "engine/ui/ui_interface_ref.h"

namespace {

UIValueRef Separator(const char* label) {
  UIRef<UIDataObject> row = UIDataObject2::Create();
  if (!row) return nullptr;
  row->SetBool(0, "isSeparator", true);
  row->SetText(1, "label", label);
  return row;
}

UIValueRef PlayerRow(const UIChannelEntry& entry) {
  UIRef<UIDataObject> row = UIDataObject5::Create();
  if (!row) return nullptr;
  row->SetUInt(0, "playerID", static_cast<uint32_t>(entry.playerId));
  row->SetUInt64Field(1, "objectID", entry.objectId);
  row->SetString(2, "label", entry.label);
  row->SetBool(3, "hasOptions", true);
  row->SetInt(4, "voiceState", entry.VoiceState());
  return row;
}

// Request state 0 is no request and 2 is shown as its own voice state (7), so neither counts as
// pending.
bool Pending(const UIChannelEntry& entry) { return entry.requestState != 0 && entry.requestState != 2; }

}  // namespace

// Larger keys sort first, so a higher bit outranks all lower ones together: voice 32, pending 16,
// local 8, friend 4. A local friend gets (1 + 2) << 2 = 12 and still sorts below a pending
// stranger at 16.
uint32_t UIChannelEntry::SortKey() const {
  uint32_t key = 0;
  if (label.Length() > 0 && label[0] == '&') key |= 1u;
  if (voiceKind == 2) key |= 2u;
  key |= (static_cast<uint32_t>(isFriend) + 2u * static_cast<uint32_t>(local)) << 2;
  if (Pending(*this)) key |= 16u;
  if (voice) key |= 32u;
  return key;
}

// A request hides the voice kind: state 2 gives 7, other non-zero states give 1. Without one,
// kinds 3 to 6 pass through and the rest become 2.
int32_t UIChannelEntry::VoiceState() const {
  if (requestState != 0) return requestState == 2 ? 7 : 1;
  return voiceKind >= 3 && voiceKind <= 6 ? voiceKind : 2;
}

// Offer detects changes with this, so a field left out here could change while the stored entry
// stays stale.
bool UIChannelEntry::operator==(const UIChannelEntry& other) const {
  return playerId == other.playerId && objectId == other.objectId && label == other.label && voice == other.voice &&
         isFriend == other.isFriend && local == other.local && voiceKind == other.voiceKind &&
         requestState == other.requestState;
}

oStringA UIChatTarget::PromptName() const { return kind == 3 ? oStringA("$CHAT_voice_comms_group;") : name; }

void UIChannelList::BeginUpdate() {
  for (auto& [id, slot] : entries_) slot.seen = false;
  changed_ = false;
}

// Entries are keyed by player id: offering the same player twice in one update keeps the last
// entry.
void UIChannelList::Offer(const UIChannelEntry& entry) {
  auto [it, added] = entries_.try_emplace(entry.playerId);
  if (added || !(it->second.entry == entry)) {
    it->second.entry = entry;
    changed_ = true;
  }
  it->second.seen = true;
}

// Drops players not offered since BeginUpdate; an update without offers therefore empties the
// list.
bool UIChannelList::EndUpdate() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    it = entries_.erase(it);
    changed_ = true;
  }
  return changed_;
}

std::vector<UIChannelEntry> UIChannelList::Entries() const {
  std::vector<UIChannelEntry> out;
  out.reserve(entries_.size());
  for (const auto& [id, slot] : entries_) out.push_back(slot.entry);
  return out;
}

bool UIChannelList::Send(UIMovieProxy* first, UIMovieProxy* second) const {
  const UIValueRef rows = UIComms::BuildGroupList(Entries());
  bool sent = first != nullptr && first->Invoke("SetGroupList", rows);
  // Invoke stands before "&& sent" so that the second movie gets the rows even when the first call
  // failed.
  if (second != nullptr) sent = second->Invoke("SetGroupList", rows) && sent;
  return sent;
}

namespace UIComms {

void SortEntries(std::vector<UIChannelEntry>* entries) {
  std::stable_sort(entries->begin(), entries->end(), [](const UIChannelEntry& a, const UIChannelEntry& b) {
    const uint32_t ka = a.SortKey(), kb = b.SortKey();
    // Descending by key, then by label ignoring case; full ties keep their incoming order.
    if (ka != kb) return ka > kb;
    return oStringA::CompareNoCase(a.label, b.label) < 0;
  });
}

UIRef<UIValueArray> BuildGroupList(std::vector<UIChannelEntry> entries) {
  SortEntries(&entries);
  // The four extra places match the four separators, each added at most once.
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(entries.size() + 4));
  if (!list) return nullptr;
  bool voice = false, pending = false, local = false, friends = false;
  for (const UIChannelEntry& entry : entries) {
    if (entry.voice && !voice) {
      voice = true;
      list->Append(Separator("$COMMS_channel_voice_comms;"));
    } else if (Pending(entry) && !pending) {
      pending = true;
      list->Append(Separator("$COMMS_channel_pending_voice_request;"));
    } else if (entry.local && !local) {
      local = true;
      list->Append(Separator("$COMMS_channel_local;"));
    } else if (entry.isFriend && !friends) {
      friends = true;
      list->Append(Separator("$COMMS_channel_friends;"));
    }
    list->Append(PlayerRow(entry));
  }
  return list;
}

// Keeps the first two and last three characters: "Abcdefgh" becomes "Ab..fgh". Names starting with
// '$' stay whole, as cutting would break the text token. The length test also keeps name[0] from
// being read on an empty name.
oStringA CompactName(const oStringA& name, bool compact) {
  const int32_t n = name.Length();
  if (!compact || n <= 7 || name[0] == '$') return name;
  return oStringA::Substring(name, 0, 2) + oStringA("..") + oStringA::Substring(name, static_cast<uint32_t>(n - 3), 3);
}

oStringA ChatPrompt(const oStringA& name, bool compact) {
  const oStringA shown = CompactName(name, compact);
  oStringA prompt;
  if (!shown.IsEmpty()) prompt = oStringA("$CHAT_sent_message_leader:#name=") + shown + oStringA(";");
  return prompt + oStringA("$CHAT_message_prompt;");
}

oStringA ChannelReplyText(bool success, bool opening, const oStringA& channelName) {
  if (!success) return opening ? oStringA("$COMMS_channel_failed_to_open;") : oStringA();
  return oStringA::FromFormat("$%s:#name=%s;", opening ? "COMMS_channel_open" : "COMMS_channel_close",
                              channelName.Text());
}

// Updates one slot per call and returns its index, or -1 once both match. With both slots at "A",
// calls with "B" return 0, 1, then -1.
int32_t PromptNames::Next(const oStringA& name) {
  for (int32_t i = 0; i < 2; ++i) {
    if (shown[i] != name) {
      shown[i] = name;
      return i;
    }
  }
  return -1;
}

UIChatAction SubmitChatLine(const oStringA& typed, const UIChatLine& parsed, int32_t voiceMembers,
                            UIChatTarget* target) {
  UIChatAction action;
  if (typed.IsEmpty() || target == nullptr) return action;
  // Stored before the empty-text test, so a line that only names a recipient still switches the
  // target for later lines.
  if (parsed.namesRecipient) *target = parsed.recipient;
  if (parsed.text.IsEmpty()) return action;
  switch (target->kind) {
    case 1:
      action.kind = UIChatAction::kToPlayer;
      action.log = parsed.text;
      return action;
    case 2:
      action.kind = UIChatAction::kToGroup;
      return action;
    case 3:
      action.kind = UIChatAction::kToVoiceGroup;
      if (voiceMembers > 0) action.log = "$CHAT_voice_comms_group;";
      return action;
    default:
      action.kind = UIChatAction::kLog;
      action.log = parsed.namesRecipient ? parsed.text : oStringA("$CHAT_no_target_selected;");
      return action;
  }
}

void SelectChatTarget(const UIChatTarget* selectedContact, int32_t voiceMembers, UIChatTarget* target,
                      bool* compactNames) {
  if (target == nullptr) return;
  // A target already chosen is kept; otherwise the selected contact wins over the voice group,
  // which needs at least one member.
  if (target->kind == 0) {
    if (selectedContact == nullptr || selectedContact->kind == 0) {
      if (voiceMembers > 0) {
        target->kind = 3;
        target->id = 0;
        target->name = oStringA();
      }
    } else {
      *target = *selectedContact;
    }
  }
  if (compactNames != nullptr) *compactNames = false;
}

void Tabs::Update(int32_t count) {
  available[0] = count > 0;
  available[1] = true;
  available[2] = available[0] && available[1];
  // The range tests come first to guard the array index. Tab 1 is always available, so the
  // fallback is valid even with a count of 0.
  if (selected < 0 || selected > 2 || !available[selected]) selected = 1;
}

}  // namespace UIComms
