// The comms component: the social lists' questions, the comms group
// message, the voice-request handshake with its texts, the bound on waiting
// requests, removal and pruning of entries, and the reload countdowns the
// server's list messages shorten.
#include "game/gameflow/comms_component.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/gameflow/talk_channels.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/voice_services.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"

namespace comms_test {

using object_test::ObjectWorld;

struct Channel final : ITalkChannel {
  void SetMuted(bool m) override { muted = m; }
  bool IsMuted() const override { return muted; }
  bool IsConnectedTo(uint32_t u) const override { return connected.count(u) != 0; }
  void AskToClose(uint32_t) override {}
  void LeaveChannel() override {}
  bool IsStreamActive() const override { return active; }
  void StreamControlA(bool on) override { controls.push_back(on ? "A1" : "A0"); }
  void StreamControlB() override { controls.push_back("B"); }
  void SendValueToUser(uint32_t u, int32_t v) override {
    answers.push_back(std::to_string(u) + ":" + std::to_string(v));
  }
  void SendValueToWantedUsers(bool v) override { wanted.push_back(v); }
  bool SendTextToUser(uint32_t u, const oStringA& text) override {
    if (connected.count(u) == 0) return false;
    texts.push_back(std::to_string(u) + ":" + text.Text());
    return true;
  }
  std::vector<std::string> texts;
  void SetVoiceStream(const VoiceStreamRef&) override {}
  std::vector<std::shared_ptr<const oStringA>> GetQueuedPackets() const override { return {}; }
  void SetUserId(uint32_t u) override { user = u; }
  uint32_t GetUserId() const override { return user; }
  uint32_t user = 7;
  bool muted = true;
  bool active = false;
  std::vector<std::string> controls;
  std::set<uint32_t> connected;
  std::vector<std::string> answers;
  std::vector<bool> wanted;
};

struct Commander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
};

struct Voice final : IVoiceChatService, ICommsAudioService {
  void OpenVoiceLink(const GameObjectHandle&) override { calls.push_back("open"); }
  void DeclineVoiceRequest(const GameObjectHandle&) override { calls.push_back("decline"); }
  void CancelVoiceRequest(const GameObjectHandle&) override { calls.push_back("cancel"); }
  void ShowCommsText(const oStringA& text, uint32_t flag) override {
    texts.push_back(std::string(text.Text()) + " " + std::to_string(flag));
  }
  void LocalUserLeft() override { calls.push_back("local left"); }
  void PeerLeft(const GameObjectHandle&) override { calls.push_back("peer left"); }
  void PlayVoiceNotification() override { ++sounds; }
  void PlayCue(Cue cue) override {
    static const char* const kNames[] = {"connected", "failed", "idle", "pending", "active"};
    cues.push_back(kNames[static_cast<uint32_t>(cue)]);
  }
  std::vector<std::string> calls, texts, cues;
  int sounds = 0;
};

struct Notices final : IUserNotifications {
  void Notify(const oStringA& token, uint32_t flag) override {
    tokens.push_back(std::string(token.Text()) + " " + std::to_string(flag));
  }
  void ShowChat(const oStringA& text) override { chat.push_back(text.Text()); }
  void ClearChannelRoster() override { roster.push_back("clear"); }
  void RemoveFromChannelRoster(uint32_t member) override { roster.push_back("remove " + std::to_string(member)); }
  void SetVoiceIndicator(uint32_t commander, uint32_t kind, bool on) override {
    indicators.push_back(std::to_string(commander) + "," + std::to_string(kind) + "," + std::to_string(on));
  }
  std::vector<std::string> tokens, chat, roster, indicators;
};

class CommsWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    global_.Register(InterfaceIdFor<IVoiceChatService>(), static_cast<IVoiceChatService*>(&voice_));
    global_.Register(InterfaceIdFor<ICommsAudioService>(), static_cast<ICommsAudioService*>(&voice_));
    global_.Register(InterfaceIdFor<IUserNotifications>(), static_cast<IUserNotifications*>(&notices_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char byte = 0;
    for (const char* type : {"ServerAdminRegister", "TalkChannelsComponent", "CommsComponent"}) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(type, &byte, 1));
    }
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    system_->RunPass(0.016f);
    reg_ = static_cast<ServerAdminRegister*>(object->QueryInterface(InterfaceIdFor<ServerAdminRegister>()));
    auto* talk = static_cast<TalkChannelsComponent*>(object->QueryInterface(InterfaceIdFor<TalkChannelsComponent>()));
    comms_ = static_cast<CommsComponent*>(object->QueryInterface(InterfaceIdFor<CommsComponent>()));
    ASSERT_NE(reg_, nullptr);
    ASSERT_NE(talk, nullptr);
    ASSERT_NE(comms_, nullptr);
    talk_ = talk;
    talk->RegisterChannel(&own_);
  }

  // A peer object to stand for the other commander's ship.
  GameObjectHandle Peer() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Peer"));
    return Create(*prototypes_.back());
  }
  static SocialEntry Named(const char* name, uint32_t relation = SocialEntry::kConfirmed) {
    SocialEntry entry;
    entry.name = oStringA(name);
    entry.relation = relation;
    return entry;
  }
  uint32_t VoiceState(uint32_t user) const {
    const VoiceEntry* entry = comms_->FindVoiceEntry(user);
    return entry != nullptr ? entry->state : 99;
  }
  void Message(const char* xml) { reg_->DispatchServerMessage(nullptr, oStringA(xml)); }

  Commander commander_;
  Voice voice_;
  Notices notices_;
  Channel own_;
  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 1};
  ComponentType<TalkChannelsComponent> talkType_{"TalkChannelsComponent", 1};
  ComponentType<CommsComponent> commsType_{"CommsComponent", 1};
  ServerAdminRegister* reg_ = nullptr;
  TalkChannelsComponent* talk_ = nullptr;
  CommsComponent* comms_ = nullptr;
};

