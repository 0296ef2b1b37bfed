// The stand-in combat set's writer: a source that does not say what it must
// is refused with the element named; the shipped source, written and
// mounted, gives each ship a rack of its slots whose default loadout, hit
// layouts and default prototypes are found by their lower-case names and
// pass the checks the resource directory files them by.
#include "tools/standin_combat/standin_combat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/ship_modules/module_hit_layout.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/ship_modules_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_type_info.h"
#include "temp_folder.h"
#include "tools/systemrender/tool_world.h"

namespace standin_combat_test {

// The expected texts also fix how names are reported: ship 'A' and slot 'S' keep their letters,
// while the loadout written as "L" appears as 'l', since loadout names are lowered. Classes "3 1"
// fail because the smaller class must come first.
TEST(StandInCombatSource, WhatASourceLeavesOutIsRefusedByName) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"<Ships/>", "<StandInCombat>"},
      {"<StandInCombat><Turret/></StandInCombat>", "<Turret>"},
      {"<StandInCombat><Ship name=\"A\"/></StandInCombat>", "Ship 'A' has no <Slot>"},
      {"<StandInCombat><Ship name=\"A\"><Slot name=\"S\" classes=\"1 2\"/></Ship></StandInCombat>",
       "slot 'S': no category mask"},
      {"<StandInCombat><Ship name=\"A\"><Slot name=\"S\" mask=\"1\" classes=\"3 1\"/></Ship></StandInCombat>",
       "the least first"},
      {"<StandInCombat><Ship name=\"A\"><Slot name=\"S\" mask=\"1\" classes=\"1 1\" external=\"1 2 3\"/></Ship>"
       "</StandInCombat>",
       "\"external\" must be x y z r"},
      {"<StandInCombat><Ship name=\"A\"><Slot name=\"S\" mask=\"1\" classes=\"1 1\"/>"
       "<Loadout name=\"L\"><Fit slot=\"S\"/></Loadout></Ship></StandInCombat>",
       "loadout 'l': each child is a <Fit> with a slot and an item"},
      {"<StandInCombat><DefaultPrototype mask=\"0\" prototype=\"P\"/></StandInCombat>", "<DefaultPrototype>"},
  };
  for (const auto& c : cases) {
    std::string pack, error;
    EXPECT_FALSE(standin_combat::Translate(c.source, &pack, &error)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
  }
}

