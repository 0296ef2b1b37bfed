// CommsComponent (factory key 0x7BA33E2C): the root object's component that
// keeps the player's social lists (friends, ignored commanders, the comms
// group), answers questions about other commanders (ignored? friend? which
// id has this name? what relationship?) and runs the voice-request
// handshake with other commanders: at most 6 requests that still wait for
// an answer are kept, the oldest making room.
//
// It reads the friends and ignore lists from the web API every 600 s (the
// first at once; the countdown waits while a read is in flight) and turns
// each change of a friend into a notification, except for the first list
// after start. It registers the "friendsUpdate", "ignoredUpdate" and
// "commsGroup" server messages with the server admin register: the first
// two bring the next read within 5 s, the third rebuilds the comms group.
//
// Voice answers go through the talk channels (a user the own channel
// reaches); the voice chat and comms audio services, when present, open
// links, answer, show the comms texts and play the notification sound.
// Once both sides have asked, a voice request joins the two in one comms
// channel through the web API ("comms/join").
//
// Comms requests open a voice or channel connection with another
// commander: each frame a request whose commander has an accepted
// connection ends with the connected cue; one whose other party is gone
// (no object, and not available) ends with a lost-contact notice; a
// request joining a channel sends "comms/join" and reports a refusal
// (402: the channel is full); one waiting to join gives up after its
// time-out. The overall voice state (idle, pending, active) goes to the
// comms audio service when it changes. The commanders with an accepted
// connection, with a request or with queued messages have a voice entry
// that keeps the talk channels' transmit state, audibility and the user
// interface's voice indicators in step. The commanders and their objects
// come from the comms contacts (ICommsContacts), when present.
//
// It is the text chat's way out to other players (ITextChatSender): a
// typed line for a player goes through the message queue below, at once
// when the own talk channel reaches them, else once it does (the talk
// channels are asked for them), with the failure notice after 10 s.
//
// The component runs its update from the frame-update hub while it is
// attached (from its attach hook to its deactivation).
//
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/voice_comms.h"
#include "game/interfaces/voice_services.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class GameWebRequest;
class ICommanderDataService;
class IVoiceChatService;
class TalkChannelsComponent;

// One commander of a social list.
struct SocialEntry {
  static constexpr uint32_t kPending = 1;
  static constexpr uint32_t kConfirmed = 2;
  // Change kinds of a list read.
  static constexpr uint32_t kGone = 0;
  static constexpr uint32_t kListed = 1;
  static constexpr uint32_t kChanged = 2;
  oStringA name;
  uint32_t relation = 0;
  // The relationship flags A to F; in a comms entry A is the member flag.
  uint8_t flags[6] = {};
  bool online = false;
  bool onlineChanged = false;
  uint32_t change = kListed;
};

// Reads a user list reply (the first of the root's "users", "friends",
// "members" and "ignored"; items with "user_id" and a hexadecimal "name",
// optionally "presence", "pending" and "canAccept") into the map: every
// entry is first marked gone, then each item read is entered as listed
// (its relationship unchanged or no newly confirmed friend) or changed;
// items without a whole 32-bit id or a name are skipped. False, the map
// unchanged, when the reply does not parse or holds no list.
bool ReadUserList(const oStringA& reply, std::map<uint32_t, SocialEntry>& map);
// The notification tokens of a read friends list, in map order.
std::vector<oStringA> FriendsNotifications(const std::map<uint32_t, SocialEntry>& map);

// One voice request, ours or the peer's.
struct VoiceEntry {
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kAskedByPeer = 1;
  static constexpr uint32_t kAskedByUs = 2;
  static constexpr uint32_t kAccepted = 3;
  static constexpr uint32_t kAskedByBoth = 4;
  static constexpr float kAskTimer = 10.0f;
  static constexpr float kAcceptTimer = 15.0f;

  VoiceEntry();
  ~VoiceEntry();
  VoiceEntry(VoiceEntry&&) noexcept;
  VoiceEntry& operator=(VoiceEntry&&) noexcept;

