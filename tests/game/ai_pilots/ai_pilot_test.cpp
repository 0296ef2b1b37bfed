#include "game/ai_pilots/ai_pilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/target_calculation.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// Keeps the requested state names in order. The name it reports is fixed, so a result of "Current"
// must have been read from the machine and not from the last request.
class Machine final : public IBoundImplementation {
 public:
  bool InvokeBound(int32_t, const char* text) override {
    requests.push_back(text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return "Current"; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::vector<std::string> requests;
};

// One object plays both ship comms and chatter speaker, so a single list also shows the order
// between a message and the chatter that follows it.
class Comms final : public IShipComms, public IChatterSpeaker {
 public:
  void SendToShip(const GameObjectHandle& target, int32_t kind, const char* text, const GameObjectHandle&) override {
    // The suffix tells whether the handle was set, not which object it names.
    lines.push_back("send " + std::to_string(kind) + " " + text + (target.IsSet() ? " to target" : ""));
  }
  void Broadcast(int32_t kind, const char* text, const GameObjectHandle& about) override {
    lines.push_back("broadcast " + std::to_string(kind) + " " + text + (about.IsSet() ? " about target" : ""));
  }
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string("say ") + event + (recipient.IsSet() ? " to target" : " to all"));
  }
  std::vector<std::string> lines;
};

class Tracker final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle& object) override { target = object; }
  // The point's name is dropped, so aiming at a point of an object reads back as aiming at the
  // object.
  void SetTargetPoint(const GameObjectHandle& object, const char*) override { target = object; }
  GameObjectHandle GetTargetObject() const override { return target; }
  GameObjectHandle target;
};

class FixedLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

}  // namespace

