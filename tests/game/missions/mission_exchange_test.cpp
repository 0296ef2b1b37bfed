// The registry's exchange with the server: reports sent one at a time per
// mission and their answers applied (new specs to the named listeners,
// cargo removed and released, credits, permits, the reputation asked
// again, the end of the mission), refused reports, the waits that end in a
// disconnect, the accepts with their objects and mission cargo, and the
// frame pass that runs it all once the server's register is ready.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/reputation.h"
#include "game/missions/mission_registry_component.h"
#include "tests/game/missions/player_world.h"

namespace mission_exchange_test {
namespace {

using namespace mission_test;

// Hands out results the test fills; records the updates sent ("update
// <spec text> <names>", "accept <spec text>", "query <name>").
class AnsweringServer final : public IMissionServerRequests {
 public:
  bool IsReady() const override { return ready; }
  // Any non-null address that stays the same will do as the current register, and this object's
  // own serves.
  const void* CurrentServerAdmin() const override { return this; }
  std::shared_ptr<MissionListResult> CreateMissionListRequest(uint32_t, uint32_t, uint64_t) override {
    return std::make_shared<MissionListResult>();
  }
  std::shared_ptr<MissionAcceptResult> CreateMissionAcceptRequest(const MissionItemRecord& mission,
                                                                  const std::vector<oStringA>&) override {
    calls.push_back("accept " + std::string(mission.name.Text()));
    accepts.push_back(std::make_shared<MissionAcceptResult>());
    // The result is shared with the registry and still empty when returned. The test fills it
    // later through the list, which plays the part of an answer arriving between two passes.
    return accepts.back();
  }
  std::shared_ptr<MissionObjectQueryResult> CreateMissionObjectQueryRequest(const oStringA& name) override {
    calls.push_back("query " + std::string(name.Text()));
    // Not kept, so a query stays unanswered; the tests only look at whether one was sent.
    return std::make_shared<MissionObjectQueryResult>();
  }
  std::shared_ptr<MissionUpdateResult> CreateMissionUpdateRequest(const MissionItemRecord& element,
                                                                  const std::vector<oStringA>& names) override {
    // The text is the element's spec text followed by the listeners' names, such as "update first
    // station:1 ship:x". This shows which report went out and to whom the answer may give new
    // specs.
    std::string call = "update " + std::string(element.name.Text());
    for (const oStringA& name : names) call += std::string(" ") + name.Text();
    calls.push_back(call);
    updates.push_back(std::make_shared<MissionUpdateResult>());
    return updates.back();
  }
  bool ready = true;
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<MissionAcceptResult>> accepts;
  // In the order of sending, so index 0 is the first update sent and back() the latest.
  std::vector<std::shared_ptr<MissionUpdateResult>> updates;
};

class RecordingFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return true; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    // Reason and type in one string, for example "MissionUpdateFail-TestReport 6". Nothing is
    // really disconnected, so a test can go on running passes afterwards.
    disconnects.push_back(std::string(reason.Text()) + " " + std::to_string(type));
  }
  std::vector<std::string> disconnects;
};

class FixedServerTime final : public oWeb::IServerTime {
 public:
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  // Moves only when a test sets it. The accepts' deadline goes by this clock, while the wait for
  // an update's answer adds up the frame times handed to ProcessMissionUpdates.
  uint64_t now = 1000;
};

