// The text chat between ship objects: delivery to the target's listeners,
// the one log request between two user-flown ships (against the stand-in
// web API), none to a computer-flown ship or a ship without a control
// block, ignored users, the participants, the comms panel registration
// and the chat notices.
#include "game/ship/flight/text_chat_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/social_lists.h"
#include "game/ship/flight/ship_control_component.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace text_chat_test {

// A pilot character with a user id (its data record).
class ChatPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "TextChatTestPilot";
  // Reads the id from the component's data while it is constructed, so data must point to a valid
  // int32_t; null is not handled.
  ChatPilot(GameObject* owner, const void* data)
      : ComponentBase(owner, data), user_(*static_cast<const int32_t*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  int32_t GetUserId() const override { return user_; }

 private:
  int32_t user_;
};

// What a ship hears, and the ships its participants are.
class Ear final : public ITextChatListener {
 public:
  // Writes one entry to each of the three lists per text, so the same index in all of them belongs
  // to the same delivery.
  void OnTextChat(const GameObjectHandle& from, int32_t kind, const oStringA& text,
                  const GameObjectHandle& extra) override {
    heard.push_back(std::to_string(kind) + " " + text.Text());
    senders.push_back(from);
    extras.push_back(extra);
  }
  std::vector<std::string> heard;
  std::vector<GameObjectHandle> senders;
  std::vector<GameObjectHandle> extras;
};

// One object plays five services, and the fixture registers it once for each interface. Members
// that return nothing useful are there only to complete the interfaces; the recorded lists and the
// two settable values are what the tests work with.
struct Services final : ICommanderDataService, oWeb::IServerTime, ISocialLists, ICommsPanel, ChatContactSet {
  // ICommanderDataService.
  uint32_t GetLocalUserId() const override { return 77; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return GameObjectHandle(); }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  // IServerTime.
  bool IsSynchronised() const override { return true; }
  // A fixed time, so the log query can be compared as text: it appears as textTime=1234.000000.
  uint64_t GetServerTime() override { return 1234; }
  void RequestResync() override {}
  // ISocialLists.
  bool IsIgnored(int32_t user) const override { return user == ignored; }
  // Kept as the user id and the kind with a space between, for example "9 4".
  void OnChatReceived(int32_t user, const GameObjectHandle&, int32_t kind) override {
    notices.push_back(std::to_string(user) + " " + std::to_string(kind));
  }
  void OnChatClosed(int32_t user) override { closed.push_back(user); }
  // ICommsPanel.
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
  bool OnChatMessageReceived(int32_t, const GameObjectHandle&, const oStringA&, const oStringA&, bool, bool) override {
    return false;
  }
  // Together with UnregisterChat this keeps chats equal to the set of currently registered chats,
  // so an empty list proves that a ship took its chat out again.
  void RegisterChat(ITextChat* chat) override { chats.push_back(chat); }
  void UnregisterChat(ITextChat* chat) override { std::erase(chats, chat); }
  // ChatContactSet.
  std::vector<GameObjectHandle> GetContacts() const override { return contacts; }

  // Matches none of the pilots' ids used here, so by default nobody is ignored.
  int32_t ignored = -100;
  std::vector<std::string> notices;
  std::vector<int32_t> closed;
  std::vector<ITextChat*> chats;
  // Handed out as it stands, empty handles included, so a test can put a gap between two ships.
  std::vector<GameObjectHandle> contacts;
};

