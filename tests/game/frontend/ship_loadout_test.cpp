// The outfitting screen's loadout and livery lists as the movie receives
// them: a slot counts as installed only while its module object is live,
// the loaned suffix follows the item's long name, the sale price past 2^31
// stays whole, the kind picks the method and its list's name, and a kind
// outside the three pages, or a ship without modules, sends nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/ui/ui_screen_proxy.h"
#include "frontend_fixture.h"
#include "galaxy/systems/game_services.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/module_rack_records.h"
#include "game/items/item_database.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "temp_folder.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"
#include "tools/objects/object_pack_compiler.h"

namespace ship_loadout_test {

// The null entry ends the list. The array has static storage so that its address can be the
// template argument that names the proxy's methods.
const char* const kLoadoutMethods[] = {"SetShipLoadout", "SetShipLivery", nullptr};
using LoadoutProxy = ScreenProxy<kLoadoutMethods>;

// One slot of the fake rack.
struct RackSlot {
  std::string name;
  bool defined = true;
  uint32_t largestClass = 0;
  GameObjectHandle module;
  ItemHandle item;
};
// The component is built from an owner and raw data alone, so the fixture hands it the slots
// through this pointer. SetUp points it at rack_ and TearDown clears it; the rack must not be read
// outside that span.
std::vector<RackSlot>* gRack = nullptr;

// The ship's rack over gRack.
class LoadoutShip final : public ComponentBase, public IModuleProvider {
 public:
  LoadoutShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(gRack->size()); }
  oStringA SlotName(uint32_t index) const override {
    return index < SlotCount() ? oStringA((*gRack)[index].name.c_str()) : oStringA();
  }
  // The result points at one member that each successful call overwrites, so it holds just until
  // the next call. Null means either an index past the rack or a slot marked as having no
  // definition.
  const ModuleSlotDefinition* SlotDefinition(uint32_t index) const override {
    if (index >= SlotCount() || !(*gRack)[index].defined) return nullptr;
    definition_ = ModuleSlotDefinition{};
    definition_.largestClass = (*gRack)[index].largestClass;
    return &definition_;
  }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < SlotCount() ? (*gRack)[index].module : GameObjectHandle();
  }
  // The test is whether a module handle is set, not whether its object is live. A module still
  // asleep therefore reports its item here, and the code under test has to check for liveness
  // itself. On false, the caller's item is left untouched.
  bool ItemInSlot(uint32_t index, ItemHandle* item) const override {
    if (index >= SlotCount() || !(*gRack)[index].module.IsSet()) return false;
    *item = (*gRack)[index].item;
    return true;
  }

 private:
  // Mutable because the const SlotDefinition fills it in and returns its address.
  mutable ModuleSlotDefinition definition_{};
};