// A report whose refusal the element may deal with; notes what it is told.
class TestReport final : public MissionProgressionElement {
 public:
  TestReport(ServiceResolver& owner, uint64_t mission, const char* text, uint16_t id, bool handlesRefusal)
      : MissionProgressionElement(owner, mission, CommonOf(text), id), handlesRefusal_(handlesRefusal) {}
  void Activate() override {}
  void Deactivate() override {}
  bool ReadParameters(oBitStream&) override { return true; }
  // This name ends up in the disconnect reasons, after the dash, as long as the element still
  // exists.
  const char* GetTypeName() const override { return "TestReport"; }
  bool OnProgressRejected() override {
    told.push_back("rejected");
    // True means the element has dealt with the refusal and the mission goes on with its next
    // report; false makes the registry disconnect and end the mission.
    return handlesRefusal_;
  }
  void OnProgressAccepted(const std::vector<MissionReplyEntry>* reply) override {
    // A null reply marks an update answer and a list marks a final one, even an empty list. An
    // update gives "accepted", a final answer without entries "accepted final 0".
    told.push_back(reply == nullptr ? "accepted" : "accepted final " + std::to_string(reply->size()));
  }
  static MissionItemRecord CommonOf(const char* text) {
    MissionItemRecord common;
    common.name = text;
    return common;
  }
  std::vector<std::string> told;

 private:
  bool handlesRefusal_;
};

// A listening object: notes the specs it is given and leaves the mission
// when it ends.
class Listener final : public IMissionObject {
 public:
  Listener(const char* name, std::vector<std::string>* log, bool active = true)
      : name_(name), log_(log), active_(active) {}
  // Leaves the missions it still listens to.
  ~Listener() {
    // The list is not shortened when a mission ends, so a listener that already left in EndMission
    // is removed a second time here, and the registry has to take that quietly. Only Listen fills
    // the list, and it sets the registry first, so the pointer is never null in this loop.
    for (uint64_t mission : listening) registry->RemoveMissionListener(this, mission);
  }
  oStringA GetName() const override { return oStringA(name_); }
  bool IsActive() const override { return active_; }
  void SetMissionSpecs(std::vector<MissionSpecSet>&) override {}
  void AddMission(uint64_t mission, const std::vector<ListedItemRecord>& specs,
                  MissionListenerRegistration registration) override {
    Note("add mission", mission, specs.size());
    // Kept so that the test can see that the registration is active and can choose when to let it
    // go.
    registrations.push_back(std::move(registration));
  }
  void AddMissionElements(uint64_t mission, const std::vector<ListedItemRecord>& specs) override {
    Note("add elements", mission, specs.size());
  }
  void ApplyMissionSpecs(uint64_t mission, const std::vector<ListedItemRecord>& specs) override {
    Note("apply", mission, specs.size());
  }
  void EndMission(uint64_t mission) override {
    Note("end", mission, 0);
    // Leaves in the middle of being told. The registry's walk over the mission's listeners must
    // therefore bear a listener removing itself, and still reach those after it.
    registry->RemoveMissionListener(this, mission);
  }
  IMissionRegistry* registry = nullptr;
  std::vector<uint64_t> listening;
  std::vector<MissionListenerRegistration> registrations;

 private:
  void Note(const char* what, uint64_t mission, size_t specs) {
    // Gives lines such as "station:1 apply 11 2": object, event, mission and number of specs. All
    // listeners of a test share one log, so the order between objects can be checked too.
    log_->push_back(std::string(name_) + " " + what + " " + std::to_string(mission) + " " + std::to_string(specs));
  }
  const char* name_;
  std::vector<std::string>* log_;
  bool active_;
};

class NotingAcceptListener final : public MissionAcceptListener {
 public:
  void OnMissionAccepted() override { told.push_back("accepted"); }
  void OnMissionAcceptFailed() override { told.push_back("failed"); }
  std::vector<std::string> told;
};

MissionObjectSpecs SpecsFor(const char* name, size_t count) {
  MissionObjectSpecs specs;
  specs.objectName = name;
  // The specs are left default-made, because the listeners note only how many they receive.
  specs.specs.resize(count);
  return specs;
}

class MissionExchangeTest : public ObjectWorld {
 protected:
  static constexpr uint64_t kMissionId = 11;