TEST_F(CommsWorld, ListQuestions) {
  comms_->SetFriend(3, Named("Jarrett"));
  comms_->SetFriend(4, Named("Pending", 1));
  comms_->SetCommsEntry(5, Named("Jarrett"));
  comms_->SetCommsEntry(6, Named("Wingman"));
  comms_->SetIgnored(8, true);
  EXPECT_TRUE(comms_->IsConfirmedFriend(3));
  EXPECT_FALSE(comms_->IsConfirmedFriend(4));
  EXPECT_FALSE(comms_->IsConfirmedFriend(CommsComponent::kNoUser));
  EXPECT_TRUE(comms_->IsIgnored(8));
  EXPECT_FALSE(comms_->IsIgnored(CommsComponent::kNoUser));
  EXPECT_TRUE(comms_->IsConfirmedComms(6));
  // A comms entry without its member flag is no member.
  EXPECT_FALSE(comms_->IsCommsGroupMember(6));

  SocialEntry found;
  // The friends table comes first; names match whole and in case.
  EXPECT_EQ(comms_->FindUserIdByName(oStringA("Jarrett"), &found), 3u);
  EXPECT_EQ(found.relation, SocialEntry::kConfirmed);
  EXPECT_EQ(comms_->FindUserIdByName(oStringA("Wingman"), nullptr), 6u);
  EXPECT_EQ(comms_->FindUserIdByName(oStringA("wingman"), nullptr), CommsComponent::kNoUser);
  EXPECT_EQ(comms_->FindUserIdByName(oStringA("Wing"), nullptr), CommsComponent::kNoUser);
}

