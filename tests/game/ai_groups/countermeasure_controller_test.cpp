/*
 * Runs a CountermeasureController inside an object world, with fake components that supply the
 * ship's state and record what is done to it. The fixture registers an update hub, builds ships
 * from prototypes and makes them live; Frame then runs the hub with a time step, which drives the
 * controller. Tests change public fields of the fakes between frames and check the recorded
 * results afterwards. Timers carry over from one frame to the next, so the number, length and
 * order of the Frame calls are part of what each test proves.
 */
#include "game/ai_groups/countermeasure_controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"

namespace countermeasure_controller_test {

// One utility module of the fake list.
struct Utility {
  uint32_t bits = 0;
  bool active = true;
  bool ready = true;
  // Starts in state 3, in which the threat module can be switched on, so no test here has to bring
  // the module into that state first.
  int32_t state = 3;
  float status = 0.0f;
  bool armed = false;
  bool on = false;
  // A count rather than a flag, so a test can tell one use from a repeated use while the interval
  // is still running.
  int fired = 0;
};

// A ship as the controller reads it, and as a contact or target.
class DefensiveShip final : public ComponentBase,
                            public IAIUtilityModules,
                            public ISensorContacts,
                            public IShipControl,
                            public ILocation,
                            public IDamageStatus,
                            public ITargeting,
                            public ShipHeatState,
                            public IUnitController {
 public:
  DefensiveShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Components are built by type name with a fixed constructor signature, so ownership and pilot
    // come in through statics that the fixture sets just before Create.
    owned = NextOwned();
    unitPilot = NextPilot();
  }
  // Ownership for the next ship built. It has to be true between creations, because MakeArmedShip
  // does not set it and relies on that value.
  static bool& NextOwned() {
    static bool next = true;
    return next;
  }
  // Pilot for the next ship built, null unless the fixture has just set it. The pointer is
  // borrowed: the ship never deletes it.
  static IAIPilot*& NextPilot() {
    static IAIPilot* next = nullptr;
    return next;
  }
  // One list serves both values of clearing, so an interface added here is handled the same way in
  // both directions.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAIUtilityModules>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  // Utilities.
  uint32_t Count() const override { return static_cast<uint32_t>(utilities.size()); }
  bool HasControl(uint32_t) const override { return true; }
  // The per-utility calls index the vector directly, so i must be below Count().
  uint32_t TypeBits(uint32_t i) const override { return utilities[i].bits; }
  bool IsActive(uint32_t i) const override { return utilities[i].active; }
  bool IsReady(uint32_t i) const override { return utilities[i].ready; }
  int32_t State(uint32_t i) const override { return utilities[i].state; }
  float Status(uint32_t i) const override { return utilities[i].status; }
  void Arm(uint32_t i) override { utilities[i].armed = true; }
  void Switch(uint32_t i, bool on) override { utilities[i].on = on; }
  void Fire(uint32_t i) override { ++utilities[i].fired; }
  // Returns index 0 when the ship has a damage module and -1 when it has none.
  int32_t FindDamageModule() const override { return damageModule ? 0 : -1; }
  // Stays false even after SwitchDamageModule(true), so the controller never sees the module as
  // engaged and these tests cover switching on only.
  bool DamageModuleEngaged() const override { return false; }
  void SwitchDamageModule(bool on) override { damageModuleOn = on; }
  bool ShipAllowsDamageModule() const override { return true; }
  // Contacts.
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  bool IsMissileIncoming() const override { return missileIncoming; }
  // Hands out the ship's own map, so a contact added with See is visible at the controller's next
  // look without further steps.
  const RadarContactMap* GetShipContactMap() const override { return &seen; }
  // Adds the ship to the contact map only. Distance, ownership and hardpoints are still read from
  // the other ship's own components, so a test can change them after this call.
  void See(const GameObjectHandle& ship, float relation = 0.0f) {
    RadarContact contact;
    contact.relation = relation;
    seen.Insert(ship, contact);
  }
  // Control block, place, damage, targeting, heat, unit.
  bool IsFlownByLocalPlayer() const override { return false; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Row 3 holds the translation, with w set to 1 to make it a point. The w lane of position is
    // ignored, so a test may leave it out.
    out->Row(3) = oVector4(position.Lane(0), position.Lane(1), position.Lane(2), 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // Health is a fraction of 1 and the controller works with its complement: health 0.6 is damage
  // level 0.4.
  float GetHealth() const override { return health; }
  GameObjectHandle GetWeaponsTarget() const override { return target; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // Heat and heat level return the same field and the capacity is 1, so heatLevel is also the
  // ratio: a test sets 1.01 to get a ratio of 1.01.
  float GetHeat() const override { return heatLevel; }
  float GetHeatLevel() const override { return heatLevel; }
  float GetHeatCapacity() const override { return 1.0f; }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return unitPilot; }
  void SetPilot(IAIPilot* p) override { unitPilot = p; }
  void ClearPilot() override { unitPilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }

  // A utility's position in this vector is the index the controller uses for it, so the order
  // given at creation decides which entry a test must check.
  std::vector<Utility> utilities;
  bool damageModule = false, damageModuleOn = false;
  bool missileIncoming = false;
  RadarContactMap seen;
  oVector4 position = oVector4::Zero();
  float health = 1.0f;
  GameObjectHandle target;
  float heatLevel = 0.0f;
  IAIPilot* unitPilot = nullptr;
};

// The frame shift drive, in a state.
class Drive final : public ComponentBase, public IFrameShiftDrive {
 public:
  Drive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  }
  void SetSetupFlag(uint32_t) override {}
  // State and jumping are independent here. Either a state of 1 or the jumping flag alone is
  // enough to hold the controller back.
  int32_t GetState() const override { return state; }
  bool IsJumping() const override { return jumping; }
  int32_t state = 0;
  bool jumping = false;
};

// The weapon mounts of a ship.
class Mounts final : public ComponentBase, public IAIWeaponModules {
 public:
  Mounts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAIWeaponModules>(registry, this, clearing);
  }
  uint32_t Count() const override { return static_cast<uint32_t>(kinds.size()); }
  // Fills in the mount kind only and leaves the other facts at their defaults. The index must be
  // below Count().
  AIWeaponFacts Facts(uint32_t index) const override {
    AIWeaponFacts facts;
    facts.mountKind = kinds[index];
    return facts;
  }
  bool SetControl(int32_t, float) override { return true; }
  bool IsReady(int32_t) const override { return true; }
  // One entry per mount; empty by default, so a ship shows no mounts until a test assigns some.
  std::vector<int32_t> kinds;
};

