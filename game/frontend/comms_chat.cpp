/*
 * Routes chat between the player, other pilots and the comms panels. Received, sent and system
 * lines are queued as log entries, which UpdateMessageLog releases at a paced rate to the panels
 * and then moves to a bounded history. Typed text passes through ParseChatCommand, which may
 * change the chat target that later plain lines reuse. The player popup stores whom it was opened
 * for, and a chosen action is applied to that stored player and object, so ShowPlayerPopup has to
 * come before OnPlayerActionChosen.
 */
#include "game/frontend/comms_chat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/replication/object_log.h"
#include "engine/ui/ui_interface_ref.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/comms_data.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/voice_comms.h"
#include "src/core/serialisation/random.h"

namespace comms_chat_detail {

// Clamps both start and count, so out-of-range requests shrink instead of failing: on a
// 5-character text, from 3 with count 10 gives the last 2 characters.
oStringA Slice(const oStringA& text, int32_t from, int32_t count) {
  const int32_t length = text.Length();
  from = std::clamp(from, 0, length);
  count = std::clamp(count, 0, length - from);
  if (count == 0) return oStringA();
  return oStringA::Substring(text, static_cast<uint32_t>(from), static_cast<uint32_t>(count));
}

oStringA Rest(const oStringA& text, int32_t from) { return Slice(text, from, text.Length() - from); }

bool BeginsWithWord(const oStringA& text, const char* word) { return text.StartsWithNoCase(oStringA(word)); }

// Moves `count` characters (clipped to the body) from the front of the
// body to the end of the command.
void MoveToCommand(oStringA* command, oStringA* body, int32_t count) {
  // The count is clipped once up front so that the part appended and the part removed are always
  // the same length.
  count = std::clamp(count, 0, body->Length());
  *command += Slice(*body, 0, count);
  *body = Rest(*body, count);
}

}  // namespace comms_chat_detail

// The id is filled in only while the ship is live and offers ship control; otherwise it keeps the
// default of ChatTarget and the handle alone identifies the target.
ChatTarget ChatTarget::ForShip(const GameObjectHandle& ship) {
  ChatTarget target;
  target.type = 1;
  target.handle = ship;
  if (ship.IsLive()) {
    if (const auto* control = ship.GetLiveInterface<IShipControl>()) target.id = control->GetPilotCharacterNumber();
  }
  return target;
}

// Packs the flags into one integer in which a higher bit outweighs all lower ones together. A peer
// in a call with voiceState 2 and nothing else set gets 2 + 4 + 32 = 38, above any contact that is
// not in a call (at most 31).
void CommsPlayerContact::ComputeOrderKey() {
  const int32_t literal = !name.IsEmpty() && name[0] == '&' ? 1 : 0;
  const int32_t requested = voiceState == 2 ? 1 : 0;
  const int32_t voice = voiceValue != 0 && voiceValue != 2 ? 1 : 0;
  orderKey = literal + 2 * requested + 4 * (peer ? 1 : 0) + 8 * (flag ? 1 : 0) + 16 * voice + 32 * (inCall ? 1 : 0);
}

CommsChat::~CommsChat() = default;

CommsChat::CommsChat(ICommsChatHost* host, IVoiceCommsService* voice, IChatLogRecorder* recorder)
    : host_(host), voice_(voice), recorder_(recorder) {}

// A ship target must still be live and a player target must still be a peer; a reply target of any
// other type cannot be answered.
bool CommsChat::ReplyPossible() const {
  if (replyTarget.type == 1) return replyTarget.handle.IsLive();
  if (replyTarget.type == 2) return voice_ != nullptr && voice_->IsPeer(replyTarget.id);
  return false;
}

