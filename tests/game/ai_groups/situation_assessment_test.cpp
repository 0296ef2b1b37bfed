/*
 * Runs the situation assessment component against live objects and checks the numbers it writes
 * into a SituationRecord. One fake ship component implements the interfaces the assessment
 * queries, backed by plain fields, so a test sets a field, evaluates and compares values by index.
 * The fixture builds two ships facing each other 1000 m apart, and just the first carries the
 * assessment and the knowledge component. Results are stored for the frame, so a changed field
 * shows up only after Frame runs the update hub or the target changes. Ships must have gone live
 * before a test reads or evaluates them.
 */
#include "game/ai_groups/situation_assessment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/ai_knowledge.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/drive_properties_stub.h"

namespace situation_assessment_test {

// A ship as the assessment reads it: every face it asks for, with plain
// fields a test sets.
class CombatShip final : public ComponentBase,
                         public IDamageStatus,
                         public ILocation,
                         public DrivePropertiesStub,
                         public IShipControl,
                         public IUnitController,
                         public ISensorContacts,
                         public ITargeting,
                         public IShipDocking,
                         public IShipCombatFacts {
 public:
  // The member initialisers have already run, so both tables start zeroed. Available differs from
  // nominal in top speed alone, 100 against 200, so a test can tell which table a value came from.
  CombatShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    nominal.scalars[0] = 200.0f;  // top speed
    nominal.scalars[11] = 30.0f;  // turn rates, degrees a second
    nominal.scalars[12] = 40.0f;
    nominal.scalars[13] = 0.0f;
    available = nominal;
    available.scalars[0] = 100.0f;
  }
  // Runs for both registering and clearing, so hasDrive must not change during the ship's life or
  // the two passes would cover different interfaces.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    // Leaving this one out makes the drive query fail for the ship, which is how a target without
    // a drive is built.
    if (hasDrive) RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IShipCombatFacts>(registry, this, clearing);
  }
  // Carries the drive choice into the next ship constructed, since Create offers no argument for
  // it. The flag is shared by all ships, so whoever clears it must set it back.
  static bool& NextHasDrive() {
    static bool next = true;
    return next;
  }
  // Damage.
  bool HasShields() const override { return shields; }
  void GetDamageFractions(const oVector4&, const oVector4&, float* s, float* h) const override {
    *s = shieldDamage;
    *h = hullDamage;
  }
  float GetHealth() const override { return 1.0f - hullDamage; }
  float GetAverageShieldDamage() const override { return generatorDamage; }
  // Place.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Forward and position follow the fields; rows 0 and 1 keep the identity axes whichever way
    // the ship faces.
    out->Row(2) = forward;
    out->Row(3) = oVector4(position.Lane(0), position.Lane(1), position.Lane(2), 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // Drive.
  const FlightCharacteristics* GetNominalCharacteristics() const override { return &nominal; }
  const FlightCharacteristics* GetCharacteristics() const override { return &available; }
  // One factor for all axes. It scales both the top speed and the turn rates in the record: with
  // 0.5, a nominal 200 m/s counts as 100.
  oVector4 GetAngularAccelerationCurveValue() const override { return oVector4::Splat(thruster); }
  // Control block.
  bool IsFlownByLocalPlayer() const override { return false; }
  // Unit.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // Sensor contacts: the ships it sees, by relation.
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetShipContactMap() const override { return &seen; }
  // The relation belongs to this ship's own view of the contact, so two ships can hold different
  // relations to the same third ship. The tests use -80 and below for hostile and 30 for friendly.
  void See(const GameObjectHandle& ship, float relation) {
    RadarContact contact;
    contact.relation = relation;
    seen.Insert(ship, contact);
  }
  // Targeting.
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // Docking.
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return insideStation; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  // Weapons and item data.
  ShipWeaponReach ReadWeaponReach() const override { return reach; }
  int32_t CombatStyle() const override { return style; }
  // The flag is only ever raised, never cleared, so the caller has to start it at false.
  uint32_t CountGuidedOrdnance(bool* mineFlag) const override {
    if (mines) *mineFlag = true;
    return launchers;
  }
  uint32_t CountBeamProjectileWeapons() const override { return guns; }
  bool LimpetsReady() const override { return limpetsReady; }
  bool IsTriggerHeld() const override { return trigger; }

  // Read once, at construction; changing NextHasDrive later has no effect on an existing ship.
  bool hasDrive = NextHasDrive();
  bool shields = true;
  float shieldDamage = 0.0f, hullDamage = 0.0f, generatorDamage = 0.0f;
  oVector4 forward = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  oVector4 position = oVector4::Zero();
  oVector4 velocity = oVector4::Zero();
  FlightCharacteristics nominal = {};
  FlightCharacteristics available = {};
  float thruster = 1.0f;
  // Not owned. The fixture's pilot is a member of the fixture, so it outlasts the ships destroyed
  // in TearDown.
  IAIPilot* pilot = nullptr;
  RadarContactMap seen;
  GameObjectHandle target;
  bool insideStation = false;
  ShipWeaponReach reach;
  // -1 stands for a ship without AI data, which makes the assessment keep the style it read
  // before.
  int32_t style = -1;
  bool mines = false;
  uint32_t launchers = 0, guns = 0;
  bool limpetsReady = false;
  bool trigger = false;
};

