// The mission object: the server names of stations, capital ships and
// ships; registration with the registry; records made from the first specs
// and started with the live owner; ended missions retired and deleted; the
// wait for the first specs while online; nothing added after shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/missions/mission_object_component.h"
#include "game/missions/objective_elements.h"
#include "tests/game/missions/object_world.h"

namespace mission_object_test {
namespace {

using namespace mission_test;

// --- Names ---------------------------------------------------------------------

struct NameCase {
  // Printed when the case fails, since the loop over the table would not show otherwise which row
  // it was.
  const char* what;
  MissionObjectNameParts parts;
  const char* name;
};

// The baseline has item, location and tags filled in but leaves localPlayer and hasMissionTag at
// their defaults. That is why plain Parts(0) gives an empty name: a ship needs one of those two
// marks to be named.
MissionObjectNameParts Parts(uint16_t kind) {
  MissionObjectNameParts parts;
  parts.objectKind = kind;
  // Larger than 4294967295, so an id cut to 32 bits would show in the station name.
  parts.objectId = 9000000001ull;
  parts.pilotName = "Jarrett";
  parts.hasShipItem = true;
  parts.shipItemName = "shearwater";
  parts.hasLocation = true;
  // Equals 4294967303, which is 2^32 + 7. The ship names print it whole, while the capital ship
  // name prints 7, the low 32 bits.
  parts.locationId = 0x100000007ull;
  parts.tags = {oStringA("escort"), oStringA("mission")};
  return parts;
}

// Applies the change to a fresh baseline, so a table row states just what differs from Parts(kind)
// and rows cannot affect one another.
template <class Change>
MissionObjectNameParts PartsWith(uint16_t kind, Change change) {
  MissionObjectNameParts parts = Parts(kind);
  change(parts);
  return parts;
}

TEST(MissionObjectNameTest, NamesFollowTheObjectKind) {
  const NameCase cases[] = {
      {"station", Parts(2), "station:9000000001"},
      {"capital ship", Parts(1), "capitalship:Jarrett:1:7"},
      {"capital ship without item or location",
       PartsWith(1,
                 [](auto& p) {
                   // Without an item the capital ship's third field turns from 1 to 0.
                   p.hasShipItem = false;
                   // A missing location prints as 4294967295, the largest 32-bit value, for a
                   // capital ship; the ship case without a location below prints 0 instead.
                   p.hasLocation = false;
                 }),
       "capitalship:Jarrett:0:4294967295"},
      {"local player's ship with two tags", PartsWith(0, [](auto& p) { p.localPlayer = true; }),
       "localplayer_ship:Jarrett:shearwater:4294967303:escort:mission"},
      {"a ship with the mission tag", PartsWith(0, [](auto& p) { p.hasMissionTag = true; }),
       "ship:Jarrett:shearwater:4294967303:escort:mission"},
      {"an empty tag adds only the colon",
       PartsWith(0,
                 [](auto& p) {
                   p.hasMissionTag = true;
                   p.hasLocation = false;
                   p.tags = {oStringA("mission"), oStringA()};
                 }),
       "ship:Jarrett:shearwater:0:mission:"},
      {"a ship that is neither", Parts(0), ""},
      {"another kind", Parts(3), ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(std::string(BuildMissionObjectName(c.parts).Text()), c.name) << c.what;
  }
}

// --- The component ---------------------------------------------------------------

class TestFlow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return online; }
  // Keeps reason and type in one string, so a test can compare the number of disconnects and their
  // content at once.
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    disconnects.push_back(std::string(reason.Text()) + " " + std::to_string(type));
  }
  bool online = false;
  std::vector<std::string> disconnects;
};