  GameObjectHandle peer;
  // A request from the peer waits for our first answer.
  bool incoming = false;
  uint32_t state = kNone;
  // Once both have asked: the request that joins the two in one comms
  // channel ("comms/join"), made by the update; it goes with the entry.
  std::unique_ptr<GameWebRequest> join;
  float timer = 0.0f;
  float age = 0.0f;
};

// A request to open a voice or channel connection with another commander.
struct CommsRequest {
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kVoiceRequested = 1;
  static constexpr uint32_t kVoiceAccepted = 2;
  static constexpr uint32_t kWaitingToJoin = 3;
  static constexpr uint32_t kJoining = 4;
  static constexpr float kMaxAge = 1.7014117e38f;

  CommsRequest();
  ~CommsRequest();
  CommsRequest(CommsRequest&&) noexcept;
  CommsRequest& operator=(CommsRequest&&) noexcept;

  // The other party's object (may be empty).
  GameObjectHandle other;
  // ConnectVoice is to be tried (again) next frame.
  bool retry = false;
  uint32_t state = kNone;
  std::unique_ptr<GameWebRequest> join;
  float timeout = 0.0f;
  float age = 0.0f;
};

// What the comms code knows of the voice of one commander it deals with.
struct CommanderVoice {
  bool seen = false;
  bool wanted = false;
  bool muted = false;
  bool reachable = false;
  bool receiving = false;
  bool talking = false;
  bool transmitting = false;
  // The transmit state last given to the talk channels, and the audible
  // flag they reported last.
  bool transmitState = false;
  bool transmitGiven = false;
  bool lastAudible = false;
};

// Messages for one recipient the own talk channel does not reach yet.
struct QueuedMessages {
  static constexpr float kFirstWait = 10.0f;
  static constexpr float kAfterDelivery = 600.0f;
  oStringA name;
  std::vector<oStringA> messages;
  float timer = kFirstWait;
};

class CommsComponent final : public ComponentBase, public ITextChatSender {
 public:
  static constexpr const char* kInterfaceName = "CommsComponent";
  static constexpr uint32_t kFactoryKey = 0x7BA33E2Cu;
  static constexpr uint32_t kNoUser = 0xFFFFFFFFu;
  // Requests waiting for an answer beyond which the oldest goes.
  static constexpr size_t kMaxWaitingVoiceRequests = 6;
  static constexpr float kListReload = 5.0f;
  static constexpr uint32_t kChangeCounterModulus = 1073741823u;

  // Voice request actions.
  static constexpr uint32_t kAsk = 0;
  static constexpr uint32_t kDecline = 1;

  CommsComponent(GameObject* owner, const void* data);
  ~CommsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Registers the three server messages with the server admin register and
  // joins the frame-update hub.
  void OnAttached() override;
  // Leaves the frame-update hub.
  void OnDeactivated() override;

  // --- Lists -----------------------------------------------------------------------
  bool IsConfirmedFriend(uint32_t user) const;
  bool IsIgnored(uint32_t user) const;
  bool IsConfirmedComms(uint32_t user) const;
  bool IsCommsGroupMember(uint32_t user) const;
  // The friends entry, then the comms entry, whose name equals the text
  // exactly; kNoUser when none.
  uint32_t FindUserIdByName(const oStringA& name, SocialEntry* found) const;
  // The relationship code (0, 2 to 7) and the voice link code of a user.
  std::pair<uint32_t, uint32_t> GetRelationship(uint32_t user, const GameObjectHandle& peer) const;
  void SetFriend(uint32_t user, const SocialEntry& entry) { friends_[user] = entry; }
  void SetIgnored(uint32_t user, bool ignored);
  void SetCommsEntry(uint32_t user, const SocialEntry& entry) { comms_[user] = entry; }
  const std::map<uint32_t, SocialEntry>& CommsEntries() const { return comms_; }
  uint32_t CommsChangeCounter() const { return commsChanges_; }
  // A "commsGroup" message: every listed user but the local one becomes a
  // confirmed member; members not listed go.
  void ReadCommsGroup(const XmlElement& root);
  // Leaves the comms group through the web API, unless a leave is in flight.
  void LeaveCommsGroup();
  const GameWebRequest* LeaveRequest() const { return leave_.get(); }
  // Hands the value to the own talk channel for every wanted, connected user.
  void SendToWantedUsers(bool value);