// Two live ships, an update hub that drives the assessment's clock, and a pilot with known skill
// and temperament. Raw pointers to the fake components let tests edit fields directly; they stay
// valid only while the world holds the ships.
class SituationAssessmentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // The hub must be in the registry before any ship is made, so that the assessment can find it
    // and receive the frame updates.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    me_ = MakeShip("Me", true);
    them_ = MakeShip("Them", false);
    // MakeShip only starts the move to live; the world needs further passes to finish it. The
    // assertion after this stops the test if the ships did not get there.
    PassUntil([&] { return me_.IsLive() && them_.IsLive(); });
    ASSERT_TRUE(me_.IsLive() && them_.IsLive());
    // The cast relies on SituationAssessment being the one component here that provides this
    // interface. Tests need the concrete type for Clock and Logic.
    assessment_ = static_cast<SituationAssessment*>(me_.GetInterface<ISituationAssessment>());
    ASSERT_NE(assessment_, nullptr);
    mine_ = Ship(me_);
    theirs_ = Ship(them_);
    pilot_.SetSkill(0.8f);
    pilot_.SetTemperament(0.25f);
    pilot_.SetShip(me_);
    mine_->pilot = &pilot_;
    theirs_->position = oVector4(0.0f, 0.0f, 1000.0f);
    theirs_->forward = oVector4(0.0f, 0.0f, -1.0f, 0.0f);  // facing me
  }
  // The world and its ships go first, then the hub's lists, and the module last, because it was
  // started before everything else.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // Makes one ship from a prototype of its own and starts it going live. The caller must pass the
  // world until IsLive before using it. Only an assessing ship gets the assessment and knowledge
  // components.
  GameObjectHandle MakeShip(const char* name, bool assessing, bool drive = true) {
    ObjectPrototype& ship = Prototype(name, {});
    EXPECT_TRUE(ship.AddComponent("CombatShip"));
    if (assessing) {
      EXPECT_TRUE(ship.AddComponentByKey(SituationAssessment::kClassKey, nullptr, 0));
      EXPECT_TRUE(ship.AddComponentByKey(AIKnowledge::kClassKey, nullptr, 0));
    }
    // The component is constructed inside Create, so the flag is set just before and restored
    // straight after; otherwise later ships would lose their drive too.
    CombatShip::NextHasDrive() = drive;
    GameObjectHandle handle = Create(ship);
    CombatShip::NextHasDrive() = true;
    GameObject::FromHandle(handle)->GoLive();
    return handle;
  }
  // The downcast is valid because CombatShip alone registers IShipCombatFacts in these tests.
  static CombatShip* Ship(const GameObjectHandle& handle) {
    return static_cast<CombatShip*>(handle.GetInterface<IShipCombatFacts>());
  }
  // Each call passes a fresh zeroed record, so values that come back within the same frame were
  // copied from what the assessment stored, not left over in the caller's record. Without a
  // separate combat target, the target serves as both.
  SituationRecord Evaluate(const GameObjectHandle& target, const GameObjectHandle& combat = GameObjectHandle()) {
    SituationRecord record = {};
    assessment_->Evaluate(&record, me_, target, combat.IsSet() ? combat : target);
    return record;
  }
  // Advances the assessment's clock by dt seconds and ends the frame, so the next Evaluate
  // computes again.
  void Frame(float dt) { hub_.Run(&dt); }

  SubscriberHub hub_;
  // Makes the name "CombatShip" known to AddComponent, and so has to exist before SetUp builds the
  // first ship.
  ComponentType<CombatShip> shipType_{"CombatShip", 8};
  AIPilot pilot_{nullptr};
  GameObjectHandle me_, them_;
  CombatShip* mine_ = nullptr;
  CombatShip* theirs_ = nullptr;
  SituationAssessment* assessment_ = nullptr;
};