  // The services are offered before the registry component is spawned, so they are there from its
  // first lookup on.
  MissionExchangeTest() {
    ProvideGlobally<IMissionServerRequests>(&server);
    ProvideGlobally<IMainGameFlow>(&flow);
    ProvideGlobally<oWeb::IServerTime>(&time);
    ProvideGlobally<IPlayerService>(&player);
    ProvideGlobally<IItemDatabase>(&items);
  }
  ~MissionExchangeTest() override {
    // The reports have the spawned object as their owner and their notes are queued with the
    // registry on it, so they must go while it still stands. The services are members and outlive
    // this body, so taking the objects down can still reach them.
    reports_.clear();
    Dismantle();
  }
  MissionRegistryComponent* Make() {
    // The player component has to be on the prototype before the spawn, so that the one object
    // made from it carries both the registry and the player's hold, wallet and reputation.
    EXPECT_TRUE(prototype_.AddComponentByKey(TestPlayer::kClassKey, nullptr, 0));
    auto* missions = static_cast<MissionRegistryComponent*>(
        Spawn<IMissionRegistry>(MissionRegistryComponent::kClassKey, &data_, sizeof data_));
    ProvideGlobally<IMissionRegistry>(missions);
    // Answers act on the object the player service names. Without this line the registry would
    // have no hold or wallet to apply them to.
    player.object = object_;
    return missions;
  }
  TestPlayer& Player() { return *object_.GetInterfacePlain<TestPlayer>(); }
  void Listen(MissionRegistryComponent* missions, Listener& listener, uint64_t mission = kMissionId) {
    // Set before the listener is added, since both EndMission and the listener's destructor go
    // through this pointer.
    listener.registry = missions;
    listener.listening.push_back(mission);
    missions->AddMissionListener(&listener, mission);
  }
  // A report of the mission, noted.
  TestReport* Report(const char* text, uint16_t id, bool handlesRefusal = false, uint64_t mission = kMissionId) {
    reports_.push_back(
        std::make_unique<TestReport>(*GameObject::FromHandle(object_), mission, text, id, handlesRefusal));
    // Reported at once, so a note is already waiting when the pointer comes back. The element
    // stays owned by reports_, and the pointer is good until its entry there is erased.
    reports_.back()->NotifyProgress();
    return reports_.back().get();
  }

  AnsweringServer server;
  RecordingFlow flow;
  FixedServerTime time;
  ThePlayer player;
  Items items;
  std::vector<std::string> log;
  MissionRegistryData data_{60};
  ComponentType<MissionRegistryComponent> type_{MissionRegistryComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                MissionRegistryComponent::kClassKey};
  ComponentType<TestPlayer> playerType_{TestPlayer::kClassName, 2, FixedPool::kUnlimitedBlocks, TestPlayer::kClassKey};
  std::vector<std::unique_ptr<TestReport>> reports_;
};

TEST_F(MissionExchangeTest, ReportsGoOneAtATimeAndAnUpdateReachesOnlyTheListenersItNames) {
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log), ship("ship:x", &log);
  Listen(missions, station);
  Listen(missions, ship);
  MissionLogLines lines;
  TestReport* first = Report("first", 1);
  TestReport* second = Report("second", 2);  // the same frame
  missions->ProcessMissionUpdates(0.016f);
  // The first report has no answer yet, so the second pass sends nothing. The second report waits
  // although it was made in the same frame.
  missions->ProcessMissionUpdates(0.016f);
  EXPECT_EQ(server.calls, (std::vector<std::string>{"update first station:1 ship:x"})) << "one in flight";

  // An update answer naming the station only: the ship keeps its elements.
  std::vector<MissionObjectSpecs> specs{SpecsFor("station:1", 2)};
  // Two specs for the station and none for the ship. The station is first given the new elements
  // and then has the specs applied, while the ship is not called at all.
  server.updates[0]->SetUpdateAnswer(specs, MissionProgressEffects());
  missions->ProcessMissionUpdates(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"station:1 add elements 11 2", "station:1 apply 11 2"}));
  EXPECT_EQ(first->told, (std::vector<std::string>{"accepted"}));
  EXPECT_EQ(first->PendingNoteCount(), 0u);
  EXPECT_EQ(server.calls.back(), "update second station:1 ship:x") << "the next report goes in the same pass";
  EXPECT_EQ(Player().reputation.requests, 1);

  // A second answer that leaves the ship out is not logged again.
  std::vector<MissionObjectSpecs> again{SpecsFor("station:1", 1)};
  server.updates[1]->SetUpdateAnswer(again, MissionProgressEffects());
  missions->ProcessMissionUpdates(0.016f);
  EXPECT_EQ(second->told, (std::vector<std::string>{"accepted"}));
  // Both answers leave the ship out, yet the line is logged once.
  EXPECT_EQ(lines.CountEqual("mission 11: the update answer does not name 'ship:x'; it keeps its elements"), 1u);
  EXPECT_EQ(Player().reputation.requests, 2);
  EXPECT_TRUE(flow.disconnects.empty());
  // The mission is still known after its last report is answered, as neither answer was final;
  // only the request in flight is cleared.
  EXPECT_EQ(missions->FindProgress(kMissionId)->currentRequest, nullptr);
}