// Splits text into a command prefix and the remaining body. Plain text returns false with the body
// equal to the whole text. A failed command returns errorResult with an empty command and a
// message token in the body, leaving target->type untouched, so the caller should pass in a target
// whose type is already 0.
bool CommsChat::ParseChatCommand(const oStringA& text, ChatTarget* target, oStringA* command, oStringA* body,
                                 bool errorResult) const {
  using namespace comms_chat_detail;
  *command = oStringA();
  *body = text;
  target->handle.Reset();
  target->id = -1;
  // A command needs at least three characters, so "/t" alone is treated as plain text.
  if (text.Length() < 3 || text[0] != '/') return false;
  const char third = text[2];
  switch (std::tolower(static_cast<unsigned char>(text[1]))) {
    case 'r': {
      if (!ReplyPossible()) {
        *body = "$CHAT_no_reply_target;";
        return errorResult;
      }
      int32_t split = 0;
      if (third == ' ') {
        // The blank stays in the body: "/r hello" splits into "/r" and " hello". SendTypedLine
        // strips leading blanks later.
        split = 2;
      } else if (BeginsWithWord(text, "/reply ")) {
        split = 6;
      } else {
        return false;
      }
      *command = Slice(text, 0, split);
      *body = Rest(text, split);
      *target = replyTarget;
      return true;
    }
    case 't': {
      int32_t split = 0;
      if (third == ' ') {
        split = 3;
      } else if (BeginsWithWord(text, "/target ")) {
        split = 8;
      }
      *command = Slice(text, 0, split);
      *body = Rest(text, split);
      oStringA pilot;
      // Ships are searched before voice players, so a name matching both selects the ship.
      const GameObjectHandle ship =
          host_ != nullptr ? host_->FindShipByPilotName(*body, true, &pilot) : GameObjectHandle();
      if (ship.IsSet()) {
        // The matched name moves over to the command as well: "/t Bob hello" first splits into "/t
        // " and "Bob hello", then becomes "/t Bob" and " hello".
        MoveToCommand(command, body, pilot.Length());
        *target = ChatTarget::ForShip(ship);
        return true;
      }
      oStringA matched;
      const int32_t player = voice_ != nullptr ? voice_->FindPlayerByName(*body, &matched) : -1;
      if (player != -1) {
        MoveToCommand(command, body, matched.Length());
        target->type = 2;
        target->handle.Reset();
        target->id = player;
        return true;
      }
      *command = oStringA();
      // Only the first word is quoted in the error, since nothing tells where the intended name
      // ended.
      const int32_t blank = body->FindCString(" ");
      const oStringA word = blank < 0 ? *body : Slice(*body, 0, blank);
      *body = oStringA("$CHAT_cannot_find_target:#name=&") + word + oStringA(";");
      return errorResult;
    }
    case 'v': {
      int32_t split = 0;
      if (third == ' ') {
        split = 3;
      } else if (BeginsWithWord(text, "/voice ")) {
        split = 7;
      } else if (BeginsWithWord(text, "/voicegroup ")) {
        split = 12;
      }
      *command = Slice(text, 0, split);
      *body = Rest(text, split);
      // The group is addressed as a whole, so no handle or id is kept, and it must have at least
      // one member.
      if (voice_ != nullptr && voice_->VoiceGroupMembers() >= 1) {
        target->type = 3;
        target->handle.Reset();
        target->id = -1;
        return true;
      }
      *command = oStringA();
      *body = "$CHAT_voice_comms_group_empty;";
      return errorResult;
    }
    default:
      return false;
  }
}

