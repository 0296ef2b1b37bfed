// The jump request against the stand-in web API: what is sent and when,
// the key handed to the star-system layer, the refusals with their
// disconnect types, the wait for the destination system and the one
// placement near its main star.
#include "game/travel/hyperspace/do_hyperspace_activity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/body_kinds.h"
#include "game/interfaces/commander_data_service.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace travel_test {
namespace {

using webapi_standin::ScriptedReply;
using webapi_standin::StandIn;

// Runs the jump activity frame by frame through a real HTTP client against a local server, with
// recorders in place of the game flow and the star-system layer. A test calls Serve for the
// session and LivePlayer for the character, then Make and StartAll; both come before StartAll
// because the activity decides there whether to send its request. Frames then runs the update hub
// until an outcome shows: a system asked for, a placement or a disconnect. Request time comes from
// gNow, which all tests share and which only moves forward.
double gNow = 1000.0;
double FakeNow() { return gNow; }

constexpr char kPath[] = "1.5/vantor/commander/hyperspace";
// A destination with body bits above the 55-bit system part.
constexpr uint64_t kSystemPart = 0x0012345678ABCDEFull;
// Sets bits 55 and 57, giving 0x0292345678ABCDEF. The system part lies wholly below bit 55, so
// clearing the upper bits gives back kSystemPart exactly, and the tests expect that value both in
// the request and in the question to the star-system layer.
constexpr uint64_t kDestination = kSystemPart | (uint64_t{5} << 55);

// Passed to the component as raw bytes and cast back in its constructor, so LivePlayer and
// Commander must agree on this layout.
struct CommanderData {
  uint8_t server;
  uint8_t hasId;
  uint64_t id;
};

// The local player's character: its commander, whether the web API keeps
// it, and its jump destination.
class Commander final : public ComponentBase, public IPlayerCharacter {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const auto* d = static_cast<const CommanderData*>(data);
    server_ = d->server != 0;
    hasId_ = d->hasId != 0;
    id_ = d->id;
    destination.address = kDestination;
    destination.frame = oMatrix44d::Identity();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return hasId_; }
  uint64_t GetCommanderId() const override { return id_; }
  bool IsServerCommander() const override { return server_; }
  // Succeeds from the start, as the constructor fills in kDestination. The only way to have no
  // destination in these tests is to have no character.
  bool GetJumpDestination(BodyReference* out) const override {
    *out = destination;
    return true;
  }
  void SetJumpDestination(const BodyReference& value) override {
    destination = value;
    // The count shows that the arrival is written once; the value alone would look the same after
    // a second write.
    ++sets;
  }
  BodyReference destination;
  int sets = 0;

 private:
  bool server_, hasId_;
  uint64_t id_;
};

class CommanderService final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

class DoHyperspaceTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Replaces the request clock before any request is made, so that retry delays are measured in
    // gNow and not in real time.
    oWeb::WebApiRequestBase::SetClock(&FakeNow);
    owner_.Offer<IPlayerService>(&players_);
    owner_.Offer<IMainGameFlow>(&flow_);
    owner_.Offer<IKilnstar>(&kilnstar_);
    owner_.Offer<oWeb::IWebApiLogin>(&login_);
    owner_.Offer<ICommanderDataService>(&commanders_);
    // A ready destination: a light star and the heavier main star.
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    body_factory::MakeStar(nullptr, nullptr, system_.get())->mass = 0.5f;
    mainStar_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    mainStar_->mass = 2.0f;
    // A third star after the main one. With masses 0.5, 2 and 1 the heaviest is in the middle, so
    // picking the first or the last star would fail the test.
    body_factory::MakeStar(nullptr, nullptr, system_.get())->mass = 1.0f;
    kilnstar_.system = system_.get();
  }
  void TearDown() override {
    // The session is closed while the test clock is still installed, and the star system is
    // dropped before the object world goes.
    EndSession();
    oWeb::WebApiRequestBase::SetClock(nullptr);
    system_.reset();
    ObjectWorld::TearDown();
  }

  // A stand-in (or, with none, a port nobody listens on) and the session to
  // it; a new one ends the last.
  void Serve(bool withServer = true, const std::string& fixtures = std::string()) {
    EndSession();
    StandIn::Options options;
    options.fixtures = fixtures;
    // Without a server the client is pointed at port 1 and gets no answer, which is how the case
    // with status 0 comes about.
    if (withServer) server_ = std::make_unique<StandIn>(options);
    client_ = std::make_unique<oWeb::HttpClient>();
    connection_ = new oWeb::WebApiConnection(client_->Connect("127.0.0.1", server_ ? server_->Port() : 1, false),
                                             &login_, &time_, &telemetry_, true, "");
    // The reference taken here is the one that EndSession releases.
    connection_->AddRef();
    login_.connection = connection_;
  }
  // The server outlives the client, whose kept-alive connections it would
  // otherwise wait for.
  void EndSession() {
    // The null check lets this run before the first Serve and again in TearDown. The login's
    // pointer is cleared along with the connection so that it is not left pointing at a released
    // object.
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    login_.connection = nullptr;
    client_.reset();
    server_.reset();
  }
  Commander* LivePlayer(bool server = true, bool hasId = true) {
    // The id 77 is what the first test expects to see in the request's cmdrId field.
    CommanderData data{server ? uint8_t{1} : uint8_t{0}, hasId ? uint8_t{1} : uint8_t{0}, 77};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Commander", &data, sizeof(data)));
    players_.character = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(players_.character);
    object->GoLive();
    PassUntil([&] { return players_.character.IsLive(); });
    // Both services are given the same character, so the activity gets one answer whichever of
    // them it asks.
    commanders_.player = players_.character;
    // Cast to the interface that was queried before going down to Commander, since that base lies
    // at an offset inside the component.
    return static_cast<Commander*>(
        static_cast<IPlayerCharacter*>(object->QueryInterface(InterfaceIdFor<IPlayerCharacter>())));
  }
  // Creates the activity through its registered factory, as the game would, with no data. The
  // caller ends it with StopAll followed by Destroy.
  DoHyperspaceActivity* Make() {
    Activity* activity = FindActivityFactory(DoHyperspaceActivity::kFactoryKey)->Create(&owner_, nullptr, 0);
    return static_cast<DoHyperspaceActivity*>(activity);
  }
  // Frames until the condition holds, the request's retries let through at
  // once; the deadline only guards a hang.
  template <class Condition>
  bool Frames(Condition condition) {
    return oWeb::test::WaitUntil([&] {
      float dt = 1.0f / 60.0f;
      gFrameUpdateHub.Run(&dt);
      // Moves the clock just past one retry delay, so a retry that is waiting falls due on the
      // next frame. The condition is tested after the update, which means at least one frame has
      // run when this returns true.
      gNow += oWeb::WebApiRequest::kRetryDelay + 0.1;
      return condition();
    });
  }
  void MakeDestinationReady() {
    // Level 2 is both wanted and generated. A system generated only to level 1 is linked in the
    // first test and must not count as ready.
    system_->SetWantedLevel(2);
    system_->SetGenerated(2);
    system_->Link();
  }

  HyperspaceActivityTypes types_;
  ComponentType<Commander> commanderType_{"Commander", 2};
  Owner owner_;
  Players players_;
  RecordingFlow flow_;
  RecordingKilnstar kilnstar_;
  CommanderService commanders_;
  // Declared before the client. Members are destroyed in reverse order, so the client goes first
  // here as well, as in EndSession.
  std::unique_ptr<StandIn> server_;
  oWeb::test::KeptLog log_;
  std::unique_ptr<oWeb::HttpClient> client_;
  oWeb::test::FakeLogin login_;
  oWeb::test::FakeServerTime time_;
  oWeb::test::FakeTelemetry telemetry_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<StarSystem> system_;
  StarBody* mainStar_ = nullptr;
};