TEST_F(CommsWorld, RelationshipCodesFromTheSixFlags) {
  struct Case {
    const char* flags;  // A to F
    uint32_t code;
  };
  const Case cases[] = {
      {"000000", 0}, {"100000", 0}, {"110000", 2}, {"001000", 3}, {"001100", 4},
      {"001010", 5}, {"001110", 6}, {"111110", 6}, {"000001", 7}, {"111111", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SocialEntry entry = Named("x");
    for (int i = 0; i < 6; ++i) entry.flags[i] = c.flags[i] == '1';
    comms_->SetFriend(3, entry);
    EXPECT_EQ(comms_->GetRelationship(3, GameObjectHandle()).first, c.code);
  }
  EXPECT_EQ(comms_->GetRelationship(99, GameObjectHandle()), std::make_pair(0u, 0u));
}

TEST_F(CommsWorld, TheVoiceHandshakeAndItsTexts) {
  comms_->SetFriend(3, Named("Jarrett"));
  const GameObjectHandle peer = Peer();
  // Ask: state 2 for 10 s, the link opened.
  comms_->HandleVoiceRequest(3, peer, CommsComponent::kAsk);
  EXPECT_EQ(VoiceState(3), VoiceEntry::kAskedByUs);
  EXPECT_EQ(comms_->FindVoiceEntry(3)->timer, 10.0f);
  EXPECT_EQ(comms_->GetRelationship(3, peer).second, VoiceEntry::kAskedByUs);
  // The peer's request crosses ours; once our answer reaches the peer both
  // have asked.
  comms_->OnVoiceRequestReceived(3, peer);
  EXPECT_TRUE(comms_->FindVoiceEntry(3)->incoming);
  EXPECT_EQ(comms_->GetRelationship(3, peer).second, 1u);
  comms_->Update(0.1f);
  EXPECT_TRUE(comms_->FindVoiceEntry(3)->incoming);  // not reachable yet
  own_.connected.insert(3);
  comms_->Update(0.1f);
  EXPECT_EQ(own_.answers, std::vector<std::string>{"3:0"});
  EXPECT_EQ(VoiceState(3), VoiceEntry::kAskedByBoth);
  // Cancel in state 2 (another user), decline in state 1.
  comms_->SetFriend(4, Named("Blake"));
  comms_->HandleVoiceRequest(4, peer, CommsComponent::kAsk);
  comms_->HandleVoiceRequest(4, peer, CommsComponent::kDecline);
  EXPECT_EQ(comms_->FindVoiceEntry(4), nullptr);
  comms_->OnVoiceRequestReceived(4, peer);
  own_.connected.insert(4);
  comms_->Update(0.1f);
  EXPECT_EQ(VoiceState(4), VoiceEntry::kAskedByPeer);
  comms_->HandleVoiceRequest(4, peer, CommsComponent::kAsk);
  EXPECT_EQ(VoiceState(4), VoiceEntry::kAccepted);
  EXPECT_EQ(comms_->FindVoiceEntry(4)->timer, 15.0f);

  EXPECT_EQ(voice_.texts, (std::vector<std::string>{
                              "$COMMS_request_voice_request:#name=Jarrett; 1",
                              "$COMMS_request_voice_request:#name=Blake; 1",
                              "$COMMS_request_voice_cancel:#name=Blake; 1",
                              "$COMMS_request_voice_accept:#name=Blake; 1",
                          }));
  EXPECT_EQ(std::count(voice_.calls.begin(), voice_.calls.end(), "cancel"), 1);

  // An accepted request nobody takes up ends after its 15 s with the sound.
  comms_->Update(14.0f);
  EXPECT_EQ(VoiceState(4), VoiceEntry::kAccepted);
  comms_->Update(1.0f);
  EXPECT_EQ(comms_->FindVoiceEntry(4), nullptr);
  EXPECT_EQ(voice_.sounds, 1);
}

TEST_F(CommsWorld, DecliningInStateOneAndInStateZero) {
  comms_->SetFriend(3, Named("Jarrett"));
  const GameObjectHandle peer = Peer();
  comms_->OnVoiceRequestReceived(3, peer);
  own_.connected.insert(3);
  comms_->Update(0.1f);
  comms_->HandleVoiceRequest(3, peer, CommsComponent::kDecline);
  EXPECT_EQ(voice_.texts, std::vector<std::string>{"$COMMS_request_voice_decline:#name=Jarrett; 1"});
  EXPECT_EQ(std::count(voice_.calls.begin(), voice_.calls.end(), "decline"), 1);
  // State 0: no message, the entry still goes.
  comms_->HandleVoiceRequest(3, GameObjectHandle(), CommsComponent::kDecline);
  EXPECT_EQ(voice_.texts.size(), 1u);
  EXPECT_EQ(comms_->FindVoiceEntry(3), nullptr);
  // Unknown commanders and ignored ones are not handled.
  comms_->HandleVoiceRequest(50, peer, CommsComponent::kAsk);
  comms_->SetIgnored(3, true);
  comms_->HandleVoiceRequest(3, peer, CommsComponent::kAsk);
  EXPECT_TRUE(comms_->VoiceEntries().empty());
}

TEST_F(CommsWorld, RequestsFromIgnoredMembersAndAnonymousPeers) {
  const GameObjectHandle peer = Peer();
  comms_->SetIgnored(3, true);
  comms_->OnVoiceRequestReceived(3, peer);
  Message("<commsGroup><user><id>4</id><displayName>Wing</displayName></user></commsGroup>");
  comms_->OnVoiceRequestReceived(4, peer);
  EXPECT_TRUE(comms_->VoiceEntries().empty());
  EXPECT_TRUE(voice_.texts.empty());
  // Without a user id the peer is kept once, as an anonymous one.
  comms_->OnVoiceRequestReceived(CommsComponent::kNoUser, peer);
  comms_->OnVoiceRequestReceived(CommsComponent::kNoUser, peer);
  EXPECT_TRUE(comms_->IsAnonymousPeer(peer));
  EXPECT_EQ(comms_->GetRelationship(55, peer).second, 1u);
  comms_->RemoveVoiceUser(55, peer);
  EXPECT_FALSE(comms_->IsAnonymousPeer(peer));
  EXPECT_EQ(voice_.sounds, 1);
}

TEST_F(CommsWorld, TheSeventhWaitingRequestEvictsTheOldest) {
  const GameObjectHandle peer = Peer();
  // Our own request (state 2, not waiting) is older than all of them and
  // stays.
  comms_->SetFriend(1, Named("Own"));
  comms_->HandleVoiceRequest(1, peer, CommsComponent::kAsk);
  comms_->Update(5.0f);
  for (uint32_t user = 10; user < 16; ++user) {
    comms_->OnVoiceRequestReceived(user, peer);
    comms_->Update(1.0f);
  }
  EXPECT_EQ(comms_->VoiceEntries().size(), 7u);
  comms_->OnVoiceRequestReceived(16, peer);
  EXPECT_EQ(comms_->VoiceEntries().size(), 7u);
  EXPECT_EQ(comms_->FindVoiceEntry(10), nullptr);
  EXPECT_NE(comms_->FindVoiceEntry(1), nullptr);
  EXPECT_NE(comms_->FindVoiceEntry(16), nullptr);
  // The evicted request was in state 0: no answer, and no sound.
  EXPECT_TRUE(own_.answers.empty());
  EXPECT_EQ(voice_.sounds, 0);
}

TEST_F(CommsWorld, RemovingOneEntry) {
  const GameObjectHandle peer = Peer();
  comms_->SetFriend(3, Named("Friend"));
  comms_->HandleVoiceRequest(3, peer, CommsComponent::kAsk);
  own_.connected.insert(3);
  // A confirmed friend is spared when asked to.
  comms_->RemoveVoiceEntry(3, true);
  EXPECT_EQ(VoiceState(3), VoiceEntry::kAskedByUs);
  comms_->RemoveVoiceEntry(3, false);
  EXPECT_EQ(comms_->FindVoiceEntry(3), nullptr);
  EXPECT_EQ(own_.answers, std::vector<std::string>{"3:1"});
  EXPECT_EQ(voice_.sounds, 1);
  // State 0 with its incoming flag clear: neither answer nor sound, and
  // the entry still goes.
  own_.answers.clear();
  voice_.sounds = 0;
  comms_->HandleVoiceRequest(3, peer, 2);  // no action: an entry in state 0
  ASSERT_EQ(VoiceState(3), VoiceEntry::kNone);
  comms_->RemoveVoiceEntry(3, false);
  EXPECT_EQ(comms_->FindVoiceEntry(3), nullptr);
  EXPECT_TRUE(own_.answers.empty());
  EXPECT_EQ(voice_.sounds, 0);
  // State 0 with the flag set: the sound alone.
  comms_->OnVoiceRequestReceived(12, GameObjectHandle());
  comms_->RemoveVoiceEntry(12, false);
  EXPECT_TRUE(own_.answers.empty());
  EXPECT_EQ(voice_.sounds, 1);
}

TEST_F(CommsWorld, PruningKeepsWhatItIsAskedToKeep) {
  struct Case {
    bool friends;
    bool own;
    std::set<uint32_t> kept;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {true, false, {1, 2}, {"3:1"}},
      {false, true, {1, 3}, {"2:1"}},
      {false, false, {}, {"1:1", "2:1", "3:1"}},
  };
  const GameObjectHandle peer = Peer();
  comms_->SetFriend(1, Named("A"));
  comms_->SetFriend(2, Named("B"));
  comms_->SetCommsEntry(3, Named("C", 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.friends) + std::to_string(c.own));
    comms_->HandleVoiceRequest(1, peer, CommsComponent::kAsk);  // friend, state 2
    comms_->OnVoiceRequestReceived(2, peer);                    // friend, state 1 once answered
    comms_->OnVoiceRequestReceived(4, peer);                    // stranger, state 0
    comms_->HandleVoiceRequest(3, peer, CommsComponent::kAsk);  // no friend, state 2
    own_.connected = {2};
    comms_->Update(0.1f);
    ASSERT_EQ(VoiceState(2), VoiceEntry::kAskedByPeer);
    ASSERT_EQ(VoiceState(4), VoiceEntry::kNone);
    own_.connected = {1, 2, 3, 4};
    own_.answers.clear();
    comms_->PruneVoiceEntries(c.friends, c.own);
    std::set<uint32_t> kept;
    for (const auto& [user, entry] : comms_->VoiceEntries()) kept.insert(user);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(own_.answers, c.answers);
    // Pruning plays no sound.
    EXPECT_EQ(voice_.sounds, 0);
    comms_->PruneVoiceEntries(false, false);
    ASSERT_TRUE(comms_->VoiceEntries().empty());
  }
}

