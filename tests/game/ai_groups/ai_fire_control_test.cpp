/*
 * Drives AIFireControl on ships whose weapons, target, position and pilot come from one fake
 * component with plain fields. A test fills in those fields, runs the hub with a chosen time step,
 * then reads the control's groups and the log of SetControl() calls. The weapons must be in place
 * before the first Frame(), since they are sorted into groups once, at the first update. Target
 * distance, weapon readiness and elapsed time then decide between group 5 and group 4. Ships flown
 * elsewhere never join the hub, so nothing is sorted or timed for them.
 */
#include "game/ai_groups/ai_fire_control.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"

namespace ai_fire_control_test {

// A ship with its weapon module list, targeting, place and unit.
class ArmedShip final : public ComponentBase,
                        public IAIWeaponModules,
                        public ITargeting,
                        public ILocation,
                        public IShipControl,
                        public IUnitController {
 public:
  // Ownership and pilot are both read from statics during construction, so MakeShip() sets them
  // before it creates the object.
  ArmedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = NextOwned(); }
  static bool& NextOwned() {
    static bool next = true;
    return next;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAIWeaponModules>(registry, this, clearing);
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  uint32_t Count() const override { return static_cast<uint32_t>(weapons.size()); }
  AIWeaponFacts Facts(uint32_t index) const override { return weapons[index]; }
  // Records the calls in order instead of firing anything, so a test can compare both which
  // modules were driven and in what sequence.
  bool SetControl(int32_t index, float value) override {
    controls.push_back({index, value});
    return true;
  }
  // At most one module is unready at a time; the initial -1 matches no index, so all weapons start
  // ready.
  bool IsReady(int32_t index) const override { return index != notReady; }
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // There is no rotation, just the position in the translation row, so the distance between two
  // ships depends on their position fields alone.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->Row(3) = oVector4(position.Lane(0), position.Lane(1), position.Lane(2), 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsFlownByLocalPlayer() const override { return false; }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return unitPilot; }
  void SetPilot(IAIPilot* p) override { unitPilot = p; }
  void ClearPilot() override { unitPilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  static IAIPilot*& NextPilot() {
    static IAIPilot* next = nullptr;
    return next;
  }

  std::vector<AIWeaponFacts> weapons;
  std::vector<std::pair<int32_t, float>> controls;
  int32_t notReady = -1;
  GameObjectHandle target;
  oVector4 position = oVector4::Zero();
  IAIPilot* unitPilot = NextPilot();
};

// Makes a usable weapon. Which of the two values becomes the reach depends on the type: in the
// first test the beam's entry takes the second value, the guns' entries the first.
AIWeaponFacts Weapon(uint32_t typeBits, int32_t mountKind, float first, float second = 0.0f) {
  AIWeaponFacts w;
  w.usable = true;
  w.typeBits = typeBits;
  w.mountKind = mountKind;
  w.firstSubBlockValue = first;
  w.secondSubBlockValue = second;
  return w;
}

class AIFireControlTest : public object_test::ObjectWorld {
 protected:
  // The skill is set before any ship exists, and the first test expects to read the same 0.6 back
  // through the control.
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    pilot_.SetSkill(0.6f);
  }
  // The ships must be gone before the hub's lists are released, and they hold a raw pointer to
  // pilot_, which as a fixture member outlives this call.
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // A live ship armed with the weapons, flown here unless told.
  GameObjectHandle MakeShip(const char* name, std::vector<AIWeaponFacts> weapons, bool owned = true,
                            bool fireControl = true) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent("ArmedShip"));
    // Ships that serve just as targets leave the component out, so they add nothing to the hub.
    if (fireControl) {
      EXPECT_TRUE(prototype.AddComponentByKey(AIFireControl::kClassKey, nullptr, 0));
    }
    ArmedShip::NextOwned() = owned;
    ArmedShip::NextPilot() = &pilot_;
    const GameObjectHandle ship = Create(prototype);
    ArmedShip::NextOwned() = true;
    // Cleared so that the static does not keep a pointer to this fixture's pilot after the test
    // has ended.
    ArmedShip::NextPilot() = nullptr;
    // Setting the weapons after creation is early enough, because sorting waits for the first hub
    // update and the passes below do not run hub_.
    Armed(ship)->weapons = std::move(weapons);
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    return ship;
  }
  static ArmedShip* Armed(const GameObjectHandle& ship) {
    // The downcast holds because ArmedShip is the one class here that provides this interface.
    return static_cast<ArmedShip*>(ship.GetInterfacePlain<IAIWeaponModules>());
  }
  static AIFireControl* Control(const GameObjectHandle& ship) {
    return static_cast<AIFireControl*>(ship.GetInterface<IAIFireControl>());
  }
  void Frame(float dt) { hub_.Run(&dt); }

  SubscriberHub hub_;
  ComponentType<ArmedShip> shipType_{"ArmedShip", 4};
  AIPilot pilot_{nullptr};
};

