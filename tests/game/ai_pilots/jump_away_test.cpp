// Jumping away: what each trigger takes (the hull's strict edge against the
// shields' inclusive one, the chances tried once per pilot, a stronger
// target holding the damage triggers back), the flight's escape legs and
// waypoints, what must hold before the drive departs (94.5 % shield damage
// never departs), the group told to follow, the ship removed five seconds
// later, and a retaliating ship putting its flight off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/self_preservation.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "game/ship/flight/frame_shift_drive_rules.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/support/arena_data_block.h"

namespace jump_away_test {
namespace {

// Converts the light years given to Destinations::Add into the unit GetBearing reports, so the
// tests can state distances in the same unit as Drive::range.
constexpr double kLightYear = 9221136340147200.0;
constexpr uint64_t kDestination = 0x1234567;

// A drive that records requests and changes nothing by itself. The tests set charge, busy and
// canJump to play the part of a drive that has moved on.
class Drive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  float GetChargeFraction() const override { return charge; }
  bool IsShownChargingOrLater() const override { return busy; }
  float GetCurrentRange() const override { return range; }
  bool CanJump() const override { return canJump; }
  // A request that is not for hyperspace gets a suffix, so it cannot pass for the plain Charging
  // or Departing the tests compare with. busy stays untouched: a test that wants the charge to
  // count as begun sets it.
  bool SetShownStateByName(const char* name, bool hyperspace) override {
    states.push_back(std::string(name) + (hyperspace ? "" : " (supercruise)"));
    return true;
  }
  void SetJumpDestination(uint64_t system, const oMatrix44d&) override { destination = system; }
  float charge = 1.0f;
  float range = 5.0f;  // light years
  bool busy = false;
  bool canJump = true;
  std::vector<std::string> states;
  uint64_t destination = 0;
};

// The navigation list: records with their distances.
class Destinations final : public ISystemLocations {
 public:
  // A bound record only needs a body pointer that is not null, and this object's address serves as
  // one. It points to no real SystemBody, so it may be compared with null but not read through.
  void Add(uint32_t id, int32_t systemFlag, double lightYears, uint64_t system, bool bound = false) {
    auto record = std::make_unique<LocationRecord>();
    record->id = id;
    record->systemFlag = systemFlag;
    record->bodyKey = system;
    record->body = bound ? reinterpret_cast<const SystemBody*>(this) : nullptr;
    // distances runs parallel to records, index for index. Whoever clears or changes one has to do
    // the same to the other, or GetBearing pairs an id with a wrong distance.
    distances.push_back(lightYears * kLightYear);
    records.push_back(std::move(record));
  }
  void GetRecords(std::vector<const LocationRecord*>* out) const override {
    out->clear();
    for (const auto& record : records) out->push_back(record.get());
  }
  // Finds the distance by id and leaves the output untouched when the id is unknown. The bearing
  // vector is not written in either case, so only the distance may be relied on.
  bool GetBearing(uint32_t id, oVector3d*, double* distance) const override {
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i]->id != id) continue;
      *distance = distances[i];
      return true;
    }
    return false;
  }
  bool IsKnownLocation(uint32_t) const override { return false; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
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
  std::vector<std::unique_ptr<LocationRecord>> records;
  std::vector<double> distances;
};

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  bool inGame = true;
};

class Niggles final : public INiggleTracker {
 public:
  void RecordNuisance(const GameObjectHandle&) override {}
  float NuisanceOf(const GameObjectHandle&) const override { return 0.0f; }
  GameObjectHandle WorstObject() const override { return GameObjectHandle(); }
  void SetFlag(uint8_t f) override { flag = f; }
  uint8_t GetFlag() const override { return flag; }
  void Forget(const GameObjectHandle&) override {}
  uint8_t flag = 0;
};

// Members are served by index from the plain vector. GetMembers returns a separate set that the
// tests leave empty, so code walking that set would find nobody.
class Group final : public IGroupController {
 public:
  const GroupMemberSet& GetMembers() const override { return set; }
  int32_t GetMemberCount() const override { return static_cast<int32_t>(members.size()); }
  GameObjectHandle GetMemberObject(int32_t index) const override {
    // An index outside the list gives an empty handle instead of reading past the vector.
    return index >= 0 && index < GetMemberCount() ? members[static_cast<size_t>(index)] : GameObjectHandle();
  }
  bool IsFactionKind8() const override { return kind8; }
  GroupMemberSet set;
  std::vector<GameObjectHandle> members;
  bool kind8 = false;
};

// Gives the same category for whatever target it is asked about. The trigger cases set it to 2 or
// 4 to place a stronger opponent before the pilot.
class Threat final : public IThreatAssessment {
 public:
  float Assess(bool) override { return 0.0f; }
  float ThreatScore() override { return 0.0f; }
  int32_t CompareWith(const GameObjectHandle&) override { return category; }
  uint32_t BaseRating() const override { return 0; }
  void SetSide(int32_t) override {}
  int32_t GetSide() const override { return 0; }
  uint32_t StandingRating(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t category = 8;
};

// The two measures run in opposite directions: health is 1 on a whole ship and falls, shieldDamage
// is 0 on whole shields and rises.
class Damage final : public IDamageStatus {
 public:
  bool HasShields() const override { return shields; }
  float GetHealth() const override { return health; }
  float GetAverageShieldDamage() const override { return shieldDamage; }
  float health = 1.0f;
  float shieldDamage = 0.0f;
  bool shields = true;
};

// fill is set by hand and does not follow the units, so the cargo level can be tested with an
// empty list. Ejecting only notes the unit and reports success; the list itself is not shortened
// here.
class Hold final : public hud_test::CargoHoldFake {
 public:
  float GetFillFraction() const override { return fill; }
  bool EjectUnit(uint64_t unit, uint8_t) override {
    ejected.push_back(unit);
    return true;
  }
  float fill = 0.0f;
  std::vector<uint64_t> ejected;
};

using Radar = ai_test::ShipsRadar;

using Law = ai_test::LinkedShipLaw;

using Polity = ai_test::SlavesIllegalPlace;

// Only the docking zone varies. It both holds triggers back and stops a fleeing ship from charging
// and departing.
class Docking final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsInsideStationZone() const override { return inZone; }
  bool inZone = false;
};

// A ship in space at a transform the test moves, flown by the unit's pilot
// when the test gives it one.
class JumpShipBody final : public ComponentBase, public ILocation, public IUnitController {
 public:
  JumpShipBody(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  // The ship has no velocity of its own. It moves when a test writes its transform, which keeps
  // the distances flown exact.
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }

  oMatrix44 transform = oMatrix44::Identity();
  // Borrowed, not owned. A pilot declared inside a test or loop has to outlive its use here, or be
  // taken out again as the group test does.
  IAIPilot* pilot = nullptr;
};