// Gives the two ships different numbers, so that a value taken from the wrong ship or the wrong
// table shows as a mismatch. Reaches are recorded as distance divided by reach, so above 1 means
// out of range: 1000 / 500 = 2 for my guns, 1000 / 2000 = 0.5 for my missiles.
TEST_F(SituationAssessmentTest, TheRecordReadsTheShipsThroughTheirInterfaces) {
  mine_->shieldDamage = 0.25f;
  mine_->hullDamage = 0.5f;
  mine_->generatorDamage = 0.75f;
  mine_->velocity = oVector4(0.0f, 0.0f, 50.0f);
  mine_->thruster = 0.5f;
  mine_->reach = {500.0f, 2000.0f, true};
  mine_->style = 2;  // BoomZoom
  mine_->launchers = 3;
  mine_->guns = 4;
  mine_->mines = true;
  theirs_->shields = false;
  theirs_->hullDamage = 0.4f;
  theirs_->velocity = oVector4(0.0f, 0.0f, -20.0f);
  // A reach of 1 means there is no such weapon. Dividing by it leaves the bare distance, hence
  // 1000 at index 15.
  theirs_->reach = {250.0f, 1.0f, false};
  theirs_->style = 0;  // Fighter
  theirs_->nominal.scalars[0] = 400.0f;
  const SituationRecord r = Evaluate(them_);

  const struct {
    int index;
    float value;
  } cases[] = {
      {0, 0.25f},             // my shield damage
      {1, 0.75f},             // the generators
      {2, 0.5f},              // my hull
      {3, -0.1f},             // they have no shields
      {4, 0.4f},              // their hull
      {7, 0.0f},              // they face me
      {8, 0.0f},              // and I face them
      {9, 1000.0f},           // the distance
      {10, 10.0f},            // 1000 m at the available 100 m/s
      {12, 2.0f},             // my gun reach 500 m
      {13, 0.5f},             // my missile reach 2000 m
      {14, 4.0f},             // their gun reach 250 m
      {15, 1000.0f},          // they have no missiles: the distance in metres
      {17, 0.5f},             // 50 m/s of a nominal 200 x thruster 0.5
      {18, 20.0f / 400.0f},   // they come at 20 m/s of their 400
      {20, 70.0f / 100.0f},   // closing at 70 m/s
      {25, 100.0f / 400.0f},  // my 200 x 0.5 against their 400 x 1
      {26, 0.5f},             // turn rates: 0.5 x mine against theirs
      {27, 0.8f},             // skill
      {28, 0.25f},            // temperament
      {29, 0.5f},             // the thruster factor
      {30, 3.0f},             // launchers
      {31, 4.0f},             // guns
      {33, 1.0f},             // a mine launcher is ready
      {38, 1.0f},             // the computer flies me
      {39, 1.0f},
      {40, 0.0f},
      {41, 0.0f},
      {42, 0.0f},  // they are a Fighter
      {43, 0.0f},
      {44, 0.0f},
      {45, 1.0f},
      {46, 0.0f},  // I am BoomZoom
  };
  for (const auto& c : cases) {
    // Names the failing value in the output, since the index alone says little.
    SCOPED_TRACE(SituationValueName(c.index));
    EXPECT_NEAR(r.values[c.index], c.value, 1e-4f);
  }
  EXPECT_TRUE(assessment_->HasFlaggedWeapon());
  // Must start false, because the count only raises it.
  bool mineFlag = false;
  EXPECT_EQ(assessment_->CountGuidedOrdnance(&mineFlag), 3u);
  EXPECT_TRUE(mineFlag);
  EXPECT_EQ(assessment_->CountBeamProjectileWeapons(), 4u);
}

