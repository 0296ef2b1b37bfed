/*
 * Keeps the local player's social lists and drives voice and comms requests, talk channels and
 * queued chat for one game object. Update runs once per frame pass: it polls the web lists first,
 * then moves the comms requests, the commander voices, the message queue and the voice entries, so
 * later steps see the lists and requests just refreshed. Calls from elsewhere mostly record a wish
 * in a map, such as a retry mark or an incoming mark, and the next Update acts on it. User ids key
 * these maps, and an entry erased by one step invalidates pointers got from the lookups.
 */
#include "game/gameflow/comms_component.h"

#include <algorithm>
#include <cstdlib>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/talk_channels.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_contacts.h"
#include "game/interfaces/voice_services.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

namespace {

// Accepts only text that is a number to its last character and fits 32 bits; out is left untouched
// on failure, so callers preset it. "4294967295" passes, while "4294967296", "12x" and an empty
// element fail.
bool ReadUInt32(const XmlElement& item, const char* name, uint32_t& out) {
  XmlElement* child = item.FindChild(name);
  if (child == nullptr) return false;
  const oStringA text = XmlElementRef(child).GetText(oStringA());
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.Text(), &end, 10);
  // The empty check is needed because strtoull on empty text stops at the terminator and would
  // pass as 0. A number too long for 64 bits comes back as the largest value and fails the range
  // test.
  if (text.IsEmpty() || end == nullptr || *end != '\0' || value > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

bool ReadBool(const XmlElement& item, const char* name, bool fallback) {
  XmlElement* child = item.FindChild(name);
  return child != nullptr ? XmlElementRef(child).GetTextBool(fallback) : fallback;
}

}  // namespace

// Merges a list reply into the map instead of replacing it, so that the change marks can be
// compared with what was known before. Entries missing from the reply stay in the map marked
// kGone; the caller erases them once it has read the marks. On false the map is unchanged.
bool ReadUserList(const oStringA& reply, std::map<uint32_t, SocialEntry>& map) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  XmlElement* list = nullptr;
  // The same reader serves several replies, which name their list differently; the first name
  // found in this order is used.
  for (const char* name : {"users", "friends", "members", "ignored"}) {
    if ((list = document.Root()->FindChild(name)) != nullptr) break;
  }
  // A reply without a list is a failure and keeps the old entries, whereas a list that is present
  // but empty succeeds and leaves the old entries marked kGone.
  if (list == nullptr) return false;
  // Starts from the assumption that everyone has left; the loop below overwrites the mark for
  // users it meets. This must come after the checks above, or a bad reply would mark the whole map
  // as gone.
  for (auto& [user, entry] : map) {
    entry.change = SocialEntry::kGone;
    entry.onlineChanged = false;
  }
  for (XmlElement* item = list->FirstChild(); item != nullptr;) {
    uint32_t user = 0;
    XmlElement* name = item->FindChild("name");
    if (ReadUInt32(*item, "user_id", user) && name != nullptr) {
      const bool pending = ReadBool(*item, "pending", false);
      // Three cases: not pending gives kConfirmed; pending with canAccept true or absent gives
      // kPending, a request the local user can answer; pending with canAccept false gives 0, which
      // FriendsNotifications reports as declined if it later vanishes.
      const uint32_t relation = !pending                             ? SocialEntry::kConfirmed
                                : ReadBool(*item, "canAccept", true) ? SocialEntry::kPending
                                                                     : 0;
      uint32_t presence = 0;
      // A missing or unreadable presence counts as offline, the same as a presence of 0.
      const bool online = ReadUInt32(*item, "presence", presence) && presence != 0;
      // The lookup has to come before map[user], which inserts the user; afterwards a new user
      // could not be told from a known one.
      auto found = map.find(user);
      SocialEntry& entry = map[user];
      if (found != map.end()) {
        // For a known user only the step to confirmed counts as a change. From kPending to
        // kConfirmed gives kChanged, while kConfirmed to kConfirmed, or 0 to kPending, gives
        // kListed. The old relation and online values are read here, so they are overwritten only
        // further down.
        entry.change = relation != SocialEntry::kConfirmed || entry.relation == SocialEntry::kConfirmed
                           ? SocialEntry::kListed
                           : SocialEntry::kChanged;
        entry.onlineChanged = entry.online != online;
      } else {
        entry.change = SocialEntry::kChanged;
        entry.onlineChanged = false;
      }
      // Names in these lists arrive as hex text and are stored decoded, unlike the display names
      // in ReadCommsGroup, which are stored as received.
      entry.name = HexDecodeToString(XmlElementRef(name).GetText(oStringA()));
      entry.relation = relation;
      entry.online = online;
    }
    XmlElement* next = nullptr;
    item = item->NextSibling(&next) ? next : nullptr;
  }
  return true;
}

// Turns the marks left by ReadUserList into message tokens, at most one per user. It must run
// before the kGone entries are erased, since the lost and declined messages need their names.
std::vector<oStringA> FriendsNotifications(const std::map<uint32_t, SocialEntry>& map) {
  std::vector<oStringA> tokens;
  for (const auto& [user, entry] : map) {
    const char* prefix = nullptr;
    if (entry.change == SocialEntry::kChanged) {
      prefix = entry.relation == SocialEntry::kPending     ? "$COMMS_new_friend_request:#name="
               : entry.relation == SocialEntry::kConfirmed ? "$COMMS_new_friend:#name="
                                                           : nullptr;
    } else if (entry.change == SocialEntry::kListed) {
      // A friend who was already listed is worth a message only when the online state flipped; a
      // newly added one gets the new friend message and no online message.
      if (entry.onlineChanged) prefix = entry.online ? "$COMMS_friend_online:#name=" : "$COMMS_friend_offline:#name=";
    } else {
      // Here the entry is gone and relation holds its last known value: 0 means our request was
      // not taken up, kConfirmed means a friend was lost. A vanished kPending request gives no
      // message.
      prefix = entry.relation == 0                         ? "$COMMS_declined_friend_request:#name="
               : entry.relation == SocialEntry::kConfirmed ? "$COMMS_lost_friend:#name="
                                                           : nullptr;
    }
    if (prefix != nullptr) tokens.push_back(oStringA(prefix) + entry.name + oStringA(";"));
  }
  return tokens;
}

