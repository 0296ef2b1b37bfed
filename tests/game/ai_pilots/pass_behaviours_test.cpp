#include "game/ai_pilots/pass_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/ai_behaviour_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/ai_pilots/behaviour_catalogue.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "src/core/app/factory_registry.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Keeps whether a recipient was named, not which one, so lines can be compared as plain text.
class Chatter final : public IChatterSpeaker {
 public:
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string(event) + (recipient.IsSet() ? " to one" : " to all"));
  }
  std::vector<std::string> lines;
};

class Comms final : public IShipComms {
 public:
  void SendToShip(const GameObjectHandle&, int32_t, const char*, const GameObjectHandle&) override {}
  void Broadcast(int32_t, const char*, const GameObjectHandle&) override {}
  void AddListener(IShipCommsListener* listener) override { listeners.push_back(listener); }
  // Takes out one entry per call and ignores a listener that is not there. One added twice would
  // have to be removed twice, which the tests would see in the list's size.
  void RemoveListener(IShipCommsListener* listener) override {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
      if (*it == listener) {
        listeners.erase(it);
        return;
      }
    }
  }
  void Deliver(const GameObjectHandle& sender, int32_t kind) {
    // Walks a copy, so a listener may add or remove itself while it handles the message.
    for (IShipCommsListener* listener : std::vector<IShipCommsListener*>(listeners)) {
      listener->OnCommsMessage(sender, kind, nullptr);
    }
  }
  std::vector<IShipCommsListener*> listeners;
};

// Records attack orders and cleared slots, and answers whether an attack is under way from a flag
// the test sets. Formation, wingman and patrol orders are dropped.
class Tactics final : public ITacticSets {
 public:
  void SetAttackParameters(float weight, const GameObjectHandle&, const GameObjectHandle& target, int32_t slot,
                           bool) override {
    attacks.push_back(target);
    lastWeight = weight;
    lastSlot = slot;
  }
  void ClearAttackSlot(const GameObjectHandle&, uint32_t slot) override { cleared.push_back(slot); }
  std::vector<GameObjectHandle> attacks;
  std::vector<uint32_t> cleared;
  float lastWeight = 0.0f;
  // No valid slot, so a value of 0 proves that an order was given.
  int32_t lastSlot = -1;
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  void SetFormationParameters(float, float, float, const GameObjectHandle&, const GameObjectHandle&, const oMatrix44&,
                              bool, bool, bool) override {}
  void SetPatrolParameters(const float[2], oVector4, float, const GameObjectHandle&, const GameObjectHandle&,
                           const oMatrix44&, float, const PatrolPoint*, uint32_t, float, bool) override {}
  bool IsAttacking(const GameObjectHandle&) const override { return attacking; }
  bool attacking = false;
};

class Targeting final : public ITargetCalculation {
 public:
  // The current target is number 1; other numbers give null.
  ITargetState* GetTargetState(uint32_t index) override { return index == 1 ? &current : nullptr; }
  steering_test::Target current;
};

class Ship final : public ISpaceShip {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsDestroyed() const override { return destroyed; }
  bool destroyed = false;
};

class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  RadarContactMap contacts;
};

// A ship the AI may attack: where it is, whether it is docked, the object
// answerable for it and that object's standing towards everyone.
class Contact final : public ComponentBase,
                      public ILocation,
                      public IShipDocking,
                      public ICrimeAndLaw,
                      public IFactionRelations {
 public:
  // Built by the component system from its type, so tests reach it through a handle's interface
  // and set its fields afterwards.
  Contact(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Run both to offer the interfaces and, with clearing set, to withdraw them, so one list serves
  // both. An interface missing here would not be found through the object's handle.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsLanded() const override { return docked; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  GameObjectHandle GetResponsibleObject() const override { return responsible; }
  // The same for whoever is asked about; only the value set by the test counts.
  float GetStandingTowards(const GameObjectHandle&) const override { return standing; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }

  oMatrix44 transform = oMatrix44::Identity();
  bool docked = false;
  GameObjectHandle responsible;
  float standing = 0.0f;
};

class HostileRadar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // The handle is written even when nothing is near, so the caller does not keep an old one. The
  // two vectors are left untouched.
  bool FindNearestHostile(oVector4*, oVector4*, GameObjectHandle* handle, bool) const override {
    *handle = nearest;
    return nearest.IsSet();
  }
  GameObjectHandle nearest;
};

