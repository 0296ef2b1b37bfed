// A station's missions: ready once its system is made; list requests keyed
// by the station's id and system, each replaced request withdrawn; the one
// accept sent on its behalf and its answer; the hand-in offers with their
// listeners told of every change; both requests withdrawn with the station;
// the station's mission board reading all three through the station.
#include "game/stations/modules/station_missions_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/location.h"
#include "game/missions/mission_board.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace station_missions_test {
namespace {

// Fits below bit 55, so it can share one 64-bit word with the bits that GetBodyAddress sets above
// it.
constexpr uint64_t kSystem = 12345;

// The station's place: a body of system kSystem.
class StationPlace final : public ComponentBase, public ILocation {
 public:
  StationPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // 37 shifted up by 55 sets bits 55, 57 and 60, all above the system's number. The first test
  // expects exactly 12345 to be asked for, so a component that passed the address on unmasked
  // would fail there.
  uint64_t GetBodyAddress() const override { return (uint64_t{37} << 55) | kSystem; }
};

// Answers a lookup of any address with whatever system the test has set. While the pointer is null
// the station gets an empty ref, which is how a test keeps it without a system. The addresses are
// kept in order, so a test can check how often it was asked as well as for what.
class OneSystem final : public KilnstarStub {
 public:
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    asked.push_back(address.Value());
    return StarSystemRef(system);
  }
  StarSystem* system = nullptr;
  std::vector<uint64_t> asked;
};

// The mission service: records the station's calls and keeps the listeners
// it was given, to answer them.
class RecordingService final : public IMissionRegistry {
 public:
  void QueueMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  void WithdrawMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  MissionPanelListing AddPanelEntry(MissionPanelEntry*) override { return MissionPanelListing(); }
  void RemovePanelEntry(MissionPanelEntry*) override {}
  uint32_t GetPanelEntryCount() const override { return 0; }
  void AbandonMission(uint64_t) override {}
  void AbandonMissionByCargo(uint64_t) override {}
  oStringA GetPanelEntryTitle(uint64_t) const override { return oStringA(); }
  std::vector<uint64_t> GetMissionIdsNaming(const oStringA&) const override { return {}; }
  std::vector<oStringA> GetMissionObjectNames() const override { return {}; }
  std::vector<oStringA> GetMissionObjectNamesFor(uint64_t) const override { return {}; }
  // The serial goes up before the call returns, so ListSerial() read right afterwards is the
  // number of this request. Only the newest listener is kept.
  void RequestMissionList(MissionListListener* listener, uint32_t a, uint32_t b, uint64_t c) override {
    list = listener;
    ++serial;
    calls.push_back("list " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  uint8_t ListSerial() const override { return serial; }
  // Only logged: the listener stays in list, so a test can still answer through it after a
  // withdrawal.
  void FinishListRequest(uint8_t finished) override { calls.push_back("finish " + std::to_string(finished)); }
  void AddPendingAccept(MissionAcceptListener* listener, const MissionItemRecord& record) override {
    accepts.push_back(listener);
    calls.push_back("accept " + std::string(record.name.Text()));
  }
  // Takes out at most one match, so a listener that was pushed twice stays in once. "remove" is
  // logged even when nothing matched.
  void RemovePendingAccept(MissionAcceptListener* listener) override {
    const auto found = std::find(accepts.begin(), accepts.end(), listener);
    if (found != accepts.end()) accepts.erase(found);
    calls.push_back("remove");
  }
  void RegisterMissionObject(IMissionObject*) override {}
  void UnregisterMissionObject(IMissionObject*) override {}
  void AddMissionListener(IMissionObject*, uint64_t) override {}
  void RemoveMissionListener(IMissionObject*, uint64_t) override {}

  MissionListListener* list = nullptr;
  // Oldest first, so back() is the accept sent last.
  std::vector<MissionAcceptListener*> accepts;
  // Starts at 40, so the first list request of a test is number 41, the second 42 and so on; the
  // "finish" lines below count on this.
  uint8_t serial = 40;
  std::vector<std::string> calls;
};

// Keeps the kinds in the order told. The hand-in test shows 0 for an added offer and 1 for a
// removal.
class RecordingListener final : public IStationMissionsListener {
 public:
  void OnEntriesChanged(uint32_t kind) override { kinds.push_back(kind); }
  std::vector<uint32_t> kinds;
};

class StationMissionsTest : public object_test::ObjectWorld {
 protected:
  // Both services are registered before a test body makes a station. Level 2 together with Link()
  // is what the readiness test below finds to be enough, so stations made with the defaults can go
  // live.
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&systems_));
    global_.Register(InterfaceIdFor<IMissionRegistry>(), static_cast<IMissionRegistry*>(&service_));
    system_.SetGenerated(2);
    system_.Link();
    systems_.system = &system_;
  }
  // With live false the station is left before GoLive, for tests that call the readiness phase by
  // hand or have no system to give it. The checks are EXPECT because ASSERT needs a function that
  // returns void.
  GameObjectHandle MakeStation(bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationPlace", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponent(StationMissionsComponent::kClassName, nullptr, 0));
    const GameObjectHandle station = Create(*prototypes_.back());
    if (live) {
      GameObject::FromHandle(station)->GoLive();
      PassUntil([&] { return station.IsLive(); });
      EXPECT_TRUE(station.IsLive());
    }
    return station;
  }
  // The downcast holds only because the fixture's stations get IStationMissions from
  // StationMissionsComponent; another implementer on the prototype would make it invalid.
  static StationMissionsComponent* Of(const GameObjectHandle& station) {
    return static_cast<StationMissionsComponent*>(station.GetInterfacePlain<IStationMissions>());
  }
  // The log line one list request should leave: the id's low 32 bits, its high 32 bits, then the
  // address of system_ itself, not kSystem. An id of 0x0000000500000003 gives "list 3 5 " and that
  // address.
  std::string ListCall(const GameObjectHandle& station) const {
    const uint64_t id = station.GetId();
    return "list " + std::to_string(static_cast<uint32_t>(id)) + " " + std::to_string(id >> 32) + " " +
           std::to_string(system_.Address().Value());
  }
  static MissionOffer Offer(const char* key) {
    MissionOffer offer;
    offer.missionKey = oStringA(key);
    return offer;
  }

  OneSystem systems_;
  RecordingService service_;
  StarSystem system_{nullptr, SystemRequestRef(), 0};
  // MakeStation adds the component by this same name, so the two strings must change together.
  ComponentType<StationPlace> placeType_{"StationPlace", 4};
  ComponentType<StationMissionsComponent> missionsType_{StationMissionsComponent::kClassName, 4};
};