TEST_F(MissionExchangeTest, AFinalAnswerPaysRemovesAndReleasesTheMissionsCargoAndEndsTheMission) {
  struct Case {
    int32_t cargoChange;
    uint32_t goldLeft;  // of the mission's five, now ordinary cargo
  };
  MissionRegistryComponent* missions = Make();
  MissionHold& hold = Player().hold;
  uint64_t mission = 20;
  // The change is applied to the mission's five units of the named commodity. With -3 three are
  // taken and two are released, with 0 all five are released, and with 2 none is left.
  for (const Case c : {Case{-3, 2}, Case{0, 5}, Case{2, 0}}) {
    SCOPED_TRACE(c.cargoChange);
    // A fresh mission for each case, 21 to 23, because the final answer ends the mission. None of
    // them is 12, the mission that owns unit 7.
    ++mission;
    log.clear();
    hold.units = oArray<CargoEntry>();
    Player().wallet.calls.clear();
    Player().commander.systemPermits.clear();
    for (uint64_t unit = 1; unit <= 5; ++unit) hold.Add(unit, "Gold", mission);
    hold.Add(6, "Iron", mission);  // another commodity of the mission
    hold.Add(7, "Gold", 12);       // another mission's
    hold.Add(8, "Gold", 0);        // ordinary
    Listener station("station:1", &log), ship("ship:x", &log);
    Listen(missions, station, mission);
    Listen(missions, ship, mission);
    TestReport* handIn = Report("hand in", 1, false, mission);
    missions->ProcessMissionUpdates(0.016f);

    MissionProgressEffects effects;
    effects.cargoChange = c.cargoChange;
    effects.commodity = "Gold";
    effects.cargoMissionId = mission;
    effects.creditChange = 5000;
    effects.credits = 6000;
    effects.debt = 10;
    effects.systemPermit = 7;
    // This value grants nothing, which the empty list of region permits below confirms, while 7 is
    // recorded as a system permit.
    effects.regionPermit = 0xFFFF;
    std::vector<MissionReplyEntry> replies(2);
    server.updates.back()->SetFinalAnswer(effects, replies);
    missions->ProcessMissionUpdates(0.016f);

    const std::string id = std::to_string(mission);
    EXPECT_EQ(handIn->told, (std::vector<std::string>{"accepted final 2"}));
    // A final answer ends the mission for both listeners, in the order they joined, and without
    // adding or applying specs first.
    EXPECT_EQ(log, (std::vector<std::string>{"station:1 end " + id + " 0", "ship:x end " + id + " 0"}));
    EXPECT_EQ(missions->FindProgress(mission), nullptr);
    EXPECT_EQ(Player().wallet.calls, (std::vector<std::string>{"6000 10 5000 0"}));
    EXPECT_EQ(Player().commander.systemPermits, (std::vector<uint16_t>{7}));
    EXPECT_TRUE(Player().commander.regionPermits.empty());
    // The extra one is unit 8, which was ordinary gold from the start. With a change of -3 that
    // makes 2 + 1 = 3.
    EXPECT_EQ(hold.CountOf("Gold", 0), c.goldLeft + 1u);
    EXPECT_EQ(hold.CountOf("Gold", mission) + hold.CountOf("Iron", mission), 0u);
    // Iron is not the commodity named in the effects, so none of it is taken, but it still loses
    // its tie to the ended mission.
    EXPECT_EQ(hold.CountOf("Iron", 0), 1u);
    EXPECT_EQ(hold.CountOf("Gold", 12), 1u);
    for (const CargoEntry& unit : hold.units) {
      // Units 7 and 8 never belonged to this mission and are left out of the check. Those released
      // from it must have their second id reset to all ones.
      if (unit.line.unitId != 8 && unit.line.unitId != 7) {
        EXPECT_EQ(unit.line.secondaryId, ~0ull) << unit.line.unitId;
      }
    }
  }
  EXPECT_TRUE(flow.disconnects.empty());
}

