/*
 * Tests what a ship reports about its own weapons, modules and ratings, and how the threat,
 * situation and fire control code uses those reports. The fixture puts ShipCombatFacts on a live
 * object beside Hull, whose plain members stand for the rest of the ship. A test fits mounts or
 * sets an item record, then asks through the interfaces; the answers follow later changes to the
 * mounts without a new ship. The item stores have to exist before the ship is created and stay
 * until the objects are gone.
 */
#include "game/ai_groups/ship_combat_facts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/fire_control_groups.h"
#include "game/ai_groups/situation_assessment.h"
#include "game/ai_groups/threat_assessment.h"
#include "game/ai_groups/threat_scoring.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_groups/tactic_sets_fakes.h"
#include "tests/game/ai_pilots/launcher_fakes.h"

namespace ship_combat_facts_test {

using launcher_test::Launcher;
using launcher_test::ModuleList;
using launcher_test::Modules;
using ModuleItems = launcher_test::Items;
using ShipItems = tactic_sets_test::Items;

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// What the ship object offers the facts: its module list, rack, control
// block, ship item and item database, each a plain member a test fills.
class Hull final : public ComponentBase, public ISpaceShip {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The item database is registered just when one is set. The same condition is read again on
  // clearing, so the pointer has to keep its value while a ship exists.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipModuleList>(registry, &list, clearing);
    RegisterInterface<IModuleProvider>(registry, &rack, clearing);
    RegisterInterface<IShipControl>(registry, static_cast<IShipControl*>(&control), clearing);
    if (items != nullptr) RegisterInterface<IItemDatabase>(registry, items, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }

  // Static because the component type builds the hull, which leaves a test no way to hand the
  // database to one ship before it registers its interfaces.
  static inline IItemDatabase* items = nullptr;
  ModuleList list;
  Modules rack;
  Control control;
  ItemHandle item;
};

class ShipCombatFactsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    AIGroupsModule::Startup();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    // These switches are static and shape the launchers made from now on, so they are put back
    // here in case an earlier test left them changed.
    Launcher::offersTrigger = true;
    Launcher::limpets = false;
    moduleItems_ = std::make_unique<ModuleItems>();
    shipItems_ = std::make_unique<ShipItems>();
    // Has to come before the ship is created, since the hull registers the database only if the
    // pointer is set by then.
    Hull::items = moduleItems_.get();
    missiles_ = moduleItems_->Add("Missiles", {false, nullptr, true, true, 1, 0});
    mines_ = moduleItems_->Add("Mines", {false, nullptr, true, true, 0, 1});
    // The two last values are the size and class that the rack test reads back as 2 and 2.
    rack_ = moduleItems_->Add("Rack", {true, nullptr, false, false, 0, 0, 2, 2});
    ObjectPrototype& ship = Prototype("FactsShip", {});
    EXPECT_TRUE(ship.AddComponent("FactsHull"));
    EXPECT_TRUE(ship.AddComponent(ShipCombatFacts::kClassName));
    ship_ = Create(ship);
    GameObject::FromHandle(ship_)->GoLive();
    PassUntil([&] { return ship_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    hull_ = static_cast<Hull*>(ship_.GetInterfacePlain<ISpaceShip>());
    combat_ = ship_.GetInterfacePlain<IShipCombatFacts>();
    threat_ = ship_.GetInterfacePlain<IShipThreatFacts>();
    ASSERT_NE(combat_, nullptr);
    ASSERT_NE(threat_, nullptr);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // The objects, and the item handles they held, are gone by now.
  void BeforeArenaStops() override {
    hull_ = nullptr;
    // The handles are dropped before the stores that gave them out are destroyed.
    missiles_ = mines_ = rack_ = ItemHandle();
    Hull::items = nullptr;
    moduleItems_.reset();
    shipItems_.reset();
  }
  // A live module object of that item and mount kind, listed in the
  // ship's module list (with its consumer holding the ammunition) and in
  // its rack.
  Launcher* Fit(const ItemHandle& item, uint32_t kind, const ItemHandle& ammunition = ItemHandle()) {
    // Mounts add up on the ship in the order they are fitted, and that order is their index in the
    // module list. An empty item handle makes a mount with nothing fitted.
    ObjectPrototype& prototype = Prototype("Mount", {});
    EXPECT_TRUE(prototype.AddComponent("FactsMount"));
    const GameObjectHandle module = Create(prototype);
    GameObject::FromHandle(module)->GoLive();
    PassUntil([&] { return module.IsLive(); });
    EXPECT_TRUE(module.IsLive());
    Launcher* launcher = static_cast<Launcher*>(module.GetInterfacePlain<IHardpoint>());
    launcher->item = item;
    launcher->kind = kind;
    hull_->list.Add(module);
    // Adding a module also adds its consumer, so the last consumer belongs to the module just
    // listed.
    hull_->list.consumers.back()->ammunition = ammunition;
    hull_->rack.handles.push_back(module);
    return launcher;
  }
  void ShipItem(const std::vector<uint32_t>& aiRecord) {
    shipItems_->Add("FactsShipItem", aiRecord);
    hull_->item = shipItems_->FindItem("FactsShipItem");
  }

  SubscriberHub hub_;
  ComponentType<Hull> hullType_{"FactsHull", 4};
  ComponentType<Launcher> mountType_{"FactsMount", 32};
  std::unique_ptr<ModuleItems> moduleItems_;
  std::unique_ptr<ShipItems> shipItems_;
  ItemHandle missiles_, mines_, rack_;
  GameObjectHandle ship_;
  Hull* hull_ = nullptr;
  IShipCombatFacts* combat_ = nullptr;
  IShipThreatFacts* threat_ = nullptr;
};

// Each reach starts at 1 m and can only grow. Kinds 1 and 2 raise the gun reach and kind 4 the
// missile reach. Kind 0x11 is kind 1 with one more bit: it still counts as a gun, so 1500 m
// becomes the gun reach, and the bit sets the flag.
TEST_F(ShipCombatFactsTest, ReachesAreTheLongestRangesOfTheGunsAndOfTheLaunchers) {
  struct Mount {
    uint32_t kind;
    float range;
    bool fitted;
  };
  struct Case {
    const char* what;
    std::vector<Mount> mounts;
    ShipWeaponReach expected;
  } cases[] = {
      {"no weapons: 1 m each", {}, {1.0f, 1.0f, false}},
      {"a projectile gun and a longer beam", {{1, 3000.0f, true}, {2, 5000.0f, true}}, {5000.0f, 1.0f, false}},
      {"a launcher's range is the missile reach", {{4, 8000.0f, true}, {1, 2000.0f, true}}, {2000.0f, 8000.0f, false}},
      {"a range below 1 m never lowers the reach", {{1, 0.5f, true}, {4, 0.0f, true}}, {1.0f, 1.0f, false}},
      {"the flagged bit with a gun", {{0x11, 1500.0f, true}}, {1500.0f, 1.0f, true}},
      {"a mount with nothing fitted is passed by", {{0x11, 9000.0f, false}}, {1.0f, 1.0f, false}},
      {"a utility kind gives no reach", {{8, 700.0f, true}, {0x400, 900.0f, true}}, {1.0f, 1.0f, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the module list is emptied; the rack keeps the mounts of earlier cases. The reach is
    // read from the list, so the 5000 m beam of the second case does not show up in the later
    // ones.
    hull_->list = ModuleList();
    for (const Mount& m : c.mounts) Fit(m.fitted ? rack_ : ItemHandle(), m.kind)->weaponRange = m.range;
    const ShipWeaponReach reach = combat_->ReadWeaponReach();
    EXPECT_EQ(reach.gun, c.expected.gun);
    EXPECT_EQ(reach.missile, c.expected.missile);
    EXPECT_EQ(reach.flagged, c.expected.flagged);
  }
}

// The result counts missile launchers, while the mine launcher is reported through the flag alone:
// three launchers are fitted and the count is 2.
TEST_F(ShipCombatFactsTest, GuidedOrdnanceCountsReadyLaunchersWithRoundsAndTheLastMineLauncherSetsTheFlag) {
  Launcher* first = Fit(rack_, 4, missiles_);
  Launcher* second = Fit(rack_, 4, missiles_);
  Launcher* mines = Fit(rack_, 4, mines_);
  Fit(rack_, 1, missiles_);  // a gun is no launcher, whatever it holds
  bool flag = false;
  EXPECT_EQ(combat_->CountGuidedOrdnance(&flag), 2u);
  EXPECT_TRUE(flag);

  // Cooling launchers (fire state 1) are not ready: the mine launcher then
  // clears a flag that was set.
  second->fireState = 1;
  mines->fireState = 1;
  // Set by hand first, so that the false below shows the call wrote the flag and did not just
  // leave it.
  flag = true;
  EXPECT_EQ(combat_->CountGuidedOrdnance(&flag), 1u);
  EXPECT_FALSE(flag);

  // Out of rounds, or its item data not ready: not counted.
  second->fireState = 4;
  second->loaded = 0;
  second->reserve = 0;
  first->dataReady = false;
  EXPECT_EQ(combat_->CountGuidedOrdnance(&flag), 0u);
  // A reserve is enough with nothing loaded, so the count goes from 0 back to 1.
  second->reserve = 2;
  EXPECT_EQ(combat_->CountGuidedOrdnance(&flag), 1u);

  // Without a mine launcher the flag is left as it was.
  mines->dataReady = false;
  flag = true;
  combat_->CountGuidedOrdnance(&flag);
  EXPECT_TRUE(flag);
  // The flag is optional: a caller that wants just the count may pass null.
  EXPECT_EQ(combat_->CountGuidedOrdnance(nullptr), 1u);
}

// A projectile gun drops out when three things hold at once: nothing loaded, cooling down and no
// reserve. The rows change one at a time, and any one of them missing keeps the gun in. Kind is
// compared as a whole here, so 0x11 does not count, although it does count toward the gun reach.
TEST_F(ShipCombatFactsTest, BeamsAlwaysCountAndAProjectileGunUnlessItIsSpent) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t loaded;
    int32_t fireState;
    uint32_t reserve;
    bool dataReady;
    uint32_t expected;
  } cases[] = {
      {"a beam, even empty and cooling", 2, 0, 1, 0, true, 1},
      {"a loaded gun", 1, 6, 1, 0, true, 1},
      {"an empty gun that is ready", 1, 0, 2, 0, true, 1},
      {"an empty cooling gun with reserve", 1, 0, 1, 5, true, 1},
      {"a gun whose item data is not ready", 1, 6, 2, 5, false, 0},
      {"spent: empty, cooling, no reserve", 1, 0, 1, 0, true, 0},
      {"a launcher is neither", 4, 6, 2, 5, true, 0},
      {"a flagged gun's kind is not 1", 0x11, 6, 2, 5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hull_->list = ModuleList();
    Launcher* weapon = Fit(rack_, c.kind);
    weapon->loaded = c.loaded;
    weapon->fireState = c.fireState;
    weapon->reserve = c.reserve;
    weapon->dataReady = c.dataReady;
    EXPECT_EQ(combat_->CountBeamProjectileWeapons(), c.expected);
  }
}

TEST_F(ShipCombatFactsTest, LimpetsAreReadyWhenTheLastControllerIsOnAndCarriesDrones) {
  // The switch is read as a module is made, so the two modules fitted while it is on have a limpet
  // controller and the one fitted after it does not.
  Launcher::limpets = true;
  Launcher* earlier = Fit(rack_, 0);
  Launcher* last = Fit(rack_, 0);
  Launcher::limpets = false;
  Fit(rack_, 1);  // a later module without a controller does not take over
  earlier->carried = 4;
  // The earlier controller carries 4 drones and the last one has been given none, so a rule that
  // took the first or any controller would answer true.
  EXPECT_FALSE(combat_->LimpetsReady());  // the last controller decides
  last->carried = 2;
  EXPECT_TRUE(combat_->LimpetsReady());
  // Drones alone do not do: with 2 aboard, a controller that is switched off is still not ready.
  last->switchedOn = false;
  EXPECT_FALSE(combat_->LimpetsReady());
}

TEST_F(ShipCombatFactsTest, EitherTriggerOfTheControlBlockIsHeld) {
  EXPECT_FALSE(combat_->IsTriggerHeld());
  hull_->control.fireSecondary = true;
  EXPECT_TRUE(combat_->IsTriggerHeld());
  hull_->control.fireSecondary = false;
  hull_->control.firePrimary = true;
  EXPECT_TRUE(combat_->IsTriggerHeld());
}

// Words 0 and 1 of the record are the tactic set names, word 2 is the style, word 3 the base value
// and word 4 the second rating. A record may end early, and a missing word reads as -1 for the
// style and 0 for the ratings.
TEST_F(ShipCombatFactsTest, StyleAndRatingsComeFromTheWordsAfterTheTacticSetNames) {
  struct Case {
    const char* what;
    std::vector<uint32_t> record;
    int32_t style;
    uint32_t base, second;
  } cases[] = {
      {"no ship item", {}, -1, 0, 0},
      {"a record that ends after the names", {0, 0}, -1, 0, 0},
      {"a style", {0, 0, 2}, 2, 0, 0},
      {"style and base value", {0, 0, 3, 40}, 3, 40, 0},
      {"all three", {0, 0, 4, 40, 7}, 4, 40, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old handle is let go before its store is replaced. The new store makes sure that the
    // same item name finds this case's record and not the last one.
    hull_->item = ItemHandle();
    shipItems_ = std::make_unique<ShipItems>();
    if (!c.record.empty()) ShipItem(c.record);
    EXPECT_EQ(combat_->CombatStyle(), c.style);
    EXPECT_EQ(threat_->BaseValue(), c.base);
    EXPECT_EQ(threat_->SecondRating(), c.second);
  }
}

TEST_F(ShipCombatFactsTest, TheRackScoresTwoFixedWeaponsAndOneTurretedAboveItsBase) {
  // Word 3 of the record gives the base value of 10 that the score starts from.
  ShipItem({0, 0, 0, 10});
  Fit(rack_, 1);                   // fixed, size 2 class 2: (1 + 1) x 1 = 2
  Fit(rack_, 2)->turreted = true;  // movable: 3
  Fit(ItemHandle(), 1);            // nothing fitted
  Fit(rack_, 8);                   // kind 8 without a factor: skipped
  // The empty mount and the kind without a factor stay in the list, so there are four entries for
  // four mounts; leaving them out is up to the scoring.
  const std::vector<ThreatModuleFacts> modules = threat_->Modules();
  ASSERT_EQ(modules.size(), 4u);
  EXPECT_TRUE(modules[0].fitted);
  EXPECT_EQ(modules[0].size, 2u);
  EXPECT_EQ(modules[0].moduleClass, 2u);
  EXPECT_EQ(modules[0].kindCode, 1u);
  EXPECT_STREQ(modules[0].name, "Rack");
  EXPECT_TRUE(modules[1].movableMount);
  EXPECT_FALSE(modules[2].fitted);
  oArray<oStringA> lines;
  // The score is 10 + 2 + 3 = 15, with nothing added for the empty mount or for kind 8.
  EXPECT_EQ(ThreatScoreOf(threat_->BaseValue(), modules.data(), 4, &lines), 15.0f);
  ASSERT_EQ(lines.Count(), 4u);
  // The entry at index 1 is the first module's: 1.00 x 1.00 x (1.00 + 1.00) - 0.00 = 2.00. A size
  // of 2 and a class of 2 each enter the sum as 1.00.
  EXPECT_STREQ(lines[1].Text(), "Rack: Type (1.00) * mount (1.00) * (Size (1.00) + class (1.00)) - 0.00 -> 2.00");
}

// A second ship carries the two assessments beside the facts, so their answers have to come from
// the mounts and the item record and not from values given to them by the test.
TEST_F(ShipCombatFactsTest, TheAssessmentsOfTheShipReadItsFacts) {
  ObjectPrototype& assessed = Prototype("AssessedShip", {});
  ASSERT_TRUE(assessed.AddComponent("FactsHull"));
  ASSERT_TRUE(assessed.AddComponent(ShipCombatFacts::kClassName));
  const ThreatAssessmentData limits = {};
  ASSERT_TRUE(assessed.AddComponentByKey(ThreatAssessment::kClassKey, &limits, sizeof(limits)));
  ASSERT_TRUE(assessed.AddComponentByKey(SituationAssessment::kClassKey, nullptr, 0));
  const GameObjectHandle ship = Create(assessed);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  // Fit and ShipItem work on the hull this points to, so from here on they equip the new ship and
  // not the one from SetUp.
  hull_ = static_cast<Hull*>(ship.GetInterfacePlain<ISpaceShip>());
  ShipItem({0, 0, 1, 10});
  Fit(rack_, 1)->weaponRange = 3000.0f;
  Fit(rack_, 2)->turreted = true;

  IThreatAssessment* threat = ship.GetInterface<IThreatAssessment>();
  ASSERT_NE(threat, nullptr);
  EXPECT_EQ(threat->BaseRating(), 10u);
  EXPECT_EQ(threat->ThreatScore(), 15.0f);  // 10 + 2 fixed + 3 turreted
  ISituationAssessment* situation = ship.GetInterface<ISituationAssessment>();
  ASSERT_NE(situation, nullptr);
  // The ship is its own target here. Gun reach holds with a 3000 m gun fitted, and missile reach
  // does not, as there is no launcher.
  EXPECT_TRUE(situation->HasGunReach(ship));
  EXPECT_FALSE(situation->HasMissileReach(ship));
  EXPECT_EQ(situation->CountBeamProjectileWeapons(), 2u);
}

// The fire control and the fire styles reach each mount by its index in
// the module list: what the sorting reads of it, its weapon object and its
// fire-cycle state; the fire control's groups then take a fixed gun as
// group 1 and a turreted beam as group 4, each with the mount's range.
TEST_F(ShipCombatFactsTest, TheFireControlAndTheFireStylesReachEachMountByItsIndex) {
  // The unusable rows still expect ready to be true, because readiness follows the fire state and
  // not whether the sorting can use the mount. Of the states used here, 2 and 4 are ready and 0 is
  // not.
  struct Case {
    const char* name;
    bool fitted;
    uint32_t kind;
    bool turreted;
    bool weaponData;
    bool trigger;
    int32_t fireState;
    bool usable;
    int32_t mountKind;
    int32_t group;  // the fire control's group of the mount, -1 none
    bool ready;
  };
  const Case cases[] = {
      {"a fixed projectile gun", true, 1, false, true, true, 2, true, 1, 1, true},
      {"a turreted beam in a burst", true, 2, true, true, true, 4, true, 3, 4, true},
      {"a gun cooling down", true, 1, false, true, true, 0, true, 1, 1, false},
      {"nothing fitted", false, 1, false, true, true, 2, false, 0, -1, true},
      {"no weapon record", true, 1, false, false, true, 2, false, 0, -1, true},
      {"no trigger", true, 1, false, true, false, 2, false, 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read while the mount is made, so it is set just for this one and turned on again right
    // after.
    Launcher::offersTrigger = c.trigger;
    Launcher* mount = Fit(c.fitted ? rack_ : ItemHandle(), c.kind);
    Launcher::offersTrigger = true;
    mount->turreted = c.turreted;
    mount->hasWeaponData = c.weaponData;
    mount->fireState = c.fireState;
    mount->weaponRange = 2500.0f;
    auto* weapons = ship_.GetInterfacePlain<IAIWeaponModules>();
    auto* turrets = ship_.GetInterfacePlain<ITurretGroup>();
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(turrets, nullptr);
    ASSERT_EQ(weapons->Count(), 1u);
    EXPECT_EQ(turrets->GetTurretCount(), 1u);
    const AIWeaponFacts facts = weapons->Facts(0);
    EXPECT_EQ(facts.usable, c.usable);
    // An unusable mount has no promised values in the other fields, so they are compared for
    // usable ones alone.
    if (c.usable) {
      EXPECT_EQ(facts.typeBits, c.kind);
      EXPECT_EQ(facts.mountKind, c.mountKind);
      EXPECT_EQ(facts.firstSubBlockValue, 2500.0f);
      EXPECT_EQ(facts.secondSubBlockValue, 2500.0f);
    }
    FireControlGroups groups;
    groups.Classify(&facts, 1);
    // Going through the groups one by one shows that the mount is in the expected group and in no
    // other, and that an unusable mount is in none.
    for (int32_t g = 0; g < IAIFireControl::kGroupCount; ++g) {
      SCOPED_TRACE(g);
      ASSERT_EQ(groups.Group(g).Count(), g == c.group ? 1u : 0u);
      if (g == c.group) {
        EXPECT_EQ(groups.Group(g)[0].moduleIndex, 0);
        EXPECT_EQ(groups.Group(g)[0].value, 2500.0f);
      }
    }
    // A mount counts as a turret by being in the list: this holds for the fixed guns and for the
    // mount with nothing fitted too.
    EXPECT_TRUE(turrets->HasTurret(0));
    EXPECT_EQ(turrets->GetWeaponObject(0), hull_->list.GetObject(0));
    EXPECT_EQ(turrets->GetWeaponState(0), c.fireState);
    EXPECT_EQ(weapons->IsReady(0), c.ready);
    // The control is the trigger: a firing value presses it, 0 lets go.
    EXPECT_EQ(weapons->SetControl(0, 1.0f), c.trigger);
    if (c.trigger) {
      EXPECT_TRUE(mount->Pressed());
      EXPECT_TRUE(weapons->SetControl(0, 0.0f));
      EXPECT_FALSE(mount->Pressed());
    }
    turrets->SetTurretTarget(0, ship_);
    EXPECT_EQ(turrets->GetTurretTarget(0), ship_);
    // Past the list: nothing, and nothing kept.
    EXPECT_FALSE(weapons->Facts(1).usable);
    EXPECT_FALSE(weapons->SetControl(1, 1.0f));
    EXPECT_FALSE(weapons->IsReady(1));
    EXPECT_FALSE(turrets->HasTurret(1));
    EXPECT_FALSE(turrets->GetWeaponObject(1).IsSet());
    EXPECT_EQ(turrets->GetWeaponState(1), 0);
    turrets->SetTurretTarget(1, ship_);
    EXPECT_FALSE(turrets->GetTurretTarget(1).IsSet());
    // Entries and consumers run in step, so both are emptied; the next case expects a count of 1
    // and finds its mount at index 0.
    hull_->list.entries.clear();
    hull_->list.consumers.clear();
  }
}

// This ship has no hull component, so the list, the rack, the control block and the ship item are
// missing together. The facts then fall back to the answers of a ship without weapons: counts of
// 0, the 1 m reach and a style of -1.
TEST_F(ShipCombatFactsTest, AShipWithoutListOrRackHasNoWeaponsAndNoModules) {
  ObjectPrototype& bare = Prototype("BareShip", {});
  ASSERT_TRUE(bare.AddComponent(ShipCombatFacts::kClassName));
  const GameObjectHandle ship = Create(bare);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  const IShipCombatFacts* combat = ship.GetInterfacePlain<IShipCombatFacts>();
  const IShipThreatFacts* threat = ship.GetInterfacePlain<IShipThreatFacts>();
  ASSERT_NE(combat, nullptr);
  // Starts as true to show that without a mine launcher the flag is not written.
  bool flag = true;
  EXPECT_EQ(combat->CountGuidedOrdnance(&flag), 0u);
  EXPECT_TRUE(flag);
  EXPECT_EQ(combat->CountBeamProjectileWeapons(), 0u);
  EXPECT_EQ(combat->ReadWeaponReach().gun, 1.0f);
  EXPECT_FALSE(combat->LimpetsReady());
  EXPECT_FALSE(combat->IsTriggerHeld());
  EXPECT_EQ(combat->CombatStyle(), -1);
  EXPECT_TRUE(threat->Modules().empty());
  EXPECT_EQ(threat->BaseValue(), 0u);
}

}  // namespace ship_combat_facts_test