TEST(HyperspaceReplyTest, DisconnectTypesFollowTheStatusClass) {
  const struct {
    // Status 0, where no answer came, gives 3; 400 to 499 give 4 and 500 to 599 give 5. Anything
    // else gives 2, including 200 and 302. The rows 499, 599 and 600 pin the edges of the ranges.
    uint32_t status, type;
  } cases[] = {{0, 3}, {400, 4}, {404, 4}, {499, 4}, {500, 5}, {503, 5}, {599, 5}, {302, 2}, {200, 2}, {600, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(DisconnectTypeFromHttpStatus(c.status), c.type);
  }
}

TEST(HyperspaceReplyTest, KeysAndMessagesAreReadFromAnyRoot) {
  const struct {
    const char* text;
    // hasKey says that the element was there, not that its text was a number. A key of 12ab, -5 or
    // 18446744073709551616, which is one more than 64 bits can hold, is present but reads as 0.
    // White space around the digits is ignored, so the key on its own line still gives 77.
    bool parsed, hasKey;
    uint64_t key;
    const char* message;
  } cases[] = {
      {"<r><systemKey>1234</systemKey></r>", true, true, 1234, ""},
      {"<anything><systemKey>18446744073709551615</systemKey></anything>", true, true, ~0ull, ""},
      {"<r><systemKey>12ab</systemKey></r>", true, true, 0, ""},
      {"<r><systemKey>18446744073709551616</systemKey></r>", true, true, 0, ""},
      {"<r><systemKey>\n  77\n</systemKey></r>", true, true, 77, ""},
      {"<r><systemKey>-5</systemKey></r>", true, true, 0, ""},
      {"<r><systemKey></systemKey></r>", true, true, 0, ""},
      {"<r><message>Busy</message></r>", true, false, 0, "Busy"},
      {"<r/>", true, false, 0, ""},
      {"not xml <", false, false, 0, ""},
      {"", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const HyperspaceReply reply = ReadHyperspaceReply(oStringA(c.text));
    EXPECT_EQ(reply.parsed, c.parsed);
    EXPECT_EQ(reply.hasKey, c.hasKey);
    EXPECT_EQ(reply.systemKey, c.key);
    EXPECT_STREQ(reply.message.Text(), c.message);
  }
}

TEST_F(DoHyperspaceTest, TheJumpIsSentTheKeyedSystemAwaitedAndTheArrivalPlacedOnce) {
  Serve();
  // Scripted before the start, as the request goes out in StartAll.
  server_->Script(kPath, ScriptedReply{200, "<reply><systemKey>1234</systemKey></reply>"});
  Commander* player = LivePlayer();
  DoHyperspaceActivity* activity = Make();
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "DoHyperspaceActivity");
  activity->StartAll();
  EXPECT_TRUE(activity->RequestSent());
  EXPECT_TRUE(activity->IsBlocking());

  // Generating: the keyed system is held, nothing is placed.
  ASSERT_TRUE(Frames([&] { return !kilnstar_.asks.empty(); }));
  ASSERT_EQ(kilnstar_.asks.size(), 1u);
  EXPECT_EQ(kilnstar_.asks[0].address, kSystemPart) << "body bits cleared";
  EXPECT_EQ(kilnstar_.asks[0].mode, 2u);
  // The key 1234 arrives whole in the low half, with mode 2. A reply without a key leads to mode
  // 0, so the mode tells the two kinds of question apart.
  EXPECT_EQ(kilnstar_.asks[0].low, 1234u);
  EXPECT_EQ(kilnstar_.asks[0].high, 0u);
  // Plain frames without a condition, since the point is that nothing happens: the system is not
  // ready, so the activity must go on blocking and holding it.
  for (int i = 0; i < 5; ++i) {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }
  EXPECT_TRUE(activity->IsBlocking());
  EXPECT_EQ(player->sets, 0);
  EXPECT_EQ(kilnstar_.asks.size(), 1u) << "the system is held, not asked again";
  system_->SetWantedLevel(2);
  // One level short of what is wanted. Linking the system at this stage must not set off the
  // placement.
  system_->SetGenerated(1);
  system_->Link();
  for (int i = 0; i < 3; ++i) {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }
  EXPECT_EQ(player->sets, 0) << "ready below level 2 is not enough";

  MakeDestinationReady();
  ASSERT_TRUE(Frames([&] { return activity->IsPlaced(); }));
  EXPECT_FALSE(activity->IsBlocking());
  EXPECT_EQ(activity->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kNone)) << "left the update list";
  // More frames after the placement, so that a second one would show up in the counts below.
  for (int i = 0; i < 3; ++i) {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }
  EXPECT_EQ(player->sets, 1);
  ASSERT_EQ(kilnstar_.placed.size(), 1u);
  // The star-system layer is given the main star with an identity frame, while the player's
  // destination gets the same star with an offset of 1.65 and 0.4. The two frames differ on
  // purpose and should not be merged.
  EXPECT_EQ(kilnstar_.placed[0].address, mainStar_->Address().Value()) << "the heaviest star";
  EXPECT_EQ(kilnstar_.placed[0].frame.rows[3][0], 0.0) << "an identity frame";
  EXPECT_EQ(player->destination.address, mainStar_->Address().Value());
  EXPECT_FLOAT_EQ(static_cast<float>(player->destination.frame.rows[3][0]), 1.65f);
  EXPECT_FLOAT_EQ(static_cast<float>(player->destination.frame.rows[3][1]), 0.4f);
  EXPECT_EQ(flow_.reports, 0);

  const std::vector<webapi_standin::RecordedRequest> seen = server_->Requests();
  // Just one request, although Frames moved the clock past the retry delay each time, so a request
  // that succeeded is not sent again.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].path, kPath);
  EXPECT_EQ(seen[0].fields.at("cmdrId"), "77");
  // The address goes out as decimal text without its body bits.
  EXPECT_EQ(seen[0].fields.at("systemAddr"), std::to_string(kSystemPart));
  // Stopped before it is destroyed; each test ends its activity this way while the services it was
  // given still exist.
  activity->StopAll();
  activity->Destroy();
}