// Defaulting these members in the source file lets the header get by without the full type that
// the join pointer owns. The same holds for CommsRequest below.
VoiceEntry::VoiceEntry() = default;
VoiceEntry::~VoiceEntry() = default;
VoiceEntry::VoiceEntry(VoiceEntry&&) noexcept = default;
VoiceEntry& VoiceEntry::operator=(VoiceEntry&&) noexcept = default;

CommsRequest::CommsRequest() = default;
CommsRequest::~CommsRequest() = default;
CommsRequest::CommsRequest(CommsRequest&&) noexcept = default;
CommsRequest& CommsRequest::operator=(CommsRequest&&) noexcept = default;

CommsComponent::CommsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

const UpdatePass<CommsComponent, &CommsComponent::slot_, float, &CommsComponent::FrameUpdate> CommsComponent::kPass;

// Unsubscribes here as well as in OnDeactivated, so a component destroyed without being
// deactivated leaves no frame call pointing at it.
CommsComponent::~CommsComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void CommsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<CommsComponent>(registry, this, clearing);
  RegisterInterface<ITextChatSender>(registry, this, clearing);
}

// The frame update is subscribed before the register is looked up, so polling runs even when there
// is no register. The three handlers are added only while registrations_ is empty, which keeps a
// second attach from registering them twice.
void CommsComponent::OnAttached() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  ServerAdminRegister* reg = LookupInterface<ServerAdminRegister>();
  if (reg == nullptr || !registrations_.empty()) return;
  registrations_.push_back(NamedRegistration::To(reg, "friendsUpdate", &friendsHandler_));
  registrations_.push_back(NamedRegistration::To(reg, "ignoredUpdate", &ignoredHandler_));
  registrations_.push_back(NamedRegistration::To(reg, "commsGroup", &commsHandler_));
}

void CommsComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool CommsComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

// Gives kNoUser while no commander service is present, so callers that compare against it must
// expect that value.
uint32_t CommsComponent::LocalUser() const {
  const auto* commander = LookupInterface<ICommanderDataService>();
  return commander != nullptr ? commander->GetLocalUserId() : kNoUser;
}

void CommsComponent::ShowText(const oStringA& text) const {
  if (text.IsEmpty()) return;
  if (auto* chat = LookupInterface<IVoiceChatService>()) chat->ShowCommsText(text, 1);
}

void CommsComponent::PlayNotification() const {
  if (auto* audio = LookupInterface<ICommsAudioService>()) audio->PlayVoiceNotification();
}

// --- Lists ----------------------------------------------------------------------------------

bool CommsComponent::IsConfirmedFriend(uint32_t user) const {
  if (user == kNoUser) return false;
  auto it = friends_.find(user);
  return it != friends_.end() && it->second.relation == SocialEntry::kConfirmed;
}

bool CommsComponent::IsIgnored(uint32_t user) const { return user != kNoUser && ignored_.count(user) != 0; }

bool CommsComponent::IsConfirmedComms(uint32_t user) const {
  if (user == kNoUser) return false;
  auto it = comms_.find(user);
  return it != comms_.end() && it->second.relation == SocialEntry::kConfirmed;
}

// Stricter than IsConfirmedComms: flags[0], set by ReadCommsGroup, must be present too. Voice
// entries for such members are dropped, since the group already carries their voice.
bool CommsComponent::IsCommsGroupMember(uint32_t user) const {
  auto it = comms_.find(user);
  return it != comms_.end() && it->second.relation == SocialEntry::kConfirmed && it->second.flags[0] != 0;
}

void CommsComponent::SetIgnored(uint32_t user, bool ignored) {
  if (ignored) {
    ignored_.insert(user);
  } else {
    ignored_.erase(user);
  }
}

// Friends are searched before the comms group, and within a table the lowest user id wins when two
// entries share a name. The match is exact; found is written only on success.
uint32_t CommsComponent::FindUserIdByName(const oStringA& name, SocialEntry* found) const {
  for (const auto* table : {&friends_, &comms_}) {
    for (const auto& [user, entry] : *table) {
      if (entry.name == name) {
        if (found != nullptr) *found = entry;
        return user;
      }
    }
  }
  return kNoUser;
}

// The pointer leads into friends_ or comms_ and lasts only until that entry is erased, for example
// by the next list reply, so take what is needed from it at once and do not store it.
const SocialEntry* CommsComponent::FindNamed(uint32_t user) const {
  auto f = friends_.find(user);
  if (f != friends_.end()) return &f->second;
  auto c = comms_.find(user);
  return c != comms_.end() ? &c->second : nullptr;
}