TEST_F(MissionExchangeTest, ARefusalTheElementHandlesSendsTheNextReportAnyOtherDisconnects) {
  struct Case {
    const char* name;
    bool refused;  // else the register could not connect
    bool handled;
    std::vector<std::string> disconnects;
  };
  const Case cases[] = {
      {"refused, handled", true, true, {}},
      {"refused", true, false, {"MissionUpdateFail-TestReport 6"}},
      {"no connection", false, false, {"MissionUpdateFail-TestReport 6"}},
  };
  MissionRegistryComponent* missions = Make();
  uint64_t mission = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++mission;
    log.clear();
    flow.disconnects.clear();
    server.calls.clear();
    Listener station("station:1", &log);
    Listen(missions, station, mission);
    TestReport* handIn = Report("hand in", 1, c.handled, mission);
    // Stands behind the first report and shows what the refusal does to the queue: it is sent in
    // the same pass if the refusal was handled, and not at all if it was not.
    Report("next", 2, false, mission);
    missions->ProcessMissionUpdates(0.016f);
    if (c.refused) {
      server.updates.back()->SetRefused();
    } else {
      server.updates.back()->SetFailedToConnect();
    }
    missions->ProcessMissionUpdates(0.016f);
    EXPECT_EQ(handIn->told, (std::vector<std::string>{"rejected"}));
    // The refused note is withdrawn either way, so the same report is not sent again.
    EXPECT_EQ(handIn->PendingNoteCount(), 0u);
    EXPECT_EQ(flow.disconnects, c.disconnects);
    if (c.handled) {
      EXPECT_EQ(server.calls, (std::vector<std::string>{"update hand in station:1", "update next station:1"}));
      EXPECT_TRUE(log.empty());
    } else {
      // Only the refused report went out. The listeners are told that the mission has ended, and
      // the report behind it stays unsent.
      EXPECT_EQ(server.calls.size(), 1u);
      EXPECT_EQ(log, (std::vector<std::string>{"station:1 end " + std::to_string(mission) + " 0"}));
    }
    // Clears out the second report, which is still in flight or unsent, before the next case
    // starts on a mission of its own.
    reports_.clear();
  }
}