TEST_F(DoHyperspaceTest, TheShippedStandInReplyGivesItsKey) {
  // The reply comes from the fixture files and not from a script, so this fails if the files and
  // the reader of replies stop agreeing on the key.
  Serve(true, STANDIN_WEBAPI_FIXTURES);
  LivePlayer();
  DoHyperspaceActivity* activity = Make();
  activity->StartAll();
  ASSERT_TRUE(Frames([&] { return !kilnstar_.asks.empty(); }));
  EXPECT_EQ(kilnstar_.asks[0].mode, 2u);
  EXPECT_EQ(kilnstar_.asks[0].low, 1234u);
  MakeDestinationReady();
  ASSERT_TRUE(Frames([&] { return activity->IsPlaced(); }));
  activity->StopAll();
  activity->Destroy();
}

TEST_F(DoHyperspaceTest, TheShippedBusyServerRefusesTheJump) {
  // The macro is wrapped in a std::string so that the subdirectory can be appended to it.
  Serve(true, std::string(STANDIN_WEBAPI_FIXTURES) + "/busy");
  LivePlayer();
  DoHyperspaceActivity* activity = Make();
  activity->StartAll();
  ASSERT_TRUE(Frames([&] { return flow_.reports != 0; }));
  EXPECT_EQ(flow_.reason, "Hyperspace. Reason: Busy");
  // Type 5 belongs to statuses 500 to 599, so the fixture has to answer with a server error; the
  // reason is the message from its body.
  EXPECT_EQ(flow_.disconnectType, 5u);
  EXPECT_TRUE(kilnstar_.asks.empty());
  activity->StopAll();
  activity->Destroy();
}

TEST_F(DoHyperspaceTest, AReplyWithoutAKeyAsksForTheSystemWithoutOne) {
  Serve();
  server_->Script(kPath, ScriptedReply{200, "<reply/>"});
  LivePlayer();
  DoHyperspaceActivity* activity = Make();
  activity->StartAll();
  ASSERT_TRUE(Frames([&] { return !kilnstar_.asks.empty(); }));
  EXPECT_EQ(kilnstar_.asks[0].address, kSystemPart);
  // A reply that parses but holds no key is not a refusal. The jump goes on with mode 0 and the
  // system address alone.
  EXPECT_EQ(kilnstar_.asks[0].mode, 0u);
  EXPECT_EQ(kilnstar_.asks[0].low, 0u);
  activity->StopAll();
  activity->Destroy();
}