  // --- Voice requests -------------------------------------------------------------------
  void HandleVoiceRequest(uint32_t user, const GameObjectHandle& peer, uint32_t action);
  void OnVoiceRequestReceived(uint32_t user, const GameObjectHandle& peer);
  void RemoveVoiceUser(uint32_t user, const GameObjectHandle& peer);
  void RemoveVoiceEntry(uint32_t user, bool spareConfirmedFriends);
  void PruneVoiceEntries(bool keepConfirmedFriends, bool keepOwnRequests);
  // A commander went away: the local user (every peer forgotten) or another.
  void ForgetVoicePeer(uint32_t user, const GameObjectHandle& peer);
  // Sends a voice answer code to the user; true when it went out.
  bool SendVoiceAnswer(uint32_t user, const GameObjectHandle& peer, int32_t code);
  // A value another user's talk channel sent: the answer 1 (declined,
  // cancelled or dropped) ends that user's voice entry, with the sound
  // when it was under way but no answer back; other values change nothing.
  void ReceiveUserMessage(uint32_t user, int32_t value);
  const VoiceEntry* FindVoiceEntry(uint32_t user) const;
  const std::map<uint32_t, VoiceEntry>& VoiceEntries() const { return voice_; }
  bool IsAnonymousPeer(const GameObjectHandle& peer) const;

  // --- Comms requests --------------------------------------------------------------------
  // Overall voice states.
  static constexpr uint32_t kVoiceIdle = 0;
  static constexpr uint32_t kVoicePending = 1;
  static constexpr uint32_t kVoiceActive = 2;
  // Asks for a connection with the commander: the request's entry (made
  // when new) takes the handle when one is given and tries ConnectVoice
  // next frame.
  void RequestComms(uint32_t commander, const GameObjectHandle& other);
  // The state the request's exchange reached; a request waiting to join a
  // channel gives up after the time-out.
  void SetCommsRequestState(uint32_t commander, uint32_t state, float timeout);
  const CommsRequest* FindCommsRequest(uint32_t commander) const;
  const std::map<uint32_t, CommsRequest>& CommsRequests() const { return requests_; }
  uint32_t VoiceState() const { return voiceState_; }
  // True when the talk channels reach the user; otherwise, when the
  // other's object is live, asks its comms interface to connect to the
  // local player character's object and answers whether that exists.
  bool ConnectVoice(uint32_t user, const GameObjectHandle& other, bool flag);

  // --- Channel members and voice -------------------------------------------------------------
  // A member joined or left the player's talk channel. When the local
  // commander leaves, the roster and the member set are emptied and every
  // available commander and pending request loses its object; another
  // member leaving loses its own.
  void OnChannelMemberJoined(uint32_t member);
  void OnChannelMemberLeft(uint32_t member);
  const std::set<uint32_t>& ChannelMembers() const { return members_; }
  // The player mutes (or unmutes) the voice to one commander.
  void SetCommanderMuted(uint32_t commander, bool muted);
  const std::map<uint32_t, CommanderVoice>& CommanderVoices() const { return voices_; }

  // --- Friends changes ------------------------------------------------------------------------
  // Asks the web API to invite (or uninvite) the user as a friend; the
  // reply, the friends list as it then stands, replaces the friends map
  // (without notifications). A request still in flight is replaced.
  void RequestFriendsChange(uint32_t user, bool invite);
  const GameWebRequest* FriendsChangeRequest() const { return friendsChange_.get(); }
  // Sets the relationship of a listed friend; false when not listed.
  bool SetFriendRelation(uint32_t user, uint32_t relation);

  // --- Reload countdowns ------------------------------------------------------------------
  float FriendsReload() const { return friendsReload_; }
  float IgnoreReload() const { return ignoreReload_; }
  void SetFriendsReload(float seconds) { friendsReload_ = seconds; }
  void SetIgnoreReload(float seconds) { ignoreReload_ = seconds; }

