// The flow's activities that talk to the web API, over a loopback peer.
// ClearGame: the deletion request it sends, what a deletion does to the
// commander (the stored commander reset on a live object, the data dropped,
// the reply taken as the new document) and the states and telemetry of a
// deletion and of a refusal. QuitApplication: the logout of a logged-in
// user, sent without waiting, and the quit either way. EnterLocation
// online: the server list asked for a changed match-making choice only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/code_state_machine.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/location_manager.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/raw_peer.h"
#include "tests/engine/webservices/web_api_fakes.h"

namespace flow_requests_test {
namespace {

using object_test::ObjectWorld;
using oWeb::test::FakeLogin;
using oWeb::test::FakeTelemetry;
using oWeb::test::RawPeer;
using oWeb::test::WaitUntil;

// What happened to the commander, in order.
std::vector<std::string>* gCalls = nullptr;

// One component carries both interfaces a deletion needs from the commander: the id that turns up
// in the request as cmdrId=42, and the Reset that is logged. Reset writes through gCalls without a
// check, so the pointer has to be set before a deletion starts.
class StoredProbe final : public ComponentBase, public IStoredCommander, public IPlayerCharacter {
 public:
  StoredProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Both interfaces go through the same call with the clearing flag passed on unchanged, so they
  // are entered and withdrawn together.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStoredCommander>(registry, this, clearing);
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  void Reset() override { gCalls->push_back("reset"); }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return 42; }
};

// Logs the two calls a deletion makes on the service, in the same list as StoredProbe, so their
// order relative to the reset can be compared. Releasing changes no handle here, which lets the
// same live commander serve the next case.
class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return commander; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  void ReleaseCommanderObject() override { gCalls->push_back("release"); }
  // The document's text goes into the log entry, so one comparison checks both what was taken and
  // when. Returning true reports the document as accepted.
  bool TakeCommanderDocument(const oStringA& document) override {
    gCalls->push_back(std::string("take ") + document.Text());
    return true;
  }
  GameObjectHandle commander;
};

class Machine final : public ICodeStateMachine {
 public:
  int32_t GetRunState() const override { return 0; }
  bool GoToStateByName(const char*) override { return false; }
  // Keeps the pointer and does not read through it. That matters because the addresses handed out
  // by State() are zeroed arena words, not built state records.
  bool GoToState(const StateRecord* state) override {
    went.push_back(state);
    return true;
  }
  const StateRecord* GetCurrentState() const override { return nullptr; }
  void Hold() override {}
  const char* GetCurrentStateName() const override { return nullptr; }
  std::vector<const StateRecord*> went;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ClearApplicationFlag() override { ++cleared; }
  bool IsOnline() const override { return online; }
  uint32_t GetMatchMakingMode() const override { return mode; }
  int cleared = 0;
  bool online = false;
  uint32_t mode = 0;
};

// No locations: the destination never goes live.
class NoLocations final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  // The caller's handle is left as it came, so a destination asked for here stays unset.
  void GetLocation(GameObjectHandle*, uint32_t) const override {}
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The fields leave as void* without a cast to the interface first. This holds for Machine,
  // Commanders and Flow because the interface is their single base; an owner with several bases
  // needs the static_cast that MovieOwner uses.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ICodeStateMachine>()) return machine;
    if (id == InterfaceIdFor<ICommanderDataService>()) return commanders;
    if (id == InterfaceIdFor<oWeb::IWebApiLogin>()) return login;
    if (id == InterfaceIdFor<oWeb::ITelemetry>()) return telemetry;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    if (id == InterfaceIdFor<ILocationManager>()) return locations;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  Machine* machine = nullptr;
  Commanders* commanders = nullptr;
  FakeLogin* login = nullptr;
  FakeTelemetry* telemetry = nullptr;
  Flow* flow = nullptr;
  ILocationManager* locations = nullptr;
};

class FlowRequestsWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The handler reads status_ and reply_ when a request arrives, so a case picks its answer by
    // setting the two fields before it starts the activity.
    peer_ = std::make_unique<RawPeer>([this](int fd, const std::string&) {
      const std::string body = reply_;
      // Content-Length is counted from the copied body: "<reply>fresh</reply>" gives 20. The
      // length and the text sent therefore agree even when a case changes reply_.
      RawPeer::SendText(fd, "HTTP/1.1 " + status_ + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
    });
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), peer_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back by Release in TearDown. login_ gets the same raw
    // pointer on the next line.
    connection_->AddRef();
    login_.connection = connection_;
    // The block has to come from the arena, since the activity's parameters name the states by
    // Ptr32 offsets. Its eight words have room for the addresses State(1) and State(2), at bytes 8
    // and 16.
    memory_ = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(32, 16));
    ASSERT_NE(memory_, nullptr);
    std::memset(memory_, 0, 32);
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Commander"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("StoredProbe", &byte, 1));
    live_ = Create(*prototypes_.back());
    GameObject* commander = GameObject::FromHandle(live_);
    ASSERT_NE(commander, nullptr);
    commander->GoLive();
    // GoLive does not finish the change by itself; passes run until the handle reports live. The
    // assertion after it tells a timeout from success.
    PassUntil([&] { return live_.IsLive(); });
    ASSERT_TRUE(live_.IsLive());
    owner_.machine = &machine_;
    owner_.commanders = &commanders_;
    owner_.login = &login_;
    owner_.telemetry = &telemetry_;
    owner_.flow = &flow_;
    owner_.locations = &locations_;
    // Set last, so creating the commander and taking it live must not call Reset, which would
    // write through a null pointer.
    gCalls = &calls_;
  }
  // The peer goes first because its handler uses status_ and reply_ of this object. The connection
  // and the arena block follow while the base fixture's world still stands.
  void TearDown() override {
    gCalls = nullptr;
    peer_.reset();
    connection_->Release();
    ResourceArena::Get()->Free(memory_);
    ObjectWorld::TearDown();
  }
  const StateRecord* State(int n) const { return reinterpret_cast<const StateRecord*>(memory_ + 2 * n); }

  // Starts a ClearGame and runs frames until it no longer blocks (the
  // deadline only guards a hang).
  void Run() {
    // Word 0 is the key, word 1 the state for a deletion and word 2 the state for a refusal. The
    // offsets name the same addresses as State(1) and State(2), which is what lets went be
    // compared by pointer.
    const std::vector<uint32_t> block = {ClearGame::kFactoryKey, Ptr32<const uint32_t>(memory_ + 2).Offset(),
                                         Ptr32<const uint32_t>(memory_ + 4).Offset()};
    Activity* activity = FindActivityFactory(ClearGame::kFactoryKey)->Create(&owner_, block.data(), 3);
    ASSERT_NE(activity, nullptr);
    activity->StartAll();
    EXPECT_TRUE(activity->IsBlocking());
    float dt = 1.0f / 60.0f;
    // Every poll runs one frame, so the activity gets its chance to take up the peer's answer
    // while the test waits.
    EXPECT_TRUE(WaitUntil([&] {
      gFrameUpdateHub.Run(&dt);
      return !activity->IsBlocking();
    }));
    activity->StopAll();
    activity->Destroy();
  }

  GameFlowActivityTypes types_;
  ComponentType<StoredProbe> probeType_{"StoredProbe", 4};
  std::unique_ptr<RawPeer> peer_;
  oWeb::HttpClient client_;
  FakeLogin login_;
  oWeb::WebApiConnection* connection_ = nullptr;
  std::string status_ = "200 OK";
  std::string reply_;
  uint32_t* memory_ = nullptr;
  GameObjectHandle live_;
  std::vector<std::string> calls_;
  Machine machine_;
  Commanders commanders_;
  FakeTelemetry telemetry_;
  Flow flow_;
  NoLocations locations_;
  Owner owner_;
};

TEST_F(FlowRequestsWorld, ADeletionResetsTheCommanderAndTakesTheReplyARefusalChangesNothing) {
  struct Case {
    const char* name;
    const char* status;
    bool liveCommander;
    // The query up to "&machineId=". With no commander the id part is left out but the separator
    // stays, so the request line reads "savegame?&fullDelete=1&machineId=".
    const char* query;
    int state;  // 1 deleted, 2 refused
    std::vector<std::string> calls;
    const char* event;
  } cases[] = {
      {"deleted",
       "200 OK",
       true,
       "cmdrId=42&fullDelete=1",
       1,
       {"reset", "release", "take <reply>fresh</reply>"},
       "type=success"},
      // Without a live commander there is neither an id nor a stored
      // commander to reset.
      {"deleted without a commander object",
       "200 OK",
       false,
       "&fullDelete=1",
       1,
       {"release", "take <reply>fresh</reply>"},
       "type=success"},
      {"refused", "404 Not Found", true, "cmdrId=42&fullDelete=1", 2, {}, "type=failure"},
  };
  // The peer's list keeps growing over the cases; this counts the requests already checked and so
  // indexes the new one.
  size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    reply_ = "<reply>fresh</reply>";
    commanders_.commander = c.liveCommander ? live_ : GameObjectHandle();
    calls_.clear();
    machine_.went.clear();
    telemetry_.events.clear();
    Run();
    const std::vector<std::string> seen = peer_->Requests();
    ASSERT_EQ(seen.size(), requests + 1);  // one attempt: 404 is final
    const std::string line = seen[requests].substr(0, seen[requests].find("\r\n"));
    // rfind with position 0 can match at the start alone, so a result of 0 means "begins with".
    // The machine id's value is left open.
    EXPECT_EQ(line.rfind(std::string("DELETE /1.5/vantor/commander/savegame?") + c.query + "&machineId=", 0), 0u)
        << line;
    ++requests;
    EXPECT_EQ(calls_, c.calls);
    // Comparing the whole list also checks that there was exactly one transition.
    EXPECT_EQ(machine_.went, std::vector<const StateRecord*>{State(c.state)});
    using Events = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(telemetry_.events, (Events{{3385515642u, c.event}}));
  }
}