class ShipLoadoutTest : public frontend_test::FrontEndTest {
 protected:
  // The order follows the dependencies: the arena, then the object system with its ids and
  // factory, then files and resources with the item database, and last the movie. Each stage is
  // asserted, so a failed one stops the setup instead of letting a test run on half of it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FrontEndTest::SetUp());
    // Live objects.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // One stored module item.
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    PackWriterOutput out;
    std::string error;
    const std::string laser = items_test::Item("Laser", nullptr) +
                              module_items_test::Fittable("Laser", {{ModuleItemLayout::kClass, "<U32>2</U32>"}});
    ASSERT_TRUE(CompileObjectPack(items_test::Pack(laser), out, &error)) << error;
    const std::string base = temp_.Path() + "/Win32/Items/Modules_Instance";
    // The temporary folder starts without these subfolders, and the pack has to lie under the same
    // root that the database is given below.
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    ASSERT_TRUE(out.WriteFiles(base));
    oStringA root;
    NormalisePath(root, oStringA(temp_.Path().c_str()));
    database_ = std::make_unique<ItemDatabase>(root);
    // The queue is processed between asking for the overlays and building the database, so that
    // the pack's contents are loaded when the items are gathered.
    database_->LoadInstanceOverlays();
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
    laser_ = database_->FindItem("Laser");
    ASSERT_FALSE(laser_.IsEmpty());
    gRack = &rack_;
    // The screen's movie.
    definitions.Add("Outfitting");
    // The fake movie is told which methods it has, and its log keeps the calls with their full
    // arguments, which Received returns as text to compare.
    loader.log.members = {"SetShipLoadout", "SetShipLivery"};
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(MakeUi());
    binding_ = std::make_unique<ScreenMovieBinding>(ui.get(), "Outfitting", "Outfitting", "Outfitting");
    // At most 200 frames are given to the movie; the assertion after the loop turns a movie that
    // never gets ready into a failure.
    for (int i = 0; i < 200 && !binding_->IsReady(); ++i) Frame();
    ASSERT_TRUE(binding_->IsReady());
    binding_->Open();
    Frame();
    // Calls logged while the screen opened are thrown away, so each test sees only what it caused.
    loader.log.TakeTrees();
    proxy_ = binding_->GetProxy<LoadoutProxy>();
    ASSERT_NE(proxy_, nullptr);
  }
  void TearDown() override {
    // The binding goes before the user interface it was built on. Rack handles and the item handle
    // are dropped before the object system and the database they refer to, and the arena stops
    // after all of these.
    binding_.reset();
    ui.reset();
    rack_.clear();
    gRack = nullptr;
    laser_ = ItemHandle();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    // The pointer is null when SetUp stopped early. The database may need several asks before it
    // reports that it is down, so it is asked up to 8 times and a refusal of all of them is a
    // failure.
    if (database_ != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    ResourceArena::Stop();
    FrontEndTest::TearDown();
  }
  // An object of a prototype with the given component (none: a module).
  GameObjectHandle Make(const char* component, bool live) {
    // Held by pointer, so a prototype keeps its address when the vector grows, and it stays alive
    // until TearDown has let go of the handles.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(component != nullptr ? "Ship" : "Module"));
    const char byte = 0;
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    }
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    // GoLive only begins the change; passes of the system complete it, here 20 at most. Without it
    // the caller gets a handle that is set but not live, the state the "asleep" slot needs.
    if (live) {
      GameObject::FromHandle(handle)->GoLive();
      for (int pass = 0; pass < 20 && !handle.IsLive(); ++pass) system_->RunPass(0.016f);
      EXPECT_TRUE(handle.IsLive());
    }
    return handle;
  }
  std::vector<std::string> Received() {
    // A frame runs first so that calls made since the last one are in the log. Taking the log also
    // empties it, which lets one test compare several calls one after another.
    Frame();
    return loader.log.TakeTrees();
  }
  // The shop object of the stored laser, with the given long-name suffix.
  static std::string LaserObject(const std::string& suffix) {
    // The suffix goes inside the quotes, directly after the long name's closing semicolon; an
    // empty suffix leaves the name alone.
    return "{longName: \"$Laser_longname;" + suffix +
           "\", info: \"$Laser_info;\", moduleSize: 2u, basePrice: undefined, marketCategoryName: undefined, "
           "type: {}, moduleClass: 0u, weaponType: undefined, weaponMode: undefined, liverySchemeItemName: "
           "undefined, liverySKUName: undefined, mass: undefined}";
  }

  test_support::TempFolder temp_{"game_frontend_loadout_"};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  // The name registered here is the one Make passes to AddComponent, so the two must stay equal.
  ComponentType<LoadoutShip> shipType_{"LoadoutShip", 2};
  std::unique_ptr<ItemDatabase> database_;
  ItemHandle laser_;
  std::vector<RackSlot> rack_;
  std::unique_ptr<ScreenMovieBinding> binding_;
  UIMovieProxy* proxy_ = nullptr;
};