// The record's fields from +4, as the tests vary them.
struct JumpData {
  // The defaults make outcomes certain: the chances are 1, and the minimum and maximum of a drawn
  // value are equal, so nothing depends on luck. With no trigger bit set the record starts nothing
  // by itself.
  uint32_t triggers = 0;
  uint32_t options = 0;
  float escape = 1000.0f;
  float cargoLevel = 0.5f;
  float collectedChance = 1.0f;
  float minDelay = 2.0f, maxDelay = 2.0f;
  uint32_t counterThreshold = 100;
  float minHull = 0.5f, maxHull = 0.5f;
  float hull0 = 1.0f, hull1 = 1.0f;
  float shield0 = 1.0f, shield1 = 1.0f;
  float minShield = 0.5f, maxShield = 0.5f;
  float police = 1.0f;
  int32_t minJettison = 0, maxJettison = 0;
};

// A ship whose behaviour sees nothing but fakes. Make builds and starts the behaviour from a
// JumpData, Frame drives it, and the tests change the fakes between frames. Values the pilot is
// meant to remember live in table_, which survives a new behaviour within the same test, so loops
// over cases remove the entries they depend on.
class JumpAwayWorld : public object_test::ObjectWorld {
 public:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = std::make_unique<ArenaDataBlock>();
    table_ = std::make_unique<GenericParamTable>();
    // Both hubs are plain SubscriberHub objects, so the type cannot tell them apart. They are
    // offered under the ids of the interfaces they stand for.
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.OfferId(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<GenericParamTable>(table_.get());
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<IShipControl>(&control_);
    owner_.Offer<IShipDocking>(&docking_);
    owner_.Offer<IFrameShiftDrive>(&drive_);
    owner_.Offer<ISystemLocations>(&destinations_);
    owner_.Offer<ISpaceLocationAdmin>(&admin_);
    owner_.Offer<IMainGameFlow>(&flow_);
    owner_.Offer<INiggleTracker>(&niggles_);
    owner_.Offer<IGroupController>(&group_);
    owner_.Offer<IThreatAssessment>(&threat_);
    owner_.Offer<ICargoContainer>(&hold_);
    owner_.Offer<IDamageStatus>(&damage_);
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<ICrimeAndLaw>(&law_);
    owner_.Offer<ILocationInformation>(&polity_);
    owner_.Offer<IChatterSpeaker>(&chatter_);
    owner_.span = data_->Span();
    pilot_.ship = Ship("Ship");
    // One light year lies well inside the fake drive's range of 5, so a test that does not touch
    // the list finds a destination.
    destinations_.Add(12000, 2, 1.0, kDestination);
  }
  void BeforeArenaStops() override {
    // The behaviour goes first, while the owner's fakes and the record it was built on still
    // exist. The handles to ships follow, then the table and the block, and last the symbol table
    // acquired in SetUp.
    behaviour_.reset();
    pilot_.ship.Reset();
    pilot_.watched.Reset();
    targeting_.current.object = GameObjectHandle();
    admin_.ships.clear();
    admin_.body = RestrictedZoneBody();
    group_.members.clear();
    radar_.contacts.ClearReleasingKeys();
    radar_.ships.ClearReleasingKeys();
    law_.linked.Reset();
    table_.reset();
    data_.reset();
    oSymbolTable::ReleaseGlobal();
  }
  // Copies the bytes of the float, so the record holds its bit pattern and not a rounded integer;
  // 1.0 becomes 0x3F800000.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  const uint32_t* Record(const JumpData& d) {
    // The order of these words is the record's layout. There are 25, the count Make passes on, so
    // a word added or removed here must change that number too. The last two are offsets of texts
    // laid into the same block.
    return data_->Words({0,
                         d.triggers,
                         d.options,
                         Bits(d.escape),
                         Bits(d.cargoLevel),
                         Bits(d.collectedChance),
                         Bits(d.minDelay),
                         Bits(d.maxDelay),
                         d.counterThreshold,
                         Bits(d.minHull),
                         Bits(d.maxHull),
                         Bits(d.hull0),
                         Bits(d.hull1),
                         Bits(d.shield0),
                         Bits(d.shield1),
                         Bits(d.minShield),
                         Bits(d.maxShield),
                         Bits(d.police),
                         static_cast<uint32_t>(d.minJettison),
                         static_cast<uint32_t>(d.maxJettison),
                         0,
                         0,
                         0,
                         data_->Text("Flee"),
                         data_->Text("Pirate_OnFlee")});
  }
  // The new behaviour is constructed before the assignment destroys the previous one, and started
  // after that. A reference from an earlier call is dead from then on, so tests finish with one
  // before making the next.
  AIJumpAway& Make(const JumpData& d, IActivityOwner* owner = nullptr) {
    behaviour_ = std::make_unique<AIJumpAway>(owner != nullptr ? owner : &owner_, Record(d), 25);
    behaviour_->Start();
    return *behaviour_;
  }
  // Subscribers get the address of the frame time, which lives for the length of this call only.
  void Frame(float dt) { hub_.Run(&dt); }
  GameObjectHandle Ship(const char* name) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent("JumpShipBody"));
    const GameObjectHandle handle = Create(prototype, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // Reaches the test component through the interface it registers. The cast gives null for any
  // other ILocation, and Place does not check, so both are for ships that carry a JumpShipBody.
  static JumpShipBody* Body(const GameObjectHandle& ship) {
    return dynamic_cast<JumpShipBody*>(ship.GetInterface<ILocation>());
  }
  static void Place(const GameObjectHandle& ship, oVector4 position) {
    // The fourth component is forced to 1, so callers may pass three coordinates or a zero vector
    // and still get a proper point.
    Body(ship)->transform.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  }
  // Waits until the ship has left the live states. The caller's handle stays set, and that is what
  // lets a test tell a target that is gone from one that never was.
  void Kill(const GameObjectHandle& ship) {
    GameObject::FromHandle(ship)->Kill(0);
    PassUntil([&] { return !ship.IsGoingLiveOrLater(); });
  }
  // Fires the leave-now trigger and takes the decision: the ship flies its
  // first leg.
  AIJumpAway& Fleeing(JumpData d) {
    // Bit 5 is added to the triggers the caller chose. The first frame arms the urgent delay, the
    // second lets it run out and starts the flight, so the ship should be standing at its start
    // position beforehand.
    d.triggers |= 1u << 5;
    AIJumpAway& behaviour = Make(d);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_TRUE(behaviour.Jumping());
    return behaviour;
  }
  // Reads without inserting. A null result means that the entry was not stored, which the trigger
  // cases need to tell apart from a stored value.
  bool* StoredBool(const char* name) { return PayloadOf<ParamBool>(table_->Get(name).Get()); }
  float* StoredFloat(const char* name) { return PayloadOf<ParamFloat>(table_->Get(name).Get()); }

  // As a member it registers the component's name before SetUp builds the first ship. Being
  // declared ahead of the fakes, it is also destroyed after them.
  ComponentType<JumpShipBody> bodyType_{"JumpShipBody", 16};
  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_, shiftHub_;
  ai_test::RecordingPilot pilot_;
  std::unique_ptr<GenericParamTable> table_;
  ai_test::RecordingTactics tactics_;
  ai_test::CurrentTargeting targeting_;
  ai_test::RecordingChatter chatter_;
  steering_test::Control control_;
  Docking docking_;
  Drive drive_;
  Destinations destinations_;
  ai_test::ShipsAdmin admin_;
  Flow flow_;
  Niggles niggles_;
  Group group_;
  Threat threat_;
  Hold hold_;
  Damage damage_;
  Radar radar_;
  Law law_;
  Polity polity_;
  // Kept in the fixture because ships made by earlier cases go on pointing to it when later cases
  // run.
  ai_test::RecordingPilot otherPilot_;
  ai_test::FakeOwner owner_;
  // Declared last, so it would be destroyed before the fakes it uses even if it had not been reset
  // already.
  std::unique_ptr<AIJumpAway> behaviour_;
};

