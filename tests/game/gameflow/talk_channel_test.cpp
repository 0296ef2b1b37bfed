// The talk channel object: its first state, registration with the talk
// channels and its voice stream, the gaps the packet numbers mark, the
// muted flag, announced users and their session membership, and the values
// sent to wanted users only; a channel that goes lets go of its stream and
// its registration; members coming and going reach the comms component.
#include "game/gameflow/talk_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "game/gameflow/comms_component.h"
#include "game/gameflow/talk_channels.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/voice_services.h"
#include "tests/engine/objects/object_fixture.h"

namespace talk_channel_test {

using object_test::ObjectWorld;

struct Stream final : IVoiceStream {
  void AppendPacket(const std::shared_ptr<const oStringA>& packet) override {
    // A null packet is how the channel marks a gap, noted here as "-" so that marks and packets
    // can be compared in one list.
    packets.push_back(packet != nullptr ? packet->Text() : "-");
  }
  std::vector<std::shared_ptr<const oStringA>> QueuedPackets() const override { return {}; }
  bool IsActive() const override { return active; }
  void ControlA(bool) override {}
  void ControlB() override {}
  void SetUserValue(uint32_t, bool) override {}
  std::vector<std::string> packets;
  bool active = false;
};

// The list shares ownership of the streams it hands out. Tests can look into them through it, but
// a stream cannot expire until the list has let go as well.
struct Streams final : IAudioOutputStreamManager {
  VoiceStreamRef NewVoiceStream() override {
    made.push_back(std::make_shared<Stream>());
    return made.back();
  }
  std::vector<std::shared_ptr<Stream>> made;
};

struct Commander final : ICommanderDataService {
  // A channel whose user is 7 is thus the player's own; the tests use 9 for another player's.
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
};

// The comms panel as a received line reaches it.
struct Panel final : ICommsPanel {
  void AttachMovie(UIInterfaceRef*) override {}
  void DetachMovie() override {}
  void IncrementOpenCount() override {}
  void DecrementOpenCount() override {}
  UIMovieBinding* GetOwnMovie() const override { return nullptr; }
  void AddMessage(const oStringA&, const oStringA&, bool, bool, bool) override {}
  void ClearObjects() override {}
  bool AddObject(const GameObjectHandle&) override { return false; }
  bool RemoveObject(const GameObjectHandle&) override { return false; }
  bool HasId(int32_t) const override { return false; }
  // A line is noted as sender id, "ship" or "-", name and text, then the two flags as digits. A
  // final "00" means neither a token nor channel0.
  bool OnChatMessageReceived(int32_t senderId, const GameObjectHandle& sender, const oStringA& senderName,
                             const oStringA& text, bool isToken, bool channel0) override {
    lines.push_back(std::to_string(senderId) + "|" + (sender.IsSet() ? "ship" : "-") + "|" + senderName.Text() + "|" +
                    text.Text() + "|" + std::to_string(isToken) + std::to_string(channel0));
    return true;
  }
  std::vector<std::string> lines;
};

class ChannelWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The services are registered before the root is created, so its components can already find
    // them. The cast to the interface type matters because a lookup's result is cast back to that
    // same type.
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    global_.Register(InterfaceIdFor<IAudioOutputStreamManager>(), static_cast<IAudioOutputStreamManager*>(&streams_));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("TalkChannelsComponent", &byte, 1));
    EXPECT_TRUE(prototypes_.back()->AddComponent("CommsComponent", &byte, 1));
    GameObject* root = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(root, nullptr);
    root->GoLive();
    // The pass lets the root go live before its components are fetched and registered for the
    // channels to find.
    system_->RunPass(0.016f);
    talk_ = static_cast<TalkChannelsComponent*>(root->QueryInterface(InterfaceIdFor<TalkChannelsComponent>()));
    ASSERT_NE(talk_, nullptr);
    global_.Register(InterfaceIdFor<TalkChannelsComponent>(), talk_);
    comms_ = static_cast<CommsComponent*>(root->QueryInterface(InterfaceIdFor<CommsComponent>()));
    ASSERT_NE(comms_, nullptr);
    global_.Register(InterfaceIdFor<CommsComponent>(), comms_);
  }
  // Pass live as false to get a channel that has not yet registered or asked for a stream. The
  // result is null if the object or its component could not be made, and the newest channel's
  // handle is handles_.back().
  TalkChannelComponent* MakeChannel(uint32_t user, bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("TalkChannel"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("TalkChannelComponent", &byte, 1));
    handles_.push_back(Create(*prototypes_.back()));
    GameObject* object = GameObject::FromHandle(handles_.back());
    if (object == nullptr) return nullptr;
    auto* channel = static_cast<TalkChannelComponent*>(object->QueryInterface(InterfaceIdFor<TalkChannelComponent>()));
    // The user id must be set before the object goes live, because registration files the channel
    // under its user: 7 makes it the player's own, 9 another's.
    if (channel != nullptr) channel->SetUserId(user);
    if (live) {
      object->GoLive();
      system_->RunPass(0.016f);
    }
    return channel;
  }
  void TearDown() override {
    // The handles refer to objects of the world, so they are dropped before the base class takes
    // that world down.
    handles_.clear();
    ObjectWorld::TearDown();
  }

  Commander commander_;
  Streams streams_;
  // As members, the component types exist before SetUp names them in prototypes and last until
  // TearDown has finished.
  ComponentType<TalkChannelsComponent> talkType_{"TalkChannelsComponent", 1};
  ComponentType<TalkChannelComponent> channelType_{"TalkChannelComponent", 4};
  ComponentType<CommsComponent> commsType_{"CommsComponent", 1};
  TalkChannelsComponent* talk_ = nullptr;
  CommsComponent* comms_ = nullptr;
  std::vector<GameObjectHandle> handles_;
};

