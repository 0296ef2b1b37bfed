// The condition context's questions about the player's ship and its target
// in a small object world (the ship, the target and two other ships, each
// with its own location, radar and control block): radar counts, the
// target's standing bands, ship or station, the focus, the ship's record,
// nearest ships and counts within a radius, the parts of the ship (its
// cockpit object, feedback, damage, landing gear, docking computer,
// component state and drive vector), and the conditions that ask them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_condition_context.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/landing_gear.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_component_state.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/drive_properties_stub.h"

namespace {

// Tests write the transform directly, even after the object is live, and the next GetTransform
// call returns the new place.
class BodyLocation final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// The two maps are independent: a contact put in one does not appear in the other, so a test that
// wants a ship counted both ways inserts it twice.
class BodyRadar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &all; }
  const RadarContactMap* GetShipContactMap() const override { return &ships; }
  RadarContactMap all, ships;
};

// It denies being flown by the local player even on the player's ship. The context's queries still
// work, because that ship is named by the player service.
class BodyControl final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// The parts of a ship the context asks of it directly.
class BodyParts final : public ISpaceShip,
                        public ICockpitFeedback,
                        public IDamageStatus,
                        public LandingGearSet,
                        public IDockingComputer,
                        public IShipComponentState,
                        public DrivePropertiesStub {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetCockpitObject() const override { return cockpit; }
  float GetCockpitShakeLevel() const override { return shake; }
  float GetHealth() const override { return health; }
  float GetAverageShieldDamage() const override { return shieldDamage; }
  void AddGear(LandingGearPart*) override {}
  void RemoveGear(LandingGearPart*) override {}
  bool AllGearsDeployed() const override { return deployed; }
  bool AllGearsDeploying() const override { return deploying; }
  int32_t GetStatus() const override { return 0; }
  bool IsEngaged() const override { return engaged; }
  // Validity and fraction are separate fields, so a test can leave a fraction standing in a state
  // that is no longer valid.
  bool IsValid() const override { return componentValid; }
  float GetFraction() const override { return componentFraction; }
  oVector4 GetDriveVector() const override { return driveVector; }
  GameObjectHandle cockpit;
  // Health counts what is left and shieldDamage what is lost, so these defaults describe an
  // undamaged ship.
  float shake = 0.0f, health = 1.0f, shieldDamage = 0.0f, componentFraction = 0.0f;
  bool deployed = false, deploying = false, engaged = false, componentValid = false;
  oVector4 driveVector = oVector4::Zero();
};

// What one object offers; the component's data names it.
struct BodyFakes {
  BodyLocation location;
  BodyRadar radar;
  BodyControl control;
  BodyParts parts;
  // Both switches are read when the component registers its interfaces, so they must be set before
  // Body() creates the object. The values inside the fakes can change at any time.
  bool withLocation = true;
  bool withParts = false;
};
// Only a pointer travels through the component data. The fakes stay with the fixture, and what a
// test changes in them later is seen through the live object.
struct BodyData {
  BodyFakes* fakes;
};

// Offers one BodyFakes as the interfaces of an object. Radar and control block are registered in
// every case, location and parts by their switches, and the clearing flag is passed on unchanged
// so that the same set is covered both ways.
class QueryBody final : public ComponentBase {
 public:
  QueryBody(GameObject* owner, const void* data)
      : ComponentBase(owner, data), fakes_(static_cast<const BodyData*>(data)->fakes) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (fakes_->withLocation) RegisterInterface<ILocation>(registry, &fakes_->location, clearing);
    RegisterInterface<ISensorContacts>(registry, &fakes_->radar, clearing);
    RegisterInterface<IShipControl>(registry, &fakes_->control, clearing);
    if (fakes_->withParts) {
      BodyParts& parts = fakes_->parts;
      RegisterInterface<ISpaceShip>(registry, &parts, clearing);
      RegisterInterface<ICockpitFeedback>(registry, &parts, clearing);
      RegisterInterface<IDamageStatus>(registry, &parts, clearing);
      RegisterInterface<LandingGearSet>(registry, &parts, clearing);
      RegisterInterface<IDockingComputer>(registry, &parts, clearing);
      RegisterInterface<IShipComponentState>(registry, &parts, clearing);
      RegisterInterface<IDriveProperties>(registry, &parts, clearing);
    }
  }

 private:
  BodyFakes* fakes_;
};