// Every chance passes, every interval is 3 s, the damage trigger is 0.5.
CountermeasureData Block(float chance = 1.0f) {
  CountermeasureData d = {};
  float* values = d.threatInterval;
  for (int i = 0; i < 18; ++i) values[i] = chance;
  // The fixed values have to follow the loop, which starts writing at threatInterval and would
  // otherwise replace its 3 s with the chance. Both ends of each pair are equal, so neither the
  // pilot's skill nor a random draw can shift an interval or the trigger.
  d.threatInterval[0] = d.threatInterval[1] = 3.0f;
  d.damageInterval[0] = d.damageInterval[1] = 3.0f;
  d.heatInterval[0] = d.heatInterval[1] = 3.0f;
  d.targetInterval[0] = d.targetInterval[1] = 3.0f;
  d.damageTrigger[0] = d.damageTrigger[1] = 0.5f;
  return d;
}

// Fixture that owns the hub, the component types, one pilot shared by the ships, and a default
// block. Tests build ships with MakeShip or MakeArmedShip, reach the fakes through Ship, and
// advance time with Frame.
class CountermeasureControllerTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The module starts before the object world and shuts down after it, so it is available for as
    // long as the world exists.
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    // The hub goes into the global registry before a test creates ships, because controllers
    // subscribe to it as their ships come up.
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    pilot_.SetSkill(0.5f);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    // The hub's lists are released only after the world has been torn down, so they are still
    // there while ships leave.
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // A live ship; with a block it carries the controller.
  GameObjectHandle MakeShip(const char* name, const CountermeasureData* block, bool owned = true,
                            uint32_t bytes = sizeof(CountermeasureData)) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent("DefensiveShip"));
    EXPECT_TRUE(prototype.AddComponent("Drive"));
    EXPECT_TRUE(prototype.AddComponent("Mounts"));
    if (block != nullptr) {
      EXPECT_TRUE(prototype.AddComponentByKey(CountermeasureController::kClassKey, block, bytes));
    }
    // Set right before Create, which runs the constructors, and put back right after it, so that
    // the settings do not leak into the next ship.
    DefensiveShip::NextOwned() = owned;
    DefensiveShip::NextPilot() = &pilot_;
    const GameObjectHandle ship = Create(prototype);
    DefensiveShip::NextOwned() = true;
    DefensiveShip::NextPilot() = nullptr;
    GameObject::FromHandle(ship)->GoLive();
    // Going live is not immediate: the world has to be stepped until the handle reports it.
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    return ship;
  }
  // The downcast holds because DefensiveShip is the component that provides IAIUtilityModules on
  // the ships built here.
  static DefensiveShip* Ship(const GameObjectHandle& ship) {
    return static_cast<DefensiveShip*>(ship.GetInterfacePlain<IAIUtilityModules>());
  }
  // For ships created with a block; a ship made with a null block has no controller component to
  // find.
  static CountermeasureController* Controller(const GameObjectHandle& ship) {
    return static_cast<CountermeasureController*>(ship.GetInterfacePlain<ICountermeasureController>());
  }
  // Subscribers receive the address of the time step, so dt only has to live for the length of
  // this call.
  void Frame(float dt) { hub_.Run(&dt); }
  // Ships are made live with the utilities in place before the first update.
  GameObjectHandle MakeArmedShip(std::vector<Utility> utilities, bool damageModule = false) {
    ObjectPrototype& prototype = Prototype("Armed", {});
    EXPECT_TRUE(prototype.AddComponent("DefensiveShip"));
    EXPECT_TRUE(prototype.AddComponent("Drive"));
    EXPECT_TRUE(prototype.AddComponent("Mounts"));
    EXPECT_TRUE(prototype.AddComponentByKey(CountermeasureController::kClassKey, &block_, sizeof(block_)));
    DefensiveShip::NextPilot() = &pilot_;
    const GameObjectHandle ship = Create(prototype);
    DefensiveShip::NextPilot() = nullptr;
    // Create has already built the components but the ship is not live yet, so the first update
    // scans the finished list rather than an empty one.
    Ship(ship)->utilities = std::move(utilities);
    Ship(ship)->damageModule = damageModule;
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive());
    return ship;
  }

  SubscriberHub hub_;
  // The names must match the strings given to AddComponent, since prototypes look the fakes up by
  // name.
  ComponentType<DefensiveShip> shipType_{"DefensiveShip", 4};
  ComponentType<Drive> driveType_{"Drive", 4};
  ComponentType<Mounts> mountsType_{"Mounts", 4};
  AIPilot pilot_{nullptr};
  CountermeasureData block_ = Block();
};