TEST_F(DoHyperspaceTest, RefusalsDisconnectWithTheServersReasonTypedByStatus) {
  const struct {
    int status;  // 0: nobody answers
    const char* body;
    const char* reason;
    // Follows from the status alone. The body supplies only the text after the fixed prefix, so a
    // body without a message, or one that is not XML such as down, still disconnects but with
    // nothing after the prefix.
    uint32_t type;
  } cases[] = {
      {503, "<r><message>Busy</message></r>", "Hyperspace. Reason: Busy", 5},
      {404, "<r><message>No such system</message></r>", "Hyperspace. Reason: No such system", 4},
      {302, "<r/>", "Hyperspace. Reason: ", 2},
      {500, "down", "Hyperspace. Reason: ", 5},
      {0, "", "Hyperspace. Reason: ", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The fixture is shared by all rows, so the recorders are emptied here; otherwise the wait
    // below would end at once on the previous row's report.
    flow_ = RecordingFlow();
    kilnstar_.asks.clear();
    // Starts a fresh session for each row. The row with status 0 gets no server, so there is
    // nothing to script for it.
    Serve(c.status != 0);
    if (c.status != 0) server_->Script(kPath, ScriptedReply{c.status, c.body});
    Commander* player = LivePlayer();
    DoHyperspaceActivity* activity = Make();
    activity->StartAll();
    ASSERT_TRUE(Frames([&] { return flow_.reports != 0; }));
    EXPECT_EQ(flow_.reason, c.reason);
    EXPECT_EQ(flow_.disconnectType, c.type);
    EXPECT_FALSE(activity->IsBlocking());
    // A refused activity must also leave the update list, not merely stop blocking.
    EXPECT_EQ(activity->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kNone));
    EXPECT_TRUE(kilnstar_.asks.empty()) << "the jump goes no further";
    EXPECT_EQ(player->sets, 0);
    // One report for each refusal, even though several frames may have run before it came.
    EXPECT_EQ(flow_.reports, 1);
    activity->StopAll();
    activity->Destroy();
  }
}

TEST_F(DoHyperspaceTest, WithoutACommanderTheWebApiDoesNotHearOfTheJump) {
  const struct {
    // The first row has a commander that the web API does not keep, the second has no commander id
    // and the third has no character at all.
    bool player, server, hasId;
  } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << c.server << c.hasId);
    kilnstar_.asks.clear();
    Serve();
    // Clears the character left by the row before, which the last row depends on.
    players_.character.Reset();
    if (c.player) LivePlayer(c.server, c.hasId);
    DoHyperspaceActivity* activity = Make();
    activity->StartAll();
    EXPECT_FALSE(activity->RequestSent());
    // A single frame is enough, since no reply has to be waited for.
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
    if (c.player) {
      ASSERT_EQ(kilnstar_.asks.size(), 1u) << "asked on the first update";
      EXPECT_EQ(kilnstar_.asks[0].mode, 0u);
      EXPECT_EQ(kilnstar_.asks[0].address, kSystemPart);
    } else {
      EXPECT_TRUE(kilnstar_.asks.empty()) << "no character, no destination";
      // Without a destination there is nothing to ask for, so the activity stays in its waiting
      // state and neither finishes nor disconnects.
      EXPECT_TRUE(activity->IsBlocking());
    }
    // The server is running in every row, so an empty list means that nothing was sent and not
    // that nobody was listening.
    EXPECT_TRUE(server_->Requests().empty());
    activity->StopAll();
    activity->Destroy();
  }
}

TEST_F(DoHyperspaceTest, AnyDisconnectReasonEndsTheBlock) {
  Serve();
  // A player without a web commander keeps the request out of the picture, so the disconnect below
  // is the only thing that can end the block.
  LivePlayer(false, false);
  DoHyperspaceActivity* activity = Make();
  activity->StartAll();
  EXPECT_TRUE(activity->IsBlocking());
  // Reported by the test and not by the activity, which has to notice a disconnect that it did not
  // cause.
  flow_.ReportDisconnect("Lost the server", 3);
  EXPECT_FALSE(activity->IsBlocking());
  EXPECT_FALSE(activity->IsPlaced());
  activity->StopAll();
  // Checked between the two calls: StopAll has to take the activity off the update list, and its
  // slot can no longer be read once it is destroyed.
  EXPECT_EQ(activity->slot_.GetState(), static_cast<uint32_t>(SubscriberSlot::kNone));
  activity->Destroy();
}

}  // namespace
}  // namespace travel_test
