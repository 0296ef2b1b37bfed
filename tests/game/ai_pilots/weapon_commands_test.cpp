#include "game/ai_pilots/weapon_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/drone_tasks.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/launcher_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace weapon_commands_test {

using namespace launcher_commands;

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

using launcher_test::Items;

using launcher_test::Launcher;
using launcher_test::ModuleList;
using launcher_test::Modules;

class FireControl final : public IAIFireControl {
 public:
  bool UsesGroup5() const override { return false; }
  void FireGroup(int32_t, float) override {}
  bool GroupHasWeapons(int32_t) const override { return false; }
  const oArray<AIWeaponEntry>& Group(int32_t) const override { return none; }
  void SetFiringTimer(float seconds) override {
    timers.push_back(seconds);
    expired = false;
  }
  bool FiringTimerExpired() const override { return expired; }
  bool expired = true;
  std::vector<float> timers;
  oArray<AIWeaponEntry> none;
};

class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 1.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  RadarContactMap contacts;
};

using Unit = steering_test::TestUnit;
using Targeting = steering_test::TestTargeting;

class WeaponCommandsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Launcher::offersTrigger = true;
    Launcher::limpets = false;
    data_ = std::make_unique<ArenaDataBlock>();
    items_ = std::make_unique<Items>();
    owner_.Offer<IShipModuleList>(&list_);
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<IUnitController>(&unit_);
    owner_.Offer<IAIFireControl>(&fireControl_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<IItemDatabase>(items_.get());
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.span = data_->Span();
    missiles_ = items_->Add("Missiles", {false, nullptr, true, true, 1, 0});
    mines_ = items_->Add("Mines", {false, nullptr, true, true, 0, 1});
    weapon_ = items_->Add("Rack", {true, nullptr, false, false, 0, 0});
  }
  void TearDown() override {
    hub_.ReleaseLists();
    ObjectWorld::TearDown();
  }
  void BeforeArenaStops() override {
    list_.consumers.clear();
    missiles_ = mines_ = weapon_ = ItemHandle();
    items_.reset();
    data_.reset();
  }
  void Skill(float skill) {
    pilot_.SetSkill(skill);
    unit_.pilot = &pilot_;
  }
  // A live module object, listed in the ship's module list with its
  // consumer holding the ammunition.
  Launcher* AddLauncher(const ItemHandle& item, const ItemHandle& ammunition) {
    const GameObjectHandle module = MakeLive("Launcher");
    Launcher* launcher = LauncherOf(module);
    launcher->item = item;
    list_.Add(module);
    list_.consumers.back()->ammunition = ammunition;
    return launcher;
  }
  GameObjectHandle MakeLive(const char* component) {
    ObjectPrototype& prototype = Prototype("Module", {});
    EXPECT_TRUE(prototype.AddComponent(component));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  static Launcher* LauncherOf(const GameObjectHandle& module) {
    return static_cast<Launcher*>(module.GetInterfacePlain<IHardpoint>());
  }
  // A live combat target that the radar shows.
  GameObjectHandle ShownTarget() {
    const GameObjectHandle target = MakeLive("Launcher");
    radar_.contacts.FindOrInsert(target);
    targeting_.states[1].object = target;
    return target;
  }
  const uint32_t* Record(const std::vector<uint32_t>& words) { return data_->Words(words); }

  ComponentType<Launcher> launcherType_{"Launcher", 32};
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<Items> items_;
  ItemHandle missiles_, mines_, weapon_;
  SubscriberHub hub_;
  ai_test::FakeOwner owner_;
  steering_test::Ship ship_;
  ModuleList list_;
  Radar radar_;
  Unit unit_;
  AIPilot pilot_{nullptr};
  FireControl fireControl_;
  Targeting targeting_;
};

