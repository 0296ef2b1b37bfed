// The comms panel's channel list and chat prompt, as its movies show them.
//
// A channel entry is one player the panel lists. Its sort key ranks, from
// the highest bit: in the voice comms group (bit 5), a voice request pending
// (bit 4, a request state other than 0 and 2), local plus friend (bits 2-3,
// friend + 2 x local), a voice kind of 2 (bit 1), a label beginning with "&"
// (bit 0). The list sorts higher keys first and equal keys by label without
// case, and a separator row ({"isSeparator": true, "label"}) stands before
// the first voice member ("$COMMS_channel_voice_comms;"), else the first
// pending request ("$COMMS_channel_pending_voice_request;"), else the first
// local player ("$COMMS_channel_local;"), else the first friend
// ("$COMMS_channel_friends;"), each at most once. A player's row is
// {"playerID", "objectID" (64-bit), "label", "hasOptions" (true),
// "voiceState"}.
//
// The chat prompt names the chat target: "$CHAT_sent_message_leader:#name="
// name ";" (when there is a name) then "$CHAT_message_prompt;"; compact
// names longer than 7 characters that are not tokens show their first two
// characters, "..", and their last three.
//
// A submitted chat line goes to the chat target (a player, a group or the
// voice comms group); without one the log says "$CHAT_no_target_selected;".
//
// Threads: the panel's (game) thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

struct UIChannelEntry {
  int32_t playerId = -1;  // -1: the commander id could not be read
  uint64_t objectId = 0;
  oStringA label;  // "&" + the player's name: a literal text
  bool voice = false;
  bool isFriend = false;
  bool local = false;
  int32_t voiceKind = 0;
  int32_t requestState = 0;

  uint32_t SortKey() const;
  // 7 for an accepted request (state 2), 1 for another pending one, else
  // the voice kind when it is 3-6, else 2.
  int32_t VoiceState() const;
  bool operator==(const UIChannelEntry& other) const;
};

class UIMovieProxy;

// Whom a chat line goes to: a player (1), a group (2) or the voice comms
// group (3); kind 0 is none.
struct UIChatTarget {
  int32_t kind = 0;
  uint64_t id = 0;
  oStringA name;
  // The name the prompt shows ("$CHAT_voice_comms_group;" for the voice
  // group).
  oStringA PromptName() const;
};

// What a typed line does once it is parsed (the command syntax is the
// panel's): the recipient the line names, if any, and its text.
struct UIChatLine {
  bool namesRecipient = false;
  UIChatTarget recipient;
  oStringA text;
};

// What to do with a submitted line.
struct UIChatAction {
  enum Kind { kNothing, kToPlayer, kToGroup, kToVoiceGroup, kLog } kind = kNothing;
  // The log line: the text as sent, "$CHAT_voice_comms_group;" for the voice
  // group's, "$CHAT_no_target_selected;", or the parse's text.
  oStringA log;
};

// The panel's entries by player id across updates: each update marks every
// entry unseen, the entries collected from the sources are offered (an
// offer equal to the stored entry only marks it seen), and the end drops
// what was not seen. The list is sent only when an entry came, went or
// changed.
class UIChannelList {
 public:
  void BeginUpdate();
  void Offer(const UIChannelEntry& entry);
  // Drops the unseen entries; true when the list changed in this update.
  bool EndUpdate();
  // "SetGroupList" with the rows to the first proxy and, when given, the
  // second.
  bool Send(UIMovieProxy* first, UIMovieProxy* second) const;
  std::vector<UIChannelEntry> Entries() const;
  size_t Count() const { return entries_.size(); }

 private:
  struct Slot {
    UIChannelEntry entry;
    bool seen = false;
  };
  std::map<int32_t, Slot> entries_;
  bool changed_ = false;
};

namespace UIComms {

// The entries sorted for the list.
void SortEntries(std::vector<UIChannelEntry>* entries);
// The rows of "SetGroupList" from the entries (sorted here).
UIRef<UIValueArray> BuildGroupList(std::vector<UIChannelEntry> entries);
// A name shortened under the compact flag.
oStringA CompactName(const oStringA& name, bool compact);
// The prompt for the chat target's name (compact as above).
oStringA ChatPrompt(const oStringA& name, bool compact);
// The log line of a channel's open or close reply ("" when none is shown).
oStringA ChannelReplyText(bool success, bool opening, const oStringA& channelName);

// The names the two comms movies last showed in their prompts: a change
// goes to the first movie whose name differs, the other follows on a later
// call.
struct PromptNames {
  oStringA shown[2];
  // The movie to update for the name (its name is then stored), -1 when
  // both show it.
  int32_t Next(const oStringA& name);
};

// A submitted line: a recipient it names becomes the target; its text goes
// to the target (the voice group's is logged only when it has members);
// without a target the log says so, or shows the parse's text when it named
// a recipient. An empty line does nothing.
UIChatAction SubmitChatLine(const oStringA& typed, const UIChatLine& parsed, int32_t voiceMembers,
                            UIChatTarget* target);
// With no target set: the selected contact, else the voice comms group when
// it has members. The compact-names flag is cleared.
void SelectChatTarget(const UIChatTarget* selectedContact, int32_t voiceMembers, UIChatTarget* target,
                      bool* compactNames);

// The three comms tabs: 0 while there are entries of the first kind, 1
// always, 2 when 0 and 1 are; a selection of an unavailable tab moves to 1.
struct Tabs {
  bool available[3] = {false, true, false};
  int32_t selected = 1;
  void Update(int32_t count);
};

}  // namespace UIComms