// Files a received line in the log and makes its sender the new reply target. Returns false only
// for a muted sender, whose line is neither recorded nor queued and leaves the reply target as it
// was.
bool CommsChat::OnChatMessageReceived(int32_t senderId, const GameObjectHandle& sender, const oStringA& senderName,
                                      const oStringA& text, bool isToken, bool channel0) {
  if (voice_ != nullptr && voice_->IsMuted(senderId)) return false;
  if (senderId != -1 && recorder_ != nullptr) {
    recorder_->Record(host_ != nullptr ? host_->GameSeconds() : 0.0, "received", senderId, text);
  }
  const bool peer = voice_ != nullptr && voice_->IsPeer(senderId);
  // The group later selects the sound: 3 for a peer, 2 for another player, 1 for security and 0
  // for the rest. Security is tested only for senders without a player id.
  int32_t group = 0;
  if (senderId != -1) {
    group = peer ? 3 : 2;
  } else if (sender.IsLive() && host_ != nullptr && host_->IsSecuritySender(sender)) {
    group = 1;
  }
  const bool channel1 = peer || (voice_ != nullptr && voice_->IsRelated(senderId));
  QueueLogEntry(1, group, channel1, channel0, senderName, text, isToken);
  // A sender with a ship is answered through that ship unless the host's test claims the id;
  // otherwise the reply goes by player id.
  if (sender.IsSet() && !(host_ != nullptr && host_->IsChatPlayerTest(senderId))) {
    replyTarget = ChatTarget::ForShip(sender);
  } else {
    replyTarget = ChatTarget();
    replyTarget.type = 2;
    replyTarget.id = senderId;
  }
  return true;
}

// Kind 2 marks a system line, which UpdateMessageLog shows under every filter.
void CommsChat::PostSystemMessage(const oStringA& text, bool isToken) {
  QueueLogEntry(2, 4, true, true, oStringA(), text, isToken);
}

void CommsChat::QueueLogEntry(int32_t kind, int32_t group, bool channel1, bool channel0, const oStringA& target,
                              const oStringA& message, bool isToken) {
  CommsLogEntry entry;
  entry.kind = kind;
  entry.showInMode0 = channel0;
  entry.showInMode1 = channel1;
  entry.group = group;
  entry.target = target;
  // Text that is not a token gets a leading '&', so a typed "$" sequence stays literal text.
  entry.message = isToken ? message : oStringA("&") + message;
  pending_.push_back(std::move(entry));
  // A flood would otherwise grow the queue without bound: the oldest lines
  // go to the history unshown.
  while (pending_.size() > kMaxPending) {
    CommsLogEntry oldest = std::move(pending_.front());
    pending_.pop_front();
    ToHistory(std::move(oldest));
    ++overflowed_;
  }
}

// Filter 2 accepts every line, 0 and 1 consult the entry's own flags, and other values accept
// nothing.
bool CommsChat::ShownUnder(const CommsLogEntry& entry, int32_t filter) {
  if (filter == 2) return true;
  if (filter == 0) return entry.showInMode0;
  if (filter == 1) return entry.showInMode1;
  return false;
}

const char* CommsChat::SoundOf(int32_t group) {
  switch (group) {
    case 1:
      return "MessageCommsSecurity";
    case 2:
    case 3:
      return "MessageCommsPlayer";
    case 4:
      return "MessageCommsSystemMessage";
    default:
      return "MessageCommsNPC";
  }
}

// Kind 0 is a line the player sent and kind 1 a received one; other kinds become system entries,
// which carry no target name.
UIValueRef CommsChat::LineObject(const CommsLogEntry& entry) {
  if (entry.kind == 0) return UIData::MakeCommsLogLine(1, entry.target, entry.message, entry.group);
  if (entry.kind == 1) return UIData::MakeCommsLogLine(0, entry.target, entry.message, entry.group);
  return UIData::MakeSystemLogEntry(entry.message);
}

// Takes over the entry and drops the oldest ones beyond kHistoryLines.
void CommsChat::ToHistory(CommsLogEntry&& entry) {
  history_.push_back(std::move(entry));
  while (history_.size() > kHistoryLines) history_.pop_front();
}