// Returns two independent codes: the first from the friend flags, the second from the voice entry
// or the anonymous peers. An unknown user with no voice contact gives {0, 0}.
std::pair<uint32_t, uint32_t> CommsComponent::GetRelationship(uint32_t user, const GameObjectHandle& peer) const {
  uint32_t code = 0;
  auto it = friends_.find(user);
  if (it != friends_.end()) {
    const uint8_t* f = it->second.flags;
    // The flags are tested from strongest to weakest, so flag 5 hides the others. With flags 2 and
    // 4 set and flag 3 clear the code is 3 + 0 + 2 = 5; the middle range is therefore 3 to 6.
    if (f[5] != 0) {
      code = 7;
    } else if (f[2] != 0) {
      code = 3 + (f[3] != 0 ? 1u : 0u) + (f[4] != 0 ? 2u : 0u);
    } else if (f[0] != 0 && f[1] != 0) {
      code = 2;
    }
  }
  uint32_t link = 0;
  if (const VoiceEntry* entry = FindVoiceEntry(user)) {
    // An incoming request not yet acknowledged shows as 1 whatever its state; otherwise the raw
    // state is the code. An anonymous peer has no entry of its own and also shows as 1.
    link = entry->incoming ? 1 : entry->state;
  } else if (IsAnonymousPeer(peer)) {
    link = 1;
  }
  return {code, link};
}

// Rebuilds comms_ from a group message by updating the members it names and then erasing the rest.
// A message naming nobody empties the group.
void CommsComponent::ReadCommsGroup(const XmlElement& root) {
  const uint32_t local = LocalUser();
  std::set<uint32_t> seen;
  const auto next = [](XmlElement* element) {
    XmlElement* sibling = nullptr;
    return element->NextSiblingSameName(&sibling) ? sibling : nullptr;
  };
  for (XmlElement* user = root.FindChild("user"); user != nullptr; user = next(user)) {
    XmlElement* idElement = user->FindChild("id");
    if (idElement == nullptr) continue;
    const oStringA idText = XmlElementRef(idElement).GetText(oStringA());
    char* end = nullptr;
    const unsigned long long id = std::strtoull(idText.Text(), &end, 10);
    // A member is named by a whole 32-bit number.
    if (idText.IsEmpty() || end == nullptr || *end != '\0' || id > 0xFFFFFFFFull) continue;
    const auto userId = static_cast<uint32_t>(id);
    // The local user is part of the group but is not kept here, so lookups in comms_ find only
    // other people.
    if (userId == local) continue;
    SocialEntry& entry = comms_[userId];
    XmlElement* name = user->FindChild("displayName");
    entry.name = name != nullptr ? XmlElementRef(name).GetText(oStringA()) : oStringA();
    entry.relation = SocialEntry::kConfirmed;
    entry.flags[0] = 1;
    entry.flags[1] = 0;
    seen.insert(userId);
  }
  // Anyone not named in this message has left. With 4, 7 and 9 stored and 4 and 9 seen, 7 is
  // erased.
  for (auto it = comms_.begin(); it != comms_.end();) {
    it = seen.count(it->first) != 0 ? std::next(it) : comms_.erase(it);
  }
  // Moves on for each message read, even when the members are the same, and wraps at the modulus.
  commsChanges_ = (commsChanges_ + 1) % kChangeCounterModulus;
}

// Brings the next poll forward by cutting the remaining wait to at most kListReload; a shorter
// wait is kept. If a request is already running, its successor follows soon after it, because the
// wait only counts down between requests.
void CommsComponent::FriendsUpdated(const XmlElement&) {
  friendsReload_ = std::clamp(friendsReload_, 0.0f, kListReload);
}

void CommsComponent::IgnoredUpdated(const XmlElement&) { ignoreReload_ = std::clamp(ignoreReload_, 0.0f, kListReload); }

// The request object is kept and reused, and a leave still pending is not sent a second time.
void CommsComponent::LeaveCommsGroup() {
  if (leave_ == nullptr) leave_ = std::make_unique<GameWebRequest>(this, GameEndpoint::kCommsLeave);
  if (leave_->IsPending()) return;
  SendEmpty(*leave_);
}

void CommsComponent::SendToWantedUsers(bool value) {
  auto* talk = LookupInterface<TalkChannelsComponent>();
  ITalkChannel* own = talk != nullptr ? talk->GetOwnChannel() : nullptr;
  if (own != nullptr) own->SendValueToWantedUsers(value);
}

// --- Voice requests ---------------------------------------------------------------------------

const VoiceEntry* CommsComponent::FindVoiceEntry(uint32_t user) const {
  auto it = voice_.find(user);
  return it != voice_.end() ? &it->second : nullptr;
}

bool CommsComponent::IsAnonymousPeer(const GameObjectHandle& peer) const {
  return peer.IsSet() && std::find(anonymous_.begin(), anonymous_.end(), peer) != anonymous_.end();
}

// Returns whether the talk channel took the code. UpdateVoiceEntries relies on this to try again
// in a later frame; the callers that send 1 before erasing an entry ignore it.
bool CommsComponent::SendVoiceAnswer(uint32_t user, const GameObjectHandle&, int32_t code) {
  // The ship-side voice, the other way an answer may travel, is not part of
  // this client yet: only the talk channel carries it.
  auto* talk = LookupInterface<TalkChannelsComponent>();
  return talk != nullptr && talk->SendToUser(user, code);
}

void CommsComponent::ReceiveUserMessage(uint32_t user, int32_t value) {
  // Only 1 ends an entry, the same code that is sent from here when an entry is dropped. The
  // acknowledgement 0 changes nothing.
  if (value != 1) return;
  auto it = voice_.find(user);
  if (it == voice_.end()) return;
  if (it->second.state != VoiceEntry::kNone || it->second.incoming) PlayNotification();
  Erase(it);
}

std::map<uint32_t, VoiceEntry>::iterator CommsComponent::Erase(std::map<uint32_t, VoiceEntry>::iterator it) {
  return voice_.erase(it);
}

