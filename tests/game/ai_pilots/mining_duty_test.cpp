/*
 * Drives a MiningDuty through its start, update, stop and frame-shift calls and checks which
 * asteroid it takes, where it holds the ship and when it fires. Each Miner binds one duty to its
 * own ship, hold, weapons and voice, while the miners of a test share the fixture's Index, so a
 * claim made by one is seen by the next. State machine calls, broadcasts and chatter go into one
 * list of lines per miner, so their order is checked along with their text. Tests that want a
 * search at once first spend the start delay, because Update looks for nothing until it has run
 * out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/ai_pilots/mining_duty.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/unit_controller.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"

namespace mining_duty_test {

// Keeps every state the duty asks for in order, so a repeated request shows up as a second entry.
// IsInState compares text with the last one only. A null pilot stands for a unit that has lost its
// pilot.
class Unit final : public IUnitController {
 public:
  void SetState(const char* name) override { states.push_back(name); }
  bool IsInState(const char* name) const override { return !states.empty() && states.back() == name; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(""); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  std::vector<std::string> states;
  IAIPilot* pilot = nullptr;
};

// The pilot's state machine and voice, as lines.
class Machine final : public IBoundImplementation {
 public:
  // The prefix tells a state machine call apart from speech in the shared list; the reply is that
  // the call worked.
  bool InvokeBound(int32_t, const char* text) override {
    lines->push_back(std::string("state ") + text);
    return true;
  }
  const char* GetBoundName(int32_t) const override { return ""; }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  // Borrowed from the Miner, which sets it before the services are bound; the methods use it
  // unchecked.
  std::vector<std::string>* lines = nullptr;
};
class Voice final : public IShipComms, public IChatterSpeaker {
 public:
  void SendToShip(const GameObjectHandle&, int32_t, const char* text, const GameObjectHandle&) override {
    lines->push_back(std::string("send ") + text);
  }
  void Broadcast(int32_t kind, const char* text, const GameObjectHandle&) override {
    // The quotes keep the bounds of the text visible in the recorded line, whatever its length.
    lines->push_back("broadcast " + std::to_string(kind) + " '" + text + "'");
  }
  void Say(const char* event, const GameObjectHandle& recipient) override {
    // Only whether a recipient was given is kept, not which one.
    lines->push_back(std::string("say ") + event + (recipient.IsSet() ? " to target" : " to all"));
  }
  std::vector<std::string>* lines = nullptr;
};

// Keeps each value passed to the weapons, zeros included, so a test can tell an order to cease
// fire from no order at all.
class FireControl final : public IAIFireControl {
 public:
  bool UsesGroup5() const override { return false; }
  void FireGroup(int32_t group, float value) override {
    // Mining uses weapon group 0 alone; a call for another group fails the running test.
    EXPECT_EQ(group, 0);
    values.push_back(value);
  }
  bool GroupHasWeapons(int32_t) const override { return true; }
  const oArray<AIWeaponEntry>& Group(int32_t) const override { return none; }
  void SetFiringTimer(float) override {}
  bool FiringTimerExpired() const override { return true; }
  std::vector<float> values;
  oArray<AIWeaponEntry> none;
};

class Physics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // These 30 m are the ship's share of the 630 m stand-off checked below.
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(30.0f); }
};

// The location's space objects: every item whose centre lies inside the
// sphere.
class Index final : public ILooseOctree {
 public:
  int32_t GetInterfaceId() const override { return 0; }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  // Items are visited in the order they were added, not by distance, so picking the nearest is
  // left to the duty. Only the centre counts: a 500 m asteroid centred at 8100 m is outside a
  // sphere of 8000 m. The counter rises even when nothing is found, which lets a test prove that
  // no search was made.
  void QuerySphere(oVector4 centre, oVector4 radius, IOctreeSceneVisitor* visitor) override {
    ++queries;
    for (const auto& item : items) {
      if (Length3f(ClearW(item->position - centre)) <= radius.x()) visitor->Visit(item.get());
    }
  }
  // Each item has its own allocation, so the returned pointer stays good while more are added and
  // ends when items is cleared.
  OctreeSceneItem* Add(oVector4 at, float size, uint32_t kind = 0, oVector4 velocity = oVector4::Zero()) {
    items.push_back(std::make_unique<OctreeSceneItem>());
    OctreeSceneItem* item = items.back().get();
    item->position = SetW(at, 1.0f);
    item->size = size;
    item->userWord = kind;
    item->velocity = velocity;
    return item;
  }
  std::vector<std::unique_ptr<OctreeSceneItem>> items;
  int queries = 0;
};

// One miner: its unit and pilot, its ship and the services it mines with.
struct Miner {
  // Addresses of the members are handed to the pilot and the duty, so a Miner must stay where it
  // was built; the fixture keeps each one behind a pointer for that reason.
  explicit Miner(Index* index) {
    machine.lines = &lines;
    voice.lines = &lines;
    PilotServices services;
    services.comms = &voice;
    services.chatter = &voice;
    services.stateMachine = BoundInterface{&machine, 0};
    pilot.BindServices(services);
    // The duty reaches its pilot through the unit, so a test can take the pilot away later by
    // clearing this field.
    unit.pilot = &pilot;
    duty = std::make_unique<MiningDuty>(&unit);
    DutyShip ship;
    ship.location = &steering.location;
    ship.control = &steering.control;
    ship.avoidance = &avoidance;
    ship.blackboard = &blackboard;
    // The duty writes its hold point into this target, where the tests read it back.
    ship.navigation = &target;
    MiningShip mining;
    mining.cargo = &cargo;
    mining.fireControl = &fire;
    mining.physics = &physics;
    mining.index = index;
    duty->BindShip(ship, mining);
  }
  // The start's delay is spent.
  void Start() {
    duty->Start();
    // Must follow Start, which may draw a new delay and would overwrite a value set earlier. Below
    // zero, the next Update may search at once.
    duty->SetStartDelay(-1.0f);
  }
  // Asking for the count creates the entry if the blackboard has none, so a test can set it before
  // the duty has run.
  int32_t* Chunks() { return blackboard.GetOrInsertInt(MiningDuty::kChunksToCollect); }
  // Moves the ship without turning it. W is forced to 1, so callers can pass a position with w 0.
  void MoveTo(oVector4 p) { steering.location.transform.translation = SetW(p, 1.0f); }

  std::vector<std::string> lines;
  Machine machine;
  Voice voice;
  AIPilot pilot{nullptr};
  Unit unit;
  steering_test::Ship steering;
  steering_test::Target target;
  ai_test::FakeAvoidance avoidance;
  GenericParamTable blackboard;
  hud_test::CargoHoldFake cargo;
  FireControl fire;
  Physics physics;
  // Declared last and so destroyed first, while the services and ship parts it points to still
  // exist.
  std::unique_ptr<MiningDuty> duty;
};

// Owns the miners and the asteroids they share. The miners go before the object world, and the
// symbol table is released last, so blackboards keyed by symbols never outlive it.
class MiningDutyTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  }
  void TearDown() override {
    miners_.clear();
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The reference stays valid when further miners are added, since the vector moves only pointers.
  Miner& NewMiner() {
    miners_.push_back(std::make_unique<Miner>(&index_));
    return *miners_.back();
  }
  Index index_;
  std::vector<std::unique_ptr<Miner>> miners_;
};

// What a miner's list holds after a search without result: the broadcast, the chatter to all, then
// the order to jump, in that order.
const std::vector<std::string> kNoAsteroids = {"broadcast 0 ''", "say Miner_OnJumpNoAsteroids to all",
                                               "state Miner Jump"};

// Each rejected case fails for one reason only. All but the 99.9 m one use 500 m asteroids, so
// size cannot be what rules them out.
TEST_F(MiningDutyTest, OnlyAFreeStillAsteroidOf100MetresOrMoreIsChosen) {
  struct Case {
    const char* what;
    float size;
    uint32_t kind;
    oVector4 velocity;
    bool taken;
    bool chosen;
  };
  const Case cases[] = {
      {"100 m", 100.0f, 0, oVector4::Zero(), false, true},
      {"99.9 m", 99.9f, 0, oVector4::Zero(), false, false},
      {"drifting", 500.0f, 0, oVector4(0.0f, 0.01f, 0.0f, 0.0f), false, false},
      {"taken by another miner", 500.0f, 0, oVector4::Zero(), true, false},
      {"of kind 1", 500.0f, 1, oVector4::Zero(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    index_.items.clear();
    OctreeSceneItem* rock = index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), c.size, c.kind, c.velocity);
    rock->taken = c.taken ? 1 : 0;
    // A new miner for each case, so no cooldown, delay or list of handled asteroids carries over.
    Miner& miner = NewMiner();
    miner.Start();
    // Update returns true when the duty is over. It must therefore be false when an asteroid was
    // chosen and true when none was, the opposite of the flag.
    EXPECT_NE(miner.duty->Update(0.1f), c.chosen);
    EXPECT_EQ(miner.duty->Asteroid(), c.chosen ? rock : nullptr);
    EXPECT_EQ(miner.lines, c.chosen ? std::vector<std::string>{} : kNoAsteroids);
  }
  // Beyond 8 km nothing counts; of two in reach the nearer wins.
  index_.items.clear();
  index_.Add(oVector4(0.0f, 0.0f, 8100.0f, 0.0f), 500.0f);
  // The nearest stands second of three in visiting order, so neither taking the first nor taking
  // the last visited would pass.
  OctreeSceneItem* near = index_.Add(oVector4(0.0f, 4000.0f, 0.0f, 0.0f), 500.0f);
  index_.Add(oVector4(5000.0f, 0.0f, 0.0f, 0.0f), 500.0f);
  Miner& miner = NewMiner();
  miner.Start();
  EXPECT_FALSE(miner.duty->Update(0.1f));
  EXPECT_EQ(miner.duty->Asteroid(), near);
}

// Follows one choice through all it sets: hold point, facing, navigation target, claim, avoidance
// and chunk count. Two more miners then show the claim at work.
TEST_F(MiningDutyTest, TheChosenAsteroidIsClaimedAndTheShipHeldOffItsSurfaceFacingIt) {
  OctreeSceneItem* rock = index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  miner.MoveTo(oVector4(0.0f, 0.0f, -1000.0f, 0.0f));
  miner.Start();
  EXPECT_TRUE(miner.avoidance.lookAhead);
  EXPECT_FALSE(miner.duty->Update(0.1f));
  // 400 m of asteroid, 200 m and the ship's 30 m.
  EXPECT_EQ(miner.duty->StandOff(), 630.0f);
  // The hold point lies on the line from the asteroid to the ship. From z -1000 the ship
  // approaches along +z, so it stops 630 m short of the centre at 3000, at 2370.
  EXPECT_NEAR(miner.duty->HoldPoint().z(), 3000.0f - 630.0f, 1e-3f);
  // Row 2 is the forward axis; z near 1 means the nose points along +z at the asteroid.
  EXPECT_NEAR(miner.duty->HoldRows().rows[2].z(), 1.0f, 1e-6f);
  EXPECT_NEAR(miner.target.transform.translation.z(), 2370.0f, 1e-3f);
  EXPECT_EQ(miner.unit.states, std::vector<std::string>{"HoldAtTarget"});
  EXPECT_EQ(rock->taken, 1);
  // Avoidance is told to disregard the asteroid being mined, as the ship has to hold close to it.
  EXPECT_EQ(miner.avoidance.ignored, rock);
  const int32_t chunks = *miner.Chunks();
  // The number of chunks to collect is drawn from 4 to 6, both included, and left on the
  // blackboard.
  EXPECT_GE(chunks, 4);
  EXPECT_LE(chunks, 6);
  EXPECT_TRUE(miner.steering.control.hardpointsDeployed);

  // A second miner does not take it while it is claimed, but takes another.
  Miner& second = NewMiner();
  second.Start();
  // The claimed asteroid is well within reach, yet the search counts as empty and ends the duty.
  EXPECT_TRUE(second.duty->Update(0.1f));
  EXPECT_EQ(second.lines, kNoAsteroids);
  OctreeSceneItem* other = index_.Add(oVector4(0.0f, 0.0f, 6000.0f, 0.0f), 400.0f);
  Miner& third = NewMiner();
  third.Start();
  // The first asteroid is nearer but still claimed, so the one at 6000 m, inside the 8 km reach,
  // is taken.
  third.duty->Update(0.1f);
  EXPECT_EQ(third.duty->Asteroid(), other);
}

// Both limits must hold at once. The cases lie 1 m and 0.01 rad to either side of them, so a small
// change to either limit shows.
TEST_F(MiningDutyTest, TheMiningWeaponsFireOnlyWithinFiftyMetresAndFiveHundredthsOfARadian) {
  struct Case {
    const char* what;
    float away;   // m from the hold point
    float angle;  // rad the nose is off the asteroid
    float fire;
  };
  const Case cases[] = {
      {"49 m, nose on", 49.0f, 0.0f, 1.0f},
      {"49 m, 0.04 rad off", 49.0f, 0.04f, 1.0f},
      {"49 m, 0.06 rad off", 49.0f, 0.06f, 0.0f},
      {"51 m, nose on", 51.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    index_.items.clear();
    index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
    Miner& miner = NewMiner();
    miner.Start();
    miner.duty->Update(0.1f);  // the hold point is (0, 0, 2370)
    // The ship is shifted sideways, so its distance from the hold point is exactly the case's
    // value. At 49 m the line to the asteroid's centre is about 0.078 rad off the nose (49 over
    // 630), more than the limit, yet the weapons fire: the nose is measured against the hold's
    // facing, not against that line.
    miner.MoveTo(oVector4(c.away, 0.0f, 2370.0f, 0.0f));
    // Only the rotation part is assigned; the position just set stays.
    static_cast<oMatrix33&>(miner.steering.location.transform) =
        steering_test::Turned(oVector4(1.0f, 0.0f, 0.0f, 0.0f), c.angle);
    miner.fire.values.clear();
    miner.duty->Update(0.1f);
    // Each update passes exactly one value, and out of limits that value is 0 rather than no call.
    EXPECT_EQ(miner.fire.values, std::vector<float>{c.fire});
  }
}

// The hold is checked before the delay and before the search: 5 s of delay remain, yet the first
// update ends the duty.
TEST_F(MiningDutyTest, AFullHoldEndsTheUpdateAtOnceEvenDuringTheStartDelay) {
  index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  miner.duty->Start();
  miner.duty->SetStartDelay(5.0f);
  miner.cargo.full = true;
  EXPECT_TRUE(miner.duty->Update(0.1f));
  EXPECT_EQ(miner.lines,
            (std::vector<std::string>{"broadcast 0 ''", "say Miner_OnJumpCargoFull to all", "state Miner Jump"}));
  // No query was made, so a full hold costs no search.
  EXPECT_EQ(index_.queries, 0);
  // Without a pilot it still ends.
  miner.unit.pilot = nullptr;
  // The pilot was there when the duty was built, so silence now shows that it is looked up when
  // needed and may be missing by then.
  miner.lines.clear();
  EXPECT_TRUE(miner.duty->Update(0.1f));
  EXPECT_TRUE(miner.lines.empty());
}

TEST_F(MiningDutyTest, TheStartDelayAndTheSearchCooldownHoldTheSearchBack) {
  // No index: the search waits five seconds between tries.
  Miner& lost = NewMiner();
  DutyShip bare;
  bare.location = &lost.steering.location;
  // Replaces what the Miner's constructor bound, leaving the duty with a location and no index.
  lost.duty->BindShip(bare, MiningShip());
  lost.Start();
  // Without an index the duty waits and tries again, whereas a search that finds nothing ends it.
  EXPECT_FALSE(lost.duty->Update(0.1f));
  EXPECT_EQ(lost.duty->SearchCooldown(), 5.0f);

  // The delay drawn at the start counts down before anything is looked for.
  index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  *miner.Chunks() = 5;
  miner.duty->Start();
  const float delay = miner.duty->StartDelay();
  EXPECT_GE(delay, 4.0f);
  EXPECT_LT(delay, 6.0f);
  int frames = 0;
  // The frame limit ends the loop should no asteroid ever be chosen.
  while (miner.duty->Asteroid() == nullptr && frames < 100) {
    miner.duty->Update(0.5f);
    ++frames;
  }
  // The frame that spends the delay does not search yet. A delay of 4.3 s takes ceil(8.6) = 9
  // frames of 0.5 s, and the tenth chooses.
  EXPECT_EQ(frames, static_cast<int>(std::ceil(delay / 0.5f)) + 1);
  // The same count as last seen draws no new delay; a new count does.
  *miner.Chunks() = 5;
  miner.duty->Start();
  EXPECT_LE(miner.duty->StartDelay(), 0.0f);
  *miner.Chunks() = 3;
  miner.duty->Start();
  EXPECT_GE(miner.duty->StartDelay(), 4.0f);
}

// The count is read by Start, not while mining, so the test stops the duty, sets the count to 0
// and starts it again.
TEST_F(MiningDutyTest, WithNoChunksLeftTheStartLetsTheAsteroidGoAndTheNextSearchSkipsIt) {
  OctreeSceneItem* first = index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  miner.Start();
  miner.duty->Update(0.1f);
  ASSERT_EQ(miner.duty->Asteroid(), first);
  miner.MoveTo(oVector4(0.0f, 0.0f, 2370.0f, 0.0f));  // at the hold point, within 1 km
  miner.duty->Stop();
  *miner.Chunks() = 0;
  // Drops the zero recorded by Stop, so the single zero checked below comes from Start.
  miner.fire.values.clear();
  miner.duty->Start();
  EXPECT_EQ(miner.duty->Asteroid(), nullptr);
  EXPECT_EQ(miner.duty->HandledCount(), 1u);
  // The claim is given up, so other miners may take the asteroid although this one now skips it.
  EXPECT_EQ(first->taken, 0);
  EXPECT_EQ(miner.avoidance.ignored, nullptr);
  EXPECT_EQ(miner.fire.values, std::vector<float>{0.0f});
  // Zero is a new count too, so a new delay is drawn.
  EXPECT_GE(miner.duty->StartDelay(), 4.0f);

  // The handled asteroid is not chosen again: another is, or none.
  miner.duty->SetStartDelay(-1.0f);
  EXPECT_TRUE(miner.duty->Update(0.1f));
  EXPECT_EQ(miner.lines, kNoAsteroids);
  OctreeSceneItem* second = index_.Add(oVector4(0.0f, 0.0f, 6000.0f, 0.0f), 400.0f);
  // A search without result sets no cooldown: the very next update finds the asteroid just added.
  EXPECT_FALSE(miner.duty->Update(0.1f));
  EXPECT_EQ(miner.duty->Asteroid(), second);
}

// Stopping keeps the asteroid but not the hold, which the first update after a restart works out
// again.
TEST_F(MiningDutyTest, TheStopStopsFiringAndTheNextFramePlacesTheHoldFromWhereTheShipIs) {
  index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  miner.Start();
  miner.duty->Update(0.1f);
  miner.fire.values.clear();
  miner.duty->Stop();
  EXPECT_FALSE(miner.avoidance.lookAhead);
  EXPECT_TRUE(miner.duty->IsStopped());
  EXPECT_EQ(miner.fire.values, std::vector<float>{0.0f});
  // The ship has drifted to the asteroid's side meanwhile.
  miner.MoveTo(oVector4(3000.0f, 0.0f, 3000.0f, 0.0f));
  miner.Start();
  miner.duty->Update(0.1f);
  EXPECT_FALSE(miner.duty->IsStopped());
  // From (3000, 0, 3000) the ship looks at the asteroid along -x, so the hold point lies 630 m out
  // on its +x side.
  EXPECT_NEAR(miner.duty->HoldPoint().x(), 630.0f, 1e-2f);
  EXPECT_NEAR(miner.duty->HoldRows().rows[2].x(), -1.0f, 1e-5f);
  // The state is asked for again after the restart, although the unit is already in it.
  EXPECT_EQ(miner.unit.states, (std::vector<std::string>{"HoldAtTarget", "HoldAtTarget"}));
}

// No update runs after the shift, so the hold point, the facing and the navigation target must all
// be moved by FrameShift itself.
TEST_F(MiningDutyTest, AFrameShiftCarriesTheHoldAlong) {
  index_.Add(oVector4(0.0f, 0.0f, 3000.0f, 0.0f), 400.0f);
  Miner& miner = NewMiner();
  miner.Start();
  miner.duty->Update(0.1f);
  oMatrix44 shift = oMatrix44::Identity();
  static_cast<oMatrix33&>(shift) = steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), 1.5707964f);
  shift.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  miner.duty->FrameShift(shift);
  // (0, 0, 2370) turned a quarter about y lies on the x axis, then moved.
  const oVector4 moved = shift.TransformPoint(oVector4(0.0f, 0.0f, 2370.0f, 1.0f));
  EXPECT_NEAR(miner.duty->HoldPoint().x(), moved.x(), 1e-2f);
  EXPECT_NEAR(miner.duty->HoldPoint().z(), moved.z(), 1e-2f);
  EXPECT_NEAR(miner.target.transform.translation.x(), moved.x(), 1e-2f);
  // The facing is a direction: it turns with the frame but does not take the 100 m offset.
  const oVector4 forward = shift.TransformVector(oVector4(0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(miner.duty->HoldRows().rows[2].x(), forward.x(), 1e-5f);
}

}  // namespace mining_duty_test