class Controls final : public IInputManager {
 public:
  Controls() {
    for (const char* name : {"FlightAssistFinal", "DisableRotationCorrect"}) {
      records[name] = InputControlRef(InputControlRef::NewRecord(oStringA(name), nullptr));
    }
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return {}; }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return {}; }
  InputControlRef GetControl(const char* name) override {
    ++asked;
    // The lookup inserts an empty reference for a name not yet in the map, so only the two names
    // made in the constructor give a usable record.
    return records[name];
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  std::map<std::string, InputControlRef> records;
  ControlGroupTable groups;
  int asked = 0;
};

class LocalShip final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  GameObjectHandle ship;
};

class ConditionQueriesTest : public object_test::ObjectWorld {
 protected:
  // The context has no owner, so the fixture walks it through attachment and phase 2 and hands it
  // the player service. The player's ship stands at the origin with an identity transform, and the
  // target 100 away along the third axis.
  void SetUp() override {
    ObjectWorld::SetUp();
    context_ = std::make_unique<AudioConditionContext>(nullptr, nullptr);
    context_->OnAttached();
    ReadinessReporter reporter(true);
    ASSERT_TRUE(context_->ReadinessPhase2(reporter));
    context_->UsePlayerService(&players_);
    ship_ = Body(fakes_[0], oVector4(0.0f, 0.0f, 0.0f, 1.0f));
    target_ = Body(fakes_[1], oVector4(0.0f, 0.0f, 100.0f, 1.0f));
    players_.ship = ship_;
  }
  // The ship handle is emptied and the context destroyed before the world takes down the objects
  // they refer to.
  void TearDown() override {
    players_.ship = GameObjectHandle();
    context_.reset();
    ObjectWorld::TearDown();
  }
  // Places the fakes, builds a one-component prototype around them and returns only when the
  // handle reports live, so callers can query the object at once.
  GameObjectHandle Body(BodyFakes& fakes, const oVector4& at) {
    fakes.location.transform.translation = at;
    BodyData data{&fakes};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Body"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("QueryBody", &data, sizeof(data)));
    GameObjectHandle handle = Create(*prototypes_.back());
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    PassUntil([&handle] { return handle.IsLive(); });
    return handle;
  }
  // The target on the player's radar with a standing.
  void Target(float standing) {
    // The old contact is erased first, so the new standing cannot collide with an entry left by an
    // earlier call.
    fakes_[0].radar.all.Erase(target_);
    fakes_[0].radar.all.Insert(target_, RadarContact{1.0f, 100.0f, standing, ContactKind::kShip, 0});
    // The contact has to be on the radar before this call, because the context takes the target's
    // record at the moment the target is set.
    context_->SetCurrentTarget(target_);
  }
  // A condition's answer after a notification pass (cached ones answer
  // false until their first).
  bool Holds(const char* text) {
    AudioCondition* condition = context_->GetCondition(text);
    // The condition is fetched before the pass, so that it already exists when the notifications
    // go out. In the other order a newly made cached condition would still answer false.
    context_->Update(0.0f);
    const bool holds = condition->Evaluate();
    condition->Release();
    return holds;
  }

  ComponentType<QueryBody> bodyType_{"QueryBody", 8};
  // Entry 0 belongs to the player's ship and entry 1 to the target. Entries 2 and 3 are free for
  // tests that need more objects.
  BodyFakes fakes_[4];
  LocalShip players_;
  std::unique_ptr<AudioConditionContext> context_;
  GameObjectHandle ship_, target_;
};