// Handles the local player's own choice to ask or decline. The user must be named in friends_ or
// comms_, since the text shown needs a name. Texts stay empty, and nothing is shown, when the
// action does not fit the state.
void CommsComponent::HandleVoiceRequest(uint32_t user, const GameObjectHandle& peer, uint32_t action) {
  if (IsIgnored(user)) return;
  const SocialEntry* named = FindNamed(user);
  if (named == nullptr) return;
  const oStringA name = named->name;
  VoiceEntry& entry = voice_[user];
  entry.peer = peer;
  auto* chat = LookupInterface<IVoiceChatService>();
  if (peer.IsSet() && chat != nullptr) chat->OpenVoiceLink(peer);
  oStringA text;
  // Asking means two things: with no request open it makes one, and with the peer's request open
  // it accepts it. In other states a repeated ask changes nothing.
  if (action == kAsk) {
    if (entry.state == VoiceEntry::kNone) {
      text = oStringA("$COMMS_request_voice_request:#name=") + name + oStringA(";");
      entry.state = VoiceEntry::kAskedByUs;
      entry.timer = VoiceEntry::kAskTimer;
    } else if (entry.state == VoiceEntry::kAskedByPeer) {
      text = oStringA("$COMMS_request_voice_accept:#name=") + name + oStringA(";");
      entry.state = VoiceEntry::kAccepted;
      entry.timer = VoiceEntry::kAcceptTimer;
    }
  } else if (action == kDecline) {
    if (entry.state == VoiceEntry::kAskedByPeer) {
      text = oStringA("$COMMS_request_voice_decline:#name=") + name + oStringA(";");
      if (chat != nullptr) chat->DeclineVoiceRequest(entry.peer);
    } else if (entry.state == VoiceEntry::kAskedByUs) {
      text = oStringA("$COMMS_request_voice_cancel:#name=") + name + oStringA(";");
      if (chat != nullptr) chat->CancelVoiceRequest(entry.peer);
    }
    // The entry goes in any state, including one that voice_[user] created just above. The
    // reference entry is dead from here on, so nothing after this may use it.
    voice_.erase(user);
  }
  ShowText(text);
}

// Records a request from a peer but answers nothing yet; UpdateVoiceEntries sends the
// acknowledgement. Requests from ignored users are dropped, as are those from group members, who
// need no separate link.
void CommsComponent::OnVoiceRequestReceived(uint32_t user, const GameObjectHandle& peer) {
  if (IsIgnored(user) || IsCommsGroupMember(user)) return;
  auto found = voice_.find(user);
  if (found != voice_.end()) {
    // Both sides have asked, so the mark lets UpdateVoiceEntries turn our request into
    // kAskedByBoth. For an entry in another state the repeat is ignored.
    if (found->second.state == VoiceEntry::kAskedByUs) found->second.incoming = true;
    return;
  }
  // A caller without a user id cannot be a key in voice_, so only the handle is remembered, once
  // per peer.
  if (user == kNoUser) {
    if (peer.IsSet() && !IsAnonymousPeer(peer)) anonymous_.push_back(peer);
    return;
  }
  VoiceEntry& entry = voice_[user];
  entry.peer = peer;
  entry.incoming = true;
  // Requests still waiting for an answer are bounded: the oldest goes.
  size_t waiting = 0;
  auto oldest = voice_.end();
  for (auto it = voice_.begin(); it != voice_.end(); ++it) {
    const VoiceEntry& e = it->second;
    // Skips entries that are not waiting on an answer from this side, such as our own unanswered
    // request, so these are neither counted nor evicted.
    if (!e.incoming && e.state != VoiceEntry::kNone && e.state != VoiceEntry::kAskedByPeer) continue;
    ++waiting;
    if (oldest == voice_.end() || e.age > oldest->second.age) oldest = it;
  }
  // The entry just added is counted, so the limit is passed by one at most before the oldest goes.
  // On equal ages the lowest user id is chosen.
  if (waiting <= kMaxWaitingVoiceRequests || oldest == voice_.end()) return;
  // The peer is told only if the entry had moved past kNone; one still in kNone was never
  // acknowledged.
  if (oldest->second.state != VoiceEntry::kNone) SendVoiceAnswer(oldest->first, oldest->second.peer, 1);
  Erase(oldest);
}

// Drops one entry, tells the peer when a request was open, and plays the sound if there was
// anything to notice. The answer goes out before the erase because it reads the entry's peer.
void CommsComponent::RemoveVoiceEntry(uint32_t user, bool spareConfirmedFriends) {
  if (spareConfirmedFriends && IsConfirmedFriend(user)) return;
  auto it = voice_.find(user);
  if (it == voice_.end()) return;
  const VoiceEntry& entry = it->second;
  if (entry.state != VoiceEntry::kNone) SendVoiceAnswer(user, GameObjectHandle(entry.peer), 1);
  if (entry.state != VoiceEntry::kNone || entry.incoming) PlayNotification();
  Erase(it);
}

// Bulk form of RemoveVoiceEntry without the sound. The two switches spare confirmed friends and
// requests we made ourselves.
void CommsComponent::PruneVoiceEntries(bool keepConfirmedFriends, bool keepOwnRequests) {
  for (auto it = voice_.begin(); it != voice_.end();) {
    if (keepConfirmedFriends && IsConfirmedFriend(it->first)) {
      ++it;
      continue;
    }
    if (keepOwnRequests && it->second.state == VoiceEntry::kAskedByUs) {
      ++it;
      continue;
    }
    if (it->second.state != VoiceEntry::kNone) SendVoiceAnswer(it->first, it->second.peer, 1);
    it = Erase(it);
  }
}