TEST_F(ChannelWorld, ANewChannelIsMutedWithoutAUserAndRegistersWithAStream) {
  // This channel is never sent live. It gets no stream even while later channels run their passes,
  // which is why two streams are expected below and not three.
  TalkChannelComponent* fresh = MakeChannel(TalkChannelComponent::kNoUser, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsMuted());
  EXPECT_EQ(fresh->GetUserId(), 0xFFFFFFFFu);
  EXPECT_FALSE(fresh->IsStreamActive());
  EXPECT_TRUE(fresh->GetQueuedPackets().empty());

  TalkChannelComponent* own = MakeChannel(7);
  TalkChannelComponent* other = MakeChannel(9);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(talk_->GetOwnChannel(), own);
  EXPECT_TRUE(talk_->HasChannel(9));
  // Each registered channel got a stream of its own.
  ASSERT_EQ(streams_.made.size(), 2u);
  // Streams are listed in the order they were asked for: index 0 belongs to user 7's channel and
  // index 1 to user 9's.
  EXPECT_EQ(other->Stream(), streams_.made[1]);
  // The flag is set on the stream alone, so the answer for user 9 must be read through the
  // channel's stream at the time of asking.
  streams_.made[1]->active = true;
  EXPECT_TRUE(talk_->IsChannelActive(9));
}

// A packet is in order when its number is the last one plus 1, modulo 256. Otherwise a single null
// mark goes into the stream ahead of it, and the packet is still queued.
TEST_F(ChannelWorld, PacketNumbersMarkTheirGaps) {
  TalkChannelComponent* channel = MakeChannel(9);
  ASSERT_NE(channel, nullptr);
  // The cast holds because the fixture's stream manager makes nothing but Stream objects.
  auto* stream = static_cast<Stream*>(channel->Stream().get());
  ASSERT_NE(stream, nullptr);
  // Muted: nothing is queued, but the number is kept.
  channel->ReceiveVoicePacket(253, oStringA("m"));
  EXPECT_TRUE(stream->packets.empty());
  // Keeping the number while muted is what lets 254 follow without a gap mark once the channel is
  // unmuted.
  EXPECT_EQ(channel->LastSequence(), 253);
  channel->SetMuted(false);
  struct Case {
    uint8_t sequence;
    std::vector<std::string> queued;  // what this packet adds
  };
  // The rows depend on each other, as each is judged against the number before it. After 1, the
  // jump to 5 skips 2, 3 and 4 but adds one mark, not three.
  const Case cases[] = {
      {254, {"254"}},  {255, {"255"}},  {0, {"0"}},  // 254-255-0: in order across the wrap
      {1, {"1"}},      {1, {"-", "1"}},              // a repeat is out of order too
      {5, {"-", "5"}},                               // a gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    // The stream keeps growing across the rows, so only what lies beyond this size belongs to the
    // current packet.
    const size_t before = stream->packets.size();
    channel->ReceiveVoicePacket(c.sequence, oStringA(std::to_string(c.sequence).c_str()));
    EXPECT_EQ(std::vector<std::string>(stream->packets.begin() + static_cast<long>(before), stream->packets.end()),
              c.queued);
  }
  // 254 then 1: one gap mark.
  channel->ReceiveVoicePacket(254, oStringA("a"));
  // Going from 5 to 254 left a mark of its own, which is cleared so that only the step across the
  // wrap is compared. That step misses 255 and 0 and again gives one mark.
  stream->packets.clear();
  channel->ReceiveVoicePacket(1, oStringA("b"));
  EXPECT_EQ(stream->packets, (std::vector<std::string>{"-", "b"}));
}

