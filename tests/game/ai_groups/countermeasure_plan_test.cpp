/*
 * Tests CountermeasurePlan on its own, without game objects or a hub. A fake ship answers the
 * plan's questions from public fields and writes each action into a list of short strings, which
 * the tests compare in order. Random draws come from a global that a test can fix, so chances and
 * intervals are repeatable. In each plan test Activate comes first with the pilot's skill, then
 * Update is called with time steps chosen to land just on either side of a limit.
 */
#include "game/ai_groups/countermeasure_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace countermeasure_plan_test {

// Shared by all tests here, so a test that changes it must put 0.99 back before it ends. At that
// value the chances in Block pass at the skills used.
float gDraw = 0.99f;
float Draw() { return gDraw; }

// The bits come first, so {0x200} makes a working heat module. Unlike a ready threat module it
// starts in state 0, which a test must raise to 3.
struct Utility {
  uint32_t bits = 0;
  bool control = true;
  bool active = true;
  bool ready = true;
  int32_t state = 0;
  float status = 0.0f;
};

// The defaults describe a ship that makes ours deploy. The cases list live, person, deployed and
// distance in this order and spoil one of them at a time.
struct NearShip {
  bool live = true;
  bool person = true;
  bool deployed = true;
  float distance = 500.0f;
};

// Actions are only recorded, with one exception: deploying also changes the state the plan reads
// back. Module state, status and engagement stay as the test set them until the test changes them.
class FakeShip final : public CountermeasureShip {
 public:
  bool FrameShiftActive() const override { return frameShift; }
  uint32_t UtilityCount() const override { return static_cast<uint32_t>(utilities.size()); }
  bool UtilityHasControl(uint32_t i) const override { return utilities[i].control; }
  uint32_t UtilityTypeBits(uint32_t i) const override { return utilities[i].bits; }
  bool UtilityActive(uint32_t i) const override { return utilities[i].active; }
  bool UtilityReady(uint32_t i) const override { return utilities[i].ready; }
  int32_t UtilityState(uint32_t i) const override { return utilities[i].state; }
  float UtilityStatus(uint32_t i) const override { return utilities[i].status; }
  void ArmUtility(uint32_t i) override { events.push_back("arm " + std::to_string(i)); }
  void SwitchUtility(uint32_t i, bool on) override {
    events.push_back(std::string(on ? "on " : "off ") + std::to_string(i));
  }
  void FireUtility(uint32_t i) override { events.push_back("fire " + std::to_string(i)); }
  int32_t FindDamageModule() const override { return damageModule; }
  bool DamageModuleEngaged() const override { return damageEngaged; }
  void SwitchDamageModule(bool on) override { events.push_back(on ? "damage on" : "damage off"); }
  bool ShipAllowsDamageModule() const override { return true; }
  float DamageLevel() const override { return damage; }
  bool TargetShowsDeployedMounts() const override { return targetDeployed; }
  bool ThreatReported() const override { return threat; }
  bool HostileFlag() const override { return hostile; }
  bool HardpointsDeployed() const override { return deployed; }
  void DeployHardpoints(bool d) override {
    deployed = d;
    events.push_back(d ? "deploy" : "retract");
  }
  float HeatRatio() const override { return heat; }
  uint32_t ContactCount() const override { return static_cast<uint32_t>(contacts.size()); }
  // The outputs are filled even for a contact that is not live; the return value alone says
  // whether they count.
  bool Contact(uint32_t i, bool* person, bool* dep, float* distance) const override {
    const NearShip& c = contacts[i];
    *person = c.person;
    *dep = c.deployed;
    *distance = c.distance;
    return c.live;
  }

  // Empties the list as it returns it, so each check covers only what happened since the previous
  // one.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