TEST_F(AIFireControlTest, TheWeaponsAreSortedAtTheFirstUpdateAndAGroupFiresItsEntries) {
  AIWeaponFacts unusable = Weapon(0x01u, 1, 900.0f);
  unusable.usable = false;
  const GameObjectHandle ship = MakeShip("Ship", {
                                                     Weapon(0x08u, 1, 0.0f),           // 0: group 0
                                                     Weapon(0x01u, 1, 800.0f),         // 1: fixed gun
                                                     Weapon(0x01u, 2, 800.0f),         // 2: kind 2: no group
                                                     Weapon(0x20u, 0, 600.0f),         // 3: movable: group 5, half
                                                     unusable,                         // 4
                                                     Weapon(0x02u, 0, 0.0f, 1500.0f),  // 5: beam on a turret
                                                 });
  AIFireControl* control = Control(ship);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->Subscribed());
  EXPECT_FLOAT_EQ(control->Skill(), 0.6f);
  // Going live does not sort the weapons; that takes a hub update.
  EXPECT_FALSE(control->Classified());
  Frame(0.1f);
  ASSERT_TRUE(control->Classified());
  // Each entry is a module index and a reach. The index is the place in the ship's own list, so
  // the beam stays 5 although modules 2 and 4 were left out. The movable gun counts half its
  // range: 600 becomes 300.
  const struct {
    int32_t group;
    std::vector<std::pair<int32_t, float>> entries;
  } cases[] = {{0, {{0, 0.0f}}}, {1, {{1, 800.0f}}}, {2, {}}, {3, {}}, {4, {{5, 1500.0f}}}, {5, {{3, 300.0f}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    std::vector<std::pair<int32_t, float>> entries;
    for (const AIWeaponEntry& e : control->Group(c.group)) entries.push_back({e.moduleIndex, e.value});
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(control->GroupHasWeapons(c.group), !c.entries.empty());
  }
  EXPECT_FALSE(control->UsesGroup5());  // group 4 has a weapon

  // A later change of weapons is not sorted again.
  Armed(ship)->weapons.push_back(Weapon(0x01u, 1, 100.0f));
  // The added gun would qualify for group 1 like module 1 does, so a second sort would make the
  // count 2.
  Frame(0.1f);
  EXPECT_EQ(control->Group(1).Count(), 1u);
  Armed(ship)->controls.clear();
  // The value goes unchanged to the group's modules: 1 starts module 1, 0 stops module 0.
  control->FireGroup(1, 1.0f);
  control->FireGroup(0, 0.0f);
  const std::vector<std::pair<int32_t, float>> fired = {{1, 1.0f}, {0, 0.0f}};
  EXPECT_EQ(Armed(ship)->controls, fired);
}

TEST_F(AIFireControlTest, TheRangeChoiceTakesGroupFiveForATargetStrictlyInsideItsReachEveryTwoSeconds) {
  // Group 5 reaches 400 m (half of 800), group 4 is a beam.
  const GameObjectHandle ship = MakeShip("Ship", {Weapon(0x01u, 0, 800.0f), Weapon(0x02u, 0, 0.0f, 1000.0f)});
  const GameObjectHandle target = MakeShip("Target", {}, true, false);
  AIFireControl* control = Control(ship);
  ArmedShip* armed = Armed(ship);
  armed->target = target;
  Armed(target)->position = oVector4(0.0f, 0.0f, 400.0f);  // exactly at the reach
  // This one update sorts the weapons and makes the first choice. The distance of 400 equals the
  // reach, and the comparison is strict, so group 4 stays.
  Frame(0.1f);                                             // the choice runs at once
  EXPECT_EQ(control->CurrentTarget(), target);
  EXPECT_FALSE(control->UsesGroup5());
  EXPECT_TRUE(armed->controls.empty());

  Armed(target)->position = oVector4(0.0f, 0.0f, 399.0f);
  Frame(1.0f);
  EXPECT_FALSE(control->UsesGroup5());  // not 2 s yet
  // Exactly 2.0 s have now passed since the first choice, which is still not enough; the interval
  // has to be exceeded.
  Frame(1.0f);
  EXPECT_FALSE(control->UsesGroup5());
  Frame(0.1f);  // 2.1 s since the last choice
  EXPECT_TRUE(control->UsesGroup5());
  // Module 1 is the beam. The switch sends just this stop and does not start the gun.
  const std::vector<std::pair<int32_t, float>> stopped4 = {{1, 0.0f}};
  EXPECT_EQ(armed->controls, stopped4);  // the beam group given up is stopped

  // A weapon that is not ready does not count; group 5 is stopped.
  armed->notReady = 0;
  armed->controls.clear();
  // A single long step passes the interval, so a new choice falls due. Module 0 is the sole weapon
  // of group 5, and with it unready the choice returns to group 4.
  Frame(2.1f);
  EXPECT_FALSE(control->UsesGroup5());
  const std::vector<std::pair<int32_t, float>> stopped5 = {{0, 0.0f}};
  EXPECT_EQ(armed->controls, stopped5);
}

TEST_F(AIFireControlTest, WithGunsOnlyInGroupFiveItIsUsedFromTheStartAndNeverChosenAgain) {
  const GameObjectHandle ship = MakeShip("Ship", {Weapon(0x01u, 0, 800.0f)});
  const GameObjectHandle target = MakeShip("Target", {}, true, false);
  Armed(ship)->target = target;
  Armed(target)->position = oVector4(0.0f, 0.0f, 5000.0f);  // far beyond its reach
  // Five seconds is well past the interval, so a repeated choice would have rejected group 5 at
  // 5000 m against a reach of 400 m, and would have logged a stop.
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_TRUE(Control(ship)->UsesGroup5());
  EXPECT_TRUE(Armed(ship)->controls.empty());
}

TEST_F(AIFireControlTest, TheFiringTimerRunsDownUnclampedOnlyOnTheShipFlownHere) {
  // No weapons are needed: the timer runs on an unarmed ship too.
  const GameObjectHandle ship = MakeShip("Ship", {});
  AIFireControl* control = Control(ship);
  control->SetFiringTimer(0.5f);
  Frame(0.3f);
  EXPECT_FALSE(control->FiringTimerExpired());
  // 0.5 - 0.3 leaves 0.2, not yet expired; the second step takes it below zero.
  Frame(0.3f);
  EXPECT_TRUE(control->FiringTimerExpired());

  const GameObjectHandle remote = MakeShip("Remote", {Weapon(0x01u, 1, 800.0f)}, false);
  AIFireControl* other = Control(remote);
  EXPECT_FALSE(other->Subscribed());
  other->SetFiringTimer(0.5f);
  // One second would have used up the 0.5 s timer and sorted the gun if this ship were updated, so
  // both checks below show that it is not.
  Frame(1.0f);
  EXPECT_FALSE(other->FiringTimerExpired());
  EXPECT_FALSE(other->Classified());
}

}  // namespace ai_fire_control_test