TEST_F(CommsWorld, TheCommsGroupMessageRebuildsTheGroup) {
  Message(
      "<commsGroup><user><id>7</id><displayName>Me</displayName></user>"
      "<user><id>4</id><displayName>Wing</displayName></user>"
      "<user><id>5</id><displayName>Lead</displayName></user>"
      "<user><id>x9</id></user><user><displayName>NoId</displayName></user></commsGroup>");
  EXPECT_TRUE(comms_->IsCommsGroupMember(4));
  EXPECT_TRUE(comms_->IsCommsGroupMember(5));
  EXPECT_FALSE(comms_->IsCommsGroupMember(7));  // never the local user
  EXPECT_EQ(comms_->CommsEntries().size(), 2u);
  EXPECT_EQ(comms_->FindUserIdByName(oStringA("Lead"), nullptr), 5u);
  Message("<commsGroup><user><id>5</id><displayName>Lead</displayName></user></commsGroup>");
  EXPECT_FALSE(comms_->IsCommsGroupMember(4));
  EXPECT_EQ(comms_->CommsChangeCounter(), 2u);

  // Leaving the group for a member sends the leave request, also without a
  // voice entry; it stays in flight (no web API here), and the same request
  // is kept while it is.
  EXPECT_EQ(comms_->LeaveRequest(), nullptr);
  comms_->RemoveVoiceUser(4, GameObjectHandle());
  EXPECT_EQ(comms_->LeaveRequest(), nullptr);  // no longer a member
  comms_->RemoveVoiceUser(5, GameObjectHandle());
  const GameWebRequest* leave = comms_->LeaveRequest();
  ASSERT_NE(leave, nullptr);
  EXPECT_TRUE(leave->IsPending());
  comms_->RemoveVoiceUser(5, GameObjectHandle());
  EXPECT_EQ(comms_->LeaveRequest(), leave);
}

TEST_F(CommsWorld, ListMessagesBringTheNextReadWithinFiveSeconds) {
  comms_->SetFriendsReload(600.0f);
  comms_->SetIgnoreReload(-3.0f);
  Message("<friendsUpdate/>");
  EXPECT_EQ(comms_->FriendsReload(), 5.0f);
  EXPECT_EQ(comms_->IgnoreReload(), -3.0f);
  Message("<ignoredUpdate/>");
  EXPECT_EQ(comms_->IgnoreReload(), 0.0f);
  comms_->SetFriendsReload(2.0f);
  Message("<friendsUpdate/>");
  EXPECT_EQ(comms_->FriendsReload(), 2.0f);
}

TEST_F(CommsWorld, MessagesWaitForTheirRecipientAndFailAfterTenSeconds) {
  own_.connected = {3};
  comms_->QueueVoiceMessage(oStringA("Ann"), oStringA("now"), 3);
  EXPECT_EQ(own_.texts, std::vector<std::string>{"3:now"});
  EXPECT_TRUE(comms_->MessageQueue().empty());
  // Bob is not reached: his messages wait, and go out in order once he is.
  comms_->QueueVoiceMessage(oStringA("Bob"), oStringA("one"), 4);
  comms_->QueueVoiceMessage(oStringA("Bob"), oStringA("two"), 4);
  ASSERT_EQ(comms_->MessageQueue().size(), 1u);
  EXPECT_EQ(comms_->MessageQueue().at(4).timer, 10.0f);
  comms_->Update(9.0f);
  own_.connected.insert(4);
  comms_->Update(0.5f);
  EXPECT_EQ(own_.texts, (std::vector<std::string>{"3:now", "4:one", "4:two"}));
  EXPECT_EQ(notices_.chat, (std::vector<std::string>{"now", "one", "two"}));
  ASSERT_EQ(comms_->MessageQueue().size(), 1u);
  EXPECT_TRUE(comms_->MessageQueue().at(4).messages.empty());
  // Cy is never reached: after 10 s one failure notice, and the entry goes.
  comms_->QueueVoiceMessage(oStringA("Cy"), oStringA("hello"), 5);
  for (int i = 0; i < 9; ++i) comms_->Update(1.0f);
  EXPECT_TRUE(notices_.tokens.empty());
  comms_->Update(1.0f);
  EXPECT_EQ(notices_.tokens, std::vector<std::string>{"$CHAT_voice_failed_to_send_message:#name=Cy; 1"});
  EXPECT_EQ(comms_->MessageQueue().count(5), 0u);
  EXPECT_EQ(comms_->MessageQueue().count(4), 1u);  // 600 s after its delivery
}

// The chat's typed lines leave through the root's text chat sender: at
// once to a player the own channel reaches, else queued under the name the
// social lists give (the failure notice names them); nobody, the local
// player and an empty line are refused.
TEST_F(CommsWorld, TypedLinesLeaveThroughTheQueueUnderTheSocialName) {
  GameObject* root = GameObject::FromHandle(comms_->GetOwnerHandle());
  ASSERT_NE(root, nullptr);
  auto* sender = static_cast<ITextChatSender*>(root->QueryInterface(InterfaceIdFor<ITextChatSender>()));
  ASSERT_NE(sender, nullptr);
  own_.connected = {3};
  EXPECT_TRUE(sender->SendChatText(3, oStringA("hello")));
  EXPECT_EQ(own_.texts, std::vector<std::string>{"3:hello"});
  comms_->SetFriend(4, Named("Bob"));
  EXPECT_TRUE(sender->SendChatText(4, oStringA("later")));
  ASSERT_EQ(comms_->MessageQueue().count(4), 1u);
  EXPECT_EQ(std::string(comms_->MessageQueue().at(4).name.Text()), "Bob");
  EXPECT_EQ(comms_->MessageQueue().at(4).messages.size(), 1u);
  for (int32_t refused : {-1, 7}) EXPECT_FALSE(sender->SendChatText(refused, oStringA("x"))) << refused;
  EXPECT_FALSE(sender->SendChatText(3, oStringA()));
  EXPECT_EQ(own_.texts, std::vector<std::string>{"3:hello"});
  EXPECT_EQ(comms_->MessageQueue().size(), 1u);
  own_.connected.insert(4);
  comms_->Update(0.1f);
  EXPECT_EQ(own_.texts, (std::vector<std::string>{"3:hello", "4:later"}));
}