TEST_F(ChannelWorld, AChannelThatGoesLetsGoOfItsStreamAndRegistration) {
  TalkChannelComponent* other = MakeChannel(9);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(talk_->HasChannel(9));
  ASSERT_EQ(streams_.made.size(), 1u);
  const std::weak_ptr<Stream> stream = streams_.made[0];
  // With the list emptied, the channel side is all that keeps the stream alive. The check that it
  // has not expired yet gives the later check its meaning.
  streams_.made.clear();
  ASSERT_FALSE(stream.expired());
  // The shutdown hook, before the object itself goes.
  other->OnDeactivated();
  EXPECT_FALSE(talk_->HasChannel(9));
  EXPECT_TRUE(stream.expired());
}

// Being connected takes two things: the user was announced, and the announced machine is a member
// of the session that holds the channel object. User 9 meets only the first and user 10 neither.
TEST_F(ChannelWorld, AnnouncedUsersAreConnectedOnlyOnceTheirMachineJoined) {
  oNet2::Transport transport{NetworkConfig{}};
  transport.SetBindAddress(0x7F000001u);
  ASSERT_TRUE(transport.Start());
  context_->AttachTransport(transport);
  {
    TalkChannelComponent* own = MakeChannel(7);
    ASSERT_NE(own, nullptr);
    SessionHandle session = context_->FindOrCreateSession(0x0000000900000005ull, oStringA("MyTalk"));
    session.JoinLocalMachine();
    // The last handle is that of the channel just made, so this puts the player's own channel into
    // the session.
    session.AddObject(handles_.back());
    // The peer is known to the transport by address only. It never joins the session, so the
    // announcement is listed without counting as a connection.
    const oNet2::MachineHandle peer = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 5009));
    own->ReceiveAnnounceUser(peer, 9, true);
    EXPECT_EQ(own->Connections().size(), 1u);
    // Announced, but the machine has not joined the session.
    EXPECT_FALSE(own->IsConnectedTo(9));
    EXPECT_FALSE(own->IsConnectedTo(10));
    own->ReceiveAnnounceUser(peer, 9, false);
    EXPECT_TRUE(own->Connections().empty());
    session.Release();
  }
  // The transport is local to this test and ends before TearDown runs. The session and peer
  // handles go with the inner block and the object handles here, and then the context is detached
  // while the transport still exists.
  handles_.clear();
  context_->DetachTransport();
}

TEST_F(ChannelWorld, MembersOfThePlayersChannelAreReportedToTheCommsAsTheyComeAndGo) {
  TalkChannelComponent* own = MakeChannel(7);
  ASSERT_NE(own, nullptr);
  // An empty machine handle is enough here: members are reported to the comms on the announcement
  // itself, without waiting for a machine to join.
  own->ReceiveAnnounceUser(oNet2::MachineHandle(), 9, true);
  own->ReceiveAnnounceUser(oNet2::MachineHandle(), 10, true);
  EXPECT_EQ(comms_->ChannelMembers(), (std::set<uint32_t>{9, 10}));
  own->ReceiveAnnounceUser(oNet2::MachineHandle(), 9, false);
  // User 10 is left in place on purpose for the next step, so that the channel's going has a
  // member to clear.
  EXPECT_EQ(comms_->ChannelMembers(), std::set<uint32_t>{10});
  // The player's own channel going is the local commander leaving it.
  own->OnDeactivated();
  EXPECT_TRUE(comms_->ChannelMembers().empty());
}

// A chat line arriving on another player's channel reaches the comms panel
// as a player's line from the channel's owner, whatever id the call names,
// under the carried name, to be shown literally, from no ship.
TEST_F(ChannelWorld, AReceivedLineReachesTheCommsPanelAsTheOwnersLine) {
  TalkChannelComponent* other = MakeChannel(9);
  ASSERT_NE(other, nullptr);
  // No panel is registered yet, so this line must be dropped quietly. "hello" is missing from the
  // expected lines, which shows it is not held back for a panel that comes later.
  other->ReceiveChatText(9, oStringA("hello"), oStringA("Cmdr Ann"));
  // Without a panel the line goes nowhere else.
  Panel panel;
  global_.Register(InterfaceIdFor<ICommsPanel>(), static_cast<ICommsPanel*>(&panel));
  other->ReceiveChatText(9, oStringA("$NOT_A_KEY; & more"), oStringA("Cmdr Ann"));
  // The call names user 11, but the channel belongs to 9, so the line is expected under 9. The
  // empty name is passed on as it is.
  other->ReceiveChatText(11, oStringA("as someone else"), oStringA(""));
  EXPECT_EQ(panel.lines, (std::vector<std::string>{"9|-|Cmdr Ann|$NOT_A_KEY; & more|00", "9|-||as someone else|00"}));
}

}  // namespace talk_channel_test