// Shows waiting lines one at a time, with at least a timer's wait between them. Every entry taken
// from the queue ends in the history, whether it was shown or not.
void CommsChat::UpdateMessageLog(float dt) {
  // The negated comparison also catches NaN, which would otherwise stick in the timer; negative
  // and huge steps count as zero too.
  if (!(dt >= 0.0f) || dt > 1e30f) dt = 0.0f;
  // The wait shrinks faster the more lines are queued: with 4 waiting, a step of 0.1 takes 0.4 off
  // the timer.
  if (timer_ > 0.0f) timer_ -= dt * static_cast<float>(std::max<size_t>(pending_.size(), 1));
  sinceOverflowLog_ += dt;
  // Reports at most once a second, and only the lines added since the last report: 130 overflowed
  // with 100 already logged reports 30.
  if (overflowed_ != overflowLogged_ && sinceOverflowLog_ >= 1.0f) {
    ObjectLogFormat(0, "comms: %llu received lines went to the history unshown (more than %zu waiting)",
                    static_cast<unsigned long long>(overflowed_ - overflowLogged_), kMaxPending);
    overflowLogged_ = overflowed_;
    sinceOverflowLog_ = 0.0f;
  }
  while (timer_ <= 0.0f && !pending_.empty()) {
    CommsLogEntry entry = std::move(pending_.front());
    pending_.pop_front();
    if (ShownUnder(entry, filter) || entry.kind == 2) {
      const UIValueRef line = LineObject(entry);
      if (first_ != nullptr) first_->Invoke("PushMessageToLog", line);
      if (second_ != nullptr) second_->Invoke("PushMessageToLog", line);
      if (host_ != nullptr) host_->PostSound(SoundOf(entry.group));
      // Only a shown line restarts the wait, so lines hidden by the filter are passed over in the
      // same call.
      timer_ = interval_;
    }
    ToHistory(std::move(entry));
  }
}

// Builds the popup's entries for a player and returns their ids in display order. An empty result
// opens nothing and clears the remembered player.
std::vector<int32_t> CommsChat::ShowPlayerPopup(int32_t playerId, uint64_t objectId) {
  bool chat = false;
  if (objectId != 0) {
    if (host_ != nullptr && host_->FindChatContact(objectId).IsSet()) chat = true;
    // A known player's ship enables chat even when the host finds no contact for the object.
    for (const GameObjectHandle& known : knownPlayers) {
      if (known.IsSet() && known.GetId() == objectId) chat = true;
    }
  }
  const bool inCall = voice_ != nullptr && voice_->IsInCall(playerId);
  const bool peer = voice_ != nullptr && voice_->IsPeer(playerId);
  const int32_t state = voice_ != nullptr ? voice_->VoiceState(playerId) : 0;
  struct Entry {
    int32_t id;
    const char* label;
  };
  std::vector<Entry> entries;
  entries.reserve(10);
  // The voice entries follow the call state: being in a call wins over the state value, 1 can be
  // cancelled, 2 accepted or declined, 3 and 4 closed, and anything else offers a new request.
  if (chat || peer || inCall) {
    entries.push_back({0, "$COMMS_popup_initiate_chat;"});
    if (inCall) {
      entries.push_back({2, "$COMMS_popup_close_voice_comms;"});
    } else if (state == 1) {
      entries.push_back({2, "$COMMS_popup_cancel_voice_comms;"});
    } else if (state == 2) {
      entries.push_back({1, "$COMMS_popup_accept_voice_comms;"});
      entries.push_back({2, "$COMMS_popup_decline_voice_comms;"});
    } else if (state == 3 || state == 4) {
      entries.push_back({2, "$COMMS_popup_close_voice_comms;"});
    } else {
      entries.push_back({1, "$COMMS_popup_request_voice_comms;"});
    }
  }
  if (voice_ != nullptr && voice_->CanBeMuted(playerId)) {
    if (voice_->IsMuted(playerId)) {
      entries.push_back({12, "$COMMS_unmute;"});
    } else {
      entries.push_back({11, "$COMMS_mute;"});
    }
  }
  if (!peer) {
    // Friend and block entries are withheld while a request for this player is stored or the
    // object is already in pendingIds.
    if (requests.count(playerId) == 0 && pendingIds.count(objectId) == 0) {
      entries.push_back({3, "$COMMS_send_friend_request;"});
      entries.push_back({4, "$COMMS_block_player;"});
    }
    entries.push_back({5, "$COMMS_report_player;"});
  }
  std::vector<int32_t> ids;
  if (entries.empty()) {
    popupPlayer_ = -1;
    popupObject_ = 0;
    return ids;
  }
  UIRef<UIValueArray> buttons = UIValueArray::Create(10);
  for (const Entry& entry : entries) {
    ids.push_back(entry.id);
    if (buttons) buttons->Append(UIData::MakePopupEntry(entry.id, entry.label));
  }
  if (UIMovieProxy* proxy = PopupProxy()) {
    proxy->Invoke("ShowPopup", UIData::MakePlayerPopup(static_cast<uint32_t>(playerId), objectId, std::move(buttons)));
  }
  // OnPlayerActionChosen reads these two, since the chosen action arrives as a bare id.
  popupPlayer_ = playerId;
  popupObject_ = objectId;
  return ids;
}