TEST_F(StationMissionsTest, ReadyOnceTheStationsSystemIsMade) {
  struct Case {
    const char* what;
    bool held;
    uint32_t level;
    bool linked;
    bool ready;
  };
  const Case cases[] = {
      {"no system", false, 2, true, false},
      {"made to level 1 only", true, 1, true, false},
      {"generated, not linked", true, 2, false, false},
      {"made and linked", true, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass of the loop only, which is why the station that may hold it is killed,
    // and the kill waited for, before the body ends.
    StarSystem system(nullptr, SystemRequestRef(), 0);
    system.SetGenerated(c.level);
    if (c.linked) system.Link();
    systems_.system = c.held ? &system : nullptr;
    systems_.asked.clear();
    const GameObjectHandle station = MakeStation(false);
    ReadinessReporter reporter(true);
    EXPECT_EQ(Of(station)->ReadinessPhase2(reporter), c.ready);
    // One readiness call makes exactly one lookup, whatever the system's state.
    EXPECT_EQ(systems_.asked, std::vector<uint64_t>{kSystem}) << "the location's system, top bits cleared";
    // Text() can be null when nothing was reported, and building a std::string from null is
    // undefined.
    const std::string text = reporter.Text().Text() != nullptr ? reporter.Text().Text() : "";
    if (c.ready) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find("Delayed by simulation unit not starting up."), std::string::npos) << text;
      // The invalid marker belongs to the missing system alone; a system that is held but
      // unfinished gives the delay text without it.
      EXPECT_EQ(text.find("<INVALID SIMULATION UNIT>") != std::string::npos, !c.held) << text;
    }
    // A held system is not asked for again.
    Of(station)->ReadinessPhase2(reporter);
    // Holding counts here, not being ready: the level 1 and the unlinked systems are asked for
    // once over both calls, the missing one twice.
    EXPECT_EQ(systems_.asked.size(), c.held ? 1u : 2u);
    GameObject::FromHandle(station)->Kill(0);
    PassUntil([&] { return !station.IsGoingLiveOrLater(); });
  }
}

