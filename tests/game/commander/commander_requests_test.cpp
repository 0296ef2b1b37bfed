// The character's own web requests against the stand-in web API serving the
// stand-in commander store (commander 42): crimes with their fields in
// order, each reply correcting its own provisional amounts; the statistics
// and the death report; the danger report of the ship's danger state; and
// the peer identity adopted once the ship exists, a mismatch reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_requests.h"
#include "game/interfaces/player_peer_record.h"
#include "game/interfaces/ship_danger_state.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace commander_requests_test {

using object_test::ObjectWorld;
using oWeb::test::FakeLogin;
using oWeb::test::WaitUntil;

// A ship whose danger state the test sets.
class DangerShip final : public ComponentBase, public IShipDangerState {
 public:
  DangerShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Registered under IShipDangerState, so a query for that interface on the ship's object finds
    // this component; MakeShip uses the same query to get it back.
    RegisterInterface<IShipDangerState>(registry, this, clearing);
  }
  bool IsInDanger() const override { return inDanger; }
  bool inDanger = false;
};

// Keeps the coded events as plain strings in the order they were posted and drops the PostEvent
// kind, so the counts in the tests cover PostEventCode alone.
class RecordingTelemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override { events.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::pair<uint32_t, std::string>> events;
};

// Fixture that joins a real WebApiConnection to an in-process server over loopback. A test calls a
// method on character_, runs frames so that replies are taken in, then compares three views: the
// character's own state, the requests the server recorded and the contents of store_.
class CommanderRequestWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the adopted permits are symbols
    std::string error;
    std::unique_ptr<standin_store::Store> seed = standin_store::Store::Load(STANDIN_PILOT_SEED, &error);
    ASSERT_NE(seed, nullptr) << error;
    // The store under test is built from a snapshot of the seed; the seed object itself is gone
    // when SetUp returns.
    store_ = std::make_unique<standin_store::Store>(seed->Snapshot());
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.store = store_.get();
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // This reference is the fixture's own, given back by Release() in TearDown; connection_ is a
    // raw pointer and frees nothing by itself.
    connection_->AddRef();
    login_.connection = connection_;
    global_.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&login_));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    // The raw pointer stays valid when MakeShip adds to prototypes_: growing the vector moves the
    // unique_ptrs, not the prototypes they own.
    characterPrototype_ = prototypes_.back().get();
    // A fatal assertion inside MakeCharacter returns only from MakeCharacter; this wrapper makes
    // SetUp stop too, so that it does not go on with a null character_.
    ASSERT_NO_FATAL_FAILURE(MakeCharacter());
  }
  // A new commander 42 character becomes the one the test drives.
  void MakeCharacter() {
    // Can be called again within a test: character_ then points to the new object, and adoption
    // state held by the previous character does not carry over.
    GameObject* object = GameObject::FromHandle(Create(*characterPrototype_));
    ASSERT_NE(object, nullptr);
    object->GoLive();
    character_ = static_cast<CharacterComponent*>(object->QueryInterface(InterfaceIdFor<CharacterComponent>()));
    ASSERT_NE(character_, nullptr);
    character_->SetName(oStringA("STAND-IN PILOT"));
    character_->SetCommanderId(42);
    character_->SetKind(1);
  }
  void TearDown() override {
    // The server goes first, while the store it was given a raw pointer to still exists. The
    // symbol table is given up last, after the base fixture's teardown, mirroring SetUp, where it
    // was acquired after the base fixture was ready.
    server_.reset();
    connection_->Release();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Runs frames until done() holds (a hang guard only).
  template <class Done>
  bool Frames(Done done) {
    // done() is asked after the frame's work, so one frame runs even if the condition already
    // holds. Frame() depends on this: its condition is true at once, and the frame has still been
    // run.
    return WaitUntil([&] {
      float seconds = 0.016f;
      system_->RunPass(seconds);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
      return done();
    });
  }
  void Frame() {
    Frames([] { return true; });
  }
  // A request's own fields: the query before the session fields the
  // transport appends.
  static std::string OwnFields(const std::string& query) { return query.substr(0, query.find("&machineId=")); }
  std::vector<webapi_standin::RecordedRequest> RequestsTo(const std::string& method, const std::string& path) {
    std::vector<webapi_standin::RecordedRequest> picked;
    for (webapi_standin::RecordedRequest& request : server_->Requests()) {
      // The path must match exactly, so asking for "1.5/vantor/commander" does not pick up the
      // stats or death requests whose paths begin the same way.
      if (request.method == method && request.path == path) picked.push_back(std::move(request));
    }
    return picked;
  }
  DangerShip* MakeShip() {
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    // EXPECT is used here because gtest's ASSERT macros cannot be used in a function that returns
    // a value; callers check the returned pointer with ASSERT_NE instead.
    EXPECT_TRUE(prototypes_.back()->AddComponent("DangerShip", &byte, 1));
    ship_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(ship_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    // The ship is handed to the character only after passes have made its handle live.
    PassUntil([&] { return ship_.IsLive(); });
    EXPECT_TRUE(ship_.IsLive());
    character_->SetCurrentShip(ship_);
    // The query yields the address of the IShipDangerState part, which is the second base of
    // DangerShip and need not share the object's address. The inner cast names that part first, so
    // that the outer one can adjust the pointer to the whole component.
    return static_cast<DangerShip*>(
        static_cast<IShipDangerState*>(object->QueryInterface(InterfaceIdFor<IShipDangerState>())));
  }

  std::unique_ptr<standin_store::Store> store_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  RecordingTelemetry telemetry_;
  oWeb::WebApiConnection* connection_ = nullptr;
  // The names must equal those passed to AddComponent. As members these exist before SetUp builds
  // the first prototype.
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<DangerShip> shipType_{"DangerShip", 4};
  const ObjectPrototype* characterPrototype_ = nullptr;
  CharacterComponent* character_ = nullptr;
  GameObjectHandle ship_;
};

// Two crimes against one faction: each is its own request, sends its fields
// in order (the victim's faction left out when it is the "no faction"
// value), and the store's answer replaces only that crime's provisional
// amount (murder: a 1000 bounty for the provisional 300; illegal cargo: a
// 300 fine for the provisional 50).
TEST_F(CommanderRequestWorld, EachCrimeIsSentWithItsFieldsAndItsReplyCorrectsItsOwnAmounts) {
  // The two numbers after the crime's name are the fine and the bounty: murder brings 0 and 300,
  // illegal cargo 50 and 0. The next two are the faction and minor faction, and the last is the
  // victim's faction.
  character_->CommitCrime(oStringA("murder"), 0, 300, 5, 6, 0xFFFFFFFFFFFFFFFEull);
  character_->CommitCrime(oStringA("illegalCargo"), 50, 0, 5, 6, 9);
  EXPECT_EQ(character_->PendingCrimeCount(), 2u);
  // Read before any frame has run, so these are still the provisional amounts.
  EXPECT_EQ(character_->GetBounty(5, true), 300u);
  EXPECT_EQ(character_->GetFine(5, true).value, 50u);
  ASSERT_TRUE(Frames([&] { return character_->PendingCrimeCount() == 0; }));
  // Replies that were added instead of replacing would give 1300 here and 350 for the fine.
  EXPECT_EQ(character_->GetBounty(5, true), 1000u);
  EXPECT_EQ(character_->GetFine(5, true).value, 300u);
  EXPECT_EQ(character_->GetFineTotal(), 300u);

  std::vector<webapi_standin::RecordedRequest> crimes = RequestsTo("PUT", "1.5/vantor/crime/commit");
  ASSERT_EQ(crimes.size(), 2u);
  std::vector<std::string> queries = {OwnFields(crimes[0].query), OwnFields(crimes[1].query)};
  // The two requests may arrive in either order. Their queries are alike up to the crime type, so
  // sorting puts illegalCargo before murder.
  std::sort(queries.begin(), queries.end());
  EXPECT_TRUE(std::regex_match(queries[0], std::regex(R"(cmdrId=42&factionId=5&minorFactionId=6&crimeType=)"
                                                      R"(illegalCargo&victimFactionId=9&uid=[0-9]+)")))
      << queries[0];
  EXPECT_TRUE(std::regex_match(queries[1], std::regex(R"(cmdrId=42&factionId=5&minorFactionId=6&crimeType=murder)"
                                                      R"(&uid=[0-9]+)")))
      << queries[1];
  EXPECT_NE(crimes[0].fields["uid"], crimes[1].fields["uid"]);
}

TEST_F(CommanderRequestWorld, StatisticsComeFromTheServerAndADeathWithoutKillerSendsOnlyTheCommander) {
  character_->RequestStatsUpdate();
  // The age is below zero until statistics have arrived, which makes it the sign that the reply
  // was taken.
  ASSERT_TRUE(Frames([&] { return character_->StatsAge() >= 0.0f; }));
  const std::vector<StatGroup>& groups = character_->GetStatGroups();
  ASSERT_EQ(groups.size(), 2u);  // the medals are not a statistics group
  EXPECT_EQ(std::string(groups[0].title.Text()), "$stat_group_exploration;");
  ASSERT_EQ(groups[0].lines.size(), 2u);
  EXPECT_EQ(std::string(groups[0].lines[1].label.Text()), "$stat_systemsVisited;");
  EXPECT_EQ(std::string(groups[0].lines[1].value.Text()), "$UNIT:#value=1;");
  EXPECT_EQ(std::string(groups[1].lines[0].value.Text()), "$PRICE:#value=0;");
  const std::vector<webapi_standin::RecordedRequest> stats = RequestsTo("GET", "1.5/vantor/commander/stats");
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(OwnFields(stats[0].query), "cmdrId=42");

  // An empty handle stands for a death without a killer, so neither the query nor the body may
  // carry anything about one.
  character_->ReportDeath(GameObjectHandle());
  bool succeeded = false;
  ASSERT_TRUE(Frames([&] { return character_->PollDeathRequest(&succeeded); }));
  EXPECT_TRUE(succeeded);
  const std::vector<webapi_standin::RecordedRequest> deaths = RequestsTo("PUT", "1.5/vantor/commander/death");
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(OwnFields(deaths[0].query), "cmdrId=42");
  EXPECT_EQ(deaths[0].body, "");
}

// The ship's danger state goes to the server when it changes, and only
// then; the store keeps what was reported.
TEST_F(CommanderRequestWorld, AChangedDangerStateIsReportedOnce) {
  DangerShip* ship = MakeShip();
  ASSERT_NE(ship, nullptr);
  // A first frame with the ship out of danger must send nothing; a report here would add a second
  // "inDanger=0" to the bodies compared at the end.
  Frame();
  EXPECT_FALSE(character_->GetReportedDanger());
  ship->inDanger = true;
  Frame();
  EXPECT_TRUE(character_->GetReportedDanger());
  // Waits without running frames: the report is already on its way and needs no further frame to
  // reach the store. It also has to land before the state changes again below.
  ASSERT_TRUE(WaitUntil([&] { return store_->Snapshot().FindCommander(42)->inDanger; }));
  // The state is unchanged over these frames, so a report sent per frame would show up as extra
  // "inDanger=1" bodies.
  for (int frame = 0; frame < 5; ++frame) Frame();
  ship->inDanger = false;
  ASSERT_TRUE(Frames([&] { return !store_->Snapshot().FindCommander(42)->inDanger; }));
  std::vector<std::string> bodies;
  for (const webapi_standin::RecordedRequest& report : RequestsTo("PUT", "1.5/vantor/commander")) {
    EXPECT_EQ(OwnFields(report.query), "cmdrId=42");
    bodies.push_back(report.body);
  }
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"inDanger=0", "inDanger=1"}));
}