  bool frameShift = false;
  std::vector<Utility> utilities;
  // -1 means no damage module is fitted; any index from 0 up means there is one.
  int32_t damageModule = -1;
  bool damageEngaged = false;
  float damage = 0.0f;
  bool targetDeployed = false;
  bool threat = false;
  bool hostile = false;
  bool deployed = false;
  float heat = 0.0f;
  std::vector<NearShip> contacts;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

CountermeasureData Block() {
  CountermeasureData d = {};
  for (float* range : {d.threatInterval, d.damageInterval, d.heatInterval, d.targetInterval}) {
    range[0] = 1.0f;
    range[1] = 3.0f;
  }
  // The chance runs from 0.2 at skill 0 to 0.8 at skill 1, which gives 0.5 at skill 0.5.
  for (float* pair : {d.threatChance, d.damageChance, d.heatChance, d.targetChance}) {
    pair[0] = 0.2f;
    pair[1] = 0.8f;
  }
  // With equal ends the trigger is 0.2 at any skill, so the damage band starts above 1 - 0.2 =
  // 0.8.
  d.damageTrigger[0] = d.damageTrigger[1] = 0.2f;
  return d;
}

// A draw passes when it reaches 1 minus the chance. At skill 0 the chance is 0.2, so 0.79 fails
// and 0.8 passes; at skill 1 it is 0.8, so 0.19 fails and 0.2 passes. The limit itself counts as a
// pass.
TEST(CountermeasurePlanTest, TheChanceGrowsWithSkillBetweenItsPair) {
  const float pair[2] = {0.2f, 0.8f};
  const struct {
    float skill, draw;
    bool passes;
  } cases[] = {{0.5f, 0.49f, false}, {0.5f, 0.5f, true},   {0.0f, 0.79f, false},
               {0.0f, 0.8f, true},   {1.0f, 0.19f, false}, {1.0f, 0.2f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "skill " << c.skill << " draw " << c.draw);
    EXPECT_EQ(CountermeasurePlan::ChancePasses(pair, c.skill, c.draw), c.passes);
  }
}

TEST(CountermeasurePlanTest, APersonsShipWithHardpointsOutJustInside1000MetresDeploysOursForTenSeconds) {
  struct Case {
    const char* what;
    NearShip near;
    bool deploys;
  };
  const Case cases[] = {{"999 m", {true, true, true, 999.0f}, true},
                        {"1000 m", {true, true, true, 1000.0f}, false},
                        {"flown by the computer", {true, false, true, 10.0f}, false},
                        {"hardpoints stowed", {true, true, false, 10.0f}, false},
                        {"not live", {false, true, true, 10.0f}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShip ship;
    ship.contacts.push_back(c.near);
    CountermeasurePlan plan(Block(), &Draw);
    plan.Activate(ship, 0.5f);
    // Steps of 0.25 s are exact in binary, so two of them bring the 0.5 s timer to exactly 0. The
    // check runs only below 0, which is the third step.
    plan.Update(ship, 0.25f);
    plan.Update(ship, 0.25f);  // the check timer (0.5 s) is not below 0 yet
    EXPECT_TRUE(ship.Take().empty());
    plan.Update(ship, 0.25f);
    EXPECT_EQ(ship.deployed, c.deploys);
    if (!c.deploys) continue;
    // With the contact gone, later checks cannot start the 10 s again.
    ship.contacts.clear();
    // 10 s on the deploy timer, then the hardpoints go back in.
    int frames = 0;
    // The sighting leaves 9.75 s. After 39 frames the timer is exactly 0 and the hardpoints are
    // still out; frame 40 takes it below. The limit of 100 ends the loop if they never go in.
    while (ship.deployed && frames < 100) {
      plan.Update(ship, 0.25f);
      ++frames;
    }
    EXPECT_EQ(frames, 40);  // the sighting frame counts 0.25 s of the 10 s; 40 more take it below 0
    EXPECT_EQ(ship.Take(), Events({"deploy", "retract"}));
  }
}

TEST(CountermeasurePlanTest, WhileTheFrameShiftDriveIsActiveNothingIsUsedAndNoTimerMoves) {
  FakeShip ship;
  ship.frameShift = true;
  ship.utilities.push_back({0x200});
  ship.heat = 2.0f;
  ship.contacts.push_back({});
  CountermeasurePlan plan(Block(), &Draw);
  plan.Activate(ship, 1.0f);
  // Twenty seconds would be enough for both the proximity check and the heat module, had any timer
  // been running.
  for (int i = 0; i < 20; ++i) plan.Update(ship, 1.0f);
  EXPECT_FALSE(plan.Scanned());
  EXPECT_TRUE(ship.Take().empty());
  ship.frameShift = false;
  plan.Update(ship, 0.01f);  // the check timer still held its 0.5 s
  EXPECT_EQ(ship.Take(), Events({"fire 0"}));
  // The check timer stood at 0.5 - 0.01 = 0.49 s, so this step takes it to -0.01 s and the check
  // runs. The heat module stays quiet because its interval has started.
  plan.Update(ship, 0.5f);
  EXPECT_EQ(ship.Take(), Events({"deploy"}));
}

TEST(CountermeasurePlanTest, TheHeatModuleFiresOnlyAboveARatioOfOne) {
  gDraw = 0.99f;  // every chance passes; intervals near their maximum
  FakeShip ship;
  ship.utilities.push_back({0x200});
  CountermeasurePlan plan(Block(), &Draw);
  plan.Activate(ship, 0.5f);
  ship.heat = 1.0f;
  // A ratio of exactly 1 does not fire, and these idle updates do not start the interval, so the
  // module is free as soon as the ratio rises.
  for (int i = 0; i < 5; ++i) plan.Update(ship, 0.1f);
  EXPECT_TRUE(ship.Take().empty());
  ship.heat = 1.01f;
  plan.Update(ship, 0.1f);
  EXPECT_EQ(ship.Take(), Events({"fire 0"}));
  plan.Update(ship, 0.1f);  // the next use waits for its drawn interval
  EXPECT_TRUE(ship.Take().empty());
  // A failed chance uses nothing but draws the next interval.
  gDraw = 0.0f;
  for (int i = 0; i < 40; ++i) plan.Update(ship, 0.1f);
  EXPECT_TRUE(ship.Take().empty());
  gDraw = 0.99f;
}

TEST(CountermeasurePlanTest, TheThreatModuleIsArmedDeploysFirstSwitchesOnInStateThreeAndOffOnItsStatus) {
  gDraw = 0.99f;
  FakeShip ship;
  ship.utilities.push_back({0x40});   // target response
  ship.utilities.push_back({0x100});  // threat response
  CountermeasurePlan plan(Block(), &Draw);
  plan.Activate(ship, 0.5f);
  plan.Update(ship, 0.1f);
  // Arming happens once and needs no threat; the next check would show a second "arm 1" otherwise.
  EXPECT_EQ(ship.Take(), Events({"arm 1"}));
  ship.threat = true;
  plan.Update(ship, 0.1f);
  EXPECT_EQ(ship.Take(), Events({"deploy"}));
  plan.Update(ship, 0.1f);  // deployed, but the module is not in state 3
  EXPECT_TRUE(ship.Take().empty());
  // The fake never changes state by itself, so the test moves the module to 3 to let the waiting
  // response go on.
  ship.utilities[1].state = 3;
  plan.Update(ship, 0.1f);
  EXPECT_EQ(ship.Take(), Events({"on 1"}));
  // Switching off looks at the status, not the interval: it comes 0.1 s after switching on, while
  // the threat is still reported.
  ship.utilities[1].status = 0.5f;
  plan.Update(ship, 0.1f);
  EXPECT_EQ(ship.Take(), Events({"off 1"}));
  // The target response fires once the target shows its mounts.
  ship.targetDeployed = true;
  // The threat module's status is still 0.5 here, yet "off 1" is not sent again, so the list holds
  // the target response alone.
  plan.Update(ship, 0.1f);
  EXPECT_EQ(ship.Take(), Events({"fire 0"}));
}

TEST(CountermeasurePlanTest, TheDamageModuleWaitsItsFirstIntervalAndWorksInItsDamageBand) {
  gDraw = 0.99f;
  FakeShip ship;
  ship.damageModule = 4;
  ship.damage = 0.85f;  // above 1 - 0.2
  CountermeasurePlan plan(Block(), &Draw);
  plan.Activate(ship, 0.5f);
  // Four steps of 0.25 s bring the 1 s wait to exactly 0, which is not yet below it; the fifth
  // step lets the module work.
  for (int i = 0; i < 4; ++i) plan.Update(ship, 0.25f);  // the first wait is the minimum, 1 s
  EXPECT_TRUE(ship.Take().empty());
  plan.Update(ship, 0.25f);
  EXPECT_EQ(ship.Take(), Events({"damage on"}));
  // Set by hand because the fake only records the switch. Once the plan sees the module engaged it
  // turns it off, though the damage is still inside the band.
  ship.damageEngaged = true;
  plan.Update(ship, 0.25f);
  EXPECT_EQ(ship.Take(), Events({"damage off"}));
  // Below the band, or fully damaged, nothing.
  ship.damageEngaged = false;
  // Both ends of the band are excluded: 0.8 is not above 1 - 0.2, and 1.0 is already full damage.
  // Each level runs for 5 s, longer than the 3 s maximum interval, so the timer cannot be what
  // holds the module back.
  for (float level : {0.8f, 1.0f}) {
    ship.damage = level;
    for (int i = 0; i < 20; ++i) plan.Update(ship, 0.25f);
    EXPECT_TRUE(ship.Take().empty()) << level;
  }
}

}  // namespace countermeasure_plan_test