class TextChat : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    // Must be running before the connection is made, since its port is only known from the server
    // object.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back in TearDown. It keeps connection_ usable here
    // whatever the users of the login do with theirs.
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    // services_ has several base classes at different addresses, so each registration casts to the
    // exact interface its id stands for.
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&services_));
    global_.Register(InterfaceIdFor<oWeb::IServerTime>(), static_cast<oWeb::IServerTime*>(&services_));
    global_.Register(InterfaceIdFor<ISocialLists>(), static_cast<ISocialLists*>(&services_));
    global_.Register(InterfaceIdFor<ICommsPanel>(), static_cast<ICommsPanel*>(&services_));
    global_.Register(InterfaceIdFor<ChatContactSet>(), static_cast<ChatContactSet*>(&services_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  }
  // The base is taken down first, while the services are still registered. Then the ids are
  // cleared, because they point to members of this fixture, and only after that do the server and
  // the connection go.
  void TearDown() override {
    ShipWorld::TearDown();
    for (InterfaceId id :
         {InterfaceIdFor<oWeb::IWebApiLogin>(), InterfaceIdFor<ICommanderDataService>(),
          InterfaceIdFor<oWeb::IServerTime>(), InterfaceIdFor<ISocialLists>(), InterfaceIdFor<ICommsPanel>(),
          InterfaceIdFor<ChatContactSet>(), InterfaceIdFor<IPlayerService>()}) {
      global_.Register(id, nullptr);
    }
    server_.reset();
    // Stays null if SetUp stopped before making the connection.
    if (connection_ != nullptr) connection_->Release();
  }
  GameObjectHandle MakePilot(int32_t user) {
    // The component gets a pointer to the id as its data. Holding each id in its own allocation
    // keeps that address valid when users_ grows, which a plain vector of integers would not.
    users_.push_back(std::make_unique<int32_t>(user));
    ObjectPrototype& prototype = NewPrototype("Pilot");
    EXPECT_TRUE(prototype.AddComponent(oStringA(ChatPilot::kClassName), users_.back().get(), 4));
    return MakeLive(prototype);
  }
  // A ship with a control block flown by the pilot (a computer pilot when
  // ai), or without a control block.
  GameObjectHandle MakeShip(const GameObjectHandle& pilot, bool ai, bool control = true) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    if (control) {
      EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    }
    EXPECT_TRUE(prototype.AddComponentByKey(TextChatComponent::kClassKey, nullptr, 0));
    GameObjectHandle ship = Create(prototype);
    objects_.push_back(ship);
    // Null for a ship made without a control block; such a ship has neither a pilot nor the
    // computer-flown mark. Both are set before GoLive, so the chat component finds them in place
    // when the ship goes live.
    if (auto* block = ComponentOf<ShipControl>(ship)) {
      block->pilot = pilot;
      block->aiPiloted = ai;
    }
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    return ship;
  }
  // Picks out the requests to the log path, so other traffic on the connection does not count. The
  // result is a copy of what has arrived so far; a log just sent may still be missing.
  std::vector<webapi_standin::RecordedRequest> Logs() {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const webapi_standin::RecordedRequest& r : server_->Requests()) {
      if (r.path == TextChatComponent::kLogPath) out.push_back(r);
    }
    return out;
  }

  // With an empty character no ship belongs to the local player. The local ship stays empty
  // throughout, so a chat that registers can only have recognised its ship by the pilot.
  struct Players final : IPlayerService {
    GameObjectHandle GetLocalCharacter() const override { return character; }
    GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
    GameObjectHandle character;
  } players_;
  Services services_;
  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::vector<std::unique_ptr<int32_t>> users_;
  ComponentType<ChatPilot> pilotType_{ChatPilot::kClassName, 4};
};

// -1 wraps to 2^32 - 1 = 4294967295. The time is written with six decimals, and the target's id
// comes before the sender's.
TEST(TextChatLog, UserIdsAreWrittenAsUnsigned32BitNumbers) {
  EXPECT_STREQ(TextChatComponent::LogQuery(0.5f, "sent", -1, 3).Text(),
               "textTime=0.500000&type=sent&toUser=4294967295&fromUser=3");
}

TEST_F(TextChat, TextsBetweenTwoUserFlownShipsAreLoggedOnceAndDelivered) {
  GameObjectHandle own = MakeShip(MakePilot(77), false);
  GameObjectHandle other = MakeShip(MakePilot(5), false);
  Ear ear;
  ITextChat* target = other.GetInterface<ITextChat>();
  ASSERT_NE(target, nullptr);
  target->AddListener(&ear);
  // A listener held twice would hear the text twice, and the single entry expected in heard would
  // fail.
  target->AddListener(&ear);  // kept once
  auto* chat = ComponentOf<TextChatComponent>(own);
  chat->SendTo(other, 3, oStringA("o7 commander"), own);
  EXPECT_EQ(ear.heard, std::vector<std::string>{"3 o7 commander"});
  EXPECT_TRUE(ear.senders[0] == own);
  EXPECT_TRUE(ear.extras[0] == own);
  // A handle other than 0 means a log request was started. Checking it first separates a log that
  // was not sent from one that did not arrive.
  ASSERT_NE(chat->LastLogHandle(), 0u);
  // The request travels on its own while the test runs on, so the server's list has to be polled.
  // Delivery to the ear needs no wait: it is done when SendTo returns.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !Logs().empty(); }));
  const webapi_standin::RecordedRequest log = Logs()[0];
  EXPECT_EQ(log.method, "POST");
  // The request layer's common fields follow the log's own.
  EXPECT_EQ(log.query.rfind("textTime=1234.000000&type=sent&toUser=5&fromUser=77&", 0), 0u) << log.query;
  EXPECT_EQ(log.body, "o7 commander");
  // The ear is a local of this test, while the ship and its listener list last until TearDown.
  target->RemoveListener(&ear);
}