TEST_F(CountermeasureControllerTest, APersonsShipWithHardpointsOutWithin1000mDeploysOursFor10s) {
  const GameObjectHandle me = MakeShip("Me", &block_);
  const GameObjectHandle person = MakeShip("Person", nullptr, false);
  DefensiveShip* mine = Ship(me);
  DefensiveShip* theirs = Ship(person);
  mine->See(person);
  theirs->hardpointsDeployed = true;
  // The failing distance comes first. Once deployed, the hardpoints stay out for 10 s, so with 999
  // m first the 1000 m case would still see them out.
  const struct {
    float distance;
    bool deploys;
  } cases[] = {{1000.0f, false}, {999.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    theirs->position = oVector4(c.distance, 0.0f, 0.0f);
    Frame(0.6f);  // past the next proximity check
    EXPECT_EQ(mine->hardpointsDeployed, c.deploys);
  }
  // Ten seconds after the last sighting they go back in.
  theirs->position = oVector4(5000.0f, 0.0f, 0.0f);
  // The sighting frame already took 0.6 s of the 10 s. Nine more seconds leave 0.4 s, so the
  // hardpoints are still out; the tenth takes the timer to -0.6 s and they go in.
  for (int i = 0; i < 9; ++i) Frame(1.0f);
  EXPECT_TRUE(mine->hardpointsDeployed);
  Frame(1.0f);
  EXPECT_FALSE(mine->hardpointsDeployed);

  // A ship flown by the computer does not count.
  theirs->owned = true;
  // At 10 m and with its hardpoints still out, the ship meets the other conditions, so ownership
  // alone is what keeps ours stowed.
  theirs->position = oVector4(10.0f, 0.0f, 0.0f);
  Frame(0.6f);
  EXPECT_FALSE(mine->hardpointsDeployed);
}

TEST_F(CountermeasureControllerTest, TheModulesAreUsedOnTheirTimersAndChances) {
  Utility threat, heat, target;
  // These type bits decide the response: 0x100 answers a threat, 0x200 heat and 0x40 the target.
  threat.bits = 0x100u;
  heat.bits = 0x200u;
  target.bits = 0x40u;
  // The checks below use this order: index 0 is threat, 1 is heat and 2 is target.
  const GameObjectHandle me = MakeArmedShip({threat, heat, target}, true);
  const GameObjectHandle enemy = MakeShip("Enemy", nullptr);
  DefensiveShip* mine = Ship(me);
  Frame(0.1f);
  EXPECT_TRUE(mine->utilities[0].armed);  // the threat module is armed at the first update

  // Heat: fired only above a ratio of 1.
  mine->heatLevel = 1.0f;
  Frame(0.1f);
  EXPECT_EQ(mine->utilities[1].fired, 0);
  mine->heatLevel = 1.01f;
  Frame(0.1f);
  EXPECT_EQ(mine->utilities[1].fired, 1);
  Frame(0.1f);
  EXPECT_EQ(mine->utilities[1].fired, 1);  // waits its 3 s

  // Threat: the hardpoints go out first, then the module is switched on.
  mine->missileIncoming = true;
  // Deploying does not use up the threat interval: the module is switched on in the very next
  // frame, not 3 s later.
  Frame(0.1f);
  EXPECT_TRUE(mine->hardpointsDeployed);
  EXPECT_FALSE(mine->utilities[0].on);
  Frame(0.1f);
  EXPECT_TRUE(mine->utilities[0].on);

  // Target: fired when the target has its hardpoints out and a mount of
  // kind 1 to 3.
  mine->target = enemy;
  Ship(enemy)->hardpointsDeployed = true;
  // One matching mount is enough: kind 0 does not count, kind 2 does.
  static_cast<Mounts*>(enemy.GetInterfacePlain<IAIWeaponModules>())->kinds = {0, 2};
  Frame(0.1f);
  EXPECT_EQ(mine->utilities[2].fired, 1);

  // Damage: switched on between 1 - trigger (0.5) and 1.
  EXPECT_FALSE(mine->damageModuleOn);
  mine->health = 0.6f;  // damage level 0.4: not yet
  // The seven frames before this add up to 0.7 s, so this one passes the 3 s first wait and only
  // the damage level holds the module back. Failing on the level does not restart the interval,
  // which is why a further 0.1 s is enough below.
  Frame(3.0f);
  EXPECT_FALSE(mine->damageModuleOn);
  mine->health = 0.4f;
  Frame(0.1f);
  EXPECT_TRUE(mine->damageModuleOn);
}

TEST_F(CountermeasureControllerTest, NothingMovesWhileTheFrameShiftDriveIsActive) {
  Utility heat;
  heat.bits = 0x200u;
  const GameObjectHandle me = MakeArmedShip({heat});
  DefensiveShip* mine = Ship(me);
  auto* drive = static_cast<Drive*>(me.GetInterfacePlain<IFrameShiftDrive>());
  // A ratio of 2 would fire the heat module at once, so the zero counts below come from the drive
  // and not from a lack of need.
  mine->heatLevel = 2.0f;
  const struct {
    int32_t state;
    bool jumping;
  } active[] = {{1, false}, {0, true}};
  for (const auto& c : active) {
    drive->state = c.state;
    drive->jumping = c.jumping;
    Frame(0.1f);
    // Not even the list of utilities has been read while the drive is active; that too waits for
    // the first idle frame.
    EXPECT_FALSE(Controller(me)->Plan()->Scanned());
    EXPECT_EQ(mine->utilities[0].fired, 0);
  }
  drive->state = 0;
  drive->jumping = false;
  // The first idle frame both scans the utilities and fires, so the blocked frames cost no delay.
  Frame(0.1f);
  EXPECT_EQ(mine->utilities[0].fired, 1);
}

TEST_F(CountermeasureControllerTest, ARemoteShipOrARefusedBlockStaysIdle) {
  // The block itself is good; the ship stays out of the hub only because it is not owned here.
  const GameObjectHandle remote = MakeShip("Remote", &block_, false);
  EXPECT_FALSE(Controller(remote)->Subscribed());
  // Capture starts before the two faulty ships are made, since their messages are written while
  // they are being created.
  object_test::LogLines log;
  // 76 bytes is one float short of the 80 the block needs.
  const GameObjectHandle shortBlock = MakeShip("Short", &block_, true, 76);
  CountermeasureData bad = Block();
  // A single infinite value in one chance pair is enough to have the whole block refused.
  bad.heatChance[1] = std::numeric_limits<float>::infinity();
  const GameObjectHandle infinite = MakeShip("Infinite", &bad);
  EXPECT_FALSE(Controller(shortBlock)->Subscribed());
  EXPECT_FALSE(Controller(infinite)->Subscribed());
  EXPECT_EQ(log.CountContaining("': the block is shorter than its 80 bytes"), 1u);
  EXPECT_EQ(log.CountContaining("': a value is not finite"), 1u);
}

}  // namespace countermeasure_controller_test