// Writes the shipped source into a temporary folder, mounts it as the game's resources and builds
// a small object world on top. The steps of SetUp depend on one another, and TearDown undoes them
// in reverse, so a new step needs its counterpart at the matching place.
class StandInCombatSet : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    std::string error;
    ASSERT_TRUE(standin_combat::WriteCombatOverlay({STANDIN_COMBAT_SOURCE}, temp_.PathOf("StandInCombat"), &error))
        << error;
    // Comes before the mount, and is undone last in TearDown, after the overlays are gone.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    overlays_ = std::make_unique<systemrender::OverlayResources>();
    // A pair of functions, one to register the module resource kinds and one to drop them. Both
    // reach into types_ through the fixture. That member is declared after overlays_ and so would
    // be destroyed first, which is why TearDown resets overlays_ by hand while types_ still
    // exists.
    systemrender::OverlayResources::ExtraTypes kinds{
        [this] {
          for (const ModuleResourceKind& kind : kModuleResourceKinds) {
            types_.emplace_back(RegisterResourceType("Project", kind.typeName, 1, kind.extension));
          }
          return true;
        },
        [this] { types_.clear(); }};
    ASSERT_TRUE(overlays_->Mount({temp_.PathOf("StandInCombat")}, &error, kinds)) << error;
    tables_ = std::make_unique<standin_combat::CombatTables>(overlays_->Node());
    // The context is given its source of ids before the object system is built on it. The source
    // is a member declared ahead of context_, so it also outlives it.
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    // Filed under the interface's id as a pointer to that interface, not to the concrete class, so
    // that whoever looks it up by the id gets the type it expects.
    global_.Register(InterfaceIdFor<IModuleTables>(), static_cast<IModuleTables*>(tables_.get()));
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    // The killed objects get a few passes to be taken down while the system still exists. The null
    // check matters because TearDown also runs after a failed assertion in SetUp, when system_ may
    // never have been made.
    for (int i = 0; system_ != nullptr && i < 4; ++i) system_->RunPass(0.016f);
    // The handles go before the factory and the system that the objects came from.
    objects_.clear();
    factory_.reset();
    system_.reset();
    tables_.reset();
    overlays_.reset();
    ResourceArena::Stop();
  }
  // A ship made of the set's rack component alone.
  ModuleRack* Rack(const char* ship) {
    const ObjectPrototype* prototype = overlays_->Source()->FindPrototype(oStringA(ship));
    // Null is how a missing ship or a ship without a rack is reported; the test asserts on it with
    // the ship's name.
    if (prototype == nullptr) return nullptr;
    const ObjectPrototype::ComponentEntry* rack = nullptr;
    for (const ObjectPrototype::ComponentEntry& entry : prototype->Components()) {
      if (entry.classKey == ModuleRack::kClassKey) rack = &entry;
    }
    if (rack == nullptr) return nullptr;
    // A new prototype holding just the rack's entry, so the ship's other components need no
    // registered types here. The fixture owns it, which keeps it in place after this call and
    // through TearDown.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(ship));
    prototypes_.back()->AddComponentByKey(ModuleRack::kClassKey, rack->data.Get(), rack->dataBytes);
    const GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    objects_.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    // Going live can take several passes. The loop ends as soon as the object is live and gives up
    // after ten, so a stuck object fails the test instead of hanging it.
    for (int i = 0; i < 10 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    // The downcast holds because the object is made of the rack alone, so no other component can
    // be the one that answers for IModuleProvider.
    return static_cast<ModuleRack*>(object.GetInterfacePlain<IModuleProvider>());
  }

  test_support::TempFolder temp_{"standin_combat_"};
  std::unique_ptr<systemrender::OverlayResources> overlays_;
  std::vector<std::unique_ptr<GenericResourceType>> types_;
  std::unique_ptr<standin_combat::CombatTables> tables_;
  LocalIdBlockSource blocks_;
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  // As a member it is registered before SetUp runs and stays until after TearDown, which covers
  // the whole life of the racks made by its class key.
  ComponentType<ModuleRack> rackType_{ModuleRack::kClassName, 4, FixedPool::kUnlimitedBlocks, ModuleRack::kClassKey};
};