TEST_F(SituationAssessmentTest, ComputedOnceAFrameAndAgainForANewTargetWithTheClockStill) {
  Frame(1.0f);
  EXPECT_DOUBLE_EQ(assessment_->Clock(), 1.0);
  SituationRecord r = Evaluate(them_);
  EXPECT_FLOAT_EQ(r.values[9], 1000.0f);
  // Moved within the same frame, so the next Evaluate still reports the old 1000.
  theirs_->position = oVector4(0.0f, 0.0f, 2000.0f);
  EXPECT_FLOAT_EQ(Evaluate(them_).values[9], 1000.0f);  // the frame's copy
  Frame(1.0f);
  EXPECT_FLOAT_EQ(Evaluate(them_).values[9], 2000.0f);

  // 0.3 of shield damage one second later.
  mine_->shieldDamage = 0.3f;
  Frame(1.0f);
  r = Evaluate(them_);
  EXPECT_FLOAT_EQ(r.values[22], 0.3f);
  EXPECT_FLOAT_EQ(r.values[23], 0.3f);
  EXPECT_FLOAT_EQ(r.values[24], 0.3f);

  // A new target in the same frame computes again; the clock has not run,
  // so nothing is taken and the rate and buckets stay.
  const GameObjectHandle other = MakeShip("Other", false);
  // These passes bring the ship to life without running the hub, so the assessment's clock stays
  // at 3.
  PassUntil([&] { return other.IsLive(); });
  ASSERT_TRUE(other.IsLive());
  Ship(other)->position = oVector4(0.0f, 300.0f, 0.0f);
  // 0.6 more damage with no time elapsed would mean dividing by zero; the amount taken reads 0
  // instead of 0.6.
  mine_->shieldDamage = 0.9f;
  r = Evaluate(other);
  EXPECT_FLOAT_EQ(r.values[9], 300.0f);
  EXPECT_FLOAT_EQ(r.values[22], 0.0f);
  EXPECT_FLOAT_EQ(r.values[23], 0.3f);
  EXPECT_FLOAT_EQ(r.values[24], 0.3f);
}

// The distance is measured to the combat target, 600 m away, while motion still comes from the
// main target: 40 / 400 = 0.1. The module stands still, so reading its velocity instead would give
// 0.
TEST_F(SituationAssessmentTest, ANearerCombatTargetGivesDirectionAndDistanceButNotMotion) {
  const GameObjectHandle module = MakeShip("Module", false);
  PassUntil([&] { return module.IsLive(); });
  ASSERT_TRUE(module.IsLive());
  Ship(module)->position = oVector4(0.0f, 0.0f, 600.0f);
  theirs_->velocity = oVector4(0.0f, 0.0f, -40.0f);
  theirs_->nominal.scalars[0] = 400.0f;
  const SituationRecord r = Evaluate(them_, module);
  EXPECT_FLOAT_EQ(r.values[9], 600.0f);
  EXPECT_FLOAT_EQ(r.values[18], 0.1f);  // their own 40 m/s of 400
}

TEST_F(SituationAssessmentTest, ATargetWithoutDriveAndAnObjectNotLive) {
  // The last argument leaves the drive interface out, so there is no speed or turn rate to compare
  // with. Both ratios then fall back to 1.
  const GameObjectHandle drifting = MakeShip("Drifting", false, false);
  PassUntil([&] { return drifting.IsLive(); });
  ASSERT_TRUE(drifting.IsLive());
  Ship(drifting)->velocity = oVector4(0.0f, 0.0f, 5.0f);
  SituationRecord r = Evaluate(drifting);
  EXPECT_FLOAT_EQ(r.values[25], 1.0f);
  EXPECT_FLOAT_EQ(r.values[26], 1.0f);
  EXPECT_FLOAT_EQ(r.values[19], 5.0f);  // divided by 1

  // A target that is gone leaves the caller's record alone.
  SituationRecord untouched;
  // Filled with a value the assessment would not write throughout, so any write to the record is
  // caught.
  for (float& v : untouched.values) v = 7.0f;
  assessment_->Evaluate(&untouched, me_, GameObjectHandle(), GameObjectHandle());
  for (float v : untouched.values) ASSERT_EQ(v, 7.0f);
  EXPECT_FALSE(assessment_->Logic().Subject().IsSet());
}

