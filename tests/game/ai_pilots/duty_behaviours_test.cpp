// The behaviours that only hand out a duty: the reaction and mining duties
// (mining only with authority over a live pilot object), and the pass
// through a point ahead or given (its speed proportion, the arrival
// response within 50 m, the stop's clean-up and the frame shift).
#include "game/ai_pilots/duty_behaviours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/random_service.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/station_behaviours.h"
#include "game/ai_pilots/vector3_param.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station_docking.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/support/arena_data_block.h"

namespace duty_behaviours_test {
namespace {

// A ship at a transform the test sets, with its own named parameters.
class PassShip final : public ComponentBase, public ILocation {
 public:
  PassShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Both interfaces are passed the same clearing flag, so whatever is offered when the component
  // joins is also withdrawn when it goes.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &table, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
  // The ship's own parameters, separate from the owner's table_: a pass stores its speed
  // proportion here and its target point in the owner's table.
  GenericParamTable table;
};

// The common ground of the behaviour tests: an owner that offers recording fakes, two hubs that
// the tests run by hand, and a live ship. A behaviour finds everything through the owner, so a
// test changes the fakes and then reads the recorded calls.
class DutyWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Each acquisition is paired with the ReleaseGlobal in BeforeArenaStops.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = std::make_unique<ArenaDataBlock>();
    table_ = std::make_unique<GenericParamTable>();
    // Both hubs have the same C++ type, so each is offered under the id of the hub it stands for
    // instead of by its own type.
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.OfferId(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<GenericParamTable>(table_.get());
    owner_.span = data_->Span();
    pilot_.ship = Live("Ship", "PassShip");
  }
  // Handles, parameters and record data are let go while the arena still runs; the symbol table is
  // released after the data that may use it. Fixtures that hold more handles drop theirs first and
  // then call this.
  void BeforeArenaStops() override {
    pilot_.ship.Reset();
    pilot_.pilotObject.Reset();
    table_.reset();
    data_.reset();
    oSymbolTable::ReleaseGlobal();
  }
  // Records are arrays of 32-bit words, so a float is stored by its bit pattern, not converted:
  // 1.0f becomes 0x3F800000, not 1.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // Returns after the object is live, since going live can take several passes. A null component
  // gives a bare object, which serves where only a handle is needed.
  GameObjectHandle Live(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    if (component != nullptr) {
      EXPECT_TRUE(prototype.AddComponent(component));
    }
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Looked up again on each call, because the ship behind the handle can be replaced. The cast
  // goes from the interface to the component, giving access to its test fields.
  PassShip* Ship() const { return dynamic_cast<PassShip*>(pilot_.ship.GetInterface<ILocation>()); }
  // Word 1 is the distance ahead, word 6 the arrival chatter, words 7 and 8 the speed range. The
  // nine words match the count given to the constructor.
  const uint32_t* PassRecord(float ahead, float minimum, float maximum) {
    return data_->Words({0, Bits(ahead), 0, 0, 0, 0, data_->Text("Arrived"), Bits(minimum), Bits(maximum)});
  }
  // Runs one update for the behaviours subscribed at that moment; no time passes for them
  // otherwise.
  void Frame(float dt) { hub_.Run(&dt); }

  ComponentType<PassShip> shipType_{"PassShip", 16};
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<GenericParamTable> table_;
  SubscriberHub hub_, shiftHub_;
  ai_test::RecordingPilot pilot_;
  ai_test::RecordingTactics tactics_;
  ai_test::FakeOwner owner_;
};

TEST_F(DutyWorld, TheReactionAndMiningDutiesGoToThePilotObject) {
  const GameObjectHandle pilotObject = Live("Pilot", nullptr);
  owner_.object = GameObject::FromHandle(pilotObject);
  pilot_.pilotObject = pilotObject;
  // Word 1 is the 0.75 that appears in the recorded call; the 0.5 beside it does not come from the
  // record.
  AIReactions reactions(&owner_, data_->Words({0, Bits(0.75f)}), 2);
  reactions.Start();
  reactions.Stop();
  EXPECT_EQ(tactics_.calls, (std::vector<std::string>{"React 0.500000 0.750000 one", "ClearReact one"}));

  tactics_.calls.clear();
  AIMineAsteroids mining(&owner_, data_->Words({0, Bits(2.0f), Bits(3.0f)}), 3);
  mining.Start();
  // Mining is handed out only with authority over the pilot object, so without it the checks that
  // follow would mean nothing.
  ASSERT_TRUE(pilotObject.HasLocalAuthority());
  EXPECT_TRUE(mining.MiningSet());
  mining.Stop();
  EXPECT_EQ(tactics_.calls, (std::vector<std::string>{"Mining 0.500000 2.000000 3.000000 one", "ClearMining one"}));

  // Without a pilot object nothing is mined, and the stop withdraws nothing.
  tactics_.calls.clear();
  // The pilot still names its pilot object; it is the owner's object that is gone, and mining
  // depends on that one. Start then sets nothing, and Stop has no duty to clear.
  owner_.object = nullptr;
  AIMineAsteroids idle(&owner_, data_->Words({0, Bits(2.0f), Bits(3.0f)}), 3);
  idle.Start();
  idle.Stop();
  EXPECT_FALSE(idle.MiningSet());
  EXPECT_TRUE(tactics_.calls.empty());
}

TEST_F(DutyWorld, APassThroughGoesAheadOrToTheGivenPointAtADrawnSpeed) {
  struct Case {
    const char* name;
    oVector4 forward;               // the ship's nose
    bool given;                     // "AIPassThrough:TargetXform" at (300, 0, 400)
    float minimum, maximum, speed;  // the stored speed proportion; -1: drawn
    oVector4 point, zAxis;
  };
  // In the first row the minimum 0.8 lies above the maximum 0.5, and the maximum is used. In the
  // second the distance follows the normalised nose, 1000 m and not 2000 m, while the z axis keeps
  // its length of 2. In the last the ship faces (300, 0, 400) from the origin: divided by 500 that
  // is (0.6, 0, 0.8).
  const Case cases[] = {
      {"1000 m ahead, an empty speed range", oVector4(0.0f, 0.0f, 1.0f, 0.0f), false, 0.8f, 0.5f, 0.5f,
       oVector4(0.0f, 0.0f, 1000.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      {"ahead along a nose of length 2", oVector4(2.0f, 0.0f, 0.0f, 0.0f), false, 0.5f, 0.5f, 0.5f,
       oVector4(1000.0f, 0.0f, 0.0f, 0.0f), oVector4(2.0f, 0.0f, 0.0f, 0.0f)},
      {"no nose: along +Z", oVector4::Zero(), false, 0.5f, 0.5f, 0.5f, oVector4(0.0f, 0.0f, 1000.0f, 0.0f),
       oVector4::Zero()},
      {"the given point, faced from the ship", oVector4(0.0f, 0.0f, 1.0f, 0.0f), true, 0.2f, 0.6f, -1.0f,
       oVector4(300.0f, 0.0f, 400.0f, 0.0f), oVector4(0.6f, 0.0f, 0.8f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table outlives each case, so both points are removed; otherwise a point left by one case
    // would decide the next.
    table_->Remove("AIPassThrough:TargetXform");
    table_->Remove("AIPassThrough:TargetPos");
    if (c.given)
      *table_->GetOrInsert<ParamVector3>("AIPassThrough:TargetXform", Vector3Data()) = {300.0f, 0.0f, 400.0f};
    Ship()->transform = oMatrix44::Identity();
    // Row 2 is the ship's nose. The ship stays at the origin, so the target point equals the
    // offset from it.
    Ship()->transform.rows[2] = c.forward;
    tactics_.formations.clear();
    AIPassThrough pass(&owner_, PassRecord(1000.0f, c.minimum, c.maximum), 9);
    pass.Start();
    const oMatrix44& target = pass.TargetTransform();
    EXPECT_NEAR(target.translation.x(), c.point.x(), 1e-3f);
    EXPECT_NEAR(target.translation.z(), c.point.z(), 1e-3f);
    EXPECT_NEAR(target.rows[2].x(), c.zAxis.x(), 1e-5f);
    EXPECT_NEAR(target.rows[2].z(), c.zAxis.z(), 1e-5f);
    ASSERT_EQ(tactics_.formations.size(), 1u);
    EXPECT_EQ(tactics_.formations[0].weight, 0.5f);
    EXPECT_EQ(tactics_.formations[0].speed, -1.0f);
    EXPECT_FALSE(tactics_.formations[0].member.IsSet());
    // A point worked out from the nose is written back to the owner's table; a given point is
    // already in "TargetXform" and leaves "TargetPos" unset.
    const Vector3Data* stored = PayloadOf<ParamVector3>(table_->Get("AIPassThrough:TargetPos").Get());
    EXPECT_EQ(stored != nullptr, !c.given);
    if (stored != nullptr) {
      EXPECT_NEAR(stored->z, c.point.z(), 1e-3f);
    }
    // The speed proportion goes into the ship's table, not the owner's.
    const float* speed = PayloadOf<ParamFloat>(Ship()->table.Get("AIPassThrough:MaxSpeedProp").Get());
    ASSERT_NE(speed, nullptr);
    if (c.speed >= 0.0f) {
      EXPECT_EQ(*speed, c.speed);
    } else {
      // A drawn value can equal the minimum but not the maximum.
      EXPECT_GE(*speed, c.minimum);
      EXPECT_LT(*speed, c.maximum);
    }
    // Stop has to undo both effects of the start: the formation duty and the speed proportion left
    // on the ship.
    pass.Stop();
    EXPECT_EQ(tactics_.calls.back(), "ClearFormation");
    EXPECT_FALSE(Ship()->table.Get("AIPassThrough:MaxSpeedProp"));
  }
}

TEST_F(DutyWorld, TheArrivalResponseComesOnEveryPassWithinFiftyMetres) {
  // The ship stands at the origin facing +Z, so the target lies at z = 1000. Equal speed limits
  // leave nothing to chance.
  AIPassThrough pass(&owner_, PassRecord(1000.0f, 0.5f, 0.5f), 9);
  pass.Start();
  Ship()->transform.translation = oVector4(0.0f, 0.0f, 950.0f, 1.0f);  // exactly 50 m short
  Frame(0.1f);
  EXPECT_TRUE(pilot_.calls.empty());
  // 1000 - 951 = 49 m, inside the limit; the 50 m before it was not. Two frames bring two
  // responses, since the pass does not remember that it has arrived.
  Ship()->transform.translation = oVector4(0.0f, 0.0f, 951.0f, 1.0f);
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(pilot_.calls, (std::vector<std::string>{"Respond Arrived", "Respond Arrived"}));

  // A frame shift moves the point; a stopped pass is off both lists.
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(0.0f, 0.0f, -500.0f, 1.0f);
  // The shift moves the target from 1000 to 500 while the ship stays at 951. The distance is now
  // 451 m, so the next frame adds no third response.
  shiftHub_.Run(&shift);
  EXPECT_FLOAT_EQ(pass.TargetTransform().translation.z(), 500.0f);
  Frame(0.1f);
  EXPECT_EQ(pilot_.calls.size(), 2u);
  pass.Stop();
  // Had the stopped pass still been listening, this second shift would have taken the target from
  // 500 to 0.
  shiftHub_.Run(&shift);
  EXPECT_FLOAT_EQ(pass.TargetTransform().translation.z(), 500.0f);
}

class Stations final : public ISpaceLocationAdmin {
 public:
  int32_t GetState() const override { return 4; }
  void GetInstallations(std::vector<GameObjectHandle>& out) const override { out = stations; }
  std::vector<GameObjectHandle> stations;
};

// Varies only the answer about laws; the other answers stay null or empty.
class Lawless final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool HasNoLaws() const override { return noLaws; }
  bool noLaws = false;
};

// Runs a conditional behaviour for one frame against a chosen list of stations, laws and a docking
// mark, and returns the response it picked.
class ConditionalTest : public DutyWorld {
 protected:
  void SetUp() override {
    DutyWorld::SetUp();
    owner_.Offer<ISpaceLocationAdmin>(&admin_);
    owner_.Offer<ILocationInformation>(&law_);
  }
  void BeforeArenaStops() override {
    // The list holds object handles, so it is emptied before the base fixture takes the arena
    // down.
    admin_.stations.clear();
    DutyWorld::BeforeArenaStops();
  }
  // The ship stays at the origin, so z is also the distance to it. The PassShip component is
  // reused because a station here needs nothing but a location.
  GameObjectHandle Station(float z) {
    const GameObjectHandle station = Live("Station", "PassShip");
    dynamic_cast<PassShip*>(station.GetInterface<ILocation>())->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    admin_.stations.push_back(station);
    return station;
  }
  // Entries of {invert, kind, chance, response chatter}, then the default.
  const uint32_t* Record(const std::vector<std::vector<uint32_t>>& entries) {
    std::vector<uint32_t> table;
    for (const auto& e : entries) {
      // Each entry takes eight words: invert, kind and chance first, the chatter in the last, with
      // the four between left zero.
      table.insert(table.end(), {e[0], e[1], e[2], 0, 0, 0, 0, e[3]});
    }
    // The record refers to its entries by their offset in the arena, not by a pointer. An empty
    // list has offset 0 and count 0.
    const uint32_t slot = table.empty() ? 0 : ResourceArena::Get()->OffsetOf(data_->Words(table));
    return data_->Words({0, slot, static_cast<uint32_t>(entries.size()), 0, 0, 0, 0, data_->Text("Default")});
  }
  // The behaviour decides in its first frame and then leaves the hub, so exactly one response is
  // expected, the default included.
  std::string Run(const std::vector<std::vector<uint32_t>>& entries) {
    pilot_.calls.clear();
    AIPerformActionConditional behaviour(&owner_, Record(entries), 8);
    behaviour.Start();
    Frame(0.1f);
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
    EXPECT_EQ(pilot_.calls.size(), 1u);
    return pilot_.calls.empty() ? "" : pilot_.calls[0];
  }

  Stations admin_;
  Lawless law_;
};

TEST_F(ConditionalTest, TheFirstEntryWhoseConditionIsAsWantedAndWhoseChanceHitsResponds) {
  // Chances of 1.0 and 0.0 make every outcome certain, so no case depends on a draw.
  const uint32_t one = Bits(1.0f);
  const uint32_t none = Bits(0.0f);
  const uint32_t near = data_->Text("Near");
  const uint32_t docked = data_->Text("Docked");
  const uint32_t lawless = data_->Text("Lawless");
  const uint32_t away = data_->Text("Away");
  struct Case {
    const char* name;
    float stationZ;  // 0: no station
    bool hasDocked, noLaws;
    std::vector<std::vector<uint32_t>> entries;
    const char* response;
  };
  // Kind 0 holds when a station is nearer than 25000 m, with that distance itself excluded; kind 1
  // when the ship has docked before; kind 2 when there are no laws and a station is near. An
  // unknown kind counts as false, so its inverted entry holds: kind 7 skips "Near" and answers
  // "Away". An entry whose chance misses passes the decision to the next one.
  const Case cases[] = {
      {"a station 24999 m off", 24999.0f, false, false, {{0, 0, one, near}}, "Respond Near"},
      {"a station 25000 m off", 25000.0f, false, false, {{0, 0, one, near}}, "Respond Default"},
      {"inverted: no station near", 30000.0f, false, false, {{1, 0, one, away}}, "Respond Away"},
      {"the chance misses: the next entry",
       100.0f,
       true,
       false,
       {{0, 0, none, near}, {0, 1, one, docked}},
       "Respond Docked"},
      {"docked before", 0.0f, true, false, {{0, 1, one, docked}}, "Respond Docked"},
      {"never docked", 0.0f, false, false, {{0, 1, one, docked}}, "Respond Default"},
      {"lawless near a station", 100.0f, false, true, {{0, 2, one, lawless}}, "Respond Lawless"},
      {"lawless, no station", 0.0f, false, true, {{0, 2, one, lawless}}, "Respond Default"},
      {"an unknown kind never holds", 100.0f, false, false, {{0, 7, one, near}, {1, 7, one, away}}, "Respond Away"},
      {"no entries", 100.0f, false, false, {}, "Respond Default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Station objects from earlier cases may still be live, but only the ones in this list are
    // seen.
    admin_.stations.clear();
    if (c.stationZ > 0.0f) Station(c.stationZ);
    table_->Remove("AIDocked:HasDocked");
    if (c.hasDocked) *table_->GetOrInsertBool("AIDocked:HasDocked") = true;
    law_.noLaws = c.noLaws;
    EXPECT_EQ(Run(c.entries), c.response);
  }
  // The nearest of several stations counts.
  admin_.stations.clear();
  // The farther station is listed first, so an answer based on the first entry alone would give
  // "Default".
  Station(40000.0f);
  Station(20000.0f);
  EXPECT_EQ(Run({{0, 0, one, near}}), "Respond Near");
}

// A ship on a pad: whether it still holds the pad, its launch request (the
// held flag) and the station it docked with.
class PadShip final : public ComponentBase, public IShipDocking {
 public:
  PadShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return true; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool HasPadAssignment() const override { return holdsPad; }
  GameObjectHandle GetStation() const override { return station; }
  uint8_t GetHeldFlag() const override { return held; }
  void SetHeldFlag(uint8_t flag) override { held = flag; }
  bool holdsPad = true;
  bool landed = false;
  uint8_t held = 0;
  GameObjectHandle station;
};

// Serves as a station, which names its nearest bay, and as a bay, which gives its exit. The tests
// create one object for each role.
class PadStation final : public ComponentBase, public IStationDocking {
 public:
  PadStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStationDocking>(registry, this, clearing);
  }
  GameObjectHandle TakePadWithFreeHangar() override { return GameObjectHandle(); }
  bool IsCommanderNearPad() const override { return commanderNear; }
  GameObjectHandle FindNearestBay(const oMatrix44&) const override { return bay; }
  // The expectations check the caller's arguments on each call: pad 0, with no distance added to
  // the exit.
  oMatrix44 GetApproachPoint(uint8_t pad, float distance) const override {
    EXPECT_EQ(pad, 0);
    EXPECT_EQ(distance, 0.0f);
    return exit;
  }
  bool commanderNear = false;
  GameObjectHandle bay;
  oMatrix44 exit = oMatrix44::Identity();
};

// Adds a ship on a pad, its station and random draws. The ship carries both PadShip and PassShip,
// so the behaviours find its docking state as well as its location.
class DockedTest : public DutyWorld {
 protected:
  void SetUp() override {
    DutyWorld::SetUp();
    owner_.Offer<RandomService>(&random_);
    owner_.object = GameObject::FromHandle(Live("Pilot", nullptr));
    ObjectPrototype& ship = Prototype("PadShip", {});
    EXPECT_TRUE(ship.AddComponent("PadShip"));
    EXPECT_TRUE(ship.AddComponent("PassShip"));
    // Replaces the plain ship made by the base fixture; from here on the pilot's handle leads to
    // the ship with docking.
    pilot_.ship = Create(ship);
    GameObject::FromHandle(pilot_.ship)->GoLive();
    PassUntil([&] { return pilot_.ship.IsLive(); });
    station_ = Live("PadStation", "PadStation");
    Ship()->station = station_;
  }
  void BeforeArenaStops() override {
    // The bay handle lives inside the station's component, so it has to be reached while the
    // station is still live and before its own handle is dropped.
    if (station_.IsLive()) Station()->bay.Reset();
    station_.Reset();
    pilot_.creator.Reset();
    DutyWorld::BeforeArenaStops();
  }
  // Hides the base fixture's Ship(): in these tests the name gives the docking component, not the
  // location one.
  PadShip* Ship() const { return dynamic_cast<PadShip*>(pilot_.ship.GetInterface<IShipDocking>()); }
  PadStation* Station() const { return dynamic_cast<PadStation*>(station_.GetInterface<IStationDocking>()); }
  // The waits and the chatter of each launch response.
  const uint32_t* Record(float minimum, float maximum, const std::vector<const char*>& launches) {
    std::vector<uint32_t> table;
    for (const char* chatter : launches) table.insert(table.end(), {0, 0, 0, 0, data_->Text(chatter)});
    const uint32_t slot = table.empty() ? 0 : ResourceArena::Get()->OffsetOf(data_->Words(table));
    return data_->Words({0, Bits(minimum), Bits(maximum), slot, static_cast<uint32_t>(launches.size())});
  }

  ComponentType<PadShip> padShipType_{"PadShip", 4};
  ComponentType<PadStation> padStationType_{"PadStation", 4};
  RandomService random_{7};
  GameObjectHandle station_;
};

TEST_F(DockedTest, TheShipLaunchesOnceItsWaitIsOverUnlessACommanderIsNearThePad) {
  struct Case {
    const char* name;
    bool holdsPad;
    uint8_t requested;
    bool commanderNear;
    int launchFrame;  // the 0.5 s frame of the launch; 0: none in 40 frames
  };
  // A 10 s wait ends at frame 20, as 20 x 0.5 s = 10 s. A lost pad or a requested launch overrides
  // the wait. A commander near the pad holds back the timed launch, but not the one after a lost
  // pad.
  const Case cases[] = {
      {"10 s wait, nobody near the pad", true, 0, false, 20},
      {"the pad no longer held: at once", false, 0, false, 1},
      {"a launch asked for: at once", true, 1, false, 1},
      {"a commander near the pad: the ship stays", true, 0, true, 0},
      {"the pad lost while a commander is near: at once", false, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ship and the station are shared by all cases, so each case sets every flag it relies on
    // before the start.
    Ship()->holdsPad = c.holdsPad;
    Ship()->held = c.requested;
    Station()->commanderNear = c.commanderNear;
    table_->Remove("AIDocked:HasDocked");
    tactics_.calls.clear();
    pilot_.calls.clear();
    // Equal limits make the wait exactly 10 s, which gives the launch frame a fixed value.
    AIDocked behaviour(&owner_, Record(10.0f, 10.0f, {"Launch_A"}), 5);
    behaviour.Start();
    EXPECT_FLOAT_EQ(behaviour.WaitTime(), 10.0f);
    // The mark is written at the start, before any launch. It is the same parameter that the
    // conditional behaviour reads for "docked before".
    const bool* docked = PayloadOf<ParamBool>(table_->Get("AIDocked:HasDocked").Get());
    ASSERT_NE(docked, nullptr);
    EXPECT_TRUE(*docked);
    int launched = 0;
    // 40 frames are 20 s, twice the wait, so a ship that is still there at the end is being held
    // back and not merely waiting.
    for (int frame = 1; frame <= 40 && launched == 0; ++frame) {
      Frame(0.5f);
      if (!tactics_.calls.empty()) launched = frame;
    }
    EXPECT_EQ(launched, c.launchFrame);
    if (c.launchFrame == 0) {
      EXPECT_TRUE(pilot_.calls.empty());
      continue;
    }
    EXPECT_EQ(tactics_.calls, std::vector<std::string>{"Launch 4.000000 one from one stage 0"});
    EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Launch_A"});
    // The launch uses up the request: the flag that was 1 in the third case is back at 0.
    EXPECT_EQ(Ship()->held, 0);
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
  }
}

TEST_F(DockedTest, TheWaitIsDrawnInItsRangeAndTheLaunchResponseFromTheList) {
  std::vector<std::string> seen;
  // One run shows one wait and one response. Forty runs test the range repeatedly and give both
  // responses ample chance to appear.
  for (int i = 0; i < 40; ++i) {
    pilot_.calls.clear();
    AIDocked behaviour(&owner_, Record(2.0f, 6.0f, {"Launch_A", "Launch_B"}), 5);
    behaviour.Start();
    EXPECT_GE(behaviour.WaitTime(), 2.0f);
    EXPECT_LT(behaviour.WaitTime(), 6.0f);
    // 20 frames are 10 s, more than the longest wait of just under 6 s, so each run must launch
    // within the loop.
    for (int frame = 0; frame < 20 && pilot_.calls.empty(); ++frame) Frame(0.5f);
    ASSERT_EQ(pilot_.calls.size(), 1u);
    if (std::find(seen.begin(), seen.end(), pilot_.calls[0]) == seen.end()) seen.push_back(pilot_.calls[0]);
  }
  // The order in which the responses first appear depends on the draws, so the list is sorted
  // before the comparison.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Respond Launch_A", "Respond Launch_B"}));
  // No launch responses: the launch goes without one.
  tactics_.calls.clear();
  pilot_.calls.clear();
  // Without the pad the ship leaves in the first frame, so one frame is enough for the check.
  Ship()->holdsPad = false;
  AIDocked silent(&owner_, Record(0.0f, 0.0f, {}), 5);
  silent.Start();
  Frame(0.5f);
  EXPECT_EQ(tactics_.calls.size(), 1u);
  EXPECT_TRUE(pilot_.calls.empty());
}

// The bay's outside end: turned a quarter about +Y and 1 km out.
TEST_F(DockedTest, WaitingNearTheStationHoldsAPointBehindTheBaysOutsideEnd) {
  const GameObjectHandle bay = Live("Bay", "PadStation");
  Station()->bay = bay;
  PadStation* exit = dynamic_cast<PadStation*>(bay.GetInterface<IStationDocking>());
  // The rows are the exit's axes in the world: its x axis points along -Z and its z axis along +X.
  // A point placed without regard to this turn would fail the range checks.
  exit->exit.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  exit->exit.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  exit->exit.translation = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  pilot_.creator = station_;
  // The waiting point is drawn anew at each start, so the limits are checked over 50 draws.
  for (int i = 0; i < 50; ++i) {
    tactics_.formations.clear();
    tactics_.formationOffsets.clear();
    AIWaitNearStation wait(&owner_, data_->Words({0}), 1);
    wait.Start();
    ASSERT_EQ(tactics_.formations.size(), 1u);
    const ai_test::RecordingTactics::Formation& f = tactics_.formations[0];
    EXPECT_FLOAT_EQ(f.weight, 1.0f);
    EXPECT_FLOAT_EQ(f.referenceDistance, 0.0f);
    EXPECT_FLOAT_EQ(f.speed, -1.0f);
    EXPECT_EQ(f.reference, station_);
    // In the exit's frame: x and y within 2500 m, z 2500 m to 7500 m back.
    const oVector4 d = f.point - exit->exit.translation;
    // Projects the offset on the exit's axes. A point at (-3000, 0, 500) gives d = (-4000, 0,
    // 500), hence x = -500 and z = -4000, which lies within the limits.
    const float x = d.z() * -1.0f, y = d.y(), z = d.x();
    EXPECT_LE(std::fabs(x), 2500.0f);
    EXPECT_LE(std::fabs(y), 2500.0f);
    EXPECT_GE(z, -7500.0f);
    EXPECT_LE(z, -2500.0f);
    // The offset handed over takes the exit's orientation as well; with an identity rotation this
    // value would be 0.
    EXPECT_FLOAT_EQ(tactics_.formationOffsets[0].rows[2].x(), 1.0f);
    tactics_.calls.clear();
    wait.Stop();
    EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearFormation"});
  }
  // No bay with a docking path, or no creator station: nothing is set.
  struct Case {
    const char* name;
    bool creator, bay;
  };
  const Case cases[] = {{"a bay without a path", true, false}, {"no creator station", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tactics_.formations.clear();
    pilot_.creator = c.creator ? station_ : GameObjectHandle();
    // The ship stands in as the bay without a path: it is a live object, but it does not offer
    // IStationDocking. In the other case the bay is usable and only the creator is missing.
    Station()->bay = c.bay ? bay : pilot_.ship;
    AIWaitNearStation wait(&owner_, data_->Words({0}), 1);
    wait.Start();
    EXPECT_TRUE(tactics_.formations.empty());
    EXPECT_EQ(wait.Slot().slot.GetState(), SubscriberSlot::kNone);
  }
}

class Unit final : public IUnitController {
 public:
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // Answers to the one name "Docking", and only while the test has the flag set. The recording
  // tactics do not touch the unit, so the test itself plays the motivation's coming and going.
  bool HasMotivationNamed(const char* text) const override { return docking && std::string(text) == "Docking"; }
  bool docking = false;
};

class DockAtStationTest : public DockedTest {
 protected:
  void SetUp() override {
    DockedTest::SetUp();
    owner_.Offer<IUnitController>(&unit_);
    owner_.Offer<ISpaceLocationAdmin>(&admin_);
  }
  void BeforeArenaStops() override {
    admin_.stations.clear();
    // The recorder keeps the handles of the docking targets, so they are dropped along with the
    // station list before the arena stops.
    tactics_.dockingTargets.clear();
    DockedTest::BeforeArenaStops();
  }
  // Word 5 is the chatter for a completed docking and word 10 the one for a failed docking.
  const uint32_t* DockRecord() {
    return data_->Words({0, 0, 0, 0, 0, data_->Text("Docked"), 0, 0, 0, 0, data_->Text("Failed")});
  }
  // A station 'z' metres off that offers docking (or not).
  GameObjectHandle StationAt(float z, bool docks) {
    // The two kinds use different prototype names, so a station that does not dock never shares
    // the docking component of the other. Both have a location and can be found by distance.
    ObjectPrototype& prototype = Prototype(docks ? "Dock" : "Hulk", {});
    EXPECT_TRUE(prototype.AddComponent("PassShip"));
    if (docks) {
      EXPECT_TRUE(prototype.AddComponent("PadStation"));
    }
    const GameObjectHandle station = Create(prototype);
    GameObject::FromHandle(station)->GoLive();
    PassUntil([&] { return station.IsLive(); });
    dynamic_cast<PassShip*>(station.GetInterface<ILocation>())->transform.translation = oVector4(0, 0, z, 1);
    admin_.stations.push_back(station);
    return station;
  }
  Unit unit_;
  duty_behaviours_test::Stations admin_;
};

TEST_F(DockAtStationTest, TheDockingDutyGoesToTheCreatorOrTheNearestStationAndEndsDockedOrFailed) {
  // The creator station: docking, the motivation seen within 2 s, then the
  // pad.
  pilot_.creator = station_;
  AIDockAtStation dock(&owner_, DockRecord(), 11);
  dock.Start();
  ASSERT_TRUE(dock.DockingSet());
  EXPECT_EQ(tactics_.calls, std::vector<std::string>{"Docking 1.000000 one at one stage 0"});
  EXPECT_EQ(tactics_.dockingTargets, std::vector<GameObjectHandle>{station_});
  unit_.docking = true;
  // Five frames are 2.5 s, enough for the first 2 s check to see the motivation. Seeing it brings
  // no response by itself.
  for (int i = 0; i < 5; ++i) Frame(0.5f);
  EXPECT_TRUE(pilot_.calls.empty());
  Ship()->landed = true;
  Frame(0.5f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Docked"});
  EXPECT_EQ(dock.Slot().slot.GetState(), SubscriberSlot::kNone);
  tactics_.calls.clear();
  // The behaviour has already left the hub by itself, but its duty remains until Stop withdraws
  // it.
  dock.Stop();
  EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearDocking"});

  // The motivation seen and then gone: the docking failed at the next 2 s
  // check.
  Ship()->landed = false;
  pilot_.calls.clear();
  AIDockAtStation failing(&owner_, DockRecord(), 11);
  failing.Start();
  unit_.docking = true;
  for (int i = 0; i < 5; ++i) Frame(0.5f);
  unit_.docking = false;
  // The motivation was there for the first 2.5 s. Three frames later, at 4.0 s, no failure has
  // been answered yet; the two frames that follow, up to 5.0 s, must bring it.
  for (int i = 0; i < 3; ++i) Frame(0.5f);
  EXPECT_TRUE(pilot_.calls.empty());
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Failed"});
  // Never seen: it never fails by itself.
  pilot_.calls.clear();
  AIDockAtStation waiting(&owner_, DockRecord(), 11);
  waiting.Start();
  // 10 s cover several checks, and the motivation is absent at all of them. The failed behaviour
  // has not been stopped yet either, so the empty list also shows that it does not answer twice.
  for (int i = 0; i < 20; ++i) Frame(0.5f);
  EXPECT_TRUE(pilot_.calls.empty());
  waiting.Stop();
  failing.Stop();
}

TEST_F(DockAtStationTest, WithoutACreatorTheNearestStationWithin25KmThatDocksIsTaken) {
  struct Case {
    const char* name;
    bool creatorLive;
    float z;
    bool docks, set;
  };
  // The limit of 25000 m is itself excluded. In the second case the nearest station has a location
  // but no docking, so no duty is set. A negative z means that no station is made.
  const Case cases[] = {
      {"no creator: a docking station 24999 m off", false, 24999.0f, true, true},
      {"no creator: the nearest does not dock", false, 100.0f, false, false},
      {"no creator: 25 km off is too far", false, 25000.0f, true, false},
      {"no creator, no station", false, -1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    admin_.stations.clear();
    tactics_.calls.clear();
    // An unset creator sends the search to the station list. The fixture's own station is live,
    // but it is not in that list and so cannot be picked.
    pilot_.creator = GameObjectHandle();
    if (c.z >= 0.0f) StationAt(c.z, c.docks);
    AIDockAtStation dock(&owner_, DockRecord(), 11);
    dock.Start();
    EXPECT_EQ(dock.DockingSet(), c.set);
    // Without a duty there is nothing to watch, so the behaviour must not be left on the update
    // hub.
    EXPECT_EQ(dock.Slot().slot.GetState() != SubscriberSlot::kNone, c.set);
  }
}

class PatrolHereTest : public DutyWorld {
 protected:
  // The record: the reference name, the eight names (null when empty) and
  // the eight defaults.
  const uint32_t* Record(const char* reference, const std::vector<const char*>& names) {
    std::vector<uint32_t> words{0, reference != nullptr ? data_->Text(reference) : 0u};
    // Names that are not given become zero words, while an empty string becomes a real text. The
    // record can therefore express both forms of "no name".
    for (uint32_t i = 0; i < 8; ++i) {
      const char* name = i < names.size() ? names[i] : nullptr;
      words.push_back(name != nullptr ? data_->Text(name) : 0u);
    }
    // The defaults stand in the same order as the names: two radii, the rate, the weight, the
    // divisor and the three parts of the vector. Name 4 thus replaces the 4.0.
    for (float value : {100.0f, 200.0f, 0.5f, 1.5f, 4.0f, 0.0f, 1.0f, 0.0f}) words.push_back(Bits(value));
    return data_->Words(words);
  }
};

TEST_F(PatrolHereTest, TheDutyTakesItsValuesAndRouteFromTheNamedParametersOnlyWhenTheRecordNamesAny) {
  // Distinct coordinates let the offset show its source: z is 30 when it comes from the ship and 0
  // when it is the identity.
  Ship()->transform.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  *table_->GetOrInsert<ParamText>("Patrol Route", oStringA()) = oStringA("[(1,2,3),(4,5,6,50)]");
  *table_->GetOrInsertFloat("Radius") = 750.0f;
  *table_->GetOrInsertInt("Divisor") = 3;
  const GameObjectHandle centre = Live("Centre", nullptr);
  *table_->GetOrInsertHandle("Centre") = centre;
  owner_.object = GameObject::FromHandle(Live("Pilot", nullptr));
  struct Case {
    const char* name;
    const char* reference;
    std::vector<const char*> names;
    float radius0, divisor;
    size_t points;
    bool referenced;
  };
  // The route is in the table for every case, but it is read only if the record holds at least one
  // non-empty name. Even "Missing", which has no parameter, brings in the two points while its
  // radius stays at 100. The reference name alone does the same.
  const Case cases[] = {
      {"nothing named: the start transform, no route", nullptr, {}, 100.0f, 4.0f, 0, false},
      {"empty names count as none", "", {"", ""}, 100.0f, 4.0f, 0, false},
      {"a radius and the divisor (an integer) replaced",
       nullptr,
       {"Radius", nullptr, nullptr, nullptr, "Divisor"},
       750.0f,
       3.0f,
       2,
       false},
      {"a name without a parameter keeps its default", nullptr, {"Missing"}, 100.0f, 4.0f, 2, false},
      {"the reference object: the identity offset", "Centre", {}, 100.0f, 4.0f, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tactics_.patrols.clear();
    PatrolHere patrol(&owner_, Record(c.reference, c.names), 17);
    patrol.Start();
    ASSERT_EQ(tactics_.patrols.size(), 1u);
    const ai_test::RecordingTactics::Patrol& p = tactics_.patrols[0];
    EXPECT_FLOAT_EQ(p.radii[0], c.radius0);
    EXPECT_FLOAT_EQ(p.radii[1], 200.0f);
    EXPECT_FLOAT_EQ(p.rate, 0.5f);
    EXPECT_FLOAT_EQ(p.weight, 1.5f);
    EXPECT_FLOAT_EQ(p.divisor, c.divisor);
    EXPECT_FLOAT_EQ(p.vector.y(), 1.0f);
    EXPECT_TRUE(p.member.IsSet());
    EXPECT_FALSE(p.disabled);
    EXPECT_EQ(p.points.size(), c.points);
    EXPECT_EQ(p.reference.IsSet(), c.referenced);
    // Without a reference the patrol is placed at the ship's start transform; with one, the offset
    // is relative to that object and stays at the identity.
    EXPECT_FLOAT_EQ(p.offset.translation.z(), c.referenced ? 0.0f : 30.0f);
    if (c.points == 2) {
      EXPECT_FLOAT_EQ(p.points[1].position.x(), 4.0f);
    }
    // Clears the call made by the start, so that the comparison below sees the stop alone.
    tactics_.calls.clear();
    patrol.Stop();
    EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearPatrol"});
  }
}

}  // namespace
}  // namespace duty_behaviours_test