class Threat final : public IThreatAssessment {
 public:
  float Assess(bool) override { return 0.0f; }
  float ThreatScore() override { return 0.0f; }
  // The class the threat test sees, whatever object it is asked about.
  int32_t CompareWith(const GameObjectHandle&) override { return category; }
  uint32_t BaseRating() const override { return 0; }
  void SetSide(int32_t) override {}
  int32_t GetSide() const override { return 0; }
  uint32_t StandingRating(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t category = 0;
};

// A pilot object and its ship as the behaviours find them: the real pilot,
// which speaks its responses' chatter through the ship's speaker and
// aims at the target its tracker holds.
class BehaviourTest : public object_test::ObjectWorld {
 protected:
  // The pilot's target state and target number 1 of the calculation are the same object. What a
  // response makes the pilot aim at is therefore what the behaviours see as the current target.
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    PilotServices services;
    services.chatter = &chatter_;
    services.targetState = &targeting_.current;
    pilot_.BindServices(services);
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<IChatterSpeaker>(&chatter_);
    owner_.Offer<IShipComms>(&comms_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.span = data_->Span();
  }
  // The block lies in the resource arena and has to be given back before the arena stops.
  void BeforeArenaStops() override { data_.reset(); }

  // Subscribers receive the frame time by pointer, as the hub's argument.
  void Frame(float dt) { hub_.Run(&dt); }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // A broadcast response that says the chatter event.
  std::vector<uint32_t> Response(const char* chatterEvent) {
    // Five words, the last being the chatter event's text. Tests that give a shorter record length
    // cut into this part.
    return {PilotResponse::kBroadcast, 0, 0, 0, data_->Text(chatterEvent)};
  }
  // Joins a behaviour's own words and a response into one block. Three words of head and five of
  // response make the 8 that tests pass as the length.
  const uint32_t* Record(std::vector<uint32_t> head, const std::vector<uint32_t>& tail = {}) {
    head.insert(head.end(), tail.begin(), tail.end());
    return data_->Words(head);
  }
  // Never brought to life: enough where a handle only has to be set and comparable.
  GameObjectHandle Sender() { return Create(Prototype("Sender", {})); }

  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_;
  AIPilot pilot_{nullptr};
  Chatter chatter_;
  Comms comms_;
  Tactics tactics_;
  Targeting targeting_;
  ai_test::FakeOwner owner_;
};

// Pins the keys and some positions of the table. Data refers to behaviours by key, so a renamed
// class would no longer be found by its old one.
TEST(BehaviourCatalogue, EveryKeyIsTheLowerCaseHashOfItsNameInRegistrationOrder) {
  const BehaviourClass* classes = BehaviourCatalogue::Classes();
  for (uint32_t i = 0; i < BehaviourCatalogue::kCount; ++i) {
    SCOPED_TRACE(classes[i].name);
    EXPECT_EQ(classes[i].key, ClassKeyOf(classes[i].name));
  }
  EXPECT_STREQ(classes[7].name, "AIJumpAway");
  EXPECT_STREQ(classes[8].name, "AIFlee");
  EXPECT_STREQ(classes[25].name, "AIPerformActionConditional");
  EXPECT_EQ(BehaviourCatalogue::KeyOf("AttackNearestHostile"), 0xA20FCF07u);
  EXPECT_EQ(BehaviourCatalogue::KeyOf("AIScanShips"), 0x010063BBu);
  // The hash is taken in lower case, but the lookup by name is exact, so a name in the wrong case
  // gives 0.
  EXPECT_EQ(BehaviourCatalogue::KeyOf("aiscanships"), 0u);
}

// Startup is counted: after two calls the first Shutdown leaves everything registered and only the
// second takes it away.
TEST_F(BehaviourTest, TheModuleRegistersEachBuiltBehaviourAndTheCargoHandlerUntilShutdown) {
  const char* const names[] = {"AIAttackTarget",
                               "AICapitalShip",
                               "AICargoManagement",
                               "AICruisePatrol",
                               "AIDockAtStation",
                               "AIDocked",
                               "AIEjectCargo",
                               "AIJumpAway",
                               "AIFlee",
                               "AIMineAsteroids",
                               "AIPassThrough",
                               "AIPirate",
                               "AIPiracyResponse",
                               "AIRandomChatter",
                               "AIRespondToTransmission",
                               "AIScanReaction",
                               "AIScanShips",
                               "AIScoopCargo",
                               "AITimedStateChange",
                               "AIWaitNearStation",
                               "AttackNearestHostile",
                               "SelfPreservation",
                               "CheckParentSituation",
                               "PatrolHere",
                               "AIReactions",
                               "AIPerformActionConditional"};
  AIBehaviourModule::Startup();
  AIBehaviourModule::Startup();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ActivityFactory* factory = FindActivityFactory(BehaviourCatalogue::KeyOf(name));
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->ClassName(), name);
    // A behaviour must be buildable without a record, so a null pointer and length 0 have to be
    // accepted here.
    Activity* made = factory->Create(&owner_, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), name);
    // Ends through the activity's own call rather than delete, since the factory made it.
    made->Destroy();
  }
  EXPECT_NE(FactoryRegistry::Find(gObjectCustomisationFactoryRegistry, PirateMinCargoHandler::kKey), nullptr);
  AIBehaviourModule::Shutdown();
  EXPECT_TRUE(AIBehaviourModule::IsStarted());
  AIBehaviourModule::Shutdown();
  EXPECT_FALSE(AIBehaviourModule::IsStarted());
  for (const char* name : names) EXPECT_EQ(FindActivityFactory(BehaviourCatalogue::KeyOf(name)), nullptr) << name;
  EXPECT_EQ(FactoryRegistry::Find(gObjectCustomisationFactoryRegistry, PirateMinCargoHandler::kKey), nullptr);
}