  // --- Queued messages ---------------------------------------------------------------------
  static constexpr size_t kMaxRecipients = 16;
  // Sends the message to the recipient when the own talk channel reaches
  // them, else queues it: a new recipient waits 10 s; at most 16 are kept,
  // the one with the least time left (fewer messages first) making room.
  void QueueVoiceMessage(const oStringA& name, const oStringA& message, uint32_t recipient);
  // ITextChatSender: a line for the player (named as the social lists
  // name them) through the queue; false for no player, the local one or
  // an empty line.
  bool SendChatText(int32_t player, const oStringA& text) override;
  const std::map<uint32_t, QueuedMessages>& MessageQueue() const { return queue_; }

  static constexpr float kListPeriod = 600.0f;
  static constexpr uint32_t kGenerationModulus = 0x3FFFFFFFu;
  uint32_t FriendsGeneration() const { return friendsGeneration_; }
  const std::map<uint32_t, SocialEntry>& Friends() const { return friends_; }
  const GameWebRequest* FriendsRequest() const { return friendsRequest_.get(); }
  const GameWebRequest* IgnoreRequest() const { return ignoreRequest_.get(); }

  // One frame: the friends and ignore lists, the comms requests, the
  // voice of the commanders dealt with, the queued messages, then the
  // voice request entries.
  void Update(float dt);
  // The frame-update hub's call: the update, staying subscribed.
  bool FrameUpdate(float dt);
  bool IsSubscribed() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  class Handler final : public IServerMessageHandler {
   public:
    using Function = void (CommsComponent::*)(const XmlElement&);
    Handler(CommsComponent* owner, Function function) : owner_(owner), function_(function) {}
    void OnServerMessage(ServerAdmin*, const XmlElement& root) override { (owner_->*function_)(root); }

   private:
    CommsComponent* owner_;
    Function function_;
  };
  void FriendsUpdated(const XmlElement&);
  void IgnoredUpdated(const XmlElement&);
  const SocialEntry* FindNamed(uint32_t user) const;
  uint32_t LocalUser() const;
  void ShowText(const oStringA& text) const;
  void PlayNotification() const;
  // Takes the entry out, answering nobody.
  std::map<uint32_t, VoiceEntry>::iterator Erase(std::map<uint32_t, VoiceEntry>::iterator it);

  std::map<uint32_t, SocialEntry> friends_;
  std::map<uint32_t, SocialEntry> comms_;
  std::set<uint32_t> ignored_;
  std::map<uint32_t, VoiceEntry> voice_;
  std::vector<GameObjectHandle> anonymous_;
  uint32_t commsChanges_ = 0;
  std::unique_ptr<GameWebRequest> leave_;
  float friendsReload_ = 0.0f;
  float ignoreReload_ = 0.0f;
  std::unique_ptr<GameWebRequest> friendsRequest_;
  std::unique_ptr<GameWebRequest> ignoreRequest_;
  uint32_t friendsGeneration_ = 0;
  uint32_t ignoreGeneration_ = 0;
  void PollFriends(float dt);
  void PollIgnored(float dt);
  void UpdateVoiceEntries(float dt);
  void UpdateMessageQueue(float dt);
  // Sends to the recipient through the own channel; false when it does not
  // reach them.
  bool SendMessage(uint32_t recipient, const oStringA& message);
  std::map<uint32_t, QueuedMessages> queue_;
  void UpdateCommsRequests(float dt);
  void UpdateCommanderVoices();
  void Cue(ICommsAudioService::Cue cue) const;
  void NotifyNamed(const char* prefix, uint32_t commander) const;
  std::map<uint32_t, CommsRequest> requests_;
  uint32_t voiceState_ = kVoiceIdle;
  std::map<uint32_t, CommanderVoice> voices_;
  std::set<uint32_t> members_;
  std::unique_ptr<GameWebRequest> friendsChange_;

  Handler friendsHandler_{this, &CommsComponent::FriendsUpdated};
  Handler ignoredHandler_{this, &CommsComponent::IgnoredUpdated};
  Handler commsHandler_{this, &CommsComponent::ReadCommsGroup};
  // Last: they go before the handlers they hand messages to.
  std::vector<std::unique_ptr<NamedRegistration>> registrations_;
  SubscriberSlot slot_;
  static const UpdatePass<CommsComponent, &CommsComponent::slot_, float, &CommsComponent::FrameUpdate> kPass;
};