TEST_F(MissionExchangeTest, TheWaitForAnAnswerCountsFromEachRequestsSend) {
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log);
  Listen(missions, station);
  Report("first", 1);
  Report("second", 2);
  missions->ProcessMissionUpdates(0.0f);
  missions->ProcessMissionUpdates(50.0f);
  std::vector<MissionObjectSpecs> specs{SpecsFor("station:1", 1)};
  server.updates[0]->SetUpdateAnswer(specs, MissionProgressEffects());
  // A pass of no length applies the answer and sends the second report, whose wait starts from
  // zero here and not from the 50 seconds the first one took.
  missions->ProcessMissionUpdates(0.0f);
  // 50 s and 10 s more: 60 s is not over the minute, nor 110 s in all.
  missions->ProcessMissionUpdates(50.0f);
  missions->ProcessMissionUpdates(10.0f);
  EXPECT_TRUE(flow.disconnects.empty());
  // Now 60.5 seconds since the second send, which is over the limit; the limit itself, at 60, was
  // still allowed.
  missions->ProcessMissionUpdates(0.5f);
  EXPECT_EQ(flow.disconnects, (std::vector<std::string>{"MissionUpdateTimeout-TestReport 7"}));

  // The element goes while its report is out: the mission's name for it.
  reports_.erase(reports_.begin() + 1);
  missions->ProcessMissionUpdates(0.5f);
  EXPECT_EQ(flow.disconnects.back(), "MissionUpdateTimeout-(elementShutdown) 7");
}

TEST_F(MissionExchangeTest, AnAcceptedMissionReachesItsActiveObjectsAndLoadsItsCargo) {
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log), ship("ship:x", &log), gone("ship:y", &log, false), other("station:2", &log);
  // All four are registered, but only two should get the mission: ship:y is named in the answer
  // but not active, and station:2 is active but not named.
  for (Listener* object : {&station, &ship, &gone, &other}) {
    object->registry = missions;
    missions->RegisterMissionObject(object);
  }
  NotingAcceptListener listener;
  missions->AddPendingAccept(&listener, TestReport::CommonOf("courier"));
  std::vector<MissionObjectSpecs> specs{SpecsFor("ship:x", 1), SpecsFor("ship:y", 1), SpecsFor("station:1", 3)};
  // For a granted accept the text and number are the commodity and amount of the mission's cargo.
  // The specs list the ship before the station on purpose, while the registry tells the objects in
  // the order they were registered.
  server.accepts[0]->SetAnswer(true, oStringA("Gold"), 5, specs, 77);
  missions->ProcessPendingAccepts();
  EXPECT_EQ(listener.told, (std::vector<std::string>{"accepted"}));
  EXPECT_EQ(log, (std::vector<std::string>{"station:1 add mission 77 3", "ship:x add mission 77 1"}));
  EXPECT_TRUE(station.registrations[0].IsActive());
  EXPECT_EQ(missions->GetMissionObjectNamesFor(77), (std::vector<oStringA>{oStringA("station:1"), oStringA("ship:x")}));
  // The five units are loaded tagged with the new mission's id, which is what later lets a final
  // answer find them.
  EXPECT_EQ(Player().hold.CountOf("Gold", 77), 5u);
  missions->RemovePendingAccept(&listener);
  // The registrations are dropped and the objects unregistered while all of them still exist,
  // since the registry outlives these local objects.
  station.registrations.clear();
  ship.registrations.clear();
  for (Listener* object : {&station, &ship, &gone, &other}) missions->UnregisterMissionObject(object);
}

TEST_F(MissionExchangeTest, ARefusedAcceptFailsEveryFrameAndAnUnansweredOneTimesOutAfterItsDeadline) {
  MissionRegistryComponent* missions = Make();
  NotingAcceptListener refused, waiting;
  missions->AddPendingAccept(&refused, TestReport::CommonOf("courier"));
  missions->AddPendingAccept(&waiting, TestReport::CommonOf("bounty"));
  std::vector<MissionObjectSpecs> specs{SpecsFor("station:1", 1)};
  server.accepts[0]->SetAnswer(false, oStringA("No room"), 0, specs, 77);
  time.now = 1060;  // the deadline itself: not yet over
  missions->ProcessPendingAccepts();
  missions->ProcessPendingAccepts();
  // A refused accept stays in the list and is told again in each pass, two passes giving two
  // calls, until its listener is removed.
  EXPECT_EQ(refused.told, (std::vector<std::string>{"failed", "failed"}));
  EXPECT_TRUE(waiting.told.empty());
  EXPECT_TRUE(flow.disconnects.empty());
  // The refusal carried specs and a mission id, and still no mission may be started from it.
  EXPECT_TRUE(missions->Progress().empty());
  time.now = 1061;
  missions->ProcessPendingAccepts();
  EXPECT_EQ(flow.disconnects, (std::vector<std::string>{"MissionAcceptTimeout 7"}));
  missions->RemovePendingAccept(&refused);
  missions->RemovePendingAccept(&waiting);
}