TEST_F(CommsWorld, TheSeventeenthRecipientTakesThePlaceOfTheEmptiestWithLeastTime) {
  for (uint32_t user = 10; user < 26; ++user) {
    comms_->QueueVoiceMessage(oStringA("u"), oStringA("a"), user);
    if (user != 12) comms_->QueueVoiceMessage(oStringA("u"), oStringA("b"), user);
    comms_->Update(0.1f);
  }
  ASSERT_EQ(comms_->MessageQueue().size(), 16u);
  comms_->QueueVoiceMessage(oStringA("new"), oStringA("c"), 30);
  EXPECT_EQ(comms_->MessageQueue().size(), 16u);
  // 12 holds one message: it goes, though 10 has less time left.
  EXPECT_EQ(comms_->MessageQueue().count(12), 0u);
  EXPECT_EQ(comms_->MessageQueue().count(10), 1u);
  comms_->QueueVoiceMessage(oStringA("new"), oStringA("c2"), 30);
  comms_->QueueVoiceMessage(oStringA("new"), oStringA("d"), 31);
  // All hold two: the one with the least time left, 10, goes.
  EXPECT_EQ(comms_->MessageQueue().count(10), 0u);
  EXPECT_EQ(comms_->MessageQueue().count(30), 1u);
  EXPECT_EQ(comms_->MessageQueue().count(31), 1u);
}

TEST_F(CommsWorld, ForgettingPeers) {
  const GameObjectHandle peer = Peer();
  comms_->SetFriend(1, Named("A"));
  comms_->SetFriend(2, Named("B", 1));
  comms_->HandleVoiceRequest(1, peer, CommsComponent::kAsk);
  comms_->HandleVoiceRequest(2, peer, CommsComponent::kAsk);
  // Another commander: the confirmed friend's entry is spared.
  comms_->ForgetVoicePeer(1, peer);
  ASSERT_NE(comms_->FindVoiceEntry(1), nullptr);
  EXPECT_FALSE(comms_->FindVoiceEntry(1)->peer.IsSet());
  comms_->ForgetVoicePeer(2, peer);
  EXPECT_EQ(comms_->FindVoiceEntry(2), nullptr);
  // The local user: every peer forgotten, only confirmed friends kept.
  comms_->OnVoiceRequestReceived(9, peer);
  comms_->ForgetVoicePeer(7, peer);
  EXPECT_EQ(comms_->VoiceEntries().size(), 1u);
  EXPECT_NE(comms_->FindVoiceEntry(1), nullptr);
  EXPECT_EQ(std::count(voice_.calls.begin(), voice_.calls.end(), "local left"), 1);
  EXPECT_EQ(std::count(voice_.calls.begin(), voice_.calls.end(), "peer left"), 2);
  comms_->SendToWantedUsers(true);
  EXPECT_EQ(own_.wanted, std::vector<bool>{true});
}

}  // namespace comms_test

namespace comms_test {

std::string Item(uint32_t id, const char* name, const char* extra = "") {
  return "<user><user_id>" + std::to_string(id) + "</user_id><name>" + HexEncodeString(oStringA(name)).Text() +
         "</name>" + extra + "</user>";
}

TEST(FriendsList, ReadsMarkChangesAndGiveTheirNotifications) {
  std::map<uint32_t, SocialEntry> friends;
  struct Step {
    std::string reply;
    std::vector<std::string> tokens;
  };
  const Step steps[] = {
      {"<reply><friends>" + Item(1, "Ann", "<presence>1</presence>") + Item(2, "Bob", "<pending>1</pending>") +
           Item(3, "Cy", "<pending>1</pending><canAccept>0</canAccept>") + "</friends></reply>",
       {"$COMMS_new_friend:#name=Ann;", "$COMMS_new_friend_request:#name=Bob;"}},
      // Ann goes offline, Bob is confirmed, Cy's request went, Dee asks; an
      // item without a whole id is skipped.
      {"<reply><friends>" + Item(1, "Ann") + Item(2, "Bob") + Item(4, "Dee", "<pending>1</pending>") +
           "<user><user_id>x5</user_id><name>45</name></user></friends></reply>",
       {"$COMMS_friend_offline:#name=Ann;", "$COMMS_new_friend:#name=Bob;", "$COMMS_declined_friend_request:#name=Cy;",
        "$COMMS_new_friend_request:#name=Dee;"}},
      // Ann is gone: a friend lost; nothing else changed.
      {"<reply><users>" + Item(2, "Bob") + Item(4, "Dee", "<pending>1</pending>") + "</users></reply>",
       {"$COMMS_lost_friend:#name=Ann;"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.reply);
    ASSERT_TRUE(ReadUserList(oStringA(step.reply.c_str()), friends));
    std::vector<std::string> tokens;
    for (const oStringA& token : FriendsNotifications(friends)) tokens.push_back(token.Text());
    EXPECT_EQ(tokens, step.tokens);
    for (auto it = friends.begin(); it != friends.end();) {
      it = it->second.change == SocialEntry::kGone ? friends.erase(it) : std::next(it);
    }
  }
  EXPECT_EQ(friends.size(), 2u);
  // A reply that does not parse, or holds no list, changes nothing.
  EXPECT_FALSE(ReadUserList(oStringA("<reply><friends>"), friends));
  EXPECT_FALSE(ReadUserList(oStringA("<reply><other/></reply>"), friends));
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends.begin()->second.change, SocialEntry::kListed);
}

}  // namespace comms_test

// The comms requests, the voice of the commanders dealt with, the channel
// members, the friends change and the join of a voice request both sides
// asked for, with a web API peer whose answer each case chooses.
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "game/interfaces/comms_contacts.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"