TEST_F(WeaponCommandsTest, LaunchersAreTheKind4MountsWhoseMunitionNamesTheRecordOfTheirUse) {
  struct Case {
    const char* what;
    uint32_t kind;
    bool weaponRecord;
    bool ammunition;          // the consumer holds the ammunition item
    const char* defaultName;  // else the weapon record names one
    Items::Layout munition;
    bool guided, mine;
  };
  const Case cases[] = {
      {"guided missiles", 4, true, true, nullptr, {false, nullptr, true, true, 7, 0}, true, false},
      {"mines", 4, true, true, nullptr, {false, nullptr, true, true, 0, 7}, false, true},
      {"both records", 4, true, true, nullptr, {false, nullptr, true, true, 7, 7}, true, true},
      {"another mount kind", 2, true, true, nullptr, {false, nullptr, true, true, 7, 7}, false, false},
      {"kind bits beside 4", 5, true, true, nullptr, {false, nullptr, true, true, 7, 7}, false, false},
      {"no weapon record", 4, false, true, nullptr, {false, nullptr, true, true, 7, 7}, false, false},
      {"no ammunition record", 4, true, true, nullptr, {false, nullptr, false, true, 7, 7}, false, false},
      {"no munition record", 4, true, true, nullptr, {false, nullptr, true, false, 7, 7}, false, false},
      {"neither entry", 4, true, true, nullptr, {false, nullptr, true, true, 0, 0}, false, false},
      {"the weapon's default ammunition", 4, true, false, "Default", {false, nullptr, true, true, 7, 0}, true, false},
      {"a default that is no item", 4, true, false, "Nothing", {false, nullptr, true, true, 7, 0}, false, false},
      {"no ammunition at all", 4, true, false, nullptr, {false, nullptr, true, true, 7, 0}, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string suffix = std::to_string(n++);
    const ItemHandle ammunition = items_->Add((c.defaultName != nullptr ? "Default" : "Ammo") + suffix, c.munition);
    // The default's name is the ammunition item's own, or one no item has.
    const std::string defaultName =
        c.defaultName == nullptr
            ? ""
            : (std::string(c.defaultName) + (std::string(c.defaultName) == "Default" ? suffix : ""));
    const ItemHandle weapon =
        items_->Add("Weapon" + suffix,
                    {c.weaponRecord, c.defaultName != nullptr ? defaultName.c_str() : nullptr, false, false, 0, 0});
    ModuleList list;
    list.Add(GameObjectHandle());  // an emptied entry
    Launcher* launcher = nullptr;
    {
      const GameObjectHandle module = MakeLive("Launcher");
      launcher = LauncherOf(module);
      launcher->kind = c.kind;
      launcher->item = weapon;
      list.Add(module);
      list.consumers.back()->ammunition = c.ammunition ? ammunition : ItemHandle();
    }
    EXPECT_EQ(CollectLaunchers(list, items_.get(), Munition::kGuidedMissile),
              c.guided ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    EXPECT_EQ(CollectLaunchers(list, items_.get(), Munition::kMine),
              c.mine ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    launcher->item = ItemHandle();
    list.consumers.clear();
  }
}

TEST_F(WeaponCommandsTest, WithoutALauncherTheMissileCommandNeverJoinsNorDeploysNorBlocksOnceTheTargetIsGone) {
  AddLauncher(weapon_, mines_);  // a mine launcher only
  const GameObjectHandle target = ShownTarget();
  FireGuidedMissiles fire(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
  fire.Start();
  EXPECT_TRUE(fire.Launchers().empty());
  EXPECT_EQ(fire.Slot().slot.GetState(), SubscriberSlot::kNone);
  EXPECT_FALSE(ship_.control.hardpointsDeployed);
  EXPECT_TRUE(fire.IsBlocking());  // while the combat target lives
  targeting_.states[1].object = GameObjectHandle();
  EXPECT_FALSE(fire.IsBlocking());
  (void)target;
  // Without a record nothing is collected either.
  AddLauncher(weapon_, missiles_);
  FireGuidedMissiles bare(&owner_, nullptr, 0);
  bare.Start();
  EXPECT_TRUE(bare.Launchers().empty());
  EXPECT_EQ(bare.Slot().slot.GetState(), SubscriberSlot::kNone);
  FireGuidedMissiles withRecord(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
  EXPECT_EQ(withRecord.Launchers(), std::vector<int32_t>{1});
}

TEST_F(WeaponCommandsTest, AMissileLaunchHoldsTheTriggerAQuarterSecondAtMostAndRestartsTheFiringTimer) {
  struct Case {
    const char* what;
    float skill;
    int firesAfterFrames;  // the weapon fires after this many frames (-1: never)
    int releaseFrame;      // the frame whose update releases the trigger
  };
  // dt 0.0625 s: four frames of holding use up the 0.25 s.
  const Case cases[] = {
      {"fired at once", 0.0f, 0, 1},
      {"fired after two frames", 0.5f, 2, 2},
      {"never fired", 1.0f, -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_ = ModuleList();
    Launcher* launcher = AddLauncher(weapon_, missiles_);
    ShownTarget();
    fireControl_.timers.clear();
    fireControl_.expired = true;
    Skill(c.skill);
    FireGuidedMissiles fire(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
    fire.Start();
    EXPECT_TRUE(ship_.control.hardpointsDeployed);
    EXPECT_NE(fire.Slot().slot.GetState(), SubscriberSlot::kNone);
    EXPECT_FALSE(fire.Update(0.0625f));
    EXPECT_TRUE(launcher->Pressed());
    EXPECT_FLOAT_EQ(fire.HoldTimer(), 0.25f);
    ASSERT_EQ(fireControl_.timers.size(), 1u);
    EXPECT_FLOAT_EQ(fireControl_.timers[0], 2.0f + 4.0f * c.skill);
    if (c.firesAfterFrames == 0) launcher->Shoot();
    int released = 0;
    for (int frame = 1; frame <= 6 && released == 0; ++frame) {
      EXPECT_FALSE(fire.Update(0.0625f));
      if (!launcher->Pressed()) released = frame;
      if (frame == c.firesAfterFrames - 1) launcher->Shoot();
    }
    EXPECT_EQ(released, c.releaseFrame);
    EXPECT_EQ(fire.HoldTimer(), 0.0f);
    // The firing timer has not expired: no second press.
    fire.Update(0.0625f);
    EXPECT_EQ(launcher->Presses(), 1);
    // Expired again: the next launch.
    fireControl_.expired = true;
    fire.Update(0.0625f);
    EXPECT_EQ(launcher->Presses(), 2);
    fire.Stop();
    EXPECT_FALSE(launcher->Pressed());
    EXPECT_EQ(fire.Slot().slot.GetState(), SubscriberSlot::kNone);
  }
}

TEST_F(WeaponCommandsTest, AMissileIsLaunchedOnlyAtAContactWhenTheWeaponIsReady) {
  struct Case {
    const char* what;
    bool contact;
    int32_t fireState;
    bool expired;
    bool pressed;
    std::vector<float> timers;
  };
  const Case cases[] = {
      {"contact, ready", true, 2, true, true, {2.0f}},
      {"contact, burst shot due", true, 4, true, true, {2.0f}},
      {"the target is no contact: try again in 0.2 s", false, 2, true, false, {0.2f}},
      {"cooling", true, 0, true, false, {}},
      {"the firing timer runs", true, 2, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_ = ModuleList();
    Launcher* launcher = AddLauncher(weapon_, missiles_);
    launcher->fireState = c.fireState;
    const GameObjectHandle target = ShownTarget();
    if (!c.contact) radar_.contacts.Erase(target);
    fireControl_.timers.clear();
    fireControl_.expired = c.expired;
    FireGuidedMissiles fire(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
    fire.Start();
    EXPECT_FALSE(fire.Update(0.1f));
    EXPECT_EQ(launcher->Pressed(), c.pressed);
    EXPECT_EQ(fireControl_.timers, c.timers);
  }
}

TEST_F(WeaponCommandsTest, LaunchersThatCannotFireAreDroppedAndTheLastOneGoneFinishes) {
  struct Case {
    const char* what;
    void (*spoil)(Launcher*);
  };
  const Case cases[] = {
      {"out of rounds", [](Launcher* l) { l->loaded = 0, l->reserve = 0; }},
      {"its data not ready", [](Launcher* l) { l->dataReady = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_ = ModuleList();
    Launcher* first = AddLauncher(weapon_, missiles_);
    Launcher* second = AddLauncher(weapon_, missiles_);
    ShownTarget();
    fireControl_.expired = true;
    FireGuidedMissiles fire(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
    fire.Start();
    ASSERT_EQ(fire.Launchers(), (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(fire.Update(0.0625f));
    EXPECT_TRUE(first->Pressed());
    // The first drops out while its press is held: the hold ends and the
    // second launches when the timer allows.
    c.spoil(first);
    fireControl_.expired = true;
    EXPECT_FALSE(fire.Update(0.0625f));
    EXPECT_EQ(fire.Launchers(), std::vector<int32_t>{1});
    EXPECT_TRUE(second->Pressed());
    c.spoil(second);
    EXPECT_TRUE(fire.Update(0.0625f));
    EXPECT_TRUE(fire.Launchers().empty());
    // The stop releases every launcher it collected.
    fire.Stop();
    EXPECT_FALSE(first->Pressed());
    EXPECT_FALSE(second->Pressed());
  }
  // Rounds loaded with none in reserve, or none loaded with a reserve, keep
  // a launcher.
  list_ = ModuleList();
  Launcher* loaded = AddLauncher(weapon_, missiles_);
  loaded->reserve = 0;
  Launcher* reserve = AddLauncher(weapon_, missiles_);
  reserve->loaded = 0;
  FireGuidedMissiles fire(&owner_, Record({0, Bits(2.0f), Bits(6.0f)}), 3);
  fire.Start();
  EXPECT_FALSE(fire.Update(0.0625f));
  EXPECT_EQ(fire.Launchers(), (std::vector<int32_t>{0, 1}));
}

TEST_F(WeaponCommandsTest, ALauncherWithoutATriggerIsNeverPressedAndFinishesTheCommand) {
  Launcher::offersTrigger = false;
  AddLauncher(weapon_, mines_);
  UseMineLauncher mines(&owner_, Record({0, Bits(3.0f), Bits(5.0f), 0x0202u}), 4);
  mines.Start();
  ASSERT_EQ(mines.Launchers(), std::vector<int32_t>{0});
  EXPECT_TRUE(mines.Update(0.1f));
  EXPECT_TRUE(mines.Launchers().empty());
}

TEST_F(WeaponCommandsTest, AMineBurstDropsItsMinesAFireIntervalApartThenPausesForTheSkillsPause) {
  struct Case {
    const char* what;
    float skill;
    bool weaponData;
    std::vector<int> presses;  // frames (dt 0.125 s) whose update presses
  };
  // Burst 2 to 2; the weapon fires as the trigger goes down. The first
  // press waits out the 1 s start interval (9 frames); the next frame sees
  // the shot, releases and starts on the interval: 0.5 s → 5 frames, 1 s →
  // 9 frames; the pause is 3 + 2 x skill seconds.
  const Case cases[] = {
      {"skill 0, interval 0.5 s", 0.0f, true, {9, 14, 39, 44}},
      {"skill 1, interval 0.5 s", 1.0f, true, {9, 14, 55, 60}},
      {"no weapon data: 1 s", 0.0f, false, {9, 18, 43, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_ = ModuleList();
    Launcher* launcher = AddLauncher(weapon_, mines_);
    launcher->hasWeaponData = c.weaponData;
    launcher->loaded = 20;
    Skill(c.skill);
    UseMineLauncher mines(&owner_, Record({0, Bits(3.0f), Bits(5.0f), 0x0202u}), 4);
    mines.Start();
    EXPECT_TRUE(mines.IsBlocking());
    EXPECT_TRUE(ship_.control.hardpointsDeployed);
    std::vector<int> presses;
    std::vector<int> doneAt;
    int before = 0;
    for (int frame = 1; frame <= c.presses.back() && !HasFailure(); ++frame) {
      EXPECT_FALSE(mines.Update(0.125f));
      if (launcher->Presses() != before) {
        presses.push_back(frame);
        before = launcher->Presses();
        launcher->Shoot();  // the mine leaves as the trigger goes down
      }
      if (mines.GetInt() == 1 && doneAt.empty()) doneAt.push_back(frame);
    }
    EXPECT_EQ(presses, c.presses);
    // Done at the end of the first burst, and for good.
    EXPECT_EQ(doneAt, std::vector<int>{c.presses[1]});
    EXPECT_EQ(mines.GetInt(), 1);
    mines.Stop();
    EXPECT_FALSE(launcher->Pressed());
  }
}

TEST_F(WeaponCommandsTest, AMinePressWithoutAShotIsHeldAQuarterSecondAndBurstsStayWithinTheirBounds) {
  Launcher* launcher = AddLauncher(weapon_, mines_);
  launcher->loaded = 200;
  // Bounds given high first; a pause of 0.5 s, like the fire interval.
  UseMineLauncher mines(&owner_, Record({0, Bits(0.5f), Bits(0.5f), 0x0301u}), 4);
  mines.Start();
  SeedGlobalRandom(7);
  int held = 0, longest = 0;
  bool sawOne = false, sawThree = false;
  for (int frame = 0; frame < 400; ++frame) {
    mines.Update(0.0625f);
    if (mines.BurstSize() != 0) {
      EXPECT_GE(mines.BurstSize(), 1u);
      EXPECT_LE(mines.BurstSize(), 3u);
      sawOne |= mines.BurstSize() == 1;
      sawThree |= mines.BurstSize() == 3;
    }
    held = launcher->Pressed() ? held + 1 : 0;
    longest = std::max(longest, held);
  }
  // A press without a shot is seen held after its own frame and three more
  // (0.25 s of 0.0625 s frames), and released at the fourth.
  EXPECT_EQ(longest, 4);
  EXPECT_TRUE(sawOne);
  EXPECT_TRUE(sawThree);
  EXPECT_GT(launcher->Presses(), 20);
}

class UseLimpetsTest : public WeaponCommandsTest {
 protected:
  void SetUp() override {
    WeaponCommandsTest::SetUp();
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IDriveProperties>(&ship_.drive);
    owner_.Offer<IModuleProvider>(&modules_);
    owner_.Offer<IObstacleAvoidance>(&avoidance_);
    ship_.drive.flight.scalars[FlightWords::kLateralAcceleration] = 10.0f;
    ship_.drive.flight.scalars[FlightWords::kForwardAcceleration] = 10.0f;
    ship_.drive.flight.scalars[FlightWords::kReverseAcceleration] = 10.0f;
  }
  Launcher* AddController(float range) {
    Launcher::limpets = true;
    const GameObjectHandle module = MakeLive("Launcher");
    Launcher::limpets = false;
    modules_.handles.push_back(module);
    Launcher* controller = LauncherOf(module);
    controller->range = range;
    return controller;
  }
  Modules modules_;
  ai_test::FakeAvoidance avoidance_;
};

TEST_F(UseLimpetsTest, TheLastControllerIsTakenAndALimpetGoesWheneverItIsFreeAfterTheWait) {
  modules_.handles.push_back(MakeLive("Launcher"));  // no limpet controller
  AddController(500.0f);
  Launcher* controller = AddController(800.0f);
  modules_.handles.push_back(GameObjectHandle());
  Skill(0.5f);
  UseLimpets limpets(&owner_, Record({0, Bits(1.0f), Bits(3.0f)}), 3);
  limpets.Start();
  EXPECT_EQ(limpets.Controller(), modules_.handles[2]);
  EXPECT_FLOAT_EQ(limpets.WaitTime(), 2.0f);
  EXPECT_EQ(limpets.Target(), &targeting_.states[0]);
  targeting_.states[0].transform.translation = oVector4(0.0f, 0.0f, 2000.0f, 1.0f);

  // Launches at once, then waits more than 2 s; a busy controller holds
  // the next launch back.
  EXPECT_FALSE(limpets.Update(0.5f));
  EXPECT_EQ(controller->Presses(), 1);
  EXPECT_EQ(limpets.LaunchState(), 1);
  for (int i = 0; i < 4; ++i) limpets.Update(0.5f);  // 2.0 s: not yet beyond
  EXPECT_EQ(limpets.LaunchState(), 1);
  controller->launching = true;
  limpets.Update(0.5f);
  EXPECT_EQ(limpets.LaunchState(), 0);
  limpets.Update(0.5f);
  EXPECT_EQ(controller->Presses(), 1);
  controller->launching = false;
  limpets.Update(0.5f);
  EXPECT_EQ(controller->Presses(), 2);
}

TEST_F(UseLimpetsTest, TheShipHoldsAtTheControllersRangeFromItsTarget) {
  struct Case {
    const char* what;
    oVector4 target;
    float range;
    bool valid;
    float forward;  // sign of the forward demand
  };
  // The ship sits at the origin, nose along +z.
  const Case cases[] = {
      {"far ahead: closes", oVector4(0.0f, 0.0f, 2000.0f, 1.0f), 800.0f, true, 1.0f},
      {"too near ahead: backs off", oVector4(0.0f, 0.0f, 300.0f, 1.0f), 800.0f, true, -1.0f},
      {"on the ship: the hold point lies ahead along the nose", oVector4(0.0f, 0.0f, 0.0f, 1.0f), 800.0f, true, 1.0f},
      {"no valid target: nothing is written", oVector4(0.0f, 0.0f, 2000.0f, 1.0f), 800.0f, false, 0.0f},
  };
  Launcher* controller = AddController(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ship_.control.controls[IShipControl::kDemandForward] = oVector4::Zero();
    controller->range = c.range;
    targeting_.states[0].transform.translation = c.target;
    targeting_.states[0].valid = c.valid;
    UseLimpets limpets(&owner_, Record({0, Bits(1.0f), Bits(3.0f)}), 3);
    limpets.Start();
    EXPECT_FALSE(limpets.Update(0.1f));
    const float forward = ship_.Demand(IShipControl::kDemandForward);
    if (c.forward == 0.0f) {
      EXPECT_EQ(forward, 0.0f);
    } else {
      EXPECT_GT(forward * c.forward, 0.0f) << forward;
    }
    EXPECT_FALSE(ship_.control.boostInput);
  }
}

TEST_F(UseLimpetsTest, TheTurnSoftensAsTheNoseComesOntoTheTargetAndWaitsForAShipCloseAhead) {
  struct Case {
    const char* what;
    float cosine;  // of the angle between the nose and the target
    bool closeAhead;
    float gain;
  };
  const Case cases[] = {
      {"dead ahead", 1.0f, false, 0.1f},
      {"cosine 0.75", 0.75f, false, 0.5f},
      {"cosine 0.5", 0.5f, false, 1.0f},
      {"abeam", 0.0f, false, 1.0f},
      {"a ship close ahead: no turn", 0.0f, true, 0.5f},
  };
  AddController(800.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    avoidance_.closeAhead = c.closeAhead;
    const float side = std::sqrt(1.0f - c.cosine * c.cosine);
    targeting_.states[0].transform.translation = oVector4(2000.0f * side, 0.0f, 2000.0f * c.cosine, 1.0f);
    UseLimpets limpets(&owner_, Record({0, Bits(1.0f), Bits(3.0f)}), 3);
    limpets.Start();
    EXPECT_FALSE(limpets.Update(0.1f));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(limpets.Gains()[i], c.gain, 1e-5f);
    EXPECT_FLOAT_EQ(limpets.Gains()[3], 7.5f);
  }
}

}  // namespace weapon_commands_test