void CommsChat::SetChatTarget(const ChatTarget& target) {
  chatTarget = target;
  pendingSend = false;
}

// Applies a popup action id, as handed out by ShowPlayerPopup, to the remembered player; unknown
// ids are ignored.
void CommsChat::OnPlayerActionChosen(int32_t action) {
  const int32_t player = popupPlayer_;
  switch (action) {
    case 0: {
      // Peers and related players are addressed by id, which needs no ship; others need a chat
      // contact, and without one the current target stays.
      if (voice_ != nullptr && (voice_->IsPeer(player) || voice_->IsRelated(player))) {
        ChatTarget target;
        target.type = 2;
        target.id = player;
        SetChatTarget(target);
      } else {
        const GameObjectHandle ship = host_ != nullptr ? host_->FindChatContact(popupObject_) : GameObjectHandle();
        if (!ship.IsSet()) return;
        SetChatTarget(ChatTarget::ForShip(ship));
      }
      UIMovieProxy* focus = second_ != nullptr ? second_ : first_;
      if (focus != nullptr) focus->Invoke("FocusOn", UIValue::MakeInt(1));
      return;
    }
    case 1:
    case 2:
      if (voice_ != nullptr) {
        const GameObjectHandle ship = host_ != nullptr ? host_->FindChatContact(popupObject_) : GameObjectHandle();
        voice_->VoiceAction(action, player, ship);
      }
      return;
    case 3:
    case 4:
      RequestRelation(action);
      return;
    case 5: {
      WebRequestContext context;
      if (host_ == nullptr || !host_->GetRequestContext(&context) || context.commander == nullptr) return;
      context.commander->ReportPlayer(player, ReportedName(context.commander->GetFriends(), player));
      return;
    }
    case 11:
    case 12:
      if (voice_ != nullptr) voice_->SetMuted(player, action == 11);
      return;
    default:
      return;
  }
}

// Prefers the friend list's name, then the one stored under the popup's object. The pointer refers
// into the map it came from, so it is good only while that entry exists; null means no name was
// found.
const oStringA* CommsChat::ReportedName(const FriendMap* friends, int32_t player) const {
  if (friends != nullptr && player >= 0) {
    const auto it = friends->find(static_cast<uint32_t>(player));
    if (it != friends->end()) return &it->second.name;
  }
  const auto found = searchNames.find(popupObject_);
  return found != searchNames.end() ? &found->second : nullptr;
}

// Action 3 sends a friend request, and any other value sends an ignore request.
void CommsChat::RequestRelation(int32_t action) {
  const int32_t player = popupPlayer_;
  if (player == -1) {
    // No id to ask about yet: the blocked player's ship waits for one.
    // The sum is kept below 40 s (the float sum of the largest draw rounds
    // to 40).
    if (pendingIds.count(popupObject_) == 0) {
      probes[popupObject_] = std::min(kProbeDelay + RandomFloat(kProbeDelay), std::nextafter(2.0f * kProbeDelay, 0.0f));
    }
    return;
  }
  // Requests are keyed by player, not by action, so a stored friend request also holds back a
  // block for the same player.
  if (requests.count(player) != 0) return;
  WebRequestContext context;
  if (host_ == nullptr || !host_->GetRequestContext(&context)) return;
  const auto user = static_cast<uint32_t>(player);
  std::unique_ptr<GameWebRequest> request;
  if (action == 3) {
    request = std::make_unique<GameWebRequest>(context, GameEndpoint::kUserFriendsChange);
    request->Send(WebRequestParams::UserFriendsChange(user, true));
  } else {
    request = std::make_unique<GameWebRequest>(context, GameEndpoint::kUserIgnoreChange);
    request->Send(WebRequestParams::UserIgnoreChange(user, true));
  }
  // The map takes ownership, keeping the request alive after this call returns.
  requests[player] = std::move(request);
}