namespace comms_requests_test {

using comms_test::Channel;
using comms_test::CommsWorld;
using oWeb::test::FakeLogin;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;

struct Contacts final : ICommsContacts {
  const CommsContact* FindAccepted(uint32_t c) const override { return Find(accepted, c); }
  const CommsContact* FindAvailable(uint32_t c) const override { return Find(available, c); }
  std::vector<uint32_t> AcceptedCommanders() const override {
    std::vector<uint32_t> ids;
    for (const auto& [id, contact] : accepted) ids.push_back(id);
    return ids;
  }
  void ClearAvailableObject(uint32_t c) override {
    cleared.push_back(std::to_string(c));
    auto it = available.find(c);
    if (it != available.end()) it->second.object.Reset();
  }
  void ClearAvailableObjects() override { cleared.push_back("all"); }
  static const CommsContact* Find(const std::map<uint32_t, CommsContact>& map, uint32_t c) {
    auto it = map.find(c);
    return it != map.end() ? &it->second : nullptr;
  }
  static CommsContact Ready() {
    CommsContact contact;
    contact.active = true;
    contact.state = CommsContact::kReady;
    return contact;
  }
  std::map<uint32_t, CommsContact> accepted, available;
  std::vector<std::string> cleared;
};

std::vector<std::string>* gConnects = nullptr;

// The comms interface of another player's object.
class PeerCommsProbe final : public ComponentBase, public IPeerComms {
 public:
  PeerCommsProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPeerComms>(registry, this, clearing);
  }
  void ConnectTo(const GameObjectHandle& local, bool flag) override {
    if (gConnects != nullptr)
      gConnects->push_back(std::string(local.IsSet() ? "local" : "none") + (flag ? ",1" : ",0"));
  }
};

struct LocalCommander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return object; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  GameObjectHandle object;
};

class CommsRequestsWorld : public CommsWorld {
 protected:
  void SetUp() override {
    CommsWorld::SetUp();
    peer_ = std::make_unique<RawPeer>([this](int fd, const std::string&) {
      const std::string body = reply_;
      RawPeer::SendText(fd, "HTTP/1.1 " + status_ + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
    });
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), peer_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<ICommsContacts>(), static_cast<ICommsContacts*>(&contacts_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&local_));
    gConnects = &connects_;
    comms_->SetFriend(5, Named("Ann"));
  }
  void TearDown() override {
    gConnects = nullptr;
    peer_.reset();
    connection_->Release();
    CommsWorld::TearDown();
  }
  GameObjectHandle LivePeer(bool withComms) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("OtherPlayer"));
    const char byte = 0;
    if (withComms) {
      EXPECT_TRUE(prototypes_.back()->AddComponent("PeerCommsProbe", &byte, 1));
    }
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // Frames of the talk channels and the comms until the condition holds
  // (the deadline only guards a hang).
  bool FramesUntil(const std::function<bool()>& done) {
    return WaitUntil([&] {
      talk_->Update(0.01f);
      comms_->Update(0.01f);
      return done();
    });
  }
  // The request lines for one path (the friends and ignore reads of the
  // frames go to the same peer).
  std::vector<std::string> RequestLines(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& request : peer_->Requests()) {
      const std::string line = request.substr(0, request.find("\r\n"));
      const size_t at = line.find(" /1.5/vantor/" + path);
      if (at != std::string::npos && (line[at + 13 + path.size()] == '?' || line[at + 13 + path.size()] == ' ')) {
        lines.push_back(line);
      }
    }
    return lines;
  }
  std::string LastRequestLine(const std::string& path) {
    const std::vector<std::string> lines = RequestLines(path);
    return lines.empty() ? std::string() : lines.back();
  }

  ComponentType<PeerCommsProbe> peerCommsType_{"PeerCommsProbe", 1};
  std::unique_ptr<RawPeer> peer_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::string status_ = "200 OK";
  std::string reply_ = "<ok/>";
  Contacts contacts_;
  LocalCommander local_;
  std::vector<std::string> connects_;
};