TEST_F(ConditionQueriesTest, RadarCountsComeFromThePlayersShip) {
  BodyRadar& radar = fakes_[0].radar;
  const float relations[] = {-90.0f, 10.0f, -80.0f};
  GameObjectHandle others[3] = {target_, Body(fakes_[2], oVector4::Zero()), Body(fakes_[3], oVector4::Zero())};
  for (int i = 0; i < 3; ++i) {
    radar.all.Insert(others[i], RadarContact{1.0f, 10.0f, relations[i], ContactKind::kShip, 0});
    radar.ships.Insert(others[i], RadarContact{1.0f, 10.0f, relations[i], ContactKind::kShip, 0});
  }
  // The missile is in the full map only and has an empty handle. It raises the contact count to 4
  // while the ship count stays 3, and despite its -100 standing it is not among the 2 hostiles,
  // which are the ships at -90 and -80.
  radar.all.Insert(GameObjectHandle(), RadarContact{1.0f, 10.0f, -100.0f, ContactKind::kMissile, 0});
  EXPECT_EQ(context_->RadarContactCount(), 4u);
  EXPECT_EQ(context_->ShipRadarContactCount(), 3u);
  EXPECT_EQ(context_->GetHostileCount(), 2u);
  struct Case {
    const char* text;
    bool holds;
  };
  // The thresholds are inclusive: 4 contacts satisfy "AtLeastN 4", while 3 ships do not. The
  // hostile condition without a number still holds here, with two hostiles present.
  const Case cases[] = {
      {"NoRadarContacts", false},
      {"SomeRadarContacts", true},
      {"AtLeastNRadarContacts 4", true},
      {"AtLeastNShipRadarContacts 4", false},
      {"SomeHostileRadarContacts", true},
      {"AtLeastNHostileRadarContacts 2", true},
      {"AtLeastNHostileRadarContacts 3", false},
      {"AtLeastNHostileRadarContacts", true},
      {"NoShipRadarContacts", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Holds(c.text), c.holds) << c.text;
  players_.ship = GameObjectHandle();
  EXPECT_EQ(context_->RadarContactCount(), 0u);
  // Without a ship the counts are zero, so the "No..." conditions hold even though the old ship's
  // radar is still full.
  EXPECT_TRUE(Holds("NoHostileRadarContacts"));
}

TEST_F(ConditionQueriesTest, TheTargetsStandingFallsInIndependentBands) {
  struct Case {
    float standing;
    bool allied, friendly, neutral, unfriendly, hostile;
  };
  // The rows sit on the edges. 80 is friendly but not yet allied, 25 and -25 are both still
  // neutral, and -80 is already hostile. Bands may overlap: 90 is allied and friendly, -80
  // unfriendly and hostile.
  const Case cases[] = {
      {90.0f, true, true, false, false, false},  {80.0f, false, true, false, false, false},
      {25.0f, false, false, true, false, false}, {-25.0f, false, false, true, false, false},
      {-80.0f, false, false, false, true, true}, {-90.0f, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standing);
    Target(c.standing);
    EXPECT_EQ(context_->PlayerHasAlliedTarget(), c.allied);
    EXPECT_EQ(context_->PlayerHasFriendlyTarget(), c.friendly);
    EXPECT_EQ(context_->PlayerHasNeutralTarget(), c.neutral);
    EXPECT_EQ(context_->PlayerHasUnfriendlyTarget(), c.unfriendly);
    EXPECT_EQ(context_->PlayerHasHostileTarget(), c.hostile);
  }
  // The record is the one of the moment the target was set: the radar may
  // drop its own.
  fakes_[0].radar.all.Erase(target_);
  EXPECT_TRUE(context_->PlayerHasHostileTarget());
  // Setting the same target again takes a new record. The radar no longer has the contact, so the
  // record is marked absent and the standing bands stop answering true.
  context_->SetCurrentTarget(target_);
  EXPECT_FALSE(context_->TargetContact().present);
  EXPECT_FALSE(context_->PlayerHasHostileTarget());
}

TEST_F(ConditionQueriesTest, ATargetIsAShipOrAStationByItsControlBlock) {
  EXPECT_FALSE(context_->PlayerHasTargetShip()) << "no target";
  Target(0.0f);
  EXPECT_TRUE(context_->PlayerHasTargetShip());
  EXPECT_FALSE(context_->PlayerHasTargetStation());
  // The flag is changed on the live target without setting the target again, so both queries must
  // read its control block at the time of the call.
  fakes_[1].control.dockable = true;
  EXPECT_FALSE(context_->PlayerHasTargetShip());
  EXPECT_TRUE(context_->PlayerHasTargetStation());
  context_->Update(0.1f);
  EXPECT_TRUE(Holds("PlayerHasTargetStation"));
}

TEST_F(ConditionQueriesTest, TheFocusFallsAsTheTargetLeavesTheNose) {
  Target(0.0f);
  struct Case {
    oVector4 at;
    float value;
    bool holds;
  };
  // With the ship at the origin, a target dead ahead has focus 1, one at a right angle 0.5 and one
  // behind 0. The comparison is inclusive, so 0.5 holds at the side and 0.6 does not. A target at
  // the ship's own position, which has no direction, counts as full focus.
  const Case cases[] = {
      {oVector4(0.0f, 0.0f, 100.0f, 1.0f), 1.0f, true},  {oVector4(100.0f, 0.0f, 0.0f, 1.0f), 0.5f, true},
      {oVector4(100.0f, 0.0f, 0.0f, 1.0f), 0.6f, false}, {oVector4(0.0f, 0.0f, -100.0f, 1.0f), 0.01f, false},
      {oVector4(0.0f, 0.0f, -100.0f, 1.0f), 0.0f, true}, {oVector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.z() << " " << c.value);
    fakes_[1].location.transform.translation = c.at;
    // The wanted value travels in the first lane of the vector; the other lanes are zero here.
    EXPECT_EQ(context_->TargetFocusAtLeast(oVector4(c.value, 0.0f, 0.0f, 0.0f)), c.holds);
  }
}

TEST_F(ConditionQueriesTest, ThePlayersRecordAnswersForTheShip) {
  // A ship nobody has reported on counts as having its shields up, so this must be asked before
  // the first setter creates a record.
  EXPECT_TRUE(context_->IsShieldOnline(0)) << "no record";
  EXPECT_TRUE(Holds("PlayerShipIsLive"));
  context_->SetShipCockpitBreached(ship_, true);
  context_->SetShipLifeSupport(ship_, true);
  // The negative value checks that size matters and not sign: -6 passes "at least 5" and fails "at
  // least 7".
  context_->SetShipAcceleration(ship_, oVector4(-6.0f, 0.0f, 0.0f, 0.0f));
  context_->SetShipShieldDown(ship_);
  context_->SetPlayerSilentRunning(true);
  context_->Update(0.1f);
  EXPECT_TRUE(context_->HasPlayerBreachedCockpit());
  struct Case {
    const char* text;
    bool holds;
  };
  const Case cases[] = {
      {"PlayerHasBreachedCockpit", true}, {"PlayerHasLifeSupportActive", true}, {"PlayerSilentRunningEngaged", true},
      {"PlayerAccelAtLeast 5", true},     {"PlayerAccelAtLeast 7", false},      {"PlayerShieldOnline", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Holds(c.text), c.holds) << c.text;
  oVector4 rows[4];
  context_->GetPlayerTransform(rows);
  EXPECT_FLOAT_EQ(rows[3].w(), 1.0f) << "the ship's own transform";
  // Without a ship the context still fills the rows, with unit axes but a last row whose final
  // lane is 0 instead of the 1 that a placed ship has.
  players_.ship = GameObjectHandle();
  context_->GetPlayerTransform(rows);
  EXPECT_FLOAT_EQ(rows[2].z(), 1.0f);
  EXPECT_FLOAT_EQ(rows[3].w(), 0.0f) << "the axes alone";
}

TEST_F(ConditionQueriesTest, FlightAssistAndRotationalCorrectionFollowTheirInputActions) {
  Controls controls;
  EXPECT_FALSE(context_->FlightAssistState()) << "no action taken yet";
  context_->UseInputManager(&controls);
  context_->OnActivated();
  // Activation asks the input manager for the two actions, one request each.
  EXPECT_EQ(controls.asked, 2);
  EXPECT_TRUE(Holds("PlayerFlightAssistState"));
  EXPECT_TRUE(context_->RotationalCorrectionState());
  // Pressing the action turns flight assist off: the state is true while the action is up.
  // Rotational correction has its own action and is not affected.
  controls.records["FlightAssistFinal"]->down = 1;
  EXPECT_FALSE(Holds("PlayerFlightAssistState"));
  EXPECT_TRUE(Holds("PlayerRotationalCorrectionState"));
  players_.ship = GameObjectHandle();
  EXPECT_FALSE(context_->RotationalCorrectionState()) << "no live ship";
  players_.ship = ship_;
  context_->OnDeactivated();
  EXPECT_FALSE(context_->RotationalCorrectionState()) << "released at deactivation";
}

TEST_F(ConditionQueriesTest, NearestShipsAndShipsWithinARadius) {
  EXPECT_FALSE(context_->GetNearestShip().IsSet()) << "no records";
  // With no other ship known, the distance is the largest finite float, so a test for "nearer
  // than" some limit fails without a special case.
  EXPECT_FLOAT_EQ(context_->NearestShipDistance().w(), 3.4028235e38f);
  // This has to come before Body(fakes_[3], ...), as the component decides at registration whether
  // to offer a location.
  fakes_[3].withLocation = false;
  const GameObjectHandle far = Body(fakes_[2], oVector4(0.0f, 300.0f, 0.0f, 1.0f));
  const GameObjectHandle nowhere = Body(fakes_[3], oVector4::Zero());  // at the origin
  // Setting a kind gives a ship its record, and only recorded ships are searched. The player's own
  // ship is recorded too, at distance 0, but is passed over as nearest, which leaves the target at
  // 100 ahead of the one at 300.
  for (const GameObjectHandle& s : {ship_, target_, far}) context_->SetShipKind(s, 0);
  EXPECT_EQ(context_->GetNearestShip(), target_);
  EXPECT_FLOAT_EQ(context_->NearestShipDistance().x(), 100.0f);
  context_->SetShipKind(nowhere, 0);
  EXPECT_EQ(context_->GetNearestShip(), nowhere) << "a ship without a location stands at the origin";
  // The radius is inclusive: the player's ship and the one without a location count at distance 0
  // and the target at exactly 100, while the ship at 300 stays out, which makes 3.
  EXPECT_FLOAT_EQ(context_->CountShipsWithin(oVector4::Zero(), oVector4(100.0f, 0.0f, 0.0f, 0.0f)).x(), 3.0f)
      << "the player's own ship counts";
  context_->AddNavBeacon(far);
  EXPECT_FLOAT_EQ(context_->NearestNavBeaconDistance().x(), 300.0f);
}

TEST_F(ConditionQueriesTest, TheShipsPartsAnswerForItsCockpitDamageGearAndDockingComputer) {
  fakes_[2].withParts = true;
  BodyParts& parts = fakes_[2].parts;
  parts.cockpit = target_;
  parts.shake = 0.7f;
  parts.health = 0.25f;
  parts.shieldDamage = 0.4f;
  // The player's ship is replaced by a body with parts. The switch was set above, because Body()
  // registers the interfaces.
  players_.ship = Body(fakes_[2], oVector4::Zero());
  EXPECT_EQ(context_->GetPlayerShipLinkedObject(), target_);
  const oVector4 feedback = context_->GetCockpitFeedbackValue();
  EXPECT_FLOAT_EQ(feedback.x(), 0.7f);
  EXPECT_EQ(feedback.y(), 0.0f);
  // Hull damage in lane 0 with zeros; the shields' strength with ones.
  const oVector4 hull = context_->GetPlayerHullDamage();
  // Damage is what is missing from full health: 1 - 0.25 = 0.75. The shields go the other way,
  // with 0.4 damage leaving a strength of 0.6.
  EXPECT_FLOAT_EQ(hull.x(), 0.75f);
  EXPECT_EQ(hull.y() + hull.z() + hull.w(), 0.0f);
  const oVector4 shield = context_->GetPlayerShieldStrength();
  EXPECT_FLOAT_EQ(shield.x(), 0.6f);
  EXPECT_EQ(shield.y(), 1.0f);
  EXPECT_EQ(shield.z(), 1.0f);
  EXPECT_EQ(shield.w(), 1.0f);

  // The live conditions follow the parts without a notification pass.
  struct Case {
    bool deployed, deploying, engaged;
  };
  const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  // The three conditions are fetched once and held through the changes of ship below, so each
  // Evaluate has to look up the current ship anew.
  AudioCondition* down = context_->GetCondition("PlayerLandingGearDeployed");
  AudioCondition* moving = context_->GetCondition("PlayerLandingGearDeploying");
  AudioCondition* docking = context_->GetCondition("PlayerUsingDockingComputer");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.deployed << c.deploying << c.engaged);
    parts.deployed = c.deployed;
    parts.deploying = c.deploying;
    parts.engaged = c.engaged;
    EXPECT_EQ(down->Evaluate(), c.deployed);
    EXPECT_EQ(moving->Evaluate(), c.deploying);
    EXPECT_EQ(docking->Evaluate(), c.engaged);
  }

  // A ship without these parts, and no ship, answer the neutral values.
  parts.deployed = parts.deploying = parts.engaged = true;
  for (const GameObjectHandle& ship : {ship_, GameObjectHandle()}) {
    players_.ship = ship;
    EXPECT_FALSE(context_->GetPlayerShipLinkedObject().IsSet());
    // Shield strength also falls back to the zero vector, so its last lane is 0 here and not the 1
    // it has beside a real value.
    for (const oVector4& v :
         {context_->GetCockpitFeedbackValue(), context_->GetPlayerHullDamage(), context_->GetPlayerShieldStrength()}) {
      EXPECT_EQ(v.x(), 0.0f);
      EXPECT_EQ(v.w(), 0.0f);
    }
    EXPECT_FALSE(down->Evaluate());
    EXPECT_FALSE(moving->Evaluate());
    EXPECT_FALSE(docking->Evaluate());
  }
  down->Release();
  moving->Release();
  docking->Release();
}