class MissionObjectTest : public ObjectWorld {
 protected:
  MissionObjectTest() {
    ProvideGlobally<IMissionRegistry>(&registry);
    ProvideGlobally<IMainGameFlow>(&flow);
  }
  // Dismantle is called here and not left to the base destructor, because flow, data_ and type_
  // are members of this class and would be gone by then.
  ~MissionObjectTest() override { Dismantle(); }
  // Writes the kind into data_ before spawning from it. The cast down from the interface holds
  // because the class key names this very component. With goLive false the object is handed back
  // before its owner is live.
  MissionObjectComponent* Make(uint16_t kind, bool goLive = true) {
    data_.objectKind = kind;
    return static_cast<MissionObjectComponent*>(
        Spawn<IMissionObject>(MissionObjectComponent::kClassKey, &data_, sizeof data_, goLive));
  }
  // The specs differ in their element id alone, so the tests can tell elements apart by id and
  // count them.
  static std::vector<MissionElementSpec> Specs(std::vector<uint16_t> ids) {
    std::vector<MissionElementSpec> specs;
    for (uint16_t id : ids) specs.push_back(SpecOf("InstantWin", InstantWinElement::Parameters{}, id));
    return specs;
  }
  // Gives each mission the elements 1 and 2, which is where the counts of two in the tests come
  // from. The listener is added first and then put under a registration, whose end shows up in the
  // calls as "unlisten".
  std::vector<MissionSpecSet> Sets(MissionObjectComponent* object, std::vector<uint64_t> missions) {
    std::vector<MissionSpecSet> sets;
    for (uint64_t mission : missions) {
      MissionSpecSet set;
      set.missionId = mission;
      set.specs = Specs({1, 2});
      registry.AddMissionListener(object, mission);
      set.registration = MissionListenerRegistration(&registry, object, mission);
      // Moved, so the registration lives on in the returned vector instead of ending with this
      // local.
      sets.push_back(std::move(set));
    }
    return sets;
  }
  // Same form as the station row of the name table, with the id of the spawned object.
  std::string StationName() const { return "station:" + std::to_string(object_.GetId()); }

  TestFlow flow;
  MissionObjectData data_;
  ComponentType<MissionObjectComponent> type_{MissionObjectComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                              MissionObjectComponent::kClassKey};
};

TEST_F(MissionObjectTest, AStationRegistersAndRunsTheRecordsOfItsMissionsUntilTheyEnd) {
  MissionObjectComponent* station = Make(MissionObjectComponent::kStation);
  EXPECT_EQ(std::string(station->GetName().Text()), StationName());
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"register " + StationName()}));
  EXPECT_FALSE(station->SpecsReceived());

  std::vector<MissionSpecSet> sets = Sets(station, {11, 12});
  station->SetMissionSpecs(sets);
  EXPECT_TRUE(station->SpecsReceived());
  ASSERT_EQ(station->MissionCount(), 2u);
  // The owner is live: the records start at once.
  EXPECT_EQ(station->FindRecord(11)->Active().size(), 2u);
  EXPECT_TRUE(station->FindRecord(12)->IsStarted());

  station->AddMissionElements(11, Specs({2, 3}));
  EXPECT_EQ(station->FindRecord(11)->Active().size(), 3u) << "id 2 is held already";
  // Unlike adding, applying makes the given list the whole set: mission 12 ran the ids 1 and 2,
  // and with 2 absent from the list one active element remains.
  station->ApplyMissionSpecs(12, Specs({1}));
  EXPECT_EQ(station->FindRecord(12)->Active().size(), 1u);

  // Each InstantWin reported when it activated; ending the mission drops
  // those reports, then the mission's listener goes.
  registry.calls.clear();
  station->EndMission(11);
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"withdraw 11 1", "withdraw 11 2", "withdraw 11 3",
                                                      "unlisten " + StationName() + " 11"}));
  EXPECT_EQ(station->FindRecord(11), nullptr);
  EXPECT_NE(station->FindRecord(12), nullptr);
  // The ended record can no longer be found by its mission but is kept among the retired ones
  // until an update pass.
  EXPECT_EQ(station->RetiredCount(), 1u);
  station->EndMission(11);  // ended already: nothing happens
  EXPECT_EQ(registry.calls.size(), 4u);

  // The ended record has nothing left waiting: the next pass deletes it.
  station->UpdateMissionObject(0.016f);
  EXPECT_EQ(station->RetiredCount(), 0u);
}

TEST_F(MissionObjectTest, RecordsMadeBeforeTheOwnerIsLiveStartWhenItGoesLive) {
  MissionObjectComponent* station = Make(MissionObjectComponent::kStation, false);
  std::vector<MissionSpecSet> sets = Sets(station, {11});
  station->SetMissionSpecs(sets);
  ASSERT_NE(station->FindRecord(11), nullptr);
  EXPECT_FALSE(station->FindRecord(11)->IsStarted());
  RunUntilLive();
  EXPECT_TRUE(station->FindRecord(11)->IsStarted());
  EXPECT_EQ(station->FindRecord(11)->Active().size(), 2u);
}