TEST_F(CommsRequestsWorld, OneFrameOfARequestWithoutItsOtherParty) {
  struct Case {
    const char* name;
    uint32_t state;
    bool accepted;
    bool available;
    std::vector<std::string> tokens;
    std::vector<std::string> cues;
    bool kept;
  };
  const Case cases[] = {
      {"accepted: connected", CommsRequest::kVoiceRequested, true, false, {}, {"pending", "connected", "idle"}, false},
      {"gone while voice was asked",
       CommsRequest::kVoiceRequested,
       false,
       false,
       {"$COMMS_request_voice_lost_contact:#name=Ann; 1"},
       {"pending", "failed", "idle"},
       false},
      {"gone while voice was accepted",
       CommsRequest::kVoiceAccepted,
       false,
       false,
       {"$COMMS_request_voice_lost_contact:#name=Ann; 1"},
       {"active", "failed", "idle"},
       false},
      {"gone while joining",
       CommsRequest::kJoining,
       false,
       false,
       {"$COMMS_channel_failed_lost_contact:#name=Ann; 1"},
       {"pending", "failed", "idle"},
       false},
      {"gone while waiting to join",
       CommsRequest::kWaitingToJoin,
       false,
       false,
       {"$COMMS_channel_failed_lost_contact:#name=Ann; 1"},
       {"pending", "failed", "idle"},
       false},
      {"gone in state 0: silently", CommsRequest::kNone, false, false, {}, {}, false},
      // Available for a connection: it stays, and only ages.
      {"available", CommsRequest::kVoiceRequested, false, true, {}, {"pending"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    contacts_.accepted.clear();
    contacts_.available.clear();
    if (c.accepted) contacts_.accepted[5] = Contacts::Ready();
    if (c.available) contacts_.available[5] = Contacts::Ready();
    // The voice state is pending or active for one frame first.
    comms_->SetCommsRequestState(5, c.state, 100.0f);
    const CommsContact keep = contacts_.accepted.count(5) != 0 ? contacts_.accepted[5] : CommsContact();
    contacts_.accepted.erase(5);
    if (c.state != CommsRequest::kNone) contacts_.available[5] = Contacts::Ready();
    comms_->Update(0.5f);
    if (!c.available) contacts_.available.erase(5);
    if (c.accepted) contacts_.accepted[5] = keep;
    notices_.tokens.clear();
    comms_->Update(0.5f);
    EXPECT_EQ(notices_.tokens, c.tokens);
    EXPECT_EQ(voice_.cues, c.cues);
    const CommsRequest* request = comms_->FindCommsRequest(5);
    EXPECT_EQ(request != nullptr, c.kept);
    if (request != nullptr) {
      EXPECT_EQ(request->age, 1.0f);
      comms_->SetCommsRequestState(5, CommsRequest::kNone, 0.0f);
      contacts_.available.clear();
      comms_->Update(0.1f);
      ASSERT_EQ(comms_->FindCommsRequest(5), nullptr);
    }
    voice_.cues.clear();
  }
}

TEST_F(CommsRequestsWorld, AChannelNotJoinedInTimeFails) {
  contacts_.available[5] = Contacts::Ready();
  comms_->SetCommsRequestState(5, CommsRequest::kWaitingToJoin, 2.0f);
  comms_->Update(1.0f);
  EXPECT_NE(comms_->FindCommsRequest(5), nullptr);
  EXPECT_EQ(comms_->VoiceState(), CommsComponent::kVoicePending);
  comms_->Update(1.0f);
  EXPECT_EQ(comms_->FindCommsRequest(5), nullptr);
  EXPECT_EQ(notices_.tokens, std::vector<std::string>{"$COMMS_channel_failed_to_join:#name=Ann; 1"});
  EXPECT_EQ(voice_.cues, (std::vector<std::string>{"pending", "failed", "idle"}));
}

TEST_F(CommsRequestsWorld, ConnectVoiceAsksTheOtherObjectUnlessTheTalkChannelsReachTheUser) {
  const GameObjectHandle withComms = LivePeer(true);
  const GameObjectHandle without = LivePeer(false);
  // Neither live object nor channel: false, nobody asked.
  EXPECT_FALSE(comms_->ConnectVoice(5, GameObjectHandle(), true));
  // The other object is asked; the answer is whether the local player
  // character exists.
  EXPECT_FALSE(comms_->ConnectVoice(5, withComms, true));
  local_.object = LivePeer(false);
  EXPECT_TRUE(comms_->ConnectVoice(5, withComms, false));
  EXPECT_TRUE(comms_->ConnectVoice(5, without, false));
  EXPECT_EQ(connects_, (std::vector<std::string>{"none,1", "local,0"}));
  // Reached through the talk channels: true without asking.
  talk_->WantUser(5);
  own_.connected.insert(5);
  talk_->Update(0.1f);
  ASSERT_TRUE(talk_->IsConnected(5));
  local_.object = GameObjectHandle();
  EXPECT_TRUE(comms_->ConnectVoice(5, withComms, true));
  EXPECT_EQ(connects_.size(), 2u);
}

TEST_F(CommsRequestsWorld, ARetriedRequestConnectsAndAnAcceptedOneJoinsItsChannel) {
  const GameObjectHandle other = LivePeer(true);
  local_.object = LivePeer(false);
  comms_->RequestComms(5, other);
  EXPECT_TRUE(comms_->FindCommsRequest(5)->retry);
  comms_->Update(0.1f);
  EXPECT_EQ(comms_->FindCommsRequest(5)->state, CommsRequest::kVoiceRequested);
  EXPECT_FALSE(comms_->FindCommsRequest(5)->retry);
  EXPECT_EQ(voice_.cues, std::vector<std::string>{"pending"});
  // The other side accepted: active; asked again, the channel is joined.
  comms_->SetCommsRequestState(5, CommsRequest::kVoiceAccepted, 0.0f);
  comms_->Update(0.1f);
  EXPECT_EQ(comms_->VoiceState(), CommsComponent::kVoiceActive);
  comms_->RequestComms(5, GameObjectHandle());
  comms_->Update(0.1f);
  ASSERT_NE(comms_->FindCommsRequest(5), nullptr);
  EXPECT_EQ(comms_->FindCommsRequest(5)->state, CommsRequest::kJoining);
  EXPECT_EQ(connects_.size(), 2u);
  ASSERT_TRUE(FramesUntil([&] { return comms_->FindCommsRequest(5) == nullptr; }));
  EXPECT_EQ(LastRequestLine("comms/join").rfind("PUT /1.5/vantor/comms/join?userId=5&machineId=", 0), 0u)
      << LastRequestLine("comms/join");
  EXPECT_TRUE(notices_.tokens.empty());
  EXPECT_EQ(voice_.cues, (std::vector<std::string>{"pending", "active", "pending", "idle"}));
}

TEST_F(CommsRequestsWorld, ARefusedJoinSaysWhy) {
  struct Case {
    const char* status;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"402 Payment Required", {"$COMMS_channel_failed_too_large:#name=Ann; 1"}},
      {"404 Not Found", {"$COMMS_channel_failed_to_join:#name=Ann; 1"}},
      {"200 OK", {}},
  };
  contacts_.available[5] = Contacts::Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    status_ = c.status;
    notices_.tokens.clear();
    voice_.cues.clear();
    comms_->SetCommsRequestState(5, CommsRequest::kJoining, 0.0f);
    ASSERT_TRUE(FramesUntil([&] { return comms_->FindCommsRequest(5) == nullptr; }));
    EXPECT_EQ(notices_.tokens, c.tokens);
    EXPECT_EQ(std::count(voice_.cues.begin(), voice_.cues.end(), "failed"), c.tokens.empty() ? 0 : 1);
  }
  EXPECT_EQ(RequestLines("comms/join").size(), 3u);  // one attempt each: no retry
}

TEST_F(CommsRequestsWorld, TheVoiceOfACommanderFollowsItsConnectionAndChannel) {
  Channel theirs;
  theirs.user = 5;
  contacts_.accepted[5] = Contacts::Ready();
  talk_->WantUser(5);
  own_.connected.insert(5);
  talk_->Update(0.1f);
  comms_->Update(0.1f);
  // Reachable but no channel of theirs yet: the transmit state goes on.
  EXPECT_TRUE(comms_->CommanderVoices().at(5).wanted);
  EXPECT_TRUE(notices_.indicators.empty());
  EXPECT_EQ(theirs.controls.size(), 0u);
  talk_->RegisterChannel(&theirs);
  comms_->Update(0.1f);
  EXPECT_EQ(notices_.indicators, std::vector<std::string>{"5,0,1"});
  EXPECT_EQ(theirs.controls, std::vector<std::string>{"A0"});  // no voice input here
  // They talk: the indicator, and their channel made audible.
  theirs.active = true;
  comms_->Update(0.1f);
  EXPECT_EQ(notices_.indicators, (std::vector<std::string>{"5,0,1", "5,1,1"}));
  EXPECT_FALSE(theirs.muted);
  // Muted by the player: the transmit state goes off.
  comms_->SetCommanderMuted(5, true);
  comms_->Update(0.1f);
  EXPECT_EQ(theirs.controls, (std::vector<std::string>{"A0", "B"}));
  // The connection goes: talking stops, the streams are stopped, the
  // entry goes.
  contacts_.accepted.clear();
  comms_->Update(0.1f);
  EXPECT_EQ(notices_.indicators, (std::vector<std::string>{"5,0,1", "5,1,1", "5,1,0"}));
  EXPECT_TRUE(theirs.muted);
  EXPECT_EQ(theirs.controls.back(), "B");
  EXPECT_TRUE(comms_->CommanderVoices().empty());
  talk_->UnregisterChannel(&theirs);
}