void CommsComponent::RemoveVoiceUser(uint32_t user, const GameObjectHandle& peer) {
  RemoveVoiceEntry(user, false);
  if (IsCommsGroupMember(user)) LeaveCommsGroup();
  auto it = peer.IsSet() ? std::find(anonymous_.begin(), anonymous_.end(), peer) : anonymous_.end();
  if (it != anonymous_.end()) {
    anonymous_.erase(it);
    PlayNotification();
  }
}

// Called with the local user it means that we left, so every peer handle is void; otherwise only
// one peer is gone. Confirmed friends keep their entry in both cases, but without a handle, so an
// incoming request waits until a handle is set again.
void CommsComponent::ForgetVoicePeer(uint32_t user, const GameObjectHandle& peer) {
  auto* chat = LookupInterface<IVoiceChatService>();
  if (user == LocalUser()) {
    if (chat != nullptr) chat->LocalUserLeft();
    anonymous_.clear();
    for (auto& [id, entry] : voice_) entry.peer.Reset();
    PruneVoiceEntries(true, false);
    return;
  }
  if (chat != nullptr) chat->PeerLeft(peer);
  auto it = peer.IsSet() ? std::find(anonymous_.begin(), anonymous_.end(), peer) : anonymous_.end();
  if (it != anonymous_.end()) anonymous_.erase(it);
  auto found = voice_.find(user);
  if (found != voice_.end()) found->second.peer.Reset();
  RemoveVoiceEntry(user, true);
}

void CommsComponent::Update(float dt) {
  // Applies the reply to our own add or remove request. The marks are not turned into messages
  // here, so the next poll finds the friends already listed and does not announce what the player
  // just did.
  if (friendsChange_ != nullptr && friendsChange_->IsPending() && friendsChange_->Update() &&
      friendsChange_->Succeeded() && ReadUserList(friendsChange_->GetReplyText(), friends_)) {
    for (auto it = friends_.begin(); it != friends_.end();) {
      it = it->second.change == SocialEntry::kGone ? friends_.erase(it) : std::next(it);
    }
  }
  PollFriends(dt);
  PollIgnored(dt);
  UpdateCommsRequests(dt);
  UpdateCommanderVoices();
  UpdateMessageQueue(dt);
  UpdateVoiceEntries(dt);
}

// --- Friends changes -----------------------------------------------------------------------------

void CommsComponent::RequestFriendsChange(uint32_t user, bool invite) {
  // Replaces any earlier change request, whose reply is then no longer read; Update polls only the
  // one held here.
  friendsChange_ = std::make_unique<GameWebRequest>(this, GameEndpoint::kUserFriends);
  friendsChange_->Send(WebRequestParams::UserFriendsChange(user, invite));
}

bool CommsComponent::SetFriendRelation(uint32_t user, uint32_t relation) {
  auto it = friends_.find(user);
  if (it == friends_.end()) return false;
  // The next ReadUserList compares with this value: a user set to kConfirmed here and confirmed in
  // the reply counts as kListed, so no new friend message follows.
  it->second.relation = relation;
  return true;
}

// --- Comms requests ------------------------------------------------------------------------------

void CommsComponent::Cue(ICommsAudioService::Cue cue) const {
  if (auto* audio = LookupInterface<ICommsAudioService>()) audio->PlayCue(cue);
}

void CommsComponent::NotifyNamed(const char* prefix, uint32_t commander) const {
  const SocialEntry* named = FindNamed(commander);
  const oStringA name = named != nullptr ? named->name : oStringA();
  if (auto* notifications = LookupInterface<IUserNotifications>()) {
    notifications->Notify(oStringA(prefix) + name + oStringA(";"), 1);
  }
}

// Only marks the request; the connection is tried in UpdateCommsRequests. An unset handle leaves
// the one stored earlier in place.
void CommsComponent::RequestComms(uint32_t commander, const GameObjectHandle& other) {
  CommsRequest& request = requests_[commander];
  if (other.IsSet()) request.other = other;
  request.retry = true;
}

void CommsComponent::SetCommsRequestState(uint32_t commander, uint32_t state, float timeout) {
  CommsRequest& request = requests_[commander];
  request.state = state;
  request.timeout = timeout;
}

const CommsRequest* CommsComponent::FindCommsRequest(uint32_t commander) const {
  auto it = requests_.find(commander);
  return it != requests_.end() ? &it->second : nullptr;
}

// True means the user is already connected or there is a local object to connect with, not that
// voice is up. On false the caller's retry mark stays set and the attempt is repeated next frame.
bool CommsComponent::ConnectVoice(uint32_t user, const GameObjectHandle& other, bool flag) {
  const auto* talk = LookupInterface<TalkChannelsComponent>();
  if (talk != nullptr && talk->IsConnected(user)) return true;
  GameObject* object = other.IsLive() ? GameObject::FromHandle(other) : nullptr;
  if (object == nullptr) return false;
  const auto* commander = LookupInterface<ICommanderDataService>();
  const GameObjectHandle local = commander != nullptr ? commander->GetCommanderObject() : GameObjectHandle();
  if (auto* comms = static_cast<IPeerComms*>(object->QueryInterface(InterfaceIdFor<IPeerComms>()))) {
    comms->ConnectTo(local, flag);
  }
  return GameObject::FromHandle(local) != nullptr;
}