TEST_F(JumpAwayWorld, TheChancesFollowTheTemperamentAndThePilotKeepsItsLowLevels) {
  struct Case {
    const char* name;
    bool withPilot;
    float temperament;
    float hullChance, shieldChance;
  };
  const Case cases[] = {
      {"temperament 0", true, 0.0f, 0.2f, 0.6f},
      {"temperament 1", true, 1.0f, 0.8f, 0.1f},
      {"temperament 0.5", true, 0.5f, 0.5f, 0.35f},
      {"no pilot: temperament 0", false, 1.0f, 0.2f, 0.6f},
  };
  ai_test::FakeOwner pilotless;
  // A copy of the full owner less the pilot, so that the pilot's absence is the only difference.
  // Its case sets temperament 1, yet the chances must come out as for 0.
  pilotless.interfaces = owner_.interfaces;
  pilotless.span = owner_.span;
  pilotless.interfaces.erase(InterfaceIdFor<IAIPilot>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pilot_.temperament = c.temperament;
    JumpData d;
    // The chance runs in a straight line from the first value at temperament 0 to the second at 1.
    // At 0.5 the hull gives 0.2 + 0.5 * 0.6 = 0.5 and the shields 0.6 - 0.5 * 0.5 = 0.35.
    d.hull0 = 0.2f, d.hull1 = 0.8f, d.shield0 = 0.6f, d.shield1 = 0.1f;
    AIJumpAway& behaviour = Make(d, c.withPilot ? &owner_ : &pilotless);
    EXPECT_FLOAT_EQ(behaviour.HullChance(), c.hullChance);
    EXPECT_FLOAT_EQ(behaviour.ShieldChance(), c.shieldChance);
  }

  // Levels: drawn once (the minimum when the maximum is not larger) and
  // kept by the pilot across restarts.
  table_->Remove("AIJumpAway:HullLowLevel");
  // The cases above have already stored the default level of 0.5 in this table. Left there, it
  // would win over the new record.
  table_->Remove("AIJumpAway:ShieldLowLevel");
  JumpData d;
  // The shield range is upside down on purpose: with a maximum of 0.4 under a minimum of 0.6 the
  // level is 0.6.
  d.minHull = 0.3f, d.maxHull = 0.3f, d.minShield = 0.6f, d.maxShield = 0.4f;
  AIJumpAway& first = Make(d);
  EXPECT_FLOAT_EQ(first.HullLowLevel(), 0.3f);
  EXPECT_FLOAT_EQ(first.ShieldLowLevel(), 0.6f);
  ASSERT_NE(StoredFloat("AIJumpAway:HullLowLevel"), nullptr);
  EXPECT_FLOAT_EQ(*StoredFloat("AIJumpAway:HullLowLevel"), 0.3f);
  EXPECT_FLOAT_EQ(*StoredFloat("AIJumpAway:ShieldLowLevel"), 0.6f);
  ASSERT_NE(StoredBool("AIJumpAway:Ongoing"), nullptr);
  EXPECT_TRUE(*StoredBool("AIJumpAway:Ongoing"));
  d.minHull = 0.9f, d.maxHull = 0.9f;
  AIJumpAway& second = Make(d);
  // The record now says 0.9, but the stored 0.3 is used. A pilot does not get a new level by
  // starting the behaviour again.
  EXPECT_FLOAT_EQ(second.HullLowLevel(), 0.3f);
}