TEST_F(CommsRequestsWorld, AQueuedRecipientIsSeenAndGetsAChannelAsked) {
  comms_->QueueVoiceMessage(oStringA("Bob"), oStringA("hi"), 9);
  comms_->Update(0.1f);
  EXPECT_TRUE(talk_->IsWanted(9));
  ASSERT_EQ(comms_->CommanderVoices().count(9), 1u);
  EXPECT_FALSE(comms_->CommanderVoices().at(9).wanted);
}

TEST_F(CommsRequestsWorld, MembersLeavingThePlayersChannel) {
  const GameObjectHandle other = LivePeer(false);
  comms_->OnChannelMemberJoined(5);
  comms_->OnChannelMemberJoined(6);
  comms_->RequestComms(5, other);
  comms_->SetCommsRequestState(5, CommsRequest::kVoiceRequested, 0.0f);
  comms_->RequestComms(6, other);
  comms_->SetCommsRequestState(6, CommsRequest::kVoiceRequested, 0.0f);
  // Another member: its roster line, its object and its request's object go.
  comms_->OnChannelMemberLeft(5);
  EXPECT_EQ(notices_.roster, std::vector<std::string>{"remove 5"});
  EXPECT_EQ(comms_->ChannelMembers(), std::set<uint32_t>{6});
  EXPECT_EQ(contacts_.cleared, std::vector<std::string>{"5"});
  EXPECT_FALSE(comms_->FindCommsRequest(5)->other.IsSet());
  EXPECT_TRUE(comms_->FindCommsRequest(6)->other.IsSet());
  // The request without its other party reports the lost contact next frame.
  comms_->Update(0.1f);
  EXPECT_EQ(comms_->FindCommsRequest(5), nullptr);
  EXPECT_EQ(notices_.tokens, std::vector<std::string>{"$COMMS_request_voice_lost_contact:#name=Ann; 1"});
  // The local commander: everything goes.
  comms_->OnChannelMemberLeft(7);
  EXPECT_EQ(notices_.roster, (std::vector<std::string>{"remove 5", "clear"}));
  EXPECT_TRUE(comms_->ChannelMembers().empty());
  EXPECT_EQ(contacts_.cleared, (std::vector<std::string>{"5", "all"}));
  EXPECT_FALSE(comms_->FindCommsRequest(6)->other.IsSet());
}

TEST_F(CommsRequestsWorld, AFriendsChangeTakesTheListItsReplyGivesWithoutNotifications) {
  // The frames' first friends read ends before the change goes out: its
  // reply, answered on another connection, could otherwise come in after the
  // change's and put the older list back.
  comms_->Update(0.01f);
  ASSERT_NE(comms_->FriendsRequest(), nullptr);
  ASSERT_TRUE(FramesUntil([&] { return comms_->FriendsRequest() == nullptr; }));
  comms_->SetFriend(6, Named("Bob"));
  reply_ = "<reply><friends>" + comms_test::Item(5, "Ann") + comms_test::Item(8, "Dee", "<pending>1</pending>") +
           "</friends></reply>";
  comms_->RequestFriendsChange(8, true);
  ASSERT_TRUE(FramesUntil([&] { return !comms_->FriendsChangeRequest()->IsPending(); }));
  const std::vector<std::string> lines = RequestLines("user/friends");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("GET /1.5/vantor/user/friends?user=8&transactionType=invite&machineId=",
                                              0) == 0;
                          }),
            1);
  EXPECT_FALSE(comms_->IsConfirmedFriend(6));
  ASSERT_EQ(comms_->Friends().count(8), 1u);
  EXPECT_EQ(comms_->Friends().at(8).relation, SocialEntry::kPending);
  EXPECT_TRUE(comms_->SetFriendRelation(8, SocialEntry::kConfirmed));
  EXPECT_TRUE(comms_->IsConfirmedFriend(8));
  EXPECT_FALSE(comms_->SetFriendRelation(99, SocialEntry::kConfirmed));
  // A refused change leaves the map as it is.
  status_ = "400 Bad Request";
  comms_->RequestFriendsChange(8, false);
  ASSERT_TRUE(FramesUntil([&] { return !comms_->FriendsChangeRequest()->IsPending(); }));
  EXPECT_TRUE(comms_->IsConfirmedFriend(8));
  // The friends reads of these frames gave notifications of their own only
  // after the first; the change replies gave none.
  for (const std::string& token : notices_.tokens) EXPECT_EQ(token.find("Dee"), std::string::npos) << token;
}

TEST_F(CommsRequestsWorld, BothAskingForVoiceJoinsTheTwoOnceAndTheJoinGoesWithTheEntry) {
  const GameObjectHandle peer = LivePeer(false);
  comms_->HandleVoiceRequest(5, peer, CommsComponent::kAsk);
  comms_->OnVoiceRequestReceived(5, peer);
  own_.connected.insert(5);
  comms_->Update(0.1f);
  ASSERT_EQ(comms_->FindVoiceEntry(5)->state, VoiceEntry::kAskedByBoth);
  const GameWebRequest* join = comms_->FindVoiceEntry(5)->join.get();
  ASSERT_NE(join, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return RequestLines("comms/join").size() == 1; }));
  EXPECT_EQ(LastRequestLine("comms/join").rfind("PUT /1.5/vantor/comms/join?userId=5&machineId=", 0), 0u)
      << LastRequestLine("comms/join");
  comms_->Update(0.1f);
  EXPECT_EQ(comms_->FindVoiceEntry(5)->join.get(), join);
  comms_->RemoveVoiceEntry(5, false);
  EXPECT_EQ(comms_->FindVoiceEntry(5), nullptr);
}

}  // namespace comms_requests_test