// A ship at a place: its location is the component's data.
class PilotTestShip final : public ComponentBase, public ILocation {
 public:
  PilotTestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const float* p = static_cast<const float*>(data);
    // The prototype's data is three floats, x, y and z. Without data the ship stays at the origin.
    if (p != nullptr) transform_.translation = oVector4(p[0], p[1], p[2], 1.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform_; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  oMatrix44 transform_ = oMatrix44::Identity();
};

// The skill test counts on these numbers: 10 to 30 for the scaled skill, 2 to 4 for range A and -1
// to 1 for range B.
static const AIPilotData kData = {{0, 0}, Ptr32<const char>(), 10.0f, 30.0f, 2.0f, 4.0f, -1.0f, 1.0f};

// Chatter and law flag are matched separately: "Police Bounty Hunter" takes the bounty hunter's
// chatter and still counts as law enforcement.
TEST(AIPilotStates, TheRoleChoosesTheCruiseStateAndTheStateTheChatter) {
  struct Case {
    const char* role;
    bool supercruise;
    const char* state;
    const char* chatter;  // null: unchanged
    bool law;
  };
  const Case cases[] = {
      {"Police Patrol", true, "Police Cruise", "chattergenericpolice", true},
      {"Trader", true, "Cruise", nullptr, false},
      {"Independent Miner", true, "Cruise", nullptr, false},
      {"Military Wing", true, "Military Cruise", "chattergenericmilitary", true},
      {"pirate raider", true, "Pirate Cruise", "chattergenericpirate", false},
      {"Bounty Hunter", true, "Bounty Hunter Cruise", "chattergenericbountyhunter", false},
      {"Tourist", true, "Cruise", nullptr, false},
      // Outside supercruise the role itself is the state.
      {"Smuggler Run", false, "Smuggler Run", "chattergenericsmuggler", false},
      {"Police Bounty Hunter", false, "Police Bounty Hunter", "chattergenericbountyhunter", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    AIPilot pilot(&kData);
    // A marker for "unchanged". The table is stored lower-cased, so an untouched one reads back as
    // "before".
    pilot.SetChatterTable("Before");
    const char* state = c.supercruise ? CruiseStateForRole(c.role) : c.role;
    pilot.SetDefaultState(state, true);
    EXPECT_STREQ(pilot.GetDefaultState().Text(), c.state);
    EXPECT_STREQ(pilot.GetChatterTable().Text(), c.chatter != nullptr ? c.chatter : "before");
    EXPECT_EQ(pilot.IsLawEnforcement(), c.law);
  }
}

TEST(AIPilotSkill, RanksScalesAndRangesFollowTheSkill) {
  AIPilot pilot(&kData);
  const struct {
    float skill;
    int32_t rank;
  } ranks[] = {{1.0f, 8}, {0.9f, 7}, {0.0f, 0}, {0.5f, 4}, {0.99f, 7}};
  for (const auto& r : ranks) {
    pilot.SetSkill(r.skill);
    EXPECT_EQ(pilot.GetSkillRank(), r.rank) << r.skill;
  }
  // The spawner's skill of rank r, (r - 0.5) / 7 clamped, gives rank r back.
  for (int r = 0; r <= 8; ++r) {
    // Rank 4 gives 3.5 / 7 = 0.5. Rank 0 would give a negative skill and rank 8 one above 1, hence
    // the clamp at both ends.
    pilot.SetSkill(std::fmin(1.0f, std::fmax(0.0f, (static_cast<float>(r) - 0.5f) * (1.0f / 7.0f))));
    EXPECT_EQ(pilot.GetSkillRank(), r);
  }
  // A quarter of the way from 10 to 30: 10 + 0.25 * 20 = 15.
  pilot.SetSkill(0.25f);
  EXPECT_FLOAT_EQ(pilot.GetSkillScaled(), 15.0f);
  // The rolls are random, so the bounds are checked, not values: the lower end may occur, the
  // upper end may not.
  for (int i = 0; i < 100; ++i) {
    const float a = pilot.RollRangeA(), b = pilot.RollRangeB();
    ASSERT_GE(a, 2.0f);
    ASSERT_LT(a, 4.0f);
    ASSERT_GE(b, -1.0f);
    ASSERT_LT(b, 1.0f);
  }
}

TEST(AIPilotFields, ReplicatedFieldsCountOnlyRealChanges) {
  AIPilot pilot(&kData);
  pilot.SetRole("Trader");
  pilot.SetRole("Trader");
  pilot.SetDefaultState("Cruise", false);
  pilot.SetDefaultState("Cruise", true);
  // One change for the role and one for the state. Repeating the role, or the state with the other
  // flag, adds nothing.
  EXPECT_EQ(pilot.ChangeCount(), 2u);
  // The chatter table is stored lower-cased without a replication mark.
  pilot.SetChatterTable("ChatterGenericTrader");
  EXPECT_STREQ(pilot.GetChatterTable().Text(), "chattergenerictrader");
  EXPECT_EQ(pilot.ChangeCount(), 2u);
}

class AIPilotWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // The text block needs the arena, so it is made after the base has set up and dropped in the
    // hook that runs before the arena stops.
    data_ = std::make_unique<ArenaDataBlock>();
  }
  void BeforeArenaStops() override { data_.reset(); }
  // With live false the ship is created but GoLive is not called, which is how the tests get a
  // handle that is set but not live.
  GameObjectHandle Ship(float x, bool live = true) {
    const float place[3] = {x, 0.0f, 0.0f};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("PilotTestShip", place, sizeof place));
    GameObjectHandle ship = Create(*prototypes_.back());
    if (live) {
      GameObject::FromHandle(ship)->GoLive();
      PassUntil([&] { return ship.IsLive(); });
    }
    return ship;
  }
  // Ptr32 holds an arena offset, so a literal must first be copied into the data block.
  Ptr32<const char> Text(const char* text) { return Ptr32<const char>::FromOffset(data_->Text(text)); }

  ComponentType<PilotTestShip> shipType_{"PilotTestShip", 8};
  std::unique_ptr<ArenaDataBlock> data_;
};