// The component's fraction in lane 0 while its state is valid; an invalid
// state, a ship without it and no ship answer the zero vector, whatever
// fraction the state still holds.
TEST_F(ConditionQueriesTest, TheShipsComponentStateGivesItsFractionOnlyWhileValid) {
  fakes_[2].withParts = true;
  BodyParts& parts = fakes_[2].parts;
  const GameObjectHandle withState = Body(fakes_[2], oVector4::Zero());
  struct Case {
    GameObjectHandle ship;
    bool valid;
    float fraction;
    float expected;
  };
  // The 0.0 row shows a valid zero, which reads the same as no value. The last three rows leave
  // 0.6 in the state and still expect 0: once for being invalid, once for a ship without parts,
  // once for no ship.
  const Case cases[] = {
      {withState, true, 0.35f, 0.35f}, {withState, true, 1.0f, 1.0f}, {withState, true, 0.0f, 0.0f},
      {withState, false, 0.6f, 0.0f},  {ship_, true, 0.6f, 0.0f},     {GameObjectHandle(), true, 0.6f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ship.IsSet() << c.valid << " " << c.fraction);
    players_.ship = c.ship;
    parts.componentValid = c.valid;
    parts.componentFraction = c.fraction;
    const oVector4 value = context_->GetShipComponentValue();
    EXPECT_FLOAT_EQ(value.x(), c.expected);
    EXPECT_EQ(value.y(), 0.0f);
    EXPECT_EQ(value.z(), 0.0f);
    EXPECT_EQ(value.w(), 0.0f);
  }
}