TEST_F(FlowRequestsWorld, QuittingLogsALoggedInUserOutWithoutWaitingAndQuitsEitherWay) {
  for (const bool loggedIn : {true, false}) {
    SCOPED_TRACE(loggedIn);
    login_.loggedIn = loggedIn;
    flow_.cleared = 0;
    const size_t before = peer_->Requests().size();
    Activity* quit = FindActivityFactory(QuitApplication::kFactoryKey)->Create(&owner_, nullptr, 0);
    quit->StartAll();
    EXPECT_EQ(flow_.cleared, 1);
    // Blocking is checked right after the start, and the activity is destroyed before the request
    // is awaited, so the logout has to reach the peer without its activity.
    EXPECT_TRUE(quit->IsBlocking());
    quit->StopAll();
    quit->Destroy();
    if (loggedIn) {
      // Arrival can be waited for, absence cannot. The pass without a login is therefore covered
      // by the total of one request after the loop.
      ASSERT_TRUE(WaitUntil([&] { return peer_->Requests().size() > before; }));
      const std::string request = peer_->Requests()[before];
      EXPECT_EQ(request.rfind("PUT /1.5/vantor/user/logout?", 0), 0u) << request;
      EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "");
    }
  }
  // Nothing more was sent for the user who was not logged in.
  EXPECT_EQ(peer_->Requests().size(), 1u);
}

TEST_F(FlowRequestsWorld, EnteringOnlineAsksForServersOnlyForAChangedChoice) {
  struct Case {
    const char* name;
    const char* status;
    const char* note;  // after the request's end
  } cases[] = {{"a list without servers", "200 OK", "Solo: "}, {"a failed list", "404 Not Found", "Solo: nope"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last choice outlives an activity. Without the reset, the second case would find its
    // choice unchanged and ask for no list.
    EnterLocation::ResetLastChoice();
    flow_.online = true;
    flow_.mode = 0;
    status_ = c.status;
    reply_ = std::string(c.status) == "200 OK" ? "<reply><servers/></reply>" : "nope";
    const size_t before = peer_->Requests().size();
    const std::vector<uint32_t> block = {EnterLocation::kFactoryKey, 0, 0};
    auto* enter =
        static_cast<EnterLocation*>(FindActivityFactory(EnterLocation::kFactoryKey)->Create(&owner_, block.data(), 3));
    enter->StartAll();
    ASSERT_TRUE(WaitUntil([&] { return peer_->Requests().size() > before; }));
    const std::string request = peer_->Requests()[before];
    EXPECT_EQ(request.rfind("GET /1.5/vantor/server/list?protocol=24708&solo=1&machineId=", 0), 0u) << request;
    // No pass has run since the start, so the step is still under way (1) even if the reply has
    // already arrived; 2 means completed.
    EXPECT_EQ(enter->Step(1).status, 1u);
    // The list's end completes the step, and entering goes on either way.
    EXPECT_TRUE(WaitUntil([&] {
      // Drives this one activity directly rather than through the frame hub.
      enter->RunPass(1.0f / 60.0f);
      return enter->Step(1).status == 2;
    }));
    EXPECT_STREQ(enter->Note().Text(), c.note);
    enter->StopAll();
    enter->Destroy();

    // The same choice again: no list, "noswitch; ".
    enter =
        static_cast<EnterLocation*>(FindActivityFactory(EnterLocation::kFactoryKey)->Create(&owner_, block.data(), 3));
    enter->StartAll();
    // Completed within StartAll, with no pass run, because the choice equals the one the first
    // entry left behind.
    EXPECT_EQ(enter->Step(1).status, 2u);
    EXPECT_STREQ(enter->Note().Text(), "Solo: noswitch; ");
    enter->StopAll();
    enter->Destroy();
    EXPECT_EQ(peer_->Requests().size(), before + 1);
  }
  // Leaves no remembered choice to tests that run later in the same process.
  EnterLocation::ResetLastChoice();
}

}  // namespace
}  // namespace flow_requests_test