TEST_F(ShipLoadoutTest, EachSlotIsInstalledOnlyWhileItsModuleIsLiveAndTheKindPicksTheCall) {
  const GameObjectHandle ship = Make("LoadoutShip", true);
  const GameObjectHandle fitted = Make(nullptr, true), spare = Make(nullptr, true);
  const GameObjectHandle asleep = Make(nullptr, false);
  // The third slot has a handle and an item just like the first two. Only the state of its module
  // differs, so its empty row in the expected text comes from the liveness check and nothing else.
  rack_ = {{"Hardpoint1", true, 2, fitted, laser_},
           {"Hardpoint2", true, 3, spare, laser_},
           {"Armour", true, 5, asleep, laser_},
           {"Decal1", false, 0, GameObjectHandle(), ItemHandle()}};
  const uint32_t key = laser_.GetNameHash();
  // The fields are the slot index, the sale price, whether the shop has items, and whether the
  // item is on loan. The third one is passed on even for an empty or unknown slot: {9, 7, 1, 0}
  // still gives shopHasItems: true.
  const std::vector<UIData::OutfittingSlotEntry> slots = {
      {0, 4000000000u, 1, 1},                 // loaned, the shop has items
      {1, 1250, 0, 0},        {2, 99, 1, 1},  // its module not live yet: empty, price and loan unused
      {3, 0, 0, 0},                           // no module, no definition
      {9, 7, 1, 0},                           // a slot the rack does not have
  };
  // The price of 4000000000 lies above 2147483647; squeezed into a signed 32-bit number it would
  // come out as -294967296, but it is expected as 4e+09. Rows without an installed module have the
  // item id 4294967295 (all bits set) and a price of 0, although the entries for slots 2 and 9
  // give 99 and 7. Slot 9 has no name, so just the wrapping "$;" is left.
  const std::string elements =
      "[{moduleSlotId: 0u, moduleSlotName: \"$Hardpoint1;\", moduleSlotSize: 2u, hasInstalled: true, itemId: " +
      std::to_string(key) + "u, sellPrice: 4e+09, item: " + LaserObject("$OUTFITTINGSTORE_LoanedItemSuffix;") +
      ", shopHasItems: true}, "
      "{moduleSlotId: 1u, moduleSlotName: \"$Hardpoint2;\", moduleSlotSize: 3u, hasInstalled: true, itemId: " +
      std::to_string(key) + "u, sellPrice: 1250, item: " + LaserObject("") +
      ", shopHasItems: false}, "
      "{moduleSlotId: 2u, moduleSlotName: \"$Armour;\", moduleSlotSize: 5u, hasInstalled: false, "
      "itemId: 4294967295u, sellPrice: 0, item: undefined, shopHasItems: true}, "
      "{moduleSlotId: 3u, moduleSlotName: \"$Decal1;\", moduleSlotSize: 0u, hasInstalled: false, "
      "itemId: 4294967295u, sellPrice: 0, item: undefined, shopHasItems: false}, "
      "{moduleSlotId: 9u, moduleSlotName: \"$;\", moduleSlotSize: 0u, hasInstalled: false, "
      "itemId: 4294967295u, sellPrice: 0, item: undefined, shopHasItems: true}]";
  struct Case {
    uint32_t kind;
    const char* call;  // null: nothing sent
  };
  // Kinds 0 and 1 share a method. The last two check the first value past the pages and the
  // largest the type can hold.
  const Case cases[] = {
      {0, "Outfitting.SetShipLoadout({moduleData: "},
      {1, "Outfitting.SetShipLoadout({moduleData: "},
      {2, "Outfitting.SetShipLivery({liveryData: "},
      {3, nullptr},
      {0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The return value says whether a call was sent, so it must agree with the log in every case.
    EXPECT_EQ(UIData::SetShipLoadoutOrLivery(proxy_, ship, slots, c.kind), c.call != nullptr);
    // The elements bring their own square brackets, so only the argument object and the call are
    // closed here.
    const std::vector<std::string> expected = c.call != nullptr
                                                  ? std::vector<std::string>{std::string(c.call) + elements + "})"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(Received(), expected);
  }
}

TEST_F(ShipLoadoutTest, AShipWithoutModulesOrAnEmptyListSendsWhatItHas) {
  const GameObjectHandle bare = Make(nullptr, true);
  // This object is live but offers no module interface, while the next call has no object at all.
  // Both have one slot to list, so the refusal is due to the ship and not to an empty list.
  EXPECT_FALSE(UIData::SetShipLoadoutOrLivery(proxy_, bare, {{0, 1, 1, 0}}, 0));
  EXPECT_FALSE(UIData::SetShipLoadoutOrLivery(proxy_, GameObjectHandle(), {{0, 1, 1, 0}}, 2));
  EXPECT_TRUE(Received().empty());
  // A ship with modules and no slots listed: the call with an empty list.
  const GameObjectHandle ship = Make("LoadoutShip", true);
  EXPECT_TRUE(UIData::SetShipLoadoutOrLivery(proxy_, ship, {}, 2));
  // A null proxy is refused even with a good ship. The kind is 0 here, so a call that slipped
  // through would show up as SetShipLoadout beside the one livery call expected below.
  EXPECT_FALSE(UIData::SetShipLoadoutOrLivery(nullptr, ship, {}, 0));
  EXPECT_EQ(Received(), std::vector<std::string>{"Outfitting.SetShipLivery({liveryData: []})"});
}

}  // namespace ship_loadout_test