// Without a commander id (or as the placeholder kind) nothing is reported,
// though the state is kept.
TEST_F(CommanderRequestWorld, ThePlaceholderKeepsItsDangerStateToItself) {
  character_->SetKind(0);
  DangerShip* ship = MakeShip();
  ASSERT_NE(ship, nullptr);
  ship->inDanger = true;
  Frame();
  EXPECT_TRUE(character_->GetReportedDanger());
  // A request that does go out afterwards shows the danger report never did.
  character_->SetKind(1);
  character_->AskForStatsUpdate();
  character_->RequestStatsUpdate();
  ASSERT_TRUE(Frames([&] { return !RequestsTo("GET", "1.5/vantor/commander/stats").empty(); }));
  // The ship was still in danger while frames ran with kind 1, so this also shows that a state
  // noted as the placeholder is not sent later just because the kind changed.
  EXPECT_TRUE(RequestsTo("PUT", "1.5/vantor/commander").empty());
}

// Each case walks one new character through the conditions for adoption: a record that is not
// ready, a ready record without a ship, then both. The flag may rise only at the last step.
TEST_F(CommanderRequestWorld, ThePeerIdentityIsAdoptedOnceTheShipExistsAndAMismatchIsReported) {
  struct Case {
    const char* what;
    const char* name;
    uint64_t id;
    bool hasMachine;
    const char* report;  // null: none
    const char* shown;
  };
  // An id of all ones means the peer has no commander: the flag is still raised, but the character
  // keeps its own name, takes no permits and reports nothing, even though the name differs.
  const Case cases[] = {
      {"the same identity", "STAND-IN PILOT", 42, true, nullptr, "STAND-IN PILOT"},
      {"another name", "Joe", 42, true,
       "&id1=42&name1_16=5354414E442D494E2050494C4F54&id2=42&name2_16=4A6F65&ip=2130706433&srv=167772162", "Joe"},
      {"another id, no machine", "STAND-IN PILOT", 43, false,
       "&id1=42&name1_16=5354414E442D494E2050494C4F54&id2=43&name2_16=5354414E442D494E2050494C4F54&ip=0&srv=167772162",
       "STAND-IN PILOT"},
      {"no commander", "Joe", ~0ull, true, nullptr, "STAND-IN PILOT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(MakeCharacter());
    telemetry_.events.clear();
    auto record = std::make_shared<PlayerPeerRecord>();
    record->name = oStringA(c.name);
    record->commanderId = c.id;
    record->hasMachine = c.hasMachine;
    // The report writes addresses as decimal numbers: 0x7F000001 becomes ip=2130706433 and
    // 0x0A000002 becomes srv=167772162. With hasMachine false the ip is 0 although this field is
    // set, while srv is still sent.
    record->machineAddress = 0x7F000001;
    record->serverAddress = 0x0A000002;
    record->permitNames = {oStringA("StandInPermitA"), oStringA("StandInPermitB")};
    // The record is shared, not handed over: the changes made through this pointer further down,
    // to ready and to the name, are meant to be seen by the character.
    character_->SetPeerRecord(record);
    Frame();
    EXPECT_FALSE(character_->GetIdentityFlag());  // not ready yet
    record->ready = true;
    Frame();
    EXPECT_FALSE(character_->GetIdentityFlag());  // no ship yet
    ASSERT_NE(MakeShip(), nullptr);
    Frame();
    EXPECT_TRUE(character_->GetIdentityFlag());
    EXPECT_EQ(std::string(character_->GetCommanderName().Text()), c.shown);
    if (c.report == nullptr) {
      EXPECT_TRUE(telemetry_.events.empty());
      // A matching identity still brings its two permits; only the case without a commander leaves
      // the list empty.
      EXPECT_EQ(character_->GetPeerPermits().size(), c.id == ~0ull ? 0u : 2u);
    } else {
      ASSERT_EQ(telemetry_.events.size(), 1u);
      EXPECT_EQ(telemetry_.events[0].first, 0xF4F1818Eu);
      EXPECT_EQ(telemetry_.events[0].second, c.report);
      ASSERT_EQ(character_->GetPeerPermits().size(), 2u);
      EXPECT_STREQ(character_->GetPeerPermits()[1].Text(), "StandInPermitB");
    }
    // Adopted once: a later record changes nothing.
    record->name = oStringA("Later");
    Frame();
    EXPECT_EQ(std::string(character_->GetCommanderName().Text()), c.shown);
    EXPECT_LE(telemetry_.events.size(), 1u);
  }
}

}  // namespace commander_requests_test