// Asking for a reach makes that ship the subject, and its weapon data is read only when the
// subject changes. The order of the calls below is therefore part of the test.
TEST_F(SituationAssessmentTest, ReachesAreReadForANewSubjectAndAShipWithoutAIDataKeepsItsStyle) {
  EXPECT_FALSE(assessment_->HasGunReach(me_));  // reach 1 is no reach
  mine_->reach = {800.0f, 1.0f, false};
  EXPECT_FALSE(assessment_->HasGunReach(me_));  // still the subject: not read again
  const GameObjectHandle other = MakeShip("Other", false);
  PassUntil([&] { return other.IsLive(); });
  ASSERT_TRUE(other.IsLive());
  Ship(other)->reach = {1.0f, 3000.0f, false};
  // Switches the subject to the other ship, which is what makes the next question about me_ read
  // its reaches afresh: 800 for guns, and 1, so none, for missiles.
  EXPECT_TRUE(assessment_->HasMissileReach(other));
  EXPECT_TRUE(assessment_->HasGunReach(me_));
  EXPECT_FALSE(assessment_->HasMissileReach(me_));

  theirs_->style = 3;
  EXPECT_FLOAT_EQ(Evaluate(them_).values[42], 1.0f);
  // A target without AI data keeps the style read before; a Capital ship
  // has none of the four.
  const GameObjectHandle plain = MakeShip("Plain", false);
  const GameObjectHandle capital = MakeShip("Capital", false);
  PassUntil([&] { return plain.IsLive() && capital.IsLive(); });
  Ship(capital)->style = 4;
  // Must follow the evaluation of them_: the 1 at index 42 is their style 3 carried over, as Plain
  // has style -1. No Frame is needed, since each call names a new target.
  EXPECT_FLOAT_EQ(Evaluate(plain).values[42], 1.0f);
  const SituationRecord r = Evaluate(capital);
  // Style 4 lies past the four flags at 39 to 42, so none is set, and the carried 3 is replaced
  // rather than kept.
  for (int i = 39; i <= 42; ++i) EXPECT_EQ(r.values[i], 0.0f) << i;
}

// Two counts come from my contacts (34 hostiles, 35 those targeting me) and two from the target's
// (36 those targeting it with the trigger held, 37 those targeting it at all). Relations are taken
// from the contact map being counted, so the ship friendly to me still counts among the target's
// hostiles.
TEST_F(SituationAssessmentTest, HostilesAreCountedFromBothShipsContacts) {
  const GameObjectHandle a = MakeShip("HunterA", false);
  const GameObjectHandle b = MakeShip("HunterB", false);
  const GameObjectHandle docked = MakeShip("Docked", false);
  const GameObjectHandle friendly = MakeShip("Friendly", false);
  PassUntil([&] { return a.IsLive() && b.IsLive() && docked.IsLive() && friendly.IsLive(); });
  ASSERT_TRUE(friendly.IsLive());
  Ship(a)->target = me_;
  Ship(docked)->owned = false;  // a person's ship in the station's zone
  Ship(docked)->insideStation = true;
  Ship(docked)->target = me_;
  Ship(friendly)->target = me_;
  mine_->See(a, -90.0f);
  mine_->See(docked, -100.0f);
  mine_->See(friendly, 30.0f);
  mine_->See(b, -80.0f);
  // Around them: one targets them with the trigger held, one only targets.
  Ship(b)->target = them_;
  Ship(b)->trigger = true;
  Ship(friendly)->target = them_;
  theirs_->See(b, -85.0f);
  theirs_->See(friendly, -85.0f);
  // Hostile to them but targeting me, so it adds to neither 36 nor 37.
  theirs_->See(a, -85.0f);
  const SituationRecord r = Evaluate(them_);
  EXPECT_EQ(r.values[34], 2.0f);  // a and b; the docked one is hidden
  EXPECT_EQ(r.values[35], 1.0f);  // a
  EXPECT_EQ(r.values[36], 1.0f);  // b
  EXPECT_EQ(r.values[37], 2.0f);  // b and friendly
}

// Starts with every condition met but the knowledge, then changes one at a time. The hull limit is
// half the pilot's skill, 0.5 x 0.8 = 0.4, and the limit itself counts: 0.4 passes and 0.39 does
// not.
TEST_F(SituationAssessmentTest, LimpetsNeedTheTargetsGeneratorsDownItsHullWornAndTheKnowledge) {
  theirs_->generatorDamage = 1.0f;
  theirs_->hullDamage = 0.4f;  // at least half the skill of 0.8
  mine_->limpetsReady = true;
  IAIKnowledge* knowledge = me_.GetInterface<IAIKnowledge>();
  ASSERT_NE(knowledge, nullptr);
  EXPECT_EQ(Evaluate(them_).values[32], 0.0f);  // not known yet
  knowledge->SetValueC(them_, 1);
  // Without a new frame the stored 0 would be returned, whatever the knowledge now says.
  Frame(0.1f);
  EXPECT_EQ(Evaluate(them_).values[32], 1.0f);
  theirs_->hullDamage = 0.39f;
  Frame(0.1f);
  EXPECT_EQ(Evaluate(them_).values[32], 0.0f);
  // Hull damage goes back above the limit, so the final 0 is due to the limpets not being ready
  // and nothing else.
  theirs_->hullDamage = 0.5f;
  mine_->limpetsReady = false;
  Frame(0.1f);
  EXPECT_EQ(Evaluate(them_).values[32], 0.0f);
}

}  // namespace situation_assessment_test