// The drive's vector is handed on lane by lane, the negative and large
// lanes as they are; a ship without a drive and no ship answer zero.
TEST_F(ConditionQueriesTest, TheDrivesVectorIsHandedOnUnchanged) {
  fakes_[2].withParts = true;
  // One lane is negative and one far above 1, so clamping or normalising would change the result.
  // Exact equality is used because the floats are only passed through.
  fakes_[2].parts.driveVector = oVector4(-0.25f, 3.5f, 1.0e6f, 0.125f);
  players_.ship = Body(fakes_[2], oVector4::Zero());
  const oVector4 drive = context_->GetDriveVector();
  EXPECT_EQ(drive.x(), -0.25f);
  EXPECT_EQ(drive.y(), 3.5f);
  EXPECT_EQ(drive.z(), 1.0e6f);
  EXPECT_EQ(drive.w(), 0.125f);
  for (const GameObjectHandle& ship : {ship_, GameObjectHandle()}) {
    players_.ship = ship;
    const oVector4 none = context_->GetDriveVector();
    EXPECT_EQ(none.x(), 0.0f);
    EXPECT_EQ(none.y(), 0.0f);
    EXPECT_EQ(none.z(), 0.0f);
    EXPECT_EQ(none.w(), 0.0f);
  }
}

// The player's ship's control block answers the control flag (a computer
// pilot flies it) and the hardpoint switch; another ship's block, and no
// ship, answer false.
TEST_F(ConditionQueriesTest, ThePlayersControlBlockGivesTheControlFlagAndTheHardpointSwitch) {
  struct Case {
    bool playersShip, aiPiloted, hardpoints;
    bool flag, deployed;
  };
  // Rows two and three raise one flag each, which would expose the two answers being swapped. The
  // last row raises both on the ship's block but leaves the player without a ship, so both must be
  // false.
  const Case cases[] = {
      {true, false, false, false, false}, {true, true, false, true, false},  {true, false, true, false, true},
      {true, true, true, true, true},     {false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.playersShip << c.aiPiloted << c.hardpoints);
    // The other ship (the target) always carries both; only the player's counts.
    fakes_[1].control.aiPiloted = fakes_[1].control.hardpointsDeployed = true;
    fakes_[0].control.aiPiloted = c.aiPiloted;
    fakes_[0].control.hardpointsDeployed = c.hardpoints;
    // The false case gives an empty handle and not the target, whose raised flags must not leak
    // into the answer.
    players_.ship = c.playersShip ? ship_ : GameObjectHandle();
    EXPECT_EQ(context_->GetPlayerControlFlag(), c.flag);
    EXPECT_EQ(context_->AreHardpointsDeployed(), c.deployed);
  }
}

}  // namespace