TEST_F(MissionObjectTest, AnUnnamedShipTakesPartInNoMissionAndWaitsForNothing) {
  // Online, so that the wait for specs would count if it applied to this ship.
  flow.online = true;
  MissionObjectComponent* ship = Make(MissionObjectComponent::kShip);
  EXPECT_TRUE(ship->GetName().IsEmpty());
  EXPECT_TRUE(registry.calls.empty());
  EXPECT_TRUE(ship->SpecsReceived());
  ReadinessReporter reporter(true);
  EXPECT_TRUE(ship->ReadinessPhase2(reporter));
  // 40 seconds in one step is beyond the 30 second wait, so a ship that did wait would disconnect
  // here.
  ship->UpdateMissionObject(40.0f);
  EXPECT_TRUE(flow.disconnects.empty());
}

TEST_F(MissionObjectTest, AnObjectWithoutSpecsDisconnectsOnceThirtySecondsOnlineHavePassed) {
  MissionObjectComponent* station = Make(MissionObjectComponent::kStation, false);
  // Offline the wait does not count.
  station->UpdateMissionObject(100.0f);
  EXPECT_EQ(station->SpecWaitLeft(), 30.0f);
  ReadinessReporter offline(true);
  EXPECT_TRUE(station->ReadinessPhase2(offline));

  flow.online = true;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(station->ReadinessPhase2(reporter));
  // A search that must match at position 0 tests the beginning of the text; what follows "This is
  // element " is left open.
  EXPECT_EQ(std::string(reporter.Text().Text())
                .rfind("Has not yet received initial mission progression element "
                       "specs, so I can't start constructing the elements. This is "
                       "element ",
                       0),
            0u);
  // Three steps of 10 use up the 30 seconds exactly, and the wait is not over until that sum is
  // exceeded.
  for (int i = 0; i < 3; ++i) station->UpdateMissionObject(10.0f);
  EXPECT_TRUE(flow.disconnects.empty()) << "exactly 30 seconds is not over yet";
  station->UpdateMissionObject(0.5f);
  station->UpdateMissionObject(0.5f);
  // The same line is expected twice: both half-second updates fall after the limit, and the report
  // is repeated on each update while specs are missing.
  EXPECT_EQ(flow.disconnects, (std::vector<std::string>(2, "MissionInitialRequest-" + StationName() + " 7")));

  // Specs end the wait.
  std::vector<MissionSpecSet> none;
  // Even an empty list of sets counts as the specs having arrived; an object without missions is
  // not left waiting.
  station->SetMissionSpecs(none);
  station->UpdateMissionObject(1.0f);
  EXPECT_EQ(flow.disconnects.size(), 2u);
}

TEST_F(MissionObjectTest, AfterShutdownNoElementsAreAddedAndTheObjectIsNoLongerActive) {
  MissionObjectComponent* station = Make(MissionObjectComponent::kStation);
  std::vector<MissionSpecSet> sets = Sets(station, {11});
  station->SetMissionSpecs(sets);
  EXPECT_TRUE(station->IsActive());
  station->OnDeactivated();
  EXPECT_FALSE(station->IsActive());
  EXPECT_TRUE(station->FindRecord(11)->IsShutDown());
  station->AddMissionElements(11, Specs({5}));
  // These are the elements 1 and 2 that shutdown finished. Id 5 came later and shows up neither
  // here nor among the pending ones.
  EXPECT_EQ(station->FindRecord(11)->Finished().size(), 2u);
  EXPECT_TRUE(station->FindRecord(11)->Pending().empty());
  // Both elements reported on activation and wait for their answers.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(station->ReadinessPhase4(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("completed 1 times"), std::string::npos);
  // Takes each element's one report away by hand, as an answer from the server would; phase 4 can
  // then pass.
  for (const auto& slot : station->FindRecord(11)->Finished()) slot.element->EraseOldestNote();
  EXPECT_TRUE(station->ReadinessPhase4(reporter));
}

}  // namespace
}  // namespace mission_object_test