TEST_F(StandInCombatSet, EachShipsRackHoldsItsSlotsAndFindsItsDefaultLoadout) {
  const struct {
    const char* ship;
    uint32_t slots;
    const char* slot;
    uint64_t mask;
    uint32_t least, most, flags;
    const char* defaultItem;
    const char* loadoutSlot;
    const char* loadoutItem;
  } cases[] = {
      {"StandInFighter", 10, "Hardpoint2", 1u << 6, 1, 1, 0, "StandInPulseLaser", "Hardpoint2", "StandInMultiCannon"},
      {"StandInPlover", 14, "CargoRack2", 1u << 28, 0, 3, 1, nullptr, "CargoRack2", "StandInCargoRack"},
  };
  for (const auto& c : cases) {
    ModuleRack* rack = Rack(c.ship);
    ASSERT_NE(rack, nullptr) << c.ship;
    EXPECT_EQ(rack->SlotCount(), c.slots) << c.ship;
    // Slot 0 is the cockpit on both ships, with its own category mask.
    EXPECT_STREQ(rack->SlotName(0).Text(), "Cockpit") << c.ship;
    EXPECT_EQ(rack->SlotCategoryMask(0), ModuleRack::kCockpitOnly) << c.ship;
    const int32_t index = rack->SlotIndexByName(c.slot);
    // A negative index means the name was not found. It has to stop the test here, since the cast
    // on the next line would turn -1 into 4294967295.
    ASSERT_GE(index, 0) << c.ship;
    const ModuleSlotDefinition* slot = rack->SlotDefinition(static_cast<uint32_t>(index));
    EXPECT_EQ(slot->CategoryMask(), c.mask) << c.ship;
    EXPECT_EQ(slot->smallestClass, c.least) << c.ship;
    EXPECT_EQ(slot->largestClass, c.most) << c.ship;
    EXPECT_EQ(slot->flags, c.flags) << c.ship;
    EXPECT_STREQ(slot->partName.Get(), c.slot) << c.ship;
    if (c.defaultItem != nullptr) {
      EXPECT_STREQ(slot->defaultModule.Get(), c.defaultItem) << c.ship;
    } else {
      // A slot without a default item gives a null pointer, not an empty string.
      EXPECT_EQ(slot->defaultModule.Get(), nullptr) << c.ship;
    }
    // The default loadout, named in any letter case, is found in lower
    // case and records its entry for the slot it names.
    const ModuleLoadoutEntry* entry =
        rack->LoadoutEntryOfSlot(static_cast<uint32_t>(rack->SlotIndexByName(c.loadoutSlot)));
    ASSERT_NE(entry, nullptr) << c.ship;
    // For the fighter this tells the two sources apart: Hardpoint2 has StandInPulseLaser as the
    // slot's own default, but the loadout fits StandInMultiCannon there, and the entry must name
    // the latter.
    EXPECT_STREQ(entry->itemName.Get(), c.loadoutItem) << c.ship;
  }
  const ModuleLoadoutRecord* burst = tables_->FindLoadout("standinfighter_burst");
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->entryCount, 2u);
  EXPECT_EQ(burst->listenerValue, 1u);
  // Default prototypes are found by category bit, here 1 << 4, or 16.
  EXPECT_STREQ(tables_->DefaultPrototype(1u << 4), "StandInModule");
}

TEST_F(StandInCombatSet, TheHitLayoutsPlaceEachSlotsModule) {
  // The cast leaves a null result null, so the assertions below still catch a layout that was not
  // found.
  const auto* external = static_cast<const ModuleHitLayoutRecord*>(tables_->FindHitLayout("standinfighter_external"));
  const auto* internal = static_cast<const ModuleHitLayoutRecord*>(tables_->FindHitLayout("standinfighter_internal"));
  ASSERT_NE(external, nullptr);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(external->count, 4u);   // the cockpit, two hardpoints, the engines
  EXPECT_EQ(internal->count, 10u);  // every slot
  ModuleHitLayout layout;
  layout.SetLayout(ModuleHitLayout::kExternal, external);
  layout.SetLayout(ModuleHitLayout::kInternal, internal);
  // Just a handle to tell modules apart; no object is created behind it, and the layout needs none
  // to register or pick it.
  const GameObjectHandle gun = context_.FindOrCreateRecord(0x0000000200000001ull, false);
  const oVector4 centre = layout.RegisterModule(gun, oStringA("hardpoint1"));
  EXPECT_EQ(centre.x(), -6.0f);
  EXPECT_EQ(centre.z(), 8.0f);
  // The point has the centre's x of -6 and lies 1 beyond its z of 8, so the pick has to accept a
  // point near the module and not just its exact centre.
  EXPECT_EQ(layout.PickModuleAtPoint(oVector4(-6.0f, -1.0f, 9.0f, 1.0f)), gun);
  const auto* hoopoe = static_cast<const ModuleHitLayoutRecord*>(tables_->FindHitLayout("standinplover_internal"));
  ASSERT_NE(hoopoe, nullptr);
  // One fewer than the 14 slots this ship's rack reports, whereas the fighter has 10 of each, so
  // the layout's count cannot be taken for the slot count.
  EXPECT_EQ(hoopoe->count, 13u);
}

}  // namespace standin_combat_test