TEST_F(StationMissionsTest, ListRequestsReplaceEachOtherAndKeepTheAnsweredList) {
  const GameObjectHandle station = MakeStation();
  IStationMissions* missions = Of(station);
  missions->RequestMissionList();
  missions->RequestMissionList();
  // The requests take serials 41 and 42, and only then is 41 finished, so the service has a
  // request of this station throughout the exchange.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{ListCall(station), ListCall(station), "finish 41"}))
      << "the first request is withdrawn after the second is made";

  service_.calls.clear();
  service_.list->OnMissionList({Offer("Courier"), Offer("Salvage")});
  EXPECT_TRUE(missions->HasMissionList());
  ASSERT_EQ(missions->GetMissionList().size(), 2u);
  EXPECT_STREQ(missions->GetMissionList()[1].missionKey.Text(), "Salvage");
  // Serial 42 was the one still open; the answer itself closes it, without a further call from the
  // test.
  EXPECT_EQ(service_.calls, std::vector<std::string>{"finish 42"});
  EXPECT_FALSE(missions->IsRequestPending()) << "that concerns the accept only";

  // A failed list leaves the flag cleared and the old list in place; the
  // request is withdrawn all the same.
  service_.calls.clear();
  missions->RequestMissionList();
  EXPECT_FALSE(missions->HasMissionList());
  service_.list->OnMissionListFailed();
  EXPECT_FALSE(missions->HasMissionList());
  EXPECT_EQ(missions->GetMissionList().size(), 2u);
  // The third request is serial 43. No "finish" comes before it, since 42 was closed by its
  // answer.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{ListCall(station), "finish 43"}));

  // An answered request is not withdrawn again later.
  service_.calls.clear();
  missions->RequestMissionList();
  EXPECT_EQ(service_.calls, std::vector<std::string>{ListCall(station)});
}

TEST_F(StationMissionsTest, TheAcceptsAnswerIsKept) {
  const GameObjectHandle station = MakeStation();
  IStationMissions* missions = Of(station);
  MissionItemRecord record;
  record.name = oStringA("first");
  missions->SendRequest(record);
  EXPECT_TRUE(missions->IsRequestPending());
  record.name = oStringA("second");
  missions->SendRequest(record);
  // The new accept is added before the old one is removed, the same order as for the lists.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"accept first", "accept second", "remove"}));
  EXPECT_EQ(service_.accepts.size(), 1u) << "only the newer accept is left";

  struct Answer {
    bool granted;
  };
  for (const Answer answer : {Answer{true}, Answer{false}}) {
    SCOPED_TRACE(answer.granted ? "granted" : "refused");
    // The first round answers the "second" accept still pending from above. That answer clears it,
    // so the second round has to send its own.
    if (!missions->IsRequestPending()) missions->SendRequest(record);
    // Read afresh in each round, because an answer makes the station take its listener out of this
    // vector.
    MissionAcceptListener* listener = service_.accepts.back();
    if (answer.granted) {
      listener->OnMissionAccepted();
    } else {
      listener->OnMissionAcceptFailed();
    }
    EXPECT_EQ(missions->WasRequestGranted(), answer.granted);
    EXPECT_FALSE(missions->IsRequestPending());
    EXPECT_TRUE(service_.accepts.empty()) << "the answered accept is withdrawn";
  }
}

TEST_F(StationMissionsTest, HandInOffersTellTheListenersOfEveryChange) {
  const GameObjectHandle station = MakeStation();
  IStationMissions* missions = Of(station);
  RecordingListener first, second;
  missions->AddListener(&first);
  missions->AddListener(&second);
  // Made-up addresses that serve as identities only. They point at no object, so code that called
  // through a hand-in offer in these tests would crash.
  auto* a = reinterpret_cast<IMissionHandInOffer*>(uintptr_t{0x100});
  auto* b = reinterpret_cast<IMissionHandInOffer*>(uintptr_t{0x200});
  missions->AddHandInOffer(a);
  missions->AddHandInOffer(b);
  missions->AddHandInOffer(a);
  missions->RemoveHandInOffer(a);
  // The adds leave a, b, a. Removing a takes out the front one, leaving b, a; removing every match
  // would have left b alone.
  EXPECT_EQ(missions->GetHandInOffers(), (std::vector<IMissionHandInOffer*>{b, a})) << "the first of two removed";
  missions->RemoveListener(&second);
  missions->RemoveHandInOffer(reinterpret_cast<IMissionHandInOffer*>(uintptr_t{0x300}));
  EXPECT_EQ(missions->GetHandInOffers().size(), 2u) << "an offer never made changes nothing";
  // Three adds, one real removal and the removal of the absent 0x300. The second listener left
  // before the last of these and so has one entry fewer.
  EXPECT_EQ(first.kinds, (std::vector<uint32_t>{0, 0, 0, 1, 1})) << "told of the absent offer too";
  EXPECT_EQ(second.kinds, (std::vector<uint32_t>{0, 0, 0, 1}));
}