// Words 1 and 2 are the interval's ends. Equal ends take the chance out of the draw, so the timer
// starts at exactly 0.25 s.
TEST_F(BehaviourTest, ATimedStateChangeRespondsOnceItsTimerFallsBelowZeroAndFreezesWhileAttacking) {
  const uint32_t* block = Record({0, Bits(0.25f), Bits(0.25f)}, Response("Timed_Up"));
  AITimedStateChange behaviour(&owner_, block, 8);
  behaviour.Start();
  EXPECT_FLOAT_EQ(behaviour.Timer(), 0.25f);
  tactics_.attacking = true;
  // A whole second passes, four times the timer, and nothing is counted down while the ship
  // attacks.
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_FLOAT_EQ(behaviour.Timer(), 0.25f);
  EXPECT_TRUE(chatter_.lines.empty());
  tactics_.attacking = false;
  Frame(0.1f);
  Frame(0.1f);
  // Exactly 0.05 s left: not yet below zero.
  Frame(0.05f);
  EXPECT_TRUE(chatter_.lines.empty());
  Frame(0.01f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Timed_Up to all"});
  // Having responded, the behaviour leaves the hub's list by itself, so the long frame that
  // follows adds no second line.
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
  Frame(1.0f);
  EXPECT_EQ(chatter_.lines.size(), 1u);
}

TEST_F(BehaviourTest, TimersAreDrawnWithinTheRecordsIntervalAndARecordTooShortDoesNothing) {
  const uint32_t* block = Record({0, Bits(2.0f), Bits(3.0f)}, Response("Timed_Up"));
  // Repeated because the start value is random; a draw outside the interval would be likely to
  // show in 50 tries.
  for (int i = 0; i < 50; ++i) {
    AITimedStateChange behaviour(&owner_, block, 8);
    behaviour.Start();
    EXPECT_GE(behaviour.Timer(), 2.0f);
    EXPECT_LT(behaviour.Timer(), 3.0f);
    behaviour.Stop();
  }
  // The response does not fit: the timer runs out without a response.
  AITimedStateChange shortRecord(&owner_, block, 7);
  shortRecord.Start();
  // Longer than the largest possible draw of 3 s, so the timer is surely over in one frame.
  Frame(5.0f);
  EXPECT_EQ(shortRecord.Slot().slot.GetState(), SubscriberSlot::kNone);
  EXPECT_TRUE(chatter_.lines.empty());
  // No interval at all: it never joins.
  AIRandomChatter noInterval(&owner_, block, 2);
  noInterval.Start();
  EXPECT_EQ(noInterval.Slot().slot.GetState(), SubscriberSlot::kNone);
}

// Unlike the timed state change, this behaviour sets its timer again after speaking and leaves the
// list only when stopped.
TEST_F(BehaviourTest, RandomChatterSpeaksOnlyWhileTheShipHasNoTargetAndStaysInItsList) {
  const uint32_t* block = Record({0, Bits(1.0f), Bits(1.0f), data_->Text("Trader_Idle")});
  AIRandomChatter behaviour(&owner_, block, 4);
  behaviour.Start();
  targeting_.current.object = Sender();
  // 2.5 s go by with a target set, and the timer of 1 s does not move.
  for (int i = 0; i < 5; ++i) Frame(0.5f);
  EXPECT_TRUE(chatter_.lines.empty());
  EXPECT_FLOAT_EQ(behaviour.Timer(), 1.0f);
  targeting_.current.object = GameObjectHandle();
  // Two half seconds bring the timer to exactly 0, which is not enough; the quarter second after
  // them takes it below.
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_TRUE(chatter_.lines.empty());
  Frame(0.25f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Trader_Idle to all"});
  // The timer starts again at the full second: the 0.25 s of overshoot are not taken off.
  EXPECT_FLOAT_EQ(behaviour.Timer(), 1.0f);
  // Three frames leave 0.1 s and the fourth passes zero, giving the second line.
  for (int i = 0; i < 4; ++i) Frame(0.3f);
  EXPECT_EQ(chatter_.lines.size(), 2u);
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
  behaviour.Stop();
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
}

// Hardpoints come out only with a contact on the radar and a ship that is not destroyed. The
// behaviour stays in the list in either case.
TEST_F(BehaviourTest, ACapitalShipDeploysItsHardpointsOnceItsRadarListsAContact) {
  struct Case {
    const char* name;
    bool contact;
    bool destroyed;
    bool deployed;
  };
  const Case cases[] = {
      {"no contact", false, false, false},
      {"a contact", true, false, true},
      {"a contact, ship destroyed", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ship ship;
    ship.destroyed = c.destroyed;
    Radar radar;
    if (c.contact) radar.contacts.FindOrInsert(Sender());
    steering_test::Control control;
    // Each case has its own owner and parts, so nothing deployed in one is seen in the next. Only
    // the hub is shared.
    ai_test::FakeOwner owner;
    owner.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner.Offer<ISpaceShip>(&ship);
    owner.Offer<ISensorContacts>(&radar);
    owner.Offer<IShipControl>(&control);
    AICapitalShip behaviour(&owner, nullptr, 0);
    behaviour.Start();
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(control.hardpointsDeployed, c.deployed);
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
    // The hub outlives this case's ship, radar and owner, so the behaviour has to leave it before
    // they go.
    behaviour.Stop();
  }
}

TEST_F(BehaviourTest, RespondToTransmissionAnswersMessagesOfItsKindAtTheirSender) {
  // The record's third word is the message kind it answers, here 7.
  const uint32_t* block = Record({0, 0, 7}, Response("Answer"));
  AIRespondToTransmission behaviour(&owner_, block, 8);
  behaviour.Start();
  ASSERT_EQ(comms_.listeners.size(), 1u);
  const GameObjectHandle sender = Sender();
  // A message of another kind gives no answer and leaves the pilot's target as it was.
  comms_.Deliver(sender, 3);
  EXPECT_TRUE(chatter_.lines.empty());
  EXPECT_FALSE(targeting_.current.object.IsSet());
  comms_.Deliver(sender, 7);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Answer to all"});
  // The answer also makes the sender the pilot's target, although the chatter itself goes to all.
  EXPECT_EQ(targeting_.current.object, sender);
  behaviour.Stop();
  EXPECT_TRUE(comms_.listeners.empty());
  comms_.Deliver(sender, 7);
  EXPECT_EQ(chatter_.lines.size(), 1u);
  // Started again, it listens again; destroying it leaves the ship.
  {
    // Not stopped here on purpose: leaving the scope must remove the listener, or the ship would
    // keep a pointer to a destroyed behaviour.
    AIRespondToTransmission again(&owner_, block, 8);
    again.Start();
    EXPECT_EQ(comms_.listeners.size(), 1u);
  }
  EXPECT_TRUE(comms_.listeners.empty());
}

// Adds a radar and a threat rating under the test's control, and gives the pilot a live ship whose
// docking state can be set.
class AttackNearestHostileTest : public BehaviourTest {
 protected:
  void SetUp() override {
    BehaviourTest::SetUp();
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<IThreatAssessment>(&threat_);
    ship_ = Live(&shipContact_);
    pilot_.SetShip(ship_);
  }
  void BeforeArenaStops() override {
    // The handle refers to an object of the world, so it is dropped while the arena still runs.
    ship_.Reset();
    BehaviourTest::BeforeArenaStops();
  }
  // Creates an object with a Contact component and returns once it is live. The caller also gets
  // the component itself, found through ILocation, to set its fields.
  GameObjectHandle Live(Contact** contact) {
    ObjectPrototype& prototype = Prototype("Contact", {});
    EXPECT_TRUE(prototype.AddComponent("Contact"));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    // Going live takes passes of the object system, so the call before it only begins it.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    *contact = static_cast<Contact*>(handle.GetInterface<ILocation>());
    return handle;
  }

  // Makes the component type known under the name the prototypes use, for as long as the fixture
  // lives.
  ComponentType<Contact> contactType_{"Contact", 8};
  HostileRadar radar_;
  Threat threat_;
  Contact* shipContact_ = nullptr;
  GameObjectHandle ship_;
};

// The first row passes every test, and the rows after it each bring in one obstacle. The standing
// must be above 25, not equal to it. Threat classes 2 and 32 are refused, except that a pilot
// whose default state is the police one may attack class 32.
TEST_F(AttackNearestHostileTest, RadarCandidatesPassTheStandingDockingAndThreatTests) {
  struct Case {
    const char* name;
    float standing;  // of the one answerable for the candidate
    bool candidateDocked, shipDocked;
    int32_t category;
    const char* defaultState;
    bool attacked;
  };
  const Case cases[] = {
      {"standing 26", 26.0f, false, false, 0, "Trader", true},
      {"standing exactly 25", 25.0f, false, false, 0, "Trader", false},
      {"candidate docked", 80.0f, true, false, 0, "Trader", false},
      {"own ship docked", 80.0f, false, true, 0, "Trader", false},
      {"threat class 2", 80.0f, false, false, 2, "Trader", false},
      {"threat class 32", 80.0f, false, false, 32, "Trader", false},
      {"threat class 32, police", 80.0f, false, false, 32, "Police Patrol", true},
      {"threat class 4", 80.0f, false, false, 4, "Trader", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contact* candidate = nullptr;
    Contact* answerable = nullptr;
    radar_.nearest = Live(&candidate);
    // The standing is read from the object answerable for the candidate, not from the candidate,
    // whose own standing stays 0 here.
    candidate->responsible = Live(&answerable);
    answerable->standing = c.standing;
    candidate->docked = c.candidateDocked;
    shipContact_->docked = c.shipDocked;
    threat_.category = c.category;
    pilot_.SetDefaultState(c.defaultState, false);
    // The fake outlives the cases, so an order from an earlier row would be counted again.
    tactics_.attacks.clear();
    // The third word is the weight passed on with the attack.
    const uint32_t* block = Record({0, 0, Bits(2.5f)});
    AttackNearestHostile behaviour(&owner_, block, 3);
    // Called directly, without Start, so neither the timer nor the hub takes part.
    EXPECT_EQ(behaviour.ChooseTarget(), c.attacked);
    EXPECT_EQ(tactics_.attacks.size(), c.attacked ? 1u : 0u);
    if (c.attacked) {
      EXPECT_EQ(tactics_.attacks[0], radar_.nearest);
      EXPECT_EQ(tactics_.lastWeight, 2.5f);
      EXPECT_EQ(tactics_.lastSlot, 0);
    }
  }
}

// Follows one target from the first choice through the timer and the target's death to the stop,
// counting the orders given and the slots cleared.
TEST_F(AttackNearestHostileTest, ATargetIsKeptUntilItIsGoneOrTheRetryTimerRunsOut) {
  Contact* first = nullptr;
  radar_.nearest = Live(&first);
  const GameObjectHandle target = radar_.nearest;
  // Nobody is answerable for this contact, so the standing test does not apply; by its own
  // standing of 0 it would have failed.
  first->standing = 0.0f;
  const uint32_t* block = Record({0, 0, Bits(1.0f)});
  AttackNearestHostile behaviour(&owner_, block, 3);
  behaviour.Start();
  EXPECT_EQ(behaviour.Target(), target);
  ASSERT_EQ(tactics_.attacks.size(), 1u);
  // The start's choice leaves the timer at 0: the first pass chooses again
  // and arms it.
  Frame(0.1f);
  EXPECT_EQ(tactics_.attacks.size(), 2u);
  // The new time is drawn between 10 and 30 s. The lower bound allows for one frame having been
  // taken off already.
  EXPECT_GE(behaviour.RetryTimer(), 10.0f - 0.1f);
  EXPECT_LT(behaviour.RetryTimer(), 30.0f);
  // Five seconds are less than the shortest time left, 9.9 s, so no further choice may be made.
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_EQ(tactics_.attacks.size(), 2u);
  // The target goes: the next pass looks again, finds nothing and clears
  // the attack it had set; it stays in its list.
  radar_.nearest = GameObjectHandle();
  GameObject::FromHandle(target)->Kill(0);
  // The kill takes effect over later passes, and the behaviour has to see the object as gone.
  PassUntil([&] { return !target.IsGoingLiveOrLater(); });
  Frame(0.1f);
  EXPECT_EQ(tactics_.cleared, std::vector<uint32_t>{0});
  EXPECT_FALSE(behaviour.Target().IsSet());
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
  behaviour.Stop();
  // Stop clears slot 0 again although there is no target any more, so the slot ends up clear in
  // either case.
  EXPECT_EQ(tactics_.cleared, (std::vector<uint32_t>{0, 0}));
}

// The handler carries a value from an object's customisation record, a key followed by one number,
// into the parameter table that the pirate behaviour's minimum is named in.
TEST_F(BehaviourTest, ThePirateCargoHandlerStoresTheRecordsSecondWord) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    // The inner scope destroys the table before the symbol table that holds its names is released.
    GenericParamTable table;
    const uint32_t record[] = {PirateMinCargoHandler::kKey, 1500};
    // The length is in bytes: 8 covers the key and the value.
    EXPECT_TRUE(PirateMinCargoHandler::Store(&table, record, 8));
    const int32_t* stored = PayloadOf<ParamInt32>(table.Get("AIPirate:MinCargoValue").Get());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, 1500);
    const uint32_t other[] = {PirateMinCargoHandler::kKey, 7};
    // Four bytes hold the key alone. The record is refused, and the 1500 stored before stays.
    EXPECT_FALSE(PirateMinCargoHandler::Store(&table, other, 4));
    EXPECT_EQ(*stored, 1500);
    // A ship without a table takes the record and keeps nothing.
    EXPECT_TRUE(PirateMinCargoHandler::Store(nullptr, other, 8));
  }
  oSymbolTable::ReleaseGlobal();
}

}  // namespace
