/*
 * Tests how a computer pilot shares twelve power half-steps among weapons, engines and systems,
 * first as plain arithmetic and then on a live ship. The arithmetic is a chain: a skill fraction
 * gives a level, a situation gives a raw split, the level pulls that split toward 4, 4, 4, and
 * single half-steps move the current split to the result. The component tests build a ship and a
 * separate distributor, run frames through the hub and read back the requests the distributor
 * recorded. MakeShip comes first because it fills the pointers the tests use; no request is
 * expected until the ship has a pilot and time has passed.
 */
#include "game/ai_groups/pilot_skill.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace pilot_skill_test {

using Split = std::array<int32_t, 3>;

// The product is cut, not rounded: 0.5 x 8.75 = 4.375 gives 4, and 0.9 x 8.75 = 7.875 still gives
// 7. The extra three quarters let a pilot reach level 8 short of full skill, from 8 / 8.75 or
// about 0.914 up, which the 0.92 row pins.
TEST(PilotPowerPlanTest, TheSkillLevelTruncatesTheFractionTimesEightAndThreeQuarters) {
  const struct {
    float fraction;
    int32_t level;
  } cases[] = {{0.0f, 0}, {0.1f, 0}, {0.2f, 1}, {0.5f, 4}, {0.8f, 7}, {0.9f, 7}, {0.92f, 8}, {1.0f, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(PilotPowerPlan::SkillLevel(c.fraction), c.level);
  }
}

// Without shields the shield and systems demands do not count, which is why the first row sets
// both and still gets 8, 4, 0. Each raw split adds up to 12, the total that scaling and stepping
// then keep.
TEST(PilotPowerPlanTest, EachSituationGivesItsRawSplit) {
  struct Case {
    const char* what;
    PilotPowerSituation s;
    Split raw;  // weapons, engines, systems
  };
  // The fill has a default, so only the two rows about a store that is or is not full pass their
  // own. The low flag is set apart from it, and 0.5 goes with low and with not low.
  auto S = [](bool shields, bool firing, bool weaponsLow, bool broken, bool needed, float fill = 0.5f) {
    PilotPowerSituation s;
    s.shields = shields;
    s.firing = firing;
    s.weaponsLow = weaponsLow;
    s.shieldBroken = broken;
    s.systemsNeeded = needed;
    s.weaponsFill = fill;
    return s;
  };
  const Case cases[] = {
      {"no shields, firing, weapons low", S(false, true, true, true, true), {8, 4, 0}},
      {"no shields, not firing", S(false, false, true, false, false), {4, 8, 0}},
      {"no shields, firing, weapons full enough", S(false, true, false, false, false), {4, 8, 0}},
      {"firing, weapons low, shield broken", S(true, true, true, true, false), {6, 0, 6}},
      {"firing, weapons low, systems needed", S(true, true, true, false, true), {8, 0, 4}},
      {"firing, weapons low, nothing else", S(true, true, true, false, false), {8, 4, 0}},
      {"firing, weapons not full, shield broken", S(true, true, false, true, false, 0.9f), {2, 2, 8}},
      {"firing, weapons full", S(true, true, false, false, false, 1.0f), {0, 8, 4}},
      {"not firing, systems needed, weapons low", S(true, false, true, false, true), {2, 2, 8}},
      {"not firing, shield broken, weapons fine", S(true, false, false, true, false), {0, 4, 8}},
      {"not firing, calm, weapons low", S(true, false, true, false, false), {2, 8, 2}},
      {"not firing, calm", S(true, false, false, false, false), {0, 8, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Split raw{};
    // The plan writes three values through the pointer, in the order weapons, engines, systems.
    PilotPowerPlan::RawTargets(c.s, raw.data());
    EXPECT_EQ(raw, c.raw);
  }
}

// The rows follow 4 + floor((raw - 4) x level / 8) for each channel: 4, 8, 0 at level 4 gives 4, 4
// + 2 = 6 and 4 - 2 = 2. Rounding down can leave the sum short, and the smallest channel takes the
// difference, the first one on a tie: 2, 2, 8 at level 3 gives 3, 3, 5, which is 11, so the
// weapons go up to 4.
TEST(PilotPowerPlanTest, SkillScalingPullsTowardTheEvenSplitAndTheSmallestMakesUpTwelve) {
  struct Case {
    Split raw;
    int32_t level;
    Split scaled;
  };
  const Case cases[] = {
      {{8, 4, 0}, 8, {8, 4, 0}},                             // full skill keeps the raw split
      {{8, 4, 0}, 0, {4, 4, 4}},                             // the least skill stays even
      {{6, 0, 6}, 3, {4, 4, 4}},                             // 4, 2, 4 made up on engines
      {{4, 8, 0}, 4, {4, 6, 2}}, {{2, 2, 8}, 3, {4, 3, 5}},  // floor(-6 / 8) = -1 twice, then 1: the weapons make up 12
      {{0, 8, 4}, 5, {2, 6, 4}},                             // floor(-20 / 8) = -3 gives 1: the weapons make up 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.raw[0] << c.raw[1] << c.raw[2] << " level " << c.level);
    Split scaled{};
    PilotPowerPlan::ScaleTargets(c.raw.data(), c.level, scaled.data());
    EXPECT_EQ(scaled, c.scaled);
    // The total matters beyond this test: Step takes from one channel what it gives to another, so
    // a split that starts short would stay short.
    EXPECT_EQ(scaled[0] + scaled[1] + scaled[2], 12);
  }
}

// Step changes the split in place and returns whether it moved anything. The rows list the whole
// path, so the choice of the channel that gives is checked as well as the end point.
TEST(PilotPowerPlanTest, HalfStepsMoveOneAtATimeTowardTheTargetsAndThenStop) {
  struct Case {
    Split start, targets;
    std::vector<Split> steps;
  };
  const Case cases[] = {
      {{4, 4, 4}, {8, 4, 0}, {{5, 4, 3}, {6, 4, 2}, {7, 4, 1}, {8, 4, 0}}},
      // The highest target is engines; the half-step comes from the
      // channel above its target.
      {{6, 2, 4}, {4, 6, 2}, {{5, 3, 4}, {4, 4, 4}, {4, 5, 3}, {4, 6, 2}}},
      // The highest rises from the middle while that is above its target,
      // then from the lowest.
      {{7, 5, 0}, {6, 0, 6}, {{6, 5, 1}, {6, 4, 2}, {6, 3, 3}, {6, 2, 4}, {6, 1, 5}, {6, 0, 6}}},
      // The middle rises from the highest when the lowest is empty; then
      // nothing moves, though the lowest stays under its target.
      {{8, 4, 0}, {6, 5, 1}, {{7, 5, 0}}},
      {{4, 4, 4}, {4, 4, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.targets[0] << c.targets[1] << c.targets[2]);
    Split current = c.start;
    for (const Split& expected : c.steps) {
      // An assertion that ends the test, since after a refused step the rest of the path would be
      // compared with a split that no longer changes.
      ASSERT_TRUE(PilotPowerPlan::Step(current.data(), c.targets.data()));
      EXPECT_EQ(current, expected);
      EXPECT_EQ(current[0] + current[1] + current[2], 12);
    }
    // One more call has to be refused and leave the split alone. A refusal does not mean the
    // targets are met: the row from 8, 4, 0 rests at 7, 5, 0 while its targets are 6, 5, 1.
    EXPECT_FALSE(PilotPowerPlan::Step(current.data(), c.targets.data()));
    EXPECT_EQ(current, c.steps.empty() ? c.start : c.steps.back());
  }
}

}  // namespace pilot_skill_test

// The component on a ship whose unit, power plant, damage status, defence
// system and control block are one test component; the distributor is an
// object of its own.
#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"

namespace pilot_skill_test {

// Distribution returns a reference, so the request keeps its own copy of the pips, which lives as
// long as the request does.
class SplitRequest final : public PowerDistributionRequest {
 public:
  explicit SplitRequest(const PipDistribution& pips) : pips_(pips) {}
  int32_t Priority() const override { return 0; }
  const PipDistribution& Distribution() const override { return pips_; }

 private:
  PipDistribution pips_;
};

// Records what it is asked for and applies nothing, so the list of requests is the history of the
// half-steps in the order they were sent. It can pay for anything.
class TestDistributor final : public ComponentBase, public IPowerDistributor {
 public:
  TestDistributor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerDistributor>(registry, this, clearing);
  }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 1.0f / 3.0f; }
  float Capacity(int32_t) const override { return 10.0f; }
  float Charge(int32_t channel) const override { return charge[channel]; }
  std::shared_ptr<PowerDistributionRequest> AddRequest(int32_t, const PipDistribution& pips) override {
    requests.push_back({pips.halfPips[0], pips.halfPips[1], pips.halfPips[2]});
    return std::make_shared<SplitRequest>(pips);
  }
  // Equal to Capacity, so the stores are full until a test lowers one; entry 0 is the weapons.
  float charge[3] = {10.0f, 10.0f, 10.0f};
  std::vector<Split> requests;
};

class TestShip final : public ComponentBase,
                       public IShipControl,
                       public IPowerPlant,
                       public IDamageStatus,
                       public IDefenceSystem,
                       public IUnitController {
 public:
  // The flag is read once, here, because the component type builds the ship and a test cannot pass
  // it an argument. It has to be set before the ship is created.
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = NextOwned(); }
  // Whether the next ship made is flown by the computer.
  static bool& NextOwned() {
    // Being static, the value outlasts a ship and a test, so code that sets it to false has to set
    // it back to true.
    static bool next = true;
    return next;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  // Control block.
  bool IsFlownByLocalPlayer() const override { return false; }
  // Power plant.
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  // GetDistributor gives null, so requests reach the test distributor through this handle.
  // MakeShip fills it once both objects are live.
  GameObjectHandle GetDistributorModule() const override { return distributor; }
  // Damage status and defence.
  bool HasShields() const override { return shields; }
  void GetDamageFractions(const oVector4&, const oVector4&, float* shieldDamage, float* hullDamage) const override {
    *shieldDamage = shieldDamageFraction;
    *hullDamage = 0.0f;
  }
  float GetHealth() const override { return 1.0f; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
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

  GameObjectHandle distributor;
  // Null until a test sets it, which gives the component a ship without a pilot for its first
  // frame.
  IAIPilot* pilot = nullptr;
  bool shields = false;
  float shieldDamageFraction = 0.0f;
};

class PilotSkillComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // Registered before a ship exists, because the component is expected to be subscribed as soon
    // as MakeShip returns.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
  }
  void TearDown() override {
    // The world with its ships goes first, then the hub's lists, and the module last, so the
    // module is still up while the objects are taken down.
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // A live ship with the pilot skill block (bytes: its size unless told)
  // and a live distributor.
  void MakeShip(const PilotSkillData& data, uint32_t bytes = sizeof(PilotSkillData), bool owned = true) {
    ObjectPrototype& distributorPrototype = Prototype("Distributor", {});
    ASSERT_TRUE(distributorPrototype.AddComponent("TestDistributor"));
    const GameObjectHandle distributor = Create(distributorPrototype);
    GameObject::FromHandle(distributor)->GoLive();
    ObjectPrototype& shipPrototype = Prototype("Ship", {});
    ASSERT_TRUE(shipPrototype.AddComponent("TestShip"));
    // The length is passed on as given, so a test can hand over a full block and state fewer
    // bytes.
    ASSERT_TRUE(shipPrototype.AddComponentByKey(PilotSkill::kClassKey, &data, bytes));
    // Set before Create, where the constructor reads it, and put back right after, so the next
    // ship is flown by the computer again.
    TestShip::NextOwned() = owned;
    const GameObjectHandle ship = Create(shipPrototype);
    TestShip::NextOwned() = true;
    GameObject::FromHandle(ship)->GoLive();
    // Going live takes time, so the world runs until both objects are live; their interfaces are
    // fetched after that.
    PassUntil([&] { return ship.IsLive() && distributor.IsLive(); });
    ASSERT_TRUE(ship.IsLive());
    // The cast leads from the interface back to the component that registered it. It holds because
    // TestShip is what provides IShipControl on this object.
    ship_ = static_cast<TestShip*>(ship.GetInterface<IShipControl>());
    ASSERT_NE(ship_, nullptr);
    ship_->distributor = distributor;
    skill_ = static_cast<PilotSkill*>(ship.GetInterface<IPilotSkill>());
    distributor_ = static_cast<TestDistributor*>(distributor.GetInterface<IPowerDistributor>());
    ASSERT_NE(skill_, nullptr);
    ASSERT_NE(distributor_, nullptr);
  }
  void Frame(float dt = 0.1f) { hub_.Run(&dt); }

  // Both entries of a pair are equal, so the results do not depend on which entry is used or on a
  // choice between the two.
  static PilotSkillData Block(float minimum) {
    PilotSkillData data = {};
    data.minimumSkill = minimum;
    data.targetInterval[0] = data.targetInterval[1] = 5.0f;
    data.stepInterval[0] = data.stepInterval[1] = 0.0f;  // a half-step every frame
    data.systemsThreshold[0] = data.systemsThreshold[1] = 0.5f;
    data.weaponsThreshold[0] = data.weaponsThreshold[1] = 0.5f;
    data.damageThreshold[0] = data.damageThreshold[1] = 0.2f;
    return data;
  }

  SubscriberHub hub_;
  ComponentType<TestShip> shipType_{"TestShip", 2};
  ComponentType<TestDistributor> distributorType_{"TestDistributor", 2};
  AIPilot pilot_{nullptr};
  TestShip* ship_ = nullptr;
  PilotSkill* skill_ = nullptr;
  TestDistributor* distributor_ = nullptr;
};

TEST_F(PilotSkillComponentTest, AFullSkillPilotWithoutShieldsMovesHalfStepsToEnginesOnePerRequest) {
  MakeShip(Block(0.0f));
  ASSERT_TRUE(skill_->Subscribed());
  Frame();  // no pilot yet: nothing, and tried again
  EXPECT_FALSE(skill_->Initialised());
  pilot_.SetSkill(1.0f);
  ship_->pilot = &pilot_;
  Frame(0.0f);  // a frame of no time moves no timer past 0
  EXPECT_TRUE(skill_->Initialised());
  EXPECT_EQ(skill_->Level(), 8);
  EXPECT_TRUE(distributor_->requests.empty());
  // Without shields and not firing the raw split is 4, 8, 0, and level 8 keeps it. From 4, 4, 4
  // that takes four half-steps, so the six frames send four requests and two of them send none.
  for (int i = 0; i < 6; ++i) Frame();
  const std::vector<Split> expected = {{4, 5, 3}, {4, 6, 2}, {4, 7, 1}, {4, 8, 0}};
  EXPECT_EQ(distributor_->requests, expected);

  // Firing with the weapons store low turns the split to the weapons.
  skill_->SetFiring(true);
  distributor_->charge[0] = 2.0f;
  // Sixty frames of 0.1 s make 6 s, more than the 5 s target interval, with about 1 s left for the
  // four half-steps from 4, 8, 0 to 8, 4, 0. The charge of 2 out of 10 is a fill of 0.2, under the
  // threshold of 0.5.
  for (int i = 0; i < 60; ++i) Frame();  // past the next target choice
  EXPECT_EQ(Split({skill_->Targets()[0], skill_->Targets()[1], skill_->Targets()[2]}), Split({8, 4, 0}));
  EXPECT_EQ(distributor_->requests.back(), Split({8, 4, 0}));
}

// The two pilots leave the power alone for different reasons. Below the minimum the component
// gives up its subscription; at the minimum it stays, but level 0 scales a raw split to 4, 4, 4,
// where the split already stands, so no half-step is due.
TEST_F(PilotSkillComponentTest, APilotBelowTheMinimumOrAtItNeverTouchesTheDistributor) {
  struct Case {
    const char* what;
    float skill;
    bool staysSubscribed;
  };
  const Case cases[] = {{"below the minimum: leaves its list", 0.3f, false},
                        {"at the minimum: level 0 keeps 4, 4, 4", 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeShip(Block(0.5f));
    pilot_.SetSkill(c.skill);
    ship_->pilot = &pilot_;
    ship_->shields = true;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(skill_->Subscribed(), c.staysSubscribed);
    EXPECT_TRUE(distributor_->requests.empty());
    EXPECT_EQ(Split({skill_->Current()[0], skill_->Current()[1], skill_->Current()[2]}), Split({4, 4, 4}));
  }
}

// Each ship gets a pilot of full skill, for whom a working component would send requests, so the
// silence has to come from the block or from the person flying. A refused block writes one log
// line; a person at the controls is an ordinary case and writes none.
TEST_F(PilotSkillComponentTest, AShortOrNonFiniteBlockOrAShipFlownByAPersonLeavesTheComponentIdle) {
  object_test::LogLines log;
  PilotSkillData nan = Block(0.0f);
  // One bad value in the second entry of a pair is enough to have the block refused.
  nan.stepInterval[1] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    PilotSkillData data;
    uint32_t bytes;
    bool owned;
    size_t logLines;
  };
  const Case cases[] = {{"a short block", Block(0.0f), 40, true, 1},
                        {"a value that is not finite", nan, sizeof(PilotSkillData), true, 1},
                        {"a ship flown by a person", Block(0.0f), sizeof(PilotSkillData), false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log gathers lines across the cases, so each case counts from where it starts.
    const size_t before = log.CountContaining("PilotSkill '");
    MakeShip(c.data, c.bytes, c.owned);
    pilot_.SetSkill(1.0f);
    ship_->pilot = &pilot_;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(skill_->Subscribed());
    EXPECT_TRUE(distributor_->requests.empty());
    EXPECT_EQ(log.CountContaining("PilotSkill '") - before, c.logLines);
  }
}

}  // namespace pilot_skill_test