// Returns true when the text was a command, even a failed one. Plain text returns false, keeps the
// current chatTarget and leaves pendingSend set.
bool CommsChat::Submit(const oStringA& text, oStringA* body) {
  pendingSend = true;
  ChatTarget target;
  oStringA command;
  // Passing true for errorResult makes a failed command come back as true with target type 0, so
  // assigning it below clears the old target and SendTypedLine can recognise the failure.
  if (!ParseChatCommand(text, &target, &command, body, true)) return false;
  if (!command.IsEmpty()) {
    if (UIMovieProxy* proxy = PopupProxy()) proxy->RemoveTextFromInputField(UIValue::MakeString(command));
  }
  chatTarget = target;
  pendingSend = false;
  return true;
}

void CommsChat::SubmitChatInput(const oStringA& text) {
  oStringA body;
  Submit(text, &body);
}

// Sends one typed line to the current target after handling any command in front of it. A command
// without further text only switches the target.
void CommsChat::SendTypedLine(const oStringA& text) {
  oStringA body;
  const bool command = Submit(text, &body);
  // A recognised command leaves no target only when it failed; its body
  // is then the reason.
  if (command && chatTarget.type == 0) {
    PostSystemMessage(body, true);
    return;
  }
  int32_t start = 0;
  while (start < body.Length() && body[static_cast<uint32_t>(start)] == ' ') ++start;
  const oStringA line = comms_chat_detail::Rest(body, start);
  if (line.IsEmpty()) return;
  if (chatTarget.type == 0) {
    PostSystemMessage("$CHAT_no_target_selected;", true);
    return;
  }
  // The line is echoed to the log only once the host has accepted it, so a failed send leaves no
  // trace there.
  if (host_ == nullptr || !host_->SendChatText(chatTarget, line)) return;
  oStringA name;
  if (chatTarget.type == 1) {
    if (const auto* control = chatTarget.handle.GetLiveInterface<IShipControl>()) name = control->GetPilotName();
  } else if (chatTarget.type == 3) {
    name = "$CHAT_voice_comms_group;";
  }
  // The echo is flagged for both modes, so filters 0, 1 and 2 all show it.
  QueueLogEntry(0, 2, true, true, name, line, false);
}

// Calls nest: only the outermost one switches the filter to show everything.
void CommsChat::BeginLogUpdate() {
  if (logUpdates_++ == 0) filter = 2;
}

void CommsChat::EndLogUpdate() {
  // An unmatched call is ignored, and inner calls only lower the count; the work below runs when
  // the outermost update ends.
  if (logUpdates_ <= 0 || --logUpdates_ != 0) return;
  // Entries flagged for mode 0 leave the history for good before the rest are resent.
  history_.erase(
      std::remove_if(history_.begin(), history_.end(), [](const CommsLogEntry& entry) { return entry.showInMode0; }),
      history_.end());
  UIRef<UIValueArray> lines = UIValueArray::Create(static_cast<uint32_t>(history_.size()));
  // The remaining lines go out as one batch, oldest first, under whatever filter is set by now;
  // unlike UpdateMessageLog, this path plays no sounds and does not touch the timer.
  for (const CommsLogEntry& entry : history_) {
    if (ShownUnder(entry, filter) && lines) lines->Append(LineObject(entry));
  }
  if (first_ != nullptr) first_->Invoke("PushMultipleMessagesToLog", std::move(lines));
}