TEST_F(JumpAwayWorld, EachTriggerArmsTheDecisionDelayUrgentOrDrawn) {
  // The trigger bits of the record. Bits 1 and 7 are not in this table; bit 7, the collected
  // cargo, has a test of its own because it needs several counts in a row.
  constexpr uint32_t kCargo = 1u << 0, kCounter = 1u << 2, kHull = 1u << 3, kGoneEmpty = 1u << 4, kLeave = 1u << 5,
                     kPolice = 1u << 6, kShields = 1u << 8, kGone = 1u << 9;
  // What DecisionDelay shows after one frame: below zero when nothing fired, the record's delay of
  // 2, or the fixed urgent delay.
  enum Armed { kNo, kDrawn, kUrgent };
  struct Case {
    const char* name;
    uint32_t triggers;
    // Runs after the shared reset and before Make, so it may change both the world and the record
    // the behaviour will be built from.
    std::function<void(JumpAwayWorld&, JumpData&)> setUp;
    Armed armed;
    const char* considered;  // the chance stored as tried, or null
  };
  // A watched ship that once lived and has been killed. The handle stays set, unlike the empty one
  // the reset leaves.
  auto gone = [](JumpAwayWorld& w) {
    w.pilot_.watched = w.Ship("Watched");
    w.Kill(w.pilot_.watched);
  };
  auto targeted = [](JumpAwayWorld& w, int32_t category) {
    w.targeting_.current.object = w.Ship("Target");
    w.threat_.category = category;
  };
  const Case cases[] = {
      {"hull exactly at its low level", kHull, [](JumpAwayWorld& w, JumpData&) { w.damage_.health = 0.5f; }, kNo,
       nullptr},
      {"hull below its low level", kHull, [](JumpAwayWorld& w, JumpData&) { w.damage_.health = 0.49f; }, kUrgent,
       "AIJumpAway:HullChanceConsidered"},
      {"hull low outside the game state", kHull,
       [](JumpAwayWorld& w, JumpData&) {
         w.damage_.health = 0.2f;
         w.flow_.inGame = false;
       },
       kNo, nullptr},
      {"hull low, the chance missed: tried all the same", kHull,
       [](JumpAwayWorld& w, JumpData& d) {
         w.damage_.health = 0.2f;
         // A missed chance counts as a try. Were it not stored, the pilot would roll again on
         // every frame and sooner or later flee whatever its chance was.
         d.hull0 = d.hull1 = 0.0f;
       },
       kNo, "AIJumpAway:HullChanceConsidered"},
      {"hull low, already tried by this pilot", kHull,
       [](JumpAwayWorld& w, JumpData&) {
         w.damage_.health = 0.2f;
         *w.table_->GetOrInsertBool("AIJumpAway:HullChanceConsidered") = true;
       },
       kNo, "AIJumpAway:HullChanceConsidered"},
      {"hull low against a target of category 2", kHull,
       [&](JumpAwayWorld& w, JumpData&) {
         w.damage_.health = 0.2f;
         // The target holds the trigger back before the chance is tried, so nothing is stored and
         // the pilot can still try later.
         targeted(w, 2);
       },
       kNo, nullptr},
      {"hull low against category 4, temperament 0.8", kHull,
       [&](JumpAwayWorld& w, JumpData&) {
         w.damage_.health = 0.2f;
         // Against category 4 the temperament decides: 0.8 stays and fights, while 0.5 in the next
         // case flees.
         w.pilot_.temperament = 0.8f;
         targeted(w, 4);
       },
       kNo, nullptr},
      {"hull low against category 4, temperament 0.5", kHull,
       [&](JumpAwayWorld& w, JumpData&) {
         w.damage_.health = 0.2f;
         w.pilot_.temperament = 0.5f;
         targeted(w, 4);
       },
       kUrgent, "AIJumpAway:HullChanceConsidered"},
      {"shields exactly at their low level", kShields,
       [](JumpAwayWorld& w, JumpData&) { w.damage_.shieldDamage = 0.5f; }, kUrgent,
       "AIJumpAway:ShieldsChanceConsidered"},
      {"shields above their low level", kShields, [](JumpAwayWorld& w, JumpData&) { w.damage_.shieldDamage = 0.4f; },
       kNo, nullptr},
      {"shields low on a ship without shields", kShields,
       [](JumpAwayWorld& w, JumpData&) {
         w.damage_.shieldDamage = 1.0f;
         // Full shield damage alone must not fire the trigger when the ship has no shields to
         // lose.
         w.damage_.shields = false;
       },
       kNo, nullptr},
      {"counter threshold 0", kCounter, [](JumpAwayWorld&, JumpData& d) { d.counterThreshold = 0; }, kDrawn, nullptr},
      {"counter below the threshold", kCounter,
       [](JumpAwayWorld& w, JumpData& d) {
         d.counterThreshold = 3;
         // One short of the threshold of 3. With a threshold of 0 the case above fires although
         // the counter is still 0.
         w.pilot_.counter = 2;
       },
       kNo, nullptr},
      {"hold filled to the cargo level", kCargo, [](JumpAwayWorld& w, JumpData&) { w.hold_.fill = 0.5f; }, kDrawn,
       nullptr},
      {"hold short of the cargo level", kCargo, [](JumpAwayWorld& w, JumpData&) { w.hold_.fill = 0.49f; }, kNo,
       nullptr},
      {"watched target gone", kGone, [&](JumpAwayWorld& w, JumpData&) { gone(w); }, kDrawn, nullptr},
      {"watched target live", kGone | kGoneEmpty,
       [](JumpAwayWorld& w, JumpData&) { w.pilot_.watched = w.Ship("Watched"); }, kNo, nullptr},
      {"watched target gone without cargo", kGoneEmpty, [&](JumpAwayWorld& w, JumpData&) { gone(w); }, kDrawn, nullptr},
      {"watched target gone with cargo", kGoneEmpty,
       [&](JumpAwayWorld& w, JumpData&) {
         gone(w);
         // Bit 4 asks for a target that is gone and had no cargo, so cargo on the target is enough
         // to keep it quiet.
         w.pilot_.targetHasCargo = true;
       },
       kNo, nullptr},
      {"leave at once", kLeave, [](JumpAwayWorld&, JumpData&) {}, kUrgent, nullptr},
      {"leave at once inside a docking area", kLeave, [](JumpAwayWorld& w, JumpData&) { w.docking_.inZone = true; },
       kNo, nullptr},
      {"police among the contacts", kPolice,
       [](JumpAwayWorld& w, JumpData&) {
         const GameObjectHandle police = w.Ship("Police");
         // The contact counts as police through its pilot, so the ship needs one. The trader case
         // below uses the same pilot with the flag clear.
         Body(police)->pilot = &w.otherPilot_;
         w.otherPilot_.lawEnforcement = true;
         w.radar_.contacts.FindOrInsert(police);
       },
       kUrgent, "AIJumpAway:PoliceChanceConsidered"},
      {"police among the contacts, the chance missed", kPolice,
       [](JumpAwayWorld& w, JumpData& d) {
         const GameObjectHandle police = w.Ship("Police");
         Body(police)->pilot = &w.otherPilot_;
         w.otherPilot_.lawEnforcement = true;
         w.radar_.contacts.FindOrInsert(police);
         d.police = 0.0f;
       },
       kNo, "AIJumpAway:PoliceChanceConsidered"},
      {"a trader among the contacts", kPolice,
       [](JumpAwayWorld& w, JumpData&) {
         const GameObjectHandle trader = w.Ship("Trader");
         Body(trader)->pilot = &w.otherPilot_;
         w.radar_.contacts.FindOrInsert(trader);
       },
       kNo, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored tries belong to the pilot's table, not to the behaviour. Without removing them,
    // the first case to use a chance would block all later ones.
    table_->Remove("AIJumpAway:HullChanceConsidered");
    table_->Remove("AIJumpAway:ShieldsChanceConsidered");
    table_->Remove("AIJumpAway:PoliceChanceConsidered");
    // Puts the fakes that a case may have changed back to a quiet state, so the order of the cases
    // does not matter.
    damage_ = Damage();
    flow_.inGame = true;
    docking_.inZone = false;
    hold_.fill = 0.0f;
    pilot_.temperament = 0.0f;
    pilot_.counter = 0;
    pilot_.watched = GameObjectHandle();
    pilot_.targetHasCargo = false;
    otherPilot_.lawEnforcement = false;
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = GameObjectHandle();
    JumpData d;
    d.triggers = c.triggers;
    c.setUp(*this, d);
    AIJumpAway& behaviour = Make(d);
    Frame(0.1f);
    switch (c.armed) {
      case kNo:
        EXPECT_LT(behaviour.DecisionDelay(), 0.0f);
        break;
      case kDrawn:
        // Exactly 2, because the frame that arms the delay does not also count it down by its 0.1.
        EXPECT_FLOAT_EQ(behaviour.DecisionDelay(), 2.0f);
        EXPECT_FALSE(behaviour.Urgent());
        break;
      case kUrgent:
        EXPECT_FLOAT_EQ(behaviour.DecisionDelay(), AIJumpAway::kUrgentDelay);
        EXPECT_TRUE(behaviour.Urgent());
        break;
    }
    const char* const names[] = {"AIJumpAway:HullChanceConsidered", "AIJumpAway:ShieldsChanceConsidered",
                                 "AIJumpAway:PoliceChanceConsidered"};
    // All three names are checked in every case, so a trigger that stores its try under another
    // trigger's name is caught too.
    for (const char* name : names) {
      const bool stored = StoredBool(name) != nullptr && *StoredBool(name);
      EXPECT_EQ(stored, c.considered != nullptr && std::string(name) == c.considered) << name;
    }
    // Arming and deciding are separate frames, even for an urgent trigger.
    EXPECT_FALSE(behaviour.Jumping());
  }
}

TEST_F(JumpAwayWorld, CollectedCargoTriggersUnlessAPirateStillHasCargoToCollect) {
  struct Case {
    const char* name;
    // The absent entry and a count of 0 both let the trigger fire; a count of 2 holds it back.
    int32_t toCollect;  // -1: absent
    float chance;
    bool armed;
  };
  const Case cases[] = {
      {"no count", -1, 1.0f, true},
      {"nothing left to collect", 0, 1.0f, true},
      {"canisters still to collect", 2, 1.0f, false},
      {"chance 0", -1, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table_->Remove("AIPirate:CargoToCollect");
    if (c.toCollect >= 0) *table_->GetOrInsertInt("AIPirate:CargoToCollect") = c.toCollect;
    hold_.units.Clear();
    // One unit to begin with, so the first frame has a count to remember and the later addition
    // shows up as growth from 1 to 2.
    hold_.Add(1, "Gold", ~0ull, 0);
    JumpData d;
    d.triggers = 1u << 7;
    d.collectedChance = c.chance;
    AIJumpAway& behaviour = Make(d);
    // The first count is only remembered; an unchanged one does nothing.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_LT(behaviour.DecisionDelay(), 0.0f);
    hold_.Add(2, "Gold", ~0ull, 0);
    Frame(0.1f);
    // Armed means a delay of zero or more. The last case grows its cargo as well but has chance 0,
    // so the delay stays negative.
    EXPECT_EQ(behaviour.DecisionDelay() >= 0.0f, c.armed);
  }
}

TEST_F(JumpAwayWorld, AFleeingShipChargesAndDepartsOnceClearOfItsStartThenIsRemoved) {
  // Only the star system within range and not bound to an object counts.
  destinations_.records.clear();
  destinations_.distances.clear();
  // Each of the first three fails for a different reason: a system flag of 1, 6 light years
  // against a range of 5, and a bound body. The last lies at exactly 5, so the range limit is
  // inclusive.
  destinations_.Add(12000, 1, 0.0, 0x99);
  destinations_.Add(12001, 2, 6.0, 0x98);
  destinations_.Add(12002, 2, 1.0, 0x97, true);
  destinations_.Add(12003, 2, 5.0, kDestination);
  const GameObjectHandle wingman = Ship("Wingman");
  ai_test::RecordingPilot wingmanPilot;
  Body(wingman)->pilot = &wingmanPilot;
  const GameObjectHandle lost = Ship("Lost");
  ai_test::RecordingPilot lostPilot;
  Body(lost)->pilot = &lostPilot;
  Kill(lost);
  // The ship itself is in its own group, and so is a dead member. Only the wingman may be told to
  // jump.
  group_.members = {pilot_.ship, wingman, lost};
  // Deployed beforehand, so that the start of the flight has something to stow.
  control_.hardpointsDeployed = true;

  JumpData d;
  d.triggers = 1u << 5;
  AIJumpAway& behaviour = Make(d);
  Frame(0.1f);
  EXPECT_FALSE(behaviour.Jumping());
  Frame(0.1f);
  ASSERT_TRUE(behaviour.Jumping());
  EXPECT_TRUE(behaviour.DestinationChosen());
  EXPECT_EQ(behaviour.Destination(), kDestination);
  ASSERT_EQ(tactics_.formations.size(), 1u);
  EXPECT_EQ(tactics_.formations[0].weight, 3.0f);
  EXPECT_EQ(tactics_.formations[0].speed, 350.0f);
  EXPECT_EQ(tactics_.formations[0].member, pilot_.ship);
  EXPECT_FALSE(tactics_.formations[0].reference.IsSet());
  // The first leg is 4000 long and runs straight ahead from the origin.
  EXPECT_FLOAT_EQ(tactics_.formations[0].point.z(), 4000.0f);
  EXPECT_FALSE(control_.hardpointsDeployed);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Pirate_OnFlee"});

  // Charging from the first jumping update; no departure at the start.
  Frame(0.1f);
  EXPECT_EQ(drive_.states, std::vector<std::string>{"Charging"});
  // Stands in for the drive having taken up the charge. With busy still false the behaviour would
  // ask for Charging once more and spoil the count below.
  drive_.busy = true;
  Place(pilot_.ship, oVector4(0.0f, 0.0f, 1000.0f));  // exactly the escape distance
  Frame(0.1f);
  EXPECT_EQ(drive_.states.size(), 1u);
  // The escape distance is 1000 and has to be exceeded: at 1000.0 the ship stayed, half a unit
  // further it departs.
  Place(pilot_.ship, oVector4(0.0f, 0.0f, 1000.5f));
  Frame(0.1f);
  EXPECT_EQ(drive_.states, (std::vector<std::string>{"Charging", "Departing"}));
  EXPECT_EQ(drive_.destination, kDestination);
  EXPECT_FLOAT_EQ(behaviour.DepartureTimer(), AIJumpAway::kDepartureTime);
  EXPECT_EQ(wingmanPilot.states, std::vector<std::string>{"Jump"});
  EXPECT_TRUE(lostPilot.states.empty());
  // The ship's own pilot was put into Flee when the flight began and is not sent the Jump that
  // goes to the group.
  EXPECT_TRUE(pilot_.states.size() == 1u && pilot_.states[0] == "Flee");

  // Leaves a tenth of a second of the departure time, so the ship must still be live. The
  // following 0.2 passes the end and the removal begins.
  Frame(4.9f);
  EXPECT_TRUE(pilot_.ship.IsLive());
  Frame(0.2f);
  PassUntil([&] { return !pilot_.ship.IsGoingLiveOrLater(); });
  EXPECT_FALSE(pilot_.ship.IsGoingLiveOrLater());
  // Nothing more was asked of the drive while the departure ran.
  EXPECT_EQ(drive_.states.size(), 2u);
}

TEST_F(JumpAwayWorld, NothingDepartsWhileAConditionIsMissing) {
  struct Case {
    const char* name;
    std::function<void(JumpAwayWorld&)> setUp;
    // Two separate outcomes. A busy drive is not asked to charge but may depart, a drive that
    // cannot jump still charges, and the zones prevent both.
    bool departs, charges;
  };
  const Case cases[] = {
      {"everything ready", [](JumpAwayWorld&) {}, true, true},
      {"shields 94.49 % down", [](JumpAwayWorld& w) { w.damage_.shieldDamage = 0.9449f; }, true, true},
      {"shields 94.5 % down", [](JumpAwayWorld& w) { w.damage_.shieldDamage = 0.945f; }, false, true},
      {"charge exactly 0.99", [](JumpAwayWorld& w) { w.drive_.charge = 0.99f; }, false, true},
      {"the drive cannot jump", [](JumpAwayWorld& w) { w.drive_.canJump = false; }, false, true},
      {"inside a docking area", [](JumpAwayWorld& w) { w.docking_.inZone = true; }, false, false},
      {"inside a restricted zone", [](JumpAwayWorld& w) { w.admin_.restricted = true; }, false, false},
      {"the drive busy", [](JumpAwayWorld& w) { w.drive_.busy = true; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damage, drive and zones are reset before the flight starts, because a condition left over
    // from the last case could change it.
    damage_ = Damage();
    drive_ = Drive();
    docking_.inZone = false;
    admin_.restricted = false;
    Place(pilot_.ship, oVector4::Zero());
    // The flight is started first and the condition set afterwards. A docking area, for one, would
    // already keep the leave-now trigger from firing, and the case would test nothing.
    AIJumpAway& behaviour = Fleeing(JumpData());
    // Past the escape distance of 1000 but well short of the waypoint at 4000, so the ship is free
    // to depart and does not begin a new leg.
    Place(pilot_.ship, oVector4(0.0f, 0.0f, 2000.0f));
    c.setUp(*this);
    Frame(0.1f);
    EXPECT_EQ(behaviour.DepartureTimer() > 0.0f, c.departs);
    // Departing may come first in the list when the drive was busy, so the name is checked and not
    // just that the list has an entry.
    const bool charged = !drive_.states.empty() && drive_.states[0] == "Charging";
    EXPECT_EQ(charged, c.charges);
  }

  // Without a star system in range the ship flies leg after leg.
  destinations_.distances[0] = 5.5 * kLightYear;
  Place(pilot_.ship, oVector4::Zero());
  tactics_.formations.clear();
  AIJumpAway& behaviour = Fleeing(JumpData());
  EXPECT_FALSE(behaviour.DestinationChosen());
  // 201 short of the waypoint at 4000, which does not yet count as reaching it.
  Place(pilot_.ship, oVector4(0.0f, 0.0f, 3799.0f));
  Frame(0.1f);
  EXPECT_EQ(behaviour.DepartureTimer(), 0.0f);
  EXPECT_EQ(tactics_.formations.size(), 1u);
  EXPECT_FLOAT_EQ(behaviour.EscapeDistance(), 1000.0f);
  Place(pilot_.ship, oVector4(0.0f, 0.0f, 3800.5f));
  Frame(0.1f);
  ASSERT_EQ(tactics_.formations.size(), 2u);
  // 199.5 short of the waypoint was near enough. The new leg starts where the ship is, not at the
  // old waypoint, hence 3800.5 + 4000 = 7800.5.
  EXPECT_FLOAT_EQ(tactics_.formations[1].point.z(), 7800.5f);
  EXPECT_FLOAT_EQ(behaviour.LegStart().z(), 3800.5f);
  // The escape distance applies to the first leg only; once a second leg begins the ship counts as
  // clear of its start.
  EXPECT_EQ(behaviour.EscapeDistance(), 0.0f);
}

TEST_F(JumpAwayWorld, TheGroupIsToldToJumpUnlessItIsOfFactionKindEight) {
  struct Case {
    const char* name;
    bool kind8;
    std::vector<std::string> told;
  };
  const Case cases[] = {{"an ordinary group", false, {"Jump"}}, {"a group of faction kind 8", true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle wingman = Ship("Wingman");
    ai_test::RecordingPilot wingmanPilot;
    Body(wingman)->pilot = &wingmanPilot;
    group_.members = {pilot_.ship, wingman};
    group_.kind8 = c.kind8;
    drive_ = Drive();
    Place(pilot_.ship, oVector4::Zero());
    AIJumpAway& behaviour = Fleeing(JumpData());
    Place(pilot_.ship, oVector4(0.0f, 0.0f, 2000.0f));
    Frame(0.1f);
    // Shows that a group left untold is no sign of a flight that failed to depart.
    EXPECT_GT(behaviour.DepartureTimer(), 0.0f);  // departs either way
    EXPECT_EQ(wingmanPilot.states, c.told);
    EXPECT_TRUE(pilot_.states.empty() || pilot_.states.back() != "Jump");  // never itself
    // wingmanPilot ends with this pass of the loop while the ship lives on, so the pointer to it
    // has to be taken out first.
    Body(wingman)->pilot = nullptr;
  }
  group_.kind8 = false;
}

TEST_F(JumpAwayWorld, TheFirstWaypointLeavesTheNearestShipOrARestrictedBodyBehind) {
  struct Case {
    const char* name;
    uint32_t options;
    float otherShipZ;  // 0: none
    int32_t bodyKind;  // 0: no restricted zone
    float x, z;        // of the waypoint
  };
  // The course is turned by 0.52 radians and keeps its length of 4000, which gives about 1987.5
  // across and 3471.3 along.
  const float s = 4000.0f * std::sin(0.52f);
  const float c = 4000.0f * std::cos(0.52f);
  const Case cases[] = {
      {"straight ahead", 0, 0.0f, 0, 0.0f, 4000.0f},
      {"a ship behind, turned aside", 0, -1000.0f, 0, s, c},
      {"a ship ahead, turned aside", 0, 1000.0f, 0, -s, -c},
      {"a ship 25 km behind: too far", 0, -25000.0f, 0, 0.0f, 4000.0f},
      {"the option flies straight ahead", 1, -1000.0f, 0, 0.0f, 4000.0f},
      {"a restricted zone around a body of kind 3", 0, 0.0f, 3, 0.0f, -4000.0f},
      {"a restricted zone around another body", 0, 0.0f, 2, 0.0f, 4000.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The list of ships contains the fleeing ship itself. In the first case it is the only one,
    // and it must not be taken for a neighbour to turn away from.
    admin_.ships = {pilot_.ship};
    if (k.otherShipZ != 0.0f) {
      const GameObjectHandle other = Ship("Other");
      // The course points away from the other ship before it is turned. From one at -1000 that is
      // +z, giving (s, c); from one at +1000 it is -z, giving (-s, -c).
      Place(other, oVector4(0.0f, 0.0f, k.otherShipZ));
      admin_.ships.push_back(other);
    }
    admin_.restricted = k.bodyKind != 0;
    admin_.body.kind = k.bodyKind;
    // The body lies 500 ahead of the ship. Kind 3 sends the ship the opposite way, to -4000, while
    // kind 2 leaves the course straight ahead.
    admin_.body.position = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
    tactics_.formations.clear();
    JumpData d;
    d.options = k.options;
    Fleeing(d);
    ASSERT_EQ(tactics_.formations.size(), 1u);
    // The turned points come from sines and cosines, so they are compared within a hundredth and
    // not exactly.
    EXPECT_NEAR(tactics_.formations[0].point.x(), k.x, 0.01f);
    EXPECT_NEAR(tactics_.formations[0].point.y(), 0.0f, 0.01f);
    EXPECT_NEAR(tactics_.formations[0].point.z(), k.z, 0.01f);
  }
}

TEST_F(JumpAwayWorld, ARetaliatingShipPutsOffItsFlightUnlessTheTriggerWasUrgent) {
  niggles_.flag = 1;
  JumpData d;
  // The counter trigger with threshold 0 fires at once but gives the drawn delay of 2, not the
  // urgent one. Only such a flight can be put off.
  d.triggers = 1u << 2;
  d.counterThreshold = 0;
  AIJumpAway& behaviour = Make(d);
  Frame(0.1f);
  // Three seconds would use up the delay of 2. It still reads 2 afterwards, so the time spent
  // retaliating is not counted.
  Frame(3.0f);
  EXPECT_FLOAT_EQ(behaviour.DecisionDelay(), 2.0f);
  EXPECT_FALSE(behaviour.Jumping());
  niggles_.flag = 0;
  Frame(1.0f);
  // 1.0 and 1.5 seconds together pass the delay of 2, now that the flag is clear.
  Frame(1.5f);
  ASSERT_TRUE(behaviour.Jumping());
  // Retaliation resumes: the flight is called off and decided again.
  niggles_.flag = 1;
  Frame(0.1f);
  EXPECT_FALSE(behaviour.Jumping());
  // Calling the flight off also takes the formation away again; otherwise the ship would keep
  // flying to its waypoint.
  EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearFormation"});
  EXPECT_FLOAT_EQ(behaviour.DecisionDelay(), AIJumpAway::kUrgentDelay);

  // An urgent flight goes on while retaliating.
  tactics_.calls.clear();
  // The flag is still 1 here. The urgent flight both starts and continues, and no formation is
  // cleared.
  AIJumpAway& urgent = Fleeing(JumpData());
  Frame(0.1f);
  EXPECT_TRUE(urgent.Jumping());
  EXPECT_TRUE(tactics_.calls.empty());
}

TEST_F(JumpAwayWorld, TheFlightDumpsLegalCargoWithShipsAroundAndSpokenPoliceDetectionSilencesTheFleeResponse) {
  struct Case {
    const char* name;
    bool shipsAround, linked, hullTriggered;
    std::vector<uint64_t> ejected;
  };
  const Case cases[] = {
      {"ships around: two legal entries", true, false, false, {2, 3}},
      {"hull trigger: illegal ones too", true, false, true, {1, 2}},
      {"no ships around", false, false, false, {}},
      {"a linked ship", true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_.units.Clear();
    hold_.ejected.clear();
    // Four units and a limit of two. Without the hull trigger the slaves are passed over and 2 and
    // 3 go; with it units are taken from the front, 1 and 2. Unit 4 shows that the limit ends the
    // dumping.
    hold_.Add(1, "Slaves", ~0ull, 0);
    hold_.Add(2, "Gold", ~0ull, 0);
    hold_.Add(3, "Tea", ~0ull, 0);
    hold_.Add(4, "Tea", ~0ull, 0);
    radar_.ships.ClearReleasingKeys();
    if (c.shipsAround) radar_.ships.FindOrInsert(Ship("Pirate"));
    law_.linked = c.linked ? Ship("Carrier") : GameObjectHandle();
    // A try stored earlier would keep the hull trigger from firing, and the flight that dumps the
    // cargo would not begin.
    table_->Remove("AIJumpAway:HullChanceConsidered");
    damage_.health = c.hullTriggered ? 0.1f : 1.0f;
    JumpData d;
    d.options = 1u << 2;
    // Equal limits fix the drawn number of units at two, so the expected lists are exact.
    d.minJettison = d.maxJettison = 2;
    d.triggers = c.hullTriggered ? 1u << 3 : 1u << 5;
    Make(d);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(hold_.ejected, c.ejected);
  }

  // Police seen while attacking: the detection line replaces the flee
  // response.
  damage_.health = 1.0f;
  // The flights in the loop above have left their flee responses here, and the final check needs
  // an empty list.
  pilot_.calls.clear();
  chatter_.lines.clear();
  // A current target is what makes the ship count as attacking when the police come into view.
  targeting_.current.object = Ship("Victim");
  const GameObjectHandle police = Ship("Police");
  ai_test::RecordingPilot policePilot;
  policePilot.lawEnforcement = true;
  Body(police)->pilot = &policePilot;
  radar_.contacts.FindOrInsert(police);
  JumpData d;
  d.triggers = 1u << 6;
  AIJumpAway& behaviour = Make(d);
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_TRUE(behaviour.Jumping());
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Pirate_OnAuthorityDetection to one"});
  // The flight did start, so the missing Pirate_OnFlee is due to the line already spoken.
  EXPECT_TRUE(pilot_.calls.empty());
}

TEST_F(JumpAwayWorld, AShiftOfTheFrameMovesTheWaypointAndTheLegsStart) {
  AIJumpAway& behaviour = Fleeing(JumpData());
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(10.0f, -20.0f, 30.0f, 1.0f);
  shiftHub_.Run(&shift);
  // The flight began at the origin with its waypoint at (0, 0, 4000). Adding the shift of (10,
  // -20, 30) gives (10, -20, 4030), and the start of the leg becomes the shift itself.
  EXPECT_FLOAT_EQ(behaviour.Waypoint().x(), 10.0f);
  EXPECT_FLOAT_EQ(behaviour.Waypoint().z(), 4030.0f);
  EXPECT_FLOAT_EQ(behaviour.LegStart().y(), -20.0f);
  // A stopped behaviour is off the list.
  behaviour.Stop();
  shiftHub_.Run(&shift);
  // A second shift would have made this 20.
  EXPECT_FLOAT_EQ(behaviour.Waypoint().x(), 10.0f);
}

// The ship's own frame shift drive and what it reads of the ship: its
// speed (the drive's departure test), its mass and its fuel (the range the
// destinations are chosen in: the ship is its own tank), and a module rack
// with nothing in it (the ship itself stands for the drive module).
class DriveShipParts final : public ComponentBase,
                             public IDriveProperties,
                             public IModuleProvider,
                             public IShipMass,
                             public IFuelManager,
                             public IFuelTank {
 public:
  DriveShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One component answers for five interfaces. The drive looks them up on its ship, so an
  // interface left out here could not be found by it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IShipMass>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IFuelTank>(registry, this, clearing);
  }
  // IDriveProperties.
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  // The value the tests vary to let the drive depart or hold it back.
  float GetSpeedProportion() const override { return speedProportion; }
  float GetSignedSpeedProportion() const override { return speedProportion; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  // IShipMass: 100 t in all, 8 of them fuel.
  float GetMass(int32_t mask) const override { return mask == -1 ? 100.0f : (mask == 8 ? kFuel : 0.0f); }
  MassTicketRef AddMassEntry(float, int32_t) override { return MassTicketRef(); }
  bool RemoveMassEntry(int32_t) override { return false; }
  // IFuelManager.
  float FuelAmount() const override { return kFuel; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 16.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // Names the ship itself as the tank, so a search for the tank's interface ends at this same
  // component.
  GameObjectHandle GetFuelTank() const override { return GetOwnerHandle(); }
  // IFuelTank.
  float GetFuel() const override { return kFuel; }
  float GetCapacity() const override { return 16.0f; }
  // Does nothing, so the fuel, and with it the range and the mass, stays the same for the whole
  // test.
  void ConsumeFuel(float) override {}
  float GetFuelProperty1() const override { return 0.0f; }
  void SetFuelProperty1(float) override {}
  float GetFuelProperty2() const override { return 0.0f; }
  void SetFuelProperty2(float) override {}
  void SetLevel(float, float) override {}
  float GetLevel() const override { return kFuel / 16.0f; }
  void SetLevelRaw(float) override {}
  void AddFuel(float, float, float) override {}
  void AddFuelOfItem(const ItemHandle&, float) override {}
  void SetInfiniteFuel(bool) override {}

  // Used for the fuel share of the mass, the manager's amount and the tank's content, which
  // therefore cannot disagree. Against a capacity of 16 the level is one half.
  static constexpr float kFuel = 8.0f;
  float speedProportion = 0.0f;
};

// Runs the same behaviour against the real hyperdrive component in place of the fake, to show that
// the two work together. The ship is built by MakeDriveShip, not in SetUp, and Both has to be used
// for frames because the drive runs on a hub of its own.
class JumpAwayOnTheShipsDrive : public JumpAwayWorld {
 public:
  void SetUp() override {
    JumpAwayWorld::SetUp();
    ShipGameModule::StartUp();
  }
  void TearDown() override {
    // The base class goes first, so the objects that use the module are gone before the module is
    // shut down.
    JumpAwayWorld::TearDown();
    ShipGameModule::ShutDown();
  }
  void BeforeArenaStops() override {
    // The ship is killed and its end awaited before the base class drops the rest, since its
    // components belong to the game module. The check covers a test that did not build one.
    if (ship_.IsSet()) {
      ship_.KillObject(0);
      PassUntil([&] { return !ship_.IsGoingLiveOrLater(); });
      ship_.Reset();
    }
    JumpAwayWorld::BeforeArenaStops();
  }
  // The AI's ship with its drive: 15 s to charge, departing from half
  // speed up.
  void MakeDriveShip() {
    float settings[16] = {};
    settings[8] = 0.5f;  // the speed condition's threshold
    ObjectPrototype& prototype = Prototype("DriveShip", {});
    ASSERT_TRUE(prototype.AddComponent("JumpShipBody"));
    ASSERT_TRUE(prototype.AddComponent("JumpShipDriveParts"));
    ASSERT_TRUE(prototype.AddComponent("ShipControl"));
    ASSERT_TRUE(prototype.AddComponentByKey(ShipHyperdriveComponent::kClassKey, settings, sizeof settings));
    ship_ = Create(prototype, GameObjectHandle());
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    ship_.GetInterface<IShipControl>()->aiPiloted = true;
    GameObject* object = GameObject::FromHandle(ship_);
    // The interfaces do not reach the test access of the drive or the speed field, so the
    // components are searched for their concrete types.
    for (ComponentBase* base : object->Components()) {
      if (auto* drive = dynamic_cast<ShipHyperdriveComponent*>(base)) realDrive_ = drive;
      if (auto* parts = dynamic_cast<DriveShipParts*>(base)) parts_ = parts;
    }
    ASSERT_NE(realDrive_, nullptr);
    ASSERT_NE(parts_, nullptr);
    fsd::FrameShiftDriveData data;
    data.hyperspaceChargeTime = 15.0f;
    data.optimalMass = 90.0f;
    data.fuelMultiplier = 0.012f;
    data.fuelPower = 2.0f;
    data.maxFuelPerJump = 4.0f;
    realDrive_->UseDriveForTest(data);
    // From here on the behaviour flies this ship, and the real drive is offered under the
    // interface the fake held. Both have to be in place before Make.
    pilot_.ship = ship_;
    owner_.Offer<IFrameShiftDrive>(static_cast<IFrameShiftDrive*>(realDrive_));
  }
  // A frame of the behaviours and of the drive.
  void Both(float dt) {
    // The behaviour goes first, so what it asks of the drive is already known when the drive takes
    // its own step of the same length.
    Frame(dt);
    gFrameUpdateHub.Run(&dt);
  }

  ComponentType<DriveShipParts> partsType_{"JumpShipDriveParts", 4};
  GameObjectHandle ship_;
  // Owned by the ship's object, so these two may be used only while that object exists.
  ShipHyperdriveComponent* realDrive_ = nullptr;
  DriveShipParts* parts_ = nullptr;
};

TEST_F(JumpAwayOnTheShipsDrive, AFleeingShipChargesItsDriveAndDepartsOnceItIsFastEnough) {
  MakeDriveShip();
  // Half of the 0.5 that the drive needs for departing.
  parts_->speedProportion = 0.25f;
  JumpData d;
  d.triggers = 1u << 5;
  AIJumpAway& behaviour = Make(d);
  Both(0.1f);
  Both(0.1f);
  ASSERT_TRUE(behaviour.Jumping());
  ASSERT_TRUE(behaviour.DestinationChosen());  // 1 ly, well within the drive's range
  EXPECT_GT(realDrive_->GetCurrentRange(), 1.0f);
  Place(ship_, oVector4(0.0f, 0.0f, 2000.0f));  // well clear of the start

  // Charged but too slow: the drive holds the departure back.
  for (int frame = 0; frame < 300 && realDrive_->GetChargeFraction() <= 0.99f; ++frame) Both(0.1f);
  // The loop may take 300 frames of 0.1, which is 30 seconds or twice the charge time. A charge
  // that never completes therefore fails here and does not hang the test.
  ASSERT_GT(realDrive_->GetChargeFraction(), 0.99f);
  EXPECT_EQ(static_cast<int>(realDrive_->ShownState()), static_cast<int>(fsd::kShownCharging));
  // The charge, once asked for, runs on: it is not asked for afresh.
  const float elapsed = realDrive_->GetChargeElapsed();
  Both(0.1f);
  // A charge asked for again would begin from zero; the elapsed time keeps growing instead.
  EXPECT_GT(realDrive_->GetChargeElapsed(), elapsed);
  EXPECT_EQ(realDrive_->GetJumpKind(), fsd::kNormalToHyperspace);
  Both(0.1f);
  // The behaviour has all it needs from its own side, but its departure timer starts only when the
  // drive accepts the request.
  EXPECT_EQ(behaviour.DepartureTimer(), 0.0f);

  // Up to speed it departs for the chosen system and the ship goes.
  parts_->speedProportion = 0.5f;
  // Exactly the threshold of 0.5 is enough, and one frame later the departure is under way.
  Both(0.1f);
  EXPECT_EQ(static_cast<int>(realDrive_->ShownState()), static_cast<int>(fsd::kShownDeparting));
  EXPECT_FLOAT_EQ(behaviour.DepartureTimer(), AIJumpAway::kDepartureTime);
  // At most 10 seconds, well past the departure time. The loop ends early once the ship is no
  // longer live, and the passes after it finish the removal.
  for (int frame = 0; frame < 100 && ship_.IsLive(); ++frame) Both(0.1f);
  PassUntil([&] { return !ship_.IsGoingLiveOrLater(); });
  EXPECT_FALSE(ship_.IsGoingLiveOrLater());
}

}  // namespace
}  // namespace jump_away_test