// Advances the requests one step per frame. The checks run in order: fulfilled, lost contact,
// retry, then the state's own step; the first two end a request whatever its state. A cue for the
// overall state follows when it changed.
void CommsComponent::UpdateCommsRequests(float dt) {
  const auto* contacts = LookupInterface<ICommsContacts>();
  for (auto it = requests_.begin(); it != requests_.end();) {
    const uint32_t commander = it->first;
    CommsRequest& request = it->second;
    const CommsContact* accepted = contacts != nullptr ? contacts->FindAccepted(commander) : nullptr;
    if (accepted != nullptr && accepted->IsReady()) {
      Cue(ICommsAudioService::Cue::kConnected);
      it = requests_.erase(it);
      continue;
    }
    const CommsContact* available = contacts != nullptr ? contacts->FindAvailable(commander) : nullptr;
    // A set handle is enough to keep the request; without one, a ready available contact must
    // stand in for it.
    if (!request.other.IsSet() && (available == nullptr || !available->IsReady())) {
      // The other party is gone.
      if (request.state != CommsRequest::kNone) {
        ConnectVoice(commander, request.other, false);
        const bool channel = request.state == CommsRequest::kWaitingToJoin || request.state == CommsRequest::kJoining;
        NotifyNamed(channel ? "$COMMS_channel_failed_lost_contact:#name=" : "$COMMS_request_voice_lost_contact:#name=",
                    commander);
        Cue(ICommsAudioService::Cue::kFailed);
      }
      it = requests_.erase(it);
      continue;
    }
    if (request.retry && ConnectVoice(commander, request.other, false)) {
      // A retry after the peer accepted goes on to join the channel; from any other state it
      // starts over as a voice request.
      request.state =
          request.state == CommsRequest::kVoiceAccepted ? CommsRequest::kJoining : CommsRequest::kVoiceRequested;
      request.retry = false;
    }
    bool done = false;
    if (request.state == CommsRequest::kWaitingToJoin) {
      // The timeout is counted down before it is tested, so a wait set to 0 or less fails in the
      // first frame. With 0.05 left and a frame of 0.1 it ends in that frame.
      if (request.timeout > 0.0f) request.timeout -= dt;
      if (request.timeout <= 0.0f) {
        Cue(ICommsAudioService::Cue::kFailed);
        NotifyNamed("$COMMS_channel_failed_to_join:#name=", commander);
        done = true;
      }
    } else if (request.state == CommsRequest::kJoining) {
      // The first pass sends the join and later passes poll it, so the missing pointer is what
      // keeps the join from being sent twice.
      if (request.join == nullptr) {
        request.join = std::make_unique<GameWebRequest>(this, GameEndpoint::kCommsJoin);
        request.join->Send(WebRequestParams::CommsJoin(commander));
      } else if (request.join->IsFinished() || request.join->Update()) {
        if (!request.join->Succeeded()) {
          NotifyNamed(request.join->GetHttpStatus() == 402 ? "$COMMS_channel_failed_too_large:#name="
                                                           : "$COMMS_channel_failed_to_join:#name=",
                      commander);
          Cue(ICommsAudioService::Cue::kFailed);
        }
        // The request ends whether the join succeeded or failed; only failure is announced here.
        done = true;
      }
    }
    if (done) {
      it = requests_.erase(it);
      continue;
    }
    // Growth stops once kMaxAge is reached, so the age passes the limit by less than one frame.
    if (request.age < CommsRequest::kMaxAge) request.age += dt;
    ++it;
  }
  uint32_t state = kVoiceIdle;
  // One accepted voice outranks any number of pending requests, hence the break; pending is only
  // provisional while the loop goes on.
  for (const auto& [commander, request] : requests_) {
    if (request.state == CommsRequest::kVoiceAccepted) {
      state = kVoiceActive;
      break;
    }
    if (request.retry || request.state != CommsRequest::kNone) state = kVoicePending;
  }
  if (state == voiceState_) return;
  voiceState_ = state;
  Cue(state == kVoiceActive    ? ICommsAudioService::Cue::kActive
      : state == kVoicePending ? ICommsAudioService::Cue::kPending
                               : ICommsAudioService::Cue::kIdle);
}

// --- Channel members and voice -------------------------------------------------------------------

void CommsComponent::OnChannelMemberJoined(uint32_t member) { members_.insert(member); }

void CommsComponent::OnChannelMemberLeft(uint32_t member) {
  auto* notifications = LookupInterface<IUserNotifications>();
  auto* contacts = LookupInterface<ICommsContacts>();
  if (member == LocalUser()) {
    if (notifications != nullptr) notifications->ClearChannelRoster();
    members_.clear();
    if (contacts != nullptr) contacts->ClearAvailableObjects();
    // Only the handles are dropped. The next UpdateCommsRequests decides whether a contact still
    // carries the request or whether it is reported as lost.
    for (auto& [commander, request] : requests_) request.other.Reset();
    return;
  }
  if (notifications != nullptr) notifications->RemoveFromChannelRoster(member);
  members_.erase(member);
  if (contacts != nullptr) contacts->ClearAvailableObject(member);
  auto it = requests_.find(member);
  if (it != requests_.end()) it->second.other.Reset();
}

void CommsComponent::SetCommanderMuted(uint32_t commander, bool muted) { voices_[commander].muted = muted; }