TEST_F(StationMissionsTest, BothRequestsAreWithdrawnWithTheStationTheAcceptFirst) {
  const GameObjectHandle station = MakeStation();
  IStationMissions* missions = Of(station);
  missions->RequestMissionList();
  missions->SendRequest(MissionItemRecord());
  // Drops the lines of the two requests, so what follows comes from the teardown alone.
  service_.calls.clear();
  GameObject::FromHandle(station)->Kill(0);
  // Stops at the first call logged, so the check below also needs both withdrawals to come within
  // the same pass.
  PassUntil([&] { return !service_.calls.empty(); });
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"remove", "finish 41"}));
}

TEST_F(StationMissionsTest, NoListIsAskedForBeforeTheSystemIsHeld) {
  systems_.system = nullptr;
  // Not taken live, since a station without a system does not pass its readiness phase.
  const GameObjectHandle station = MakeStation(false);
  Of(station)->RequestMissionList();
  EXPECT_TRUE(service_.calls.empty());
  EXPECT_FALSE(Of(station)->HasMissionList());
}

// The board the missions screen reads goes through the station: the
// registry sees one list request at a time and one accept, and the board
// shows what the station answers.
TEST_F(StationMissionsTest, TheMissionBoardReadsTheStationsMissions) {
  class BoardListener final : public MissionBoardListener {
   public:
    void OnMissionBoardChanged(bool changed) override { told.push_back(changed); }
    std::vector<bool> told;
  };
  const GameObjectHandle station = MakeStation();
  MissionBoard board(Of(station), MissionTextContext());
  BoardListener listener;
  board.AddBoardListener(&listener);

  board.FetchMissions();
  board.FetchMissions();
  EXPECT_EQ(service_.calls, (std::vector<std::string>{ListCall(station), ListCall(station), "finish 41"}));
  MissionOffer courier = Offer("Courier");
  // AcceptMission(7) finds the offer by this id, and the registry is sent the offerSpec, not the
  // missionKey. Courier is second in the list, so taking the first offer would be noticed.
  courier.firstId = 7;
  courier.offerSpec.name = oStringA("courier spec");
  service_.list->OnMissionList({Offer("Salvage"), courier});
  ASSERT_TRUE(board.IsReady());
  ASSERT_EQ(board.AvailableMissions().size(), 2u);

  service_.calls.clear();
  board.AcceptMission(7);
  EXPECT_TRUE(board.IsBusy());
  EXPECT_EQ(service_.calls, std::vector<std::string>{"accept courier spec"});
  // The answer goes to the station's listener, yet the board's busy state ends with it: the board
  // reads the pending accept through the station.
  service_.accepts.back()->OnMissionAccepted();
  EXPECT_FALSE(board.IsBusy());
  EXPECT_TRUE(board.AcceptanceReported());

  // A list that fails after a fetch: not ready, the old offers kept.
  board.FetchMissions();
  service_.list->OnMissionListFailed();
  EXPECT_FALSE(board.IsReady());
  EXPECT_EQ(board.AvailableMissions().size(), 2u);

  auto* offer = reinterpret_cast<IMissionHandInOffer*>(uintptr_t{0x100});
  Of(station)->AddHandInOffer(offer);
  Of(station)->RemoveHandInOffer(offer);
  // Exactly two notices over the whole test, although the listener was on the board before the
  // first fetch.
  EXPECT_EQ(listener.told, (std::vector<bool>{true, true}));
  EXPECT_TRUE(board.ActiveMissions().empty());
}

}  // namespace
}  // namespace station_missions_test