// The sender is flown by a user throughout, so a missing log is down to the target. Delivery and
// logging are separate decisions: the first two targets hear the text without a log, the ignored
// one gets neither.
TEST_F(TextChat, NoLogWithoutTwoUsersAndNothingForIgnoredUsers) {
  struct Case {
    const char* what;
    bool ai, control;
    // The user to ignore, compared with the target's pilot, who is user 5 in each case.
    int32_t ignored;
    bool delivered;
  };
  const Case cases[] = {
      {"a computer-flown ship", true, true, -100, true},
      {"a ship without a control block", false, false, -100, true},
      {"an ignored user", false, true, 5, false},
  };
  GameObjectHandle own = MakeShip(MakePilot(77), false);
  auto* chat = ComponentOf<TextChatComponent>(own);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.ignored = c.ignored;
    GameObjectHandle other = MakeShip(MakePilot(5), c.ai, c.control);
    Ear ear;
    other.GetInterface<ITextChat>()->AddListener(&ear);
    chat->SendTo(other, 1, oStringA("hello"), GameObjectHandle());
    EXPECT_EQ(ear.heard.size(), c.delivered ? 1u : 0u);
    // The same chat sends in all cases, so the handle still being 0 after the last one also covers
    // the earlier ones.
    EXPECT_EQ(chat->LastLogHandle(), 0u);
    other.GetInterface<ITextChat>()->RemoveListener(&ear);
  }
  // A text of nothing between users goes with an empty body.
  services_.ignored = -100;
  // User 6 sets this request apart from the cases above, and as none of them logged anything, it
  // is the first entry the server has.
  chat->SendTo(MakeShip(MakePilot(6), false), 1, oStringA(""), GameObjectHandle());
  ASSERT_NE(chat->LastLogHandle(), 0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !Logs().empty(); }));
  EXPECT_EQ(Logs()[0].query.rfind("textTime=1234.000000&type=sent&toUser=6&fromUser=77&", 0), 0u);
  EXPECT_EQ(Logs()[0].body, "");
}

// All the ships are computer-flown, so this is about delivery alone, without any log requests.
TEST_F(TextChat, ParticipantsHearTheTextEach) {
  GameObjectHandle own = MakeShip(MakePilot(77), true);
  GameObjectHandle a = MakeShip(MakePilot(1), true);
  GameObjectHandle b = MakeShip(MakePilot(2), true);
  Ear earA, earB;
  a.GetInterface<ITextChat>()->AddListener(&earA);
  b.GetInterface<ITextChat>()->AddListener(&earB);
  // The empty handle in the middle has to be passed over without ending the round: the ship after
  // it must still hear the text.
  services_.contacts = {a, GameObjectHandle(), b};
  own.GetInterface<ITextChat>()->SendToParticipants(ITextChat::kChatterKind, oStringA("$Chatter;"), GameObjectHandle());
  // The token arrives just as it was sent; SendToParticipants neither looks it up nor replaces it.
  EXPECT_EQ(earA.heard, std::vector<std::string>{"5 $Chatter;"});
  EXPECT_EQ(earB.heard, std::vector<std::string>{"5 $Chatter;"});
  a.GetInterface<ITextChat>()->RemoveListener(&earA);
  b.GetInterface<ITextChat>()->RemoveListener(&earB);
}

TEST_F(TextChat, TheLocalPlayersShipRegistersItsChatAndNoticesReachTheSocialLists) {
  GameObjectHandle pilot = MakePilot(77);
  // Set before the ship is made, so that the pilot is already known as the local character when
  // the ship goes live.
  players_.character = pilot;
  GameObjectHandle own = MakeShip(pilot, false);
  auto* chat = ComponentOf<TextChatComponent>(own);
  EXPECT_TRUE(chat->IsRegistered());
  EXPECT_EQ(chat->UserId(), 77);
  ASSERT_EQ(services_.chats.size(), 1u);
  // Compared as the interface pointer, since that is what the panel was given; the component
  // object itself may start at another address.
  EXPECT_EQ(services_.chats[0], static_cast<ITextChat*>(chat));
  GameObjectHandle other = MakeShip(MakePilot(9), false);
  // Being flown by a user is not enough; the pilot has to be the local character.
  EXPECT_FALSE(ComponentOf<TextChatComponent>(other)->IsRegistered());
  chat->DeliverNotice(other, 4);
  // The 9 is the id of the sending ship's pilot, not of the ship that takes the notice, which is
  // flown by 77.
  EXPECT_EQ(services_.notices, std::vector<std::string>{"9 4"});
  // A computer-flown ship takes no notices.
  GameObjectHandle drone = MakeShip(MakePilot(10), true);
  drone.GetInterface<ITextChat>()->DeliverNotice(other, 4);
  // Still the one notice from before, so the drone passed nothing on.
  EXPECT_EQ(services_.notices.size(), 1u);
  // Deactivating undoes the registration and reports the chat as closed once, under the own
  // pilot's id.
  GameObject::FromHandle(own)->Deactivate();
  EXPECT_TRUE(services_.chats.empty());
  EXPECT_EQ(services_.closed, std::vector<int32_t>{77});
}

}  // namespace text_chat_test