// Works as mark and sweep over voices_: clears seen, marks commanders needed by contacts, requests
// or queued messages, then switches off and erases the rest. Notices and talk calls are sent on
// changes, which is why the last values are stored in the entry.
void CommsComponent::UpdateCommanderVoices() {
  auto* talk = LookupInterface<TalkChannelsComponent>();
  const auto* contacts = LookupInterface<ICommsContacts>();
  auto* notifications = LookupInterface<IUserNotifications>();
  for (auto& [commander, voice] : voices_) voice.seen = false;
  if (contacts != nullptr) {
    for (uint32_t commander : contacts->AcceptedCommanders()) {
      const CommsContact* accepted = contacts->FindAccepted(commander);
      if (accepted == nullptr || !accepted->active) continue;
      CommanderVoice& voice = voices_[commander];
      voice.seen = true;
      // Only an active accepted contact wants voice. The loops below clear wanted just for entries
      // not seen yet, so a commander with both a contact and a queued message keeps it, while one
      // with only a message gets a channel without transmitting.
      voice.wanted = true;
    }
  }
  for (const auto& [commander, request] : requests_) {
    if (request.state == CommsRequest::kNone && !request.retry) continue;
    CommanderVoice& voice = voices_[commander];
    if (!voice.seen) voice.wanted = false;
    voice.seen = true;
  }
  for (const auto& [recipient, entry] : queue_) {
    // Queued text needs a channel too. Asking for it here lets UpdateMessageQueue deliver once the
    // connection is up.
    if (talk != nullptr && !talk->HasChannel(recipient)) talk->WantUser(recipient);
    CommanderVoice& voice = voices_[recipient];
    if (!voice.seen) voice.wanted = false;
    voice.seen = true;
  }
  for (auto it = voices_.begin(); it != voices_.end();) {
    const uint32_t commander = it->first;
    CommanderVoice& voice = it->second;
    if (!voice.seen) {
      if (voice.talking) {
        if (notifications != nullptr)
          notifications->SetVoiceIndicator(commander, IUserNotifications::kIndicatorTalking, false);
        if (talk != nullptr) talk->SetUserAudible(commander, false);
      }
      if (talk != nullptr) talk->SetChannelState(commander, false);
      it = voices_.erase(it);
      continue;
    }
    // Advancing now lets the loop continue early; the map reference voice stays valid because
    // nothing is erased below.
    ++it;
    if (talk == nullptr) continue;
    const bool receiving = talk->HasChannel(commander);
    if (receiving && !voice.receiving && voice.wanted && notifications != nullptr) {
      notifications->SetVoiceIndicator(commander, IUserNotifications::kIndicatorChannel, true);
    }
    voice.receiving = receiving;
    voice.reachable = talk->IsConnected(commander);
    // The transmit state is given once there is a channel to give it to,
    // and again whenever it changes.
    const bool transmit = voice.wanted && !voice.muted;
    // transmitGiven forces the first value through even when it equals the stored default; after
    // that only a change is sent.
    if (voice.reachable && receiving && (transmit != voice.transmitState || !voice.transmitGiven)) {
      talk->SetChannelState(commander, transmit);
      voice.transmitState = transmit;
      voice.transmitGiven = true;
    }
    const bool talking = voice.wanted && talk->IsChannelActive(commander) && voice.reachable;
    if (talking != voice.talking) {
      if (notifications != nullptr)
        notifications->SetVoiceIndicator(commander, IUserNotifications::kIndicatorTalking, talking);
      talk->SetUserAudible(commander, talking);
      voice.talking = talking;
    }
    voice.transmitting = voice.reachable && voice.transmitState;
    voice.lastAudible = talk->IsUserAudible(commander);
  }
}

// Sends only over an existing connection and shows the text in the local chat after it was taken,
// so a queued message appears when it is delivered rather than when it is typed.
bool CommsComponent::SendMessage(uint32_t recipient, const oStringA& message) {
  auto* talk = LookupInterface<TalkChannelsComponent>();
  ITalkChannel* own = talk != nullptr ? talk->GetOwnChannel() : nullptr;
  if (own == nullptr || !own->IsConnectedTo(recipient) || !own->SendTextToUser(recipient, message)) return false;
  if (auto* notifications = LookupInterface<IUserNotifications>()) notifications->ShowChat(message);
  return true;
}

void CommsComponent::QueueVoiceMessage(const oStringA& name, const oStringA& message, uint32_t recipient) {
  auto found = queue_.find(recipient);
  // Direct sending is allowed only when nothing is waiting for this recipient; otherwise a new
  // message would overtake older ones.
  if ((found == queue_.end() || found->second.messages.empty()) && SendMessage(recipient, message)) return;
  // Only a new recipient can push another out; adding to an existing queue never does.
  if (found == queue_.end() && queue_.size() >= kMaxRecipients) {
    // The recipient with the least time left goes, the emptier first.
    auto evicted = queue_.begin();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      // Message count decides before time: a recipient with 1 message and 5 seconds left goes
      // before one with 2 messages and 1 second left. Time breaks a tie only.
      const bool emptier = it->second.messages.size() < evicted->second.messages.size();
      const bool sameSize = it->second.messages.size() == evicted->second.messages.size();
      if (emptier || (sameSize && it->second.timer < evicted->second.timer)) evicted = it;
    }
    ObjectLogFormat(1, "Voice message queue full: messages for %s dropped", evicted->second.name.Text());
    queue_.erase(evicted);
  }
  QueuedMessages& entry = queue_[recipient];
  entry.name = name;
  entry.messages.push_back(message);
}

// True means the text was sent or queued, not delivered. Negative ids, empty text and messages to
// oneself are refused; an unknown recipient is accepted with an empty name.
bool CommsComponent::SendChatText(int32_t player, const oStringA& text) {
  if (player < 0 || text.IsEmpty()) return false;
  const uint32_t recipient = static_cast<uint32_t>(player);
  if (recipient == LocalUser()) return false;
  const SocialEntry* named = FindNamed(recipient);
  QueueVoiceMessage(named != nullptr ? named->name : oStringA(), text, recipient);
  return true;
}