TEST_F(MissionExchangeTest, TheFramePassRunsOnlyOnceTheRegisterIsReady) {
  server.ready = false;
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log);
  missions->RegisterMissionObject(&station);
  float dt = 0.016f;
  // Driven through the frame hub and not by a direct call, so the check for a ready register in
  // front of the whole pass is covered as well.
  for (int i = 0; i < 3; ++i) gFrameUpdateHub.Run(&dt);
  EXPECT_TRUE(server.calls.empty());
  server.ready = true;
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(server.calls, (std::vector<std::string>{"query station:1"}));
  missions->UnregisterMissionObject(&station);
}

TEST_F(MissionExchangeTest, AtShutdownTheLastAnswersAreAppliedAndThePassStops) {
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log);
  Listen(missions, station);
  TestReport* handIn = Report("hand in", 1);
  missions->ProcessMissionUpdates(0.016f);
  MissionProgressEffects effects;
  effects.creditChange = 250;
  effects.credits = 1250;
  // The answer arrives after the last pass, so only the shutdown step below is left to apply it.
  // Otherwise the player would lose the 250 credits of this hand-in.
  server.updates[0]->SetFinalAnswer(effects, {});
  ReadinessReporter reporter;
  EXPECT_TRUE(missions->ReadinessPhase4(reporter));
  EXPECT_EQ(handIn->told, (std::vector<std::string>{"accepted final 0"}));
  EXPECT_EQ(Player().wallet.calls, (std::vector<std::string>{"1250 0 250 0"}));

  // The frame pass has stopped: a new object is not queried.
  Listener late("station:2", &log);
  missions->RegisterMissionObject(&late);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  // The station joined as a listener of the mission only and was never registered as an object, so
  // no query is expected for it either.
  EXPECT_EQ(server.calls, (std::vector<std::string>{"update hand in station:1"}));
  missions->UnregisterMissionObject(&late);
}

TEST_F(MissionExchangeTest, WhenTheServerAdminRegisterGoesFirstNothingReachesItAgain) {
  MissionRegistryComponent* missions = Make();
  Listener station("station:1", &log);
  Listen(missions, station);
  TestReport* handIn = Report("hand in", 1);
  missions->ProcessMissionUpdates(0.016f);
  Report("second", 2);  // waits behind the first
  NotingAcceptListener accepting;
  MissionItemRecord offer;
  offer.name = "offer";
  missions->AddPendingAccept(&accepting, offer);  // queued behind the update
  std::vector<MissionObjectSpecs> noSpecs;
  server.updates[0]->SetUpdateAnswer(noSpecs, MissionProgressEffects{});
  // The accept was added while the update was out and has not been sent. The answer is filled in
  // but not yet applied, so the next pass would normally have both the second report and the offer
  // to send.
  ASSERT_EQ(server.calls, (std::vector<std::string>{"update hand in station:1"}));

  // The register's registrations are cleared (it is about to be destroyed).
  ProvideGlobally<IMissionServerRequests>(nullptr);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  missions->RemovePendingAccept(&accepting);
  ReadinessReporter reporter;
  missions->ReadinessPhase4(reporter);
  missions->RequestMissionList(nullptr, 1, 2, 3);
  missions->FinishListRequest(missions->ListSerial());
  // The answer that had already come is still applied, as the registry shares the result and needs
  // no register to read it. The second report and the offer were never sent.
  EXPECT_EQ(handIn->told, (std::vector<std::string>{"accepted"}));
  EXPECT_EQ(server.calls, (std::vector<std::string>{"update hand in station:1"}));
}

}  // namespace
}  // namespace mission_exchange_test