TEST_F(AIPilotWorld, RespondAddressesALiveTargetElseBroadcastsAndAlwaysGoesToItsState) {
  Machine machine;
  Comms comms;
  Tracker tracker;
  AIPilot pilot(&kData);
  PilotServices services;
  services.comms = &comms;
  services.chatter = &comms;
  services.targetState = &tracker;
  services.stateMachine = BoundInterface{&machine, 0};
  pilot.BindServices(services);
  const GameObjectHandle live = Ship(10.0f);
  const GameObjectHandle notLive = Ship(20.0f, false);

  const PilotResponse both{3, 7, Text("Hello"), Text("Attack"), Text("Greet")};
  pilot.RespondAt(both, live);
  EXPECT_EQ(tracker.target, live);
  // The handle is set though its ship is not live: the message is broadcast about it, the chatter
  // goes to all, and "Attack" is requested a second time.
  pilot.RespondAt(both, notLive);
  const PilotResponse addressedOnly{1, 2, Text("Hey"), Ptr32<const char>(), Ptr32<const char>()};
  // No target is given here. The response adds no message, and its null state and chatter add no
  // request and no line.
  pilot.Respond(addressedOnly);
  const std::vector<std::string> expected = {"send 7 Hello to target", "say Greet to target",
                                             "broadcast 7 Hello about target", "say Greet to all"};
  EXPECT_EQ(comms.lines, expected);
  EXPECT_EQ(machine.requests, (std::vector<std::string>{"Attack", "Attack"}));
  EXPECT_STREQ(pilot.GetCurrentStateName(), "Current");
  pilot.SetDefaultState("Police Cruise", false);
  pilot.EnterDefaultState();
  EXPECT_EQ(machine.requests.back(), "Police Cruise");
}

TEST_F(AIPilotWorld, NearestHostileMeasuresLiveShipsAndDropsTheLastDeadOne) {
  FixedLocation here;
  AIPilot pilot(&kData);
  PilotServices services;
  services.shipLocation = &here;
  pilot.BindServices(services);
  // The pilot stands at the origin, so these lie 5000, 300 and 150000 away; the negative x checks
  // that distance counts, not the sign.
  const GameObjectHandle far = Ship(5000.0f), near = Ship(-300.0f), beyond = Ship(150000.0f);
  // At 1 and 2 these are closer than the live ships and would win if liveness were ignored.
  const GameObjectHandle deadA = Ship(1.0f, false), deadB = Ship(2.0f, false);
  for (const GameObjectHandle& h : {far, deadA, near, deadB, beyond}) pilot.AddHostile(h);
  GameObjectHandle found;
  pilot.NearestHostile(&found);
  EXPECT_EQ(found, near);
  // The later dead entry went; the earlier one waits for the next call.
  ASSERT_EQ(pilot.Hostiles().Count(), 4u);
  // The list ran far, deadA, near, deadB, beyond; with deadB gone, index 1 is still deadA.
  EXPECT_EQ(pilot.Hostiles()[1], deadA);
  pilot.NearestHostile(&found);
  EXPECT_EQ(pilot.Hostiles().Count(), 3u);
  // Only ships beyond 100 km: none.
  AIPilot lonely(&kData);
  lonely.BindServices(services);
  lonely.AddHostile(beyond);
  // The handle still holds the ship found above, so this also checks that a search without a
  // result clears it.
  lonely.NearestHostile(&found);
  EXPECT_FALSE(found.IsSet());
}

TEST_F(AIPilotWorld, TheUpdateWatchesANewLiveTargetOnce) {
  Tracker tracker;
  AIPilot pilot(&kData);
  PilotServices services;
  services.targetState = &tracker;
  pilot.BindServices(services);
  EXPECT_FALSE(pilot.Update(0.016f));  // no target: nothing
  EXPECT_EQ(pilot.ChangeCount(), 0u);
  tracker.target = Ship(0.0f, false);
  pilot.Update(0.016f);  // not live: nothing
  EXPECT_EQ(pilot.ChangeCount(), 0u);
  const GameObjectHandle target = Ship(50.0f);
  tracker.target = target;
  pilot.Update(0.016f);
  // The second frame sees the same target and must not count a change again.
  pilot.Update(0.016f);
  GameObjectHandle watched;
  pilot.GetWatchedTarget(&watched);
  EXPECT_EQ(watched, target);
  EXPECT_FALSE(pilot.TargetHasCargo());
  EXPECT_EQ(pilot.ChangeCount(), 1u);
}

TEST(AIPilotLists, CargoContactsAreKeptOnceVictimsAsGiven) {
  AIPilot pilot(&kData);
  const GameObjectHandle none;
  EXPECT_FALSE(pilot.HasSatisfiedVictims());
  // Even an unset handle is accepted and found again: victims are stored as given, with no check
  // for liveness.
  pilot.AddSatisfiedVictim(none);
  EXPECT_TRUE(pilot.IsSatisfiedVictim(none));
  EXPECT_TRUE(pilot.HasSatisfiedVictims());
  pilot.AddToCounter(3);
  pilot.AddToCounter(-1);
  EXPECT_EQ(pilot.GetCounter(), 2);
}