void CommsComponent::UpdateMessageQueue(float dt) {
  for (auto it = queue_.begin(); it != queue_.end();) {
    QueuedMessages& entry = it->second;
    // The front message tests the connection: while it cannot be sent, the queue is kept whole and
    // in order.
    if (!entry.messages.empty() && SendMessage(it->first, entry.messages.front())) {
      for (size_t i = 1; i < entry.messages.size(); ++i) SendMessage(it->first, entry.messages[i]);
      entry.messages.clear();
      // The emptied entry lingers for this time, which keeps the recipient marked in
      // UpdateCommanderVoices and the channel open for a follow-up message.
      entry.timer = QueuedMessages::kAfterDelivery;
    }
    if (entry.timer > 0.0f) entry.timer -= dt;
    if (entry.timer > 0.0f) {
      ++it;
      continue;
    }
    // Time ran out. Messages still here were never delivered and are reported once per recipient;
    // an empty entry just ends its lingering time.
    if (!entry.messages.empty()) {
      if (auto* notifications = LookupInterface<IUserNotifications>()) {
        notifications->Notify(oStringA("$CHAT_voice_failed_to_send_message:#name=") + entry.name + oStringA(";"), 1);
      }
    }
    it = queue_.erase(it);
  }
}

// Alternates between waiting for the reload time and polling one request. The period is set when
// the request is sent but counts down only after it has ended, so two list requests never overlap.
void CommsComponent::PollFriends(float dt) {
  if (friendsRequest_ == nullptr) {
    if (friendsReload_ > 0.0f) friendsReload_ -= dt;
    if (friendsReload_ > 0.0f) return;
    friendsRequest_ = std::make_unique<GameWebRequest>(this, GameEndpoint::kUserFriends);
    SendEmpty(*friendsRequest_);
    friendsReload_ = kListPeriod;
    return;
  }
  if (!friendsRequest_->IsFinished() && !friendsRequest_->Update()) return;
  if (friendsRequest_->Succeeded()) {
    const oStringA reply = friendsRequest_->GetReplyText();
    if (ReadUserList(reply, friends_)) {
      if (ObjectLogEnabled(1)) ObjectLogFormat(1, "FriendsRequest:\n%s", reply.Text());
      // At generation 0 the list is taken in silently; every entry would otherwise count as new
      // and be announced.
      if (friendsGeneration_ > 0) {
        auto* notifications = LookupInterface<IUserNotifications>();
        for (const oStringA& token : FriendsNotifications(friends_)) {
          if (notifications != nullptr) notifications->Notify(token, 1);
        }
      }
      // Erasing has to wait until the messages above are built from the entries marked kGone.
      for (auto it = friends_.begin(); it != friends_.end();) {
        it = it->second.change == SocialEntry::kGone ? friends_.erase(it) : std::next(it);
      }
      friendsGeneration_ = (friendsGeneration_ + 1) % kGenerationModulus;
    }
  }
  // Dropped after failure as well, so the next attempt comes after the normal wait and the old
  // list stays in use until then.
  friendsRequest_.reset();
}

void CommsComponent::PollIgnored(float dt) {
  if (ignoreRequest_ == nullptr) {
    if (ignoreReload_ > 0.0f) ignoreReload_ -= dt;
    if (ignoreReload_ > 0.0f) return;
    ignoreRequest_ = std::make_unique<GameWebRequest>(this, GameEndpoint::kUserIgnore);
    SendEmpty(*ignoreRequest_);
    ignoreReload_ = kListPeriod;
    return;
  }
  if (!ignoreRequest_->IsFinished() && !ignoreRequest_->Update()) return;
  // Reads into an empty map because no change marks are needed here. ignored_ is replaced only
  // after a good reply, so a failed one does not unblock anybody.
  std::map<uint32_t, SocialEntry> listed;
  if (ignoreRequest_->Succeeded() && ReadUserList(ignoreRequest_->GetReplyText(), listed)) {
    ignored_.clear();
    for (const auto& [user, entry] : listed) ignored_.insert(user);
    ignoreGeneration_ = (ignoreGeneration_ + 1) % kGenerationModulus;
  }
  ignoreRequest_.reset();
}

// Carries out what the handlers recorded: acknowledges incoming requests, joins when both sides
// asked, and times out accepted ones.
void CommsComponent::UpdateVoiceEntries(float dt) {
  for (auto it = voice_.begin(); it != voice_.end();) {
    const uint32_t user = it->first;
    VoiceEntry& entry = it->second;
    if (IsCommsGroupMember(user)) {
      it = Erase(it);
      continue;
    }
    // The mark is cleared only when the answer was sent, so without a channel or a peer handle the
    // acknowledgement is tried again each frame. Our own open request then becomes kAskedByBoth,
    // anything else kAskedByPeer.
    if (entry.peer.IsSet() && entry.incoming && SendVoiceAnswer(user, entry.peer, 0)) {
      entry.state = entry.state == VoiceEntry::kAskedByUs ? VoiceEntry::kAskedByBoth : VoiceEntry::kAskedByPeer;
      entry.incoming = false;
    }
    // The join pointer also serves as the sent mark; without the test a new join would go out each
    // frame.
    if (entry.state == VoiceEntry::kAskedByBoth && entry.join == nullptr) {
      entry.join = std::make_unique<GameWebRequest>(this, GameEndpoint::kCommsJoin);
      entry.join->Send(WebRequestParams::CommsJoin(user));
    }
    if (entry.state == VoiceEntry::kAccepted) {
      entry.timer -= dt;
      if (entry.timer <= 0.0f) {
        // An accepted request nobody took up in time ends here.
        PlayNotification();
        it = Erase(it);
        continue;
      }
    }
    // The age counts time since the entry was made and lets OnVoiceRequestReceived find the oldest
    // one.
    entry.age += dt;
    ++it;
  }
}
