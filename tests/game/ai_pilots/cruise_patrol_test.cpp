// The cruise patrol: whom it pursues (role, law, bounty, standing, rank,
// scan mark, pursuers, interdictions, distances), how a pursuit ends, and
// the destinations it cruises to (limits by role, arrivals, the filters of
// the navigation list).
#include "game/ai_pilots/cruise_patrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/threat_assessment.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/support/arena_data_block.h"

namespace cruise_patrol_test {
namespace {

constexpr FactionID kPilotFaction = 77;

// Anything a test needs on an object: a place, supercruise (the AI ship's),
// the supercruise module and law record of a commander's ship, the
// commander, and a navigation list (the commander's ship's).
class Thing final : public ComponentBase,
                    public ILocation,
                    public ISupercruise,
                    public ISupercruiseModule,
                    public ICrimeAndLaw,
                    public IPlayerCharacter,
                    public ISystemLocations {
 public:
  Thing(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<ISupercruiseModule>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ISystemLocations>(registry, this, clearing);
  }
  // ILocation
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = SetW(position, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // ISupercruise
  bool IsSupercruising() const override { return supercruising; }
  float GetTopSpeed() const override { return topSpeed; }
  void SetFreeFlag(bool value) override { freeFlag = value; }
  bool GetFreeFlag() const override { return freeFlag; }
  // ISupercruiseModule
  bool IsInterdicted() const override { return false; }
  bool RefusesPursuit() const override { return refuses; }
  void AddPursuer(const GameObjectHandle& pursuer) override { pursuers.push_back(pursuer); }
  void RemovePursuer(const GameObjectHandle& pursuer) override {
    for (size_t i = 0; i < pursuers.size(); ++i) {
      if (pursuers[i] == pursuer) pursuers.erase(pursuers.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  uint32_t GetPursuerCount() const override { return static_cast<uint32_t>(pursuers.size()) + otherPursuers; }
  // ICrimeAndLaw
  uint32_t GetLocalBounty() const override { return localBounty; }
  uint64_t GetTotalBounty() const override { return totalBounty; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  // IPlayerCharacter
  GameObjectHandle GetCurrentShip() const override { return ship; }
  int32_t GetCombatRank() const override { return rank; }
  bool GetFactionStanding(uint64_t faction, float* out) const override {
    if (faction != kPilotFaction) return false;
    *out = standing;
    return true;
  }
  bool GetLawEnforcementScanMark() const override { return scanMark; }
  uint32_t GetInterdictionCount() const override { return interdictions; }
  // ISystemLocations
  void Add(int32_t kind, uint64_t key, double size) {
    auto record = std::make_unique<LocationRecord>();
    record->kind = kind;
    record->bodyKey = key;
    record->captureRadius = size;
    records.push_back(std::move(record));
  }
  void GetRecords(std::vector<const LocationRecord*>* out) const override {
    out->clear();
    for (const auto& record : records) out->push_back(record.get());
  }
  bool IsKnownLocation(uint32_t) const override { return false; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation here;
    here.bodyAddress = kHere;
    return here;
  }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return false; }
  void SelectLocation(uint32_t) override {}
  void ClearSelection() override {}
  bool HasSelection() const override { return false; }
  const LocationRecord* GetSelectedLocation() const override { return nullptr; }
  int32_t GetSelectedId() const override { return -1; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}

  static constexpr uint64_t kHere = 1;
  oVector4 position = oVector4::Zero();
  bool supercruising = true;
  float topSpeed = 1000.0f;
  bool freeFlag = false;
  bool refuses = false;
  std::vector<GameObjectHandle> pursuers;
  uint32_t otherPursuers = 0;
  uint32_t localBounty = 0;
  uint64_t totalBounty = 0;
  GameObjectHandle ship;
  int32_t rank = 5;
  float standing = 0.0f;
  bool scanMark = false;
  uint32_t interdictions = 0;
  std::vector<std::unique_ptr<LocationRecord>> records;
};

class Players final : public ISpaceLocationAdmin {
 public:
  int32_t GetState() const override { return 4; }
  void GetPlayers(std::vector<LocationPlayerEntry>& out) const override { out = entries; }
  std::vector<LocationPlayerEntry> entries;
};

class Law final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool HasNoLaws() const override { return noLaws; }
  bool noLaws = false;
};

class Threat final : public IThreatAssessment {
 public:
  float Assess(bool) override { return 0.0f; }
  float ThreatScore() override { return 0.0f; }
  int32_t CompareWith(const GameObjectHandle&) override { return category; }
  uint32_t BaseRating() const override { return 0; }
  void SetSide(int32_t) override {}
  int32_t GetSide() const override { return 0; }
  uint32_t StandingRating(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t category = 32;
};

class Faction final : public RecordingFactionMember {
 public:
  FactionID GetFactionId() const override { return kPilotFaction; }
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool GetStoredFlag() const override { return stored; }
  bool stored = true;
};

class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return commander; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {}; }
  GameObjectHandle commander;
};

// Distances from destinations by their frame key (far by default).
class Frames final : public IFrameService {
 public:
  double DistanceBetween(const BodyFrameLocation& a, const BodyFrameLocation& b) const override {
    EXPECT_EQ(b.bodyAddress, Thing::kHere);
    const auto found = distances.find(a.bodyAddress);
    return found != distances.end() ? found->second : 1.0e10;
  }
  bool PositionInScene(const BodyFrameLocation&, oVector4* out) const override {
    *out = oVector4::Zero();
    return false;
  }
  void GetSystemBodies(uint64_t, std::vector<FrameBody>* out) const override { out->clear(); }
  std::map<uint64_t, double> distances;
};

class Targeting final : public ITargetCalculation {
 public:
  ITargetState* GetTargetState(uint32_t index) override { return index == 1 ? &current : nullptr; }
  steering_test::Target current;
};

struct Values {
  float detection = 50000.0f, forget = 80000.0f, certain = 5000.0f, pursuitRange = 60000.0f;
  float lawful = 0.5f, lawless = 0.5f, noBounty = 0.5f, bounty = 0.5f;
  float delay = -1.0f, perPursuer = 0.3f, perInterdiction = 0.0f;
};

class CruisePatrolTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ISpaceLocationAdmin>(&players_);
    owner_.Offer<ILocationInformation>(&law_);
    owner_.Offer<IThreatAssessment>(&threat_);
    owner_.Offer<IFactionMember>(&faction_);
    owner_.Offer<IMainGameFlow>(&flow_);
    owner_.Offer<ICommanderDataService>(&commanders_);
    owner_.Offer<IFrameService>(&frames_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.span = data_->Span();
    owner_.object = GameObject::FromHandle(Live());
    pilot_.ship = Live();
    pilot_.rank = 3;
    pilot_.defaultState = oStringA("Police Cruise");
    local_ = Live();
    navShip_ = Live();
    Of(local_)->ship = navShip_;
    commanders_.commander = local_;
  }
  void BeforeArenaStops() override {
    players_.entries.clear();
    commanders_.commander.Reset();
    targeting_.current.object.Reset();
    pilot_.ship.Reset();
    local_.Reset();
    navShip_.Reset();
    tactics_.cruises.clear();
    data_.reset();
  }
  GameObjectHandle Live() {
    ObjectPrototype& prototype = Prototype(("Thing" + std::to_string(made_++)).c_str(), {});
    EXPECT_TRUE(prototype.AddComponent("Thing"));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  static Thing* Of(const GameObjectHandle& handle) { return dynamic_cast<Thing*>(handle.GetInterface<ILocation>()); }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  const uint32_t* Record(const Values& v) {
    return data_->Words({0, Bits(v.detection), Bits(v.forget), Bits(v.certain), Bits(v.pursuitRange), Bits(v.lawful),
                         Bits(v.lawless), Bits(v.noBounty), Bits(v.bounty), Bits(v.delay), Bits(v.perPursuer),
                         Bits(v.perInterdiction)});
  }
  // A commander's ship at z metres with its commander.
  GameObjectHandle Meet(float z) {
    const GameObjectHandle ship = Live();
    const GameObjectHandle commander = Live();
    Of(ship)->position = oVector4(0.0f, 0.0f, z, 0.0f);
    players_.entries.push_back({commander, ship, oVector4(0.0f, 0.0f, z, 1.0f)});
    return ship;
  }
  Thing* CommanderOf(size_t entry) const { return Of(players_.entries[entry].player); }
  void MoveTo(size_t entry, float z) { players_.entries[entry].position = oVector4(0.0f, 0.0f, z, 1.0f); }
  // One frame long enough for one check each (the check timer is re-armed
  // at 1 s and runs again once it falls below 0).
  void Second() {
    float dt = 1.25f;
    hub_.Run(&dt);
  }

  ComponentType<Thing> thingType_{"Thing", 64};
  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_;
  ai_test::RecordingPilot pilot_;
  ai_test::RecordingTactics tactics_;
  Players players_;
  Law law_;
  Threat threat_;
  Faction faction_;
  Flow flow_;
  Commanders commanders_;
  Frames frames_;
  Targeting targeting_;
  ai_test::FakeOwner owner_;
  GameObjectHandle local_, navShip_;
  int made_ = 0;
};

TEST_F(CruisePatrolTest, ACommanderIsPursuedOrSetAsideByRoleLawStandingRankAndPursuers) {
  struct Case {
    const char* name;
    const char* role;
    Values values;
    float z;  // the commander's ship's distance
    float standing;
    int32_t commanderRank, pilotRank;
    uint32_t localBounty, totalBounty, otherPursuers;
    bool lawless, lawEnforcement, scanMark, refuses;
    int32_t category;
    const char* outcome;  // "pursued", "considered" or "passed"
  };
  Values base;
  Values certainNoBounty = base;
  certainNoBounty.noBounty = 0.0f;
  certainNoBounty.bounty = 1.0f;
  Values pirate = base;
  pirate.lawful = 0.3f;
  Values three = base;
  three.noBounty = 0.8f;
  const Case cases[] = {
      {"police, standing 90: p = 0", "Police Cruise", base, 20000, 90, 5, 3, 0, 0, 0, false, false, false, false, 32,
       "considered"},
      {"police, standing -90: 0.5 + 0.5 = 1", "Police Cruise", base, 20000, -90, 5, 3, 0, 0, 0, false, false, false,
       false, 32, "pursued"},
      {"police, standing 30 against no bounty: 0 - 0.25 stays 0", "Police Cruise", certainNoBounty, 20000, 30, 5, 3, 0,
       0, 0, false, false, false, false, 32, "considered"},
      {"police, a bounty: its chance 1.0", "Police Cruise", certainNoBounty, 20000, 0, 5, 3, 10, 0, 0, false, false,
       false, false, 32, "pursued"},
      {"police, no bounty: chance 0", "Police Cruise", certainNoBounty, 20000, 0, 5, 3, 0, 0, 0, false, false, false,
       false, 32, "considered"},
      {"bounty hunter, lawless: the bounty of all jurisdictions", "Bounty Hunter Cruise", certainNoBounty, 20000, 0, 5,
       3, 0, 40, 0, true, false, false, false, 32, "pursued"},
      {"bounty hunter, lawful: only the local bounty", "Bounty Hunter Cruise", certainNoBounty, 20000, 0, 5, 3, 0, 40,
       0, false, false, false, false, 32, "considered"},
      {"trader at standing 81: p = 0", "Trader Cruise", base, 3000, 81, 5, 3, 0, 0, 0, false, false, false, false, 32,
       "considered"},
      {"rank 7 never pursues rank 3", "Police Cruise", base, 3000, -90, 3, 7, 0, 0, 0, false, false, false, false, 32,
       "considered"},
      {"rank 6 pursues rank 3 inside the certain distance", "Police Cruise", base, 3000, 0, 3, 6, 0, 0, 0, false, false,
       false, false, 32, "pursued"},
      {"scanned by the law", "Police Cruise", base, 3000, -90, 5, 3, 0, 0, 0, false, true, true, false, 32,
       "considered"},
      {"three pursuers at 0.3 take 0.8 to 0", "Police Cruise", three, 20000, 0, 5, 3, 0, 0, 3, false, false, false,
       false, 32, "considered"},
      {"certain distance: a pirate pursues without the category draw", "Pirate Cruise", pirate, 4999, 0, 5, 3, 0, 0, 0,
       false, false, false, false, 32, "pursued"},
      {"the ship refuses pursuit", "Police Cruise", base, 3000, -90, 5, 3, 0, 0, 0, false, false, false, true, 32,
       "passed"},
      {"beyond the detection range", "Police Cruise", base, 50000, -90, 5, 3, 0, 0, 0, false, false, false, false, 32,
       "passed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    players_.entries.clear();
    tactics_.cruises.clear();
    pilot_.defaultState = oStringA(c.role);
    pilot_.rank = c.pilotRank;
    pilot_.lawEnforcement = c.lawEnforcement;
    law_.noLaws = c.lawless;
    threat_.category = c.category;
    const GameObjectHandle ship = Meet(c.z);
    Thing* quarry = Of(ship);
    quarry->localBounty = c.localBounty;
    quarry->totalBounty = c.totalBounty;
    quarry->otherPursuers = c.otherPursuers;
    quarry->refuses = c.refuses;
    Thing* commander = CommanderOf(0);
    commander->standing = c.standing;
    commander->rank = c.commanderRank;
    commander->scanMark = c.scanMark;
    AICruisePatrol patrol(&owner_, Record(c.values), 12);
    patrol.Start();
    Second();
    const std::string outcome = patrol.Pursued().IsSet()      ? "pursued"
                                : patrol.Considered().empty() ? "passed"
                                                              : "considered";
    EXPECT_EQ(outcome, c.outcome);
    if (outcome != "pursued") continue;
    EXPECT_EQ(patrol.Pursued(), ship);
    EXPECT_EQ(targeting_.current.object, ship);
    ASSERT_EQ(tactics_.cruises.size(), 1u);
    const ai_test::RecordingTactics::Cruise& cruise = tactics_.cruises[0];
    EXPECT_FLOAT_EQ(cruise.weight, 1.0f);
    EXPECT_EQ(cruise.frameKey, 0u);
    EXPECT_TRUE(std::isnan(cruise.x));
    EXPECT_EQ(cruise.cruiseDistance, 0.0);
    EXPECT_EQ(cruise.target, ship);
    EXPECT_TRUE(cruise.cruiseFlag);
    EXPECT_FALSE(cruise.disabled);
    EXPECT_EQ(quarry->pursuers, std::vector<GameObjectHandle>{pilot_.ship});
    // The stop takes the pilot's ship off the pursuers.
    patrol.Stop();
    EXPECT_TRUE(quarry->pursuers.empty());
    targeting_.current.object.Reset();
  }
}

TEST_F(CruisePatrolTest, AShipSetAsideIsNotConsideredAgainUntilItLeavesTheForgetDistance) {
  pilot_.defaultState = oStringA("Police Cruise");
  Meet(20000.0f);
  CommanderOf(0)->standing = 90.0f;
  AICruisePatrol patrol(&owner_, Record(Values()), 12);
  patrol.Start();
  Second();
  ASSERT_EQ(patrol.Considered().size(), 1u);
  // Now it would be pursued, but it was set aside.
  CommanderOf(0)->standing = -90.0f;
  Second();
  EXPECT_FALSE(patrol.Pursued().IsSet());
  // Beyond the detection range but inside the forget distance: kept.
  MoveTo(0, 70000.0f);
  Second();
  EXPECT_EQ(patrol.Considered().size(), 1u);
  // Beyond the forget distance: forgotten, and pursued once it is back.
  MoveTo(0, 80001.0f);
  Second();
  EXPECT_TRUE(patrol.Considered().empty());
  MoveTo(0, 20000.0f);
  Second();
  EXPECT_TRUE(patrol.Pursued().IsSet());
}

TEST_F(CruisePatrolTest, InterdictionsLowerTheChanceNoFurtherThanOneTenth) {
  // 0.5 less 100 interdictions stays at 0.1: some pursuits in 300 meetings;
  // without the floor there would be none.
  Values values;
  values.perInterdiction = 1.0f;
  values.perPursuer = 0.0f;
  pilot_.defaultState = oStringA("Police Cruise");
  Meet(20000.0f);
  CommanderOf(0)->interdictions = 100;
  SeedGlobalRandom(11);
  const uint32_t* record = Record(values);
  int pursued = 0;
  for (int i = 0; i < 300; ++i) {
    AICruisePatrol patrol(&owner_, record, 12);
    patrol.Start();
    Second();
    if (patrol.Pursued().IsSet()) ++pursued;
    patrol.Stop();
  }
  EXPECT_GT(pursued, 0);
  EXPECT_LT(pursued, 90);
}

TEST_F(CruisePatrolTest, APursuitEndsBeyondItsRangeOrWhenTheShipRefusesButNotWhenTheShipIsGone) {
  struct Case {
    const char* name;
    float z;
    bool refuses, gone;
    bool ends;
  };
  const Case cases[] = {
      {"within the pursuit range", 60000.0f, false, false, false},
      {"beyond the pursuit range", 60001.0f, false, false, true},
      {"the ship refuses pursuit", 1000.0f, true, false, true},
      {"the ship is gone: it counts as here", 90000.0f, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    players_.entries.clear();
    tactics_.calls.clear();
    pilot_.defaultState = oStringA("Police Cruise");
    const GameObjectHandle ship = Meet(1000.0f);
    AICruisePatrol patrol(&owner_, Record(Values()), 12);
    patrol.Start();
    Second();
    ASSERT_EQ(patrol.Pursued(), ship);
    Of(ship)->position = oVector4(0.0f, 0.0f, c.z, 0.0f);
    Of(ship)->refuses = c.refuses;
    if (c.gone) {
      GameObject::FromHandle(ship)->Kill(0);
      PassUntil([&] { return !ship.IsLive(); });
    }
    Second();
    EXPECT_EQ(patrol.Pursued().IsSet(), !c.ends);
    if (c.ends) {
      EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearCruise"});
      EXPECT_FALSE(targeting_.current.object.IsSet());
    }
    targeting_.current.object.Reset();
  }
}

TEST_F(CruisePatrolTest, ItRunsOnlyInSupercruiseWithAuthorityAndPursuesOnlyWhenTheGameFlowAllows) {
  pilot_.defaultState = oStringA("Police Cruise");
  Meet(1000.0f);
  Of(pilot_.ship)->supercruising = false;
  AICruisePatrol normal(&owner_, Record(Values()), 12);
  normal.Start();
  EXPECT_EQ(normal.Slot().slot.GetState(), SubscriberSlot::kNone);
  Of(pilot_.ship)->supercruising = true;
  flow_.stored = false;
  AICruisePatrol held(&owner_, Record(Values()), 12);
  held.Start();
  EXPECT_TRUE(held.PursuitDisabled());
  Second();
  EXPECT_FALSE(held.Pursued().IsSet());
  EXPECT_TRUE(held.Considered().empty());
  // The contact delay holds the first check back.
  flow_.stored = true;
  Values delayed;
  delayed.delay = 1.5f;
  AICruisePatrol patient(&owner_, Record(delayed), 12);
  patient.Start();
  Second();
  EXPECT_FALSE(patient.Pursued().IsSet());
  Second();
  EXPECT_TRUE(patient.Pursued().IsSet());
}

TEST_F(CruisePatrolTest, TheMilitaryLeaveAtOnceOthersCountTheirArrivalsFirst) {
  Thing* nav = Of(navShip_);
  nav->Add(1, 101, 5000.0);
  SeedGlobalRandom(3);
  pilot_.defaultState = oStringA("Military Cruise");
  AICruisePatrol military(&owner_, Record(Values()), 12);
  military.Start();
  EXPECT_EQ(military.DestinationLimit(), 0u);
  Second();
  ASSERT_EQ(tactics_.cruises.size(), 1u);
  EXPECT_EQ(tactics_.cruises[0].frameKey, 101u);
  EXPECT_TRUE(tactics_.cruises[0].cruiseFlag);
  // 2 x max(top speed 1000, size 5000).
  EXPECT_DOUBLE_EQ(tactics_.cruises[0].cruiseDistance, 10000.0);
  // Arrived, but a leaving destination is never tested again.
  frames_.distances[101] = 1.0;
  Second();
  EXPECT_EQ(military.DestinationsReached(), 0u);
  EXPECT_EQ(tactics_.cruises.size(), 1u);
  military.Stop();

  // A trader with its drawn limit counts each arrival (by distance or by
  // the supercruise flag), then leaves with the flag set.
  tactics_.cruises.clear();
  frames_.distances.clear();
  pilot_.defaultState = oStringA("Trader Cruise");
  AICruisePatrol trader(&owner_, Record(Values()), 12);
  trader.Start();
  const uint32_t limit = trader.DestinationLimit();
  EXPECT_GE(limit, 1u);
  EXPECT_LE(limit, 3u);
  for (uint32_t leg = 0; leg < limit; ++leg) {
    Second();
    ASSERT_EQ(tactics_.cruises.size(), leg + 1);
    EXPECT_FALSE(tactics_.cruises.back().cruiseFlag);
    if (leg % 2 == 0) {
      frames_.distances[101] = 9999.0;
    } else {
      Of(pilot_.ship)->freeFlag = true;
    }
    tactics_.calls.clear();
    Second();
    EXPECT_EQ(trader.DestinationsReached(), leg + 1);
    ASSERT_FALSE(tactics_.calls.empty());
    EXPECT_EQ(tactics_.calls.front(), "ClearCruise");
    EXPECT_FALSE(Of(pilot_.ship)->freeFlag);
    frames_.distances.clear();
  }
  EXPECT_TRUE(tactics_.cruises.back().cruiseFlag);
  EXPECT_EQ(tactics_.cruises.size(), limit + 1);
}

TEST_F(CruisePatrolTest, TheNavigationListIsFilteredByKindRoleLawAndDistance) {
  struct Case {
    const char* name;
    const char* role;
    bool lawless;
    std::vector<int32_t> kinds;  // keys 100 + index; key 100 is 3e9 m off
    uint64_t chosen;             // 0: none
    double arrival;
  };
  const Case cases[] = {
      {"unlisted kinds, and one only 3e9 m off", "Trader Cruise", false, {1, 3, 4, 0, 9}, 0, 0.0},
      {"kind 2 only when nothing else: twice its size", "Trader Cruise", false, {1, 2}, 101, 600.0},
      {"kind 2 after the others", "Trader Cruise", false, {0, 2, 6}, 102, 2000.0},
      {"a pirate in a lawful system skips 5 and 6", "Pirate Cruise", false, {0, 5, 6, 2}, 103, 600.0},
      {"a pirate in a lawless system takes 5", "Pirate Cruise", true, {0, 5, 2}, 101, 2000.0},
      {"police never 7 or 8", "Police Cruise", false, {0, 7, 8, 2}, 103, 600.0},
      {"bounty hunters never 1", "Bounty Hunter Cruise", false, {0, 1, 2}, 102, 600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Thing* nav = Of(navShip_);
    nav->records.clear();
    for (size_t i = 0; i < c.kinds.size(); ++i) nav->Add(c.kinds[i], 100 + i, 300.0);
    frames_.distances.clear();
    frames_.distances[100] = 3.0e9;
    tactics_.cruises.clear();
    pilot_.defaultState = oStringA(c.role);
    law_.noLaws = c.lawless;
    AICruisePatrol patrol(&owner_, Record(Values()), 12);
    patrol.Start();
    Second();
    if (c.chosen == 0) {
      EXPECT_TRUE(tactics_.cruises.empty());
      EXPECT_FALSE(patrol.HasDestination());
      continue;
    }
    ASSERT_EQ(tactics_.cruises.size(), 1u);
    EXPECT_EQ(tactics_.cruises[0].frameKey, c.chosen);
    EXPECT_DOUBLE_EQ(tactics_.cruises[0].cruiseDistance, c.arrival);
    EXPECT_FALSE(tactics_.cruises[0].target.IsSet());
  }
  // Without a commander there is no navigation list: nothing is set.
  tactics_.cruises.clear();
  commanders_.commander = GameObjectHandle();
  AICruisePatrol lost(&owner_, Record(Values()), 12);
  lost.Start();
  Second();
  EXPECT_TRUE(tactics_.cruises.empty());
}

}  // namespace
}  // namespace cruise_patrol_test
