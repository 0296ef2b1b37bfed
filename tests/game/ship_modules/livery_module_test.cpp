// Paint job and decal modules: which livery call a slot's category makes,
// the decal index counted over the ship's pure decal slots, the wait for
// the livery item's data, the streaming priority, and what a shut down,
// Keep and Reapply do with the livery on the ship.
#include "game/ship_modules/livery_module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/streaming/stream_request_set.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/priority_location.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/ship_module.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace livery_module_test {

// Runs the real LiveryModuleComponent on module objects attached to a fake ship that writes down
// the livery calls it receives. The module's own item comes from the real item database through
// Part, while the livery item it names is looked up in the globally registered database, which is
// the fake Liveries unless StandInItems says otherwise. RunPass on the object system takes objects
// live and kills them, whereas Frame runs the hub the component updates from, so the two are
// stepped separately. A test makes the ship and its slots first and the module second, because the
// module reads its slot's category from the ship while going live.
constexpr uint64_t kPaint = LiveryModuleComponent::kPaintJobBit;
constexpr uint64_t kDecal = LiveryModuleComponent::kDecalBit;
// A category bit that is neither paint job nor decal. Added to a decal slot, it keeps that slot
// out of the decal count.
constexpr uint64_t kOther = uint64_t{1} << 3;

// The ship: its livery calls in order, its slots (category masks and the
// module objects they hold) and its model's priority.
class Ship final : public ComponentBase, public IShipLivery, public IModuleProvider, public IPriorityLocation {
 public:
  static constexpr const char* kClassName = "LiveryTestShip";
  // Read by the constructor, so a test has to change it before MakeShip. SetUp puts it back to
  // true for the next test.
  static inline bool withLivery = true;
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data), livery_(withLivery) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Tests the copy taken at construction, so registering and clearing agree even if the static
    // changes in between.
    if (livery_) RegisterInterface<IShipLivery>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IPriorityLocation>(registry, this, clearing);
  }
  // IShipLivery
  void ApplyDefaultPaintJob(bool atOnce) override { calls.push_back("default paint " + std::to_string(atOnce)); }
  void ApplyPaintJob(const char* slot, const char* paintJob, bool atOnce) override {
    // The flag prints as 0 or 1, giving for example "paint 01 PaintJob_StandIn 0" for a call with
    // atOnce false.
    calls.push_back(std::string("paint ") + slot + " " + paintJob + " " + std::to_string(atOnce));
  }
  void ApplyDefaultDecal(uint32_t slot, bool atOnce) override {
    calls.push_back("default decal " + std::to_string(slot) + " " + std::to_string(atOnce));
  }
  void ApplyDecal(uint32_t slot, const char* placement, const char* decal, bool atOnce) override {
    calls.push_back("decal " + std::to_string(slot) + " " + placement + " " + decal + " " + std::to_string(atOnce));
  }
  // IModuleProvider
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  // An index past the last slot has no category, the same answer as an empty mask.
  uint64_t SlotCategoryMask(uint32_t index) const override { return index < slots.size() ? slots[index] : 0; }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    // Looks up without inserting, so asking about an empty slot gives an empty handle and leaves
    // the map as it was.
    const auto it = held.find(index);
    return it != held.end() ? it->second : GameObjectHandle();
  }
  // IPriorityLocation
  oVector4 GetPriorityPosition() const override { return oVector4::Zero(); }
  oVector4 GetPriorityVelocity() const override { return oVector4::Zero(); }
  float GetPriority() const override { return priority; }

  std::vector<std::string> calls;
  std::vector<uint64_t> slots;
  std::map<uint32_t, GameObjectHandle> held;
  float priority = 0.25f;

 private:
  bool livery_;
};

// The module object's record: its item (by name from the real database,
// "" for none) and its slot, which it takes in the ship's rack when it is
// attached.
class Part final : public ComponentBase, public IModule {
 public:
  static constexpr const char* kClassName = "LiveryTestPart";
  static inline IItemDatabase* database = nullptr;
  // The data text already carries the item name, so the slot travels through this static. It must
  // be set before the object is created.
  static inline uint32_t nextSlot = 0;
  Part(GameObject* owner, const void* data) : ComponentBase(owner, data), slot_(nextSlot) {
    const char* name = static_cast<const char*>(data);
    // An empty name leaves the handle empty, which is how a test gets a module without an item.
    if (name != nullptr && name[0] != '\0') item_ = database->FindItem(name);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  void OnAttached() override {
    // The part offers no IModuleProvider itself, so the lookup gives the parent ship. A module
    // made without a ship would fail here.
    auto* ship = static_cast<Ship*>(LookupInterface<IModuleProvider>());
    ship->held[slot_] = GetOwnerHandle();
  }
  ItemHandle GetItem() const override { return item_; }
  // Read from the ship at each call, not stored, so the slots must be filled in before the module
  // is made.
  uint64_t SlotCategoryMask() const override {
    const auto* ship = static_cast<const Ship*>(LookupInterface<IModuleProvider>());
    return ship->SlotCategoryMask(slot_);
  }

 private:
  ItemHandle item_;
  uint32_t slot_;
};

// The livery items: a data unit whose load state and stream requests the
// test sets.
class Unit final : public ItemDataUnit {
 public:
  // Counts uses without ever deleting: the unit is a member of the fixture, and TearDown checks
  // that the count came back to 0.
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  // Null until a test sets streams, so by default the module has no request set to give a priority
  // to.
  StreamRequestSet* EnsureStreamRequests() override { return streams ? &requests : nullptr; }
  bool loaded = true;
  bool streams = false;
  int uses = 0;
  oStringA path = oStringA("Win32/Items/StandInLivery/Data");
  StreamRequestSet requests;
};

struct Liveries final : IItemDatabase {
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  // Goes through FindItem, so a lookup by name is recorded whichever of the two functions is
  // called.
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    const auto it = items.find(name);
    // Only names that are found are recorded; PaintJob_Unknown leaves no trace. The list is
    // mutable because the lookup is const.
    if (it != items.end()) lookups.push_back(name);
    return it != items.end() ? ItemHandle::FromEntry(it->second) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  std::map<std::string, ItemEntry*> items;
  mutable std::vector<std::string> lookups;
};

// A fitting record with a livery record of three texts (null for "").
std::string LiveryFittable(const std::string& item, const char* scheme, const char* livery) {
  // An empty text is written as a null element, not as an empty string.
  const auto text = [](const char* t) { return t[0] != '\0' ? "<Text>" + std::string(t) + "</Text>" : "<Null/>"; };
  return items_test::Item(item, nullptr) +
         module_items_test::Fittable(item, {{ModuleItemLayout::kLiveryRecord,
                                             "<Block>" + text(scheme) + text(livery) + "<Text>SKU</Text></Block>"}});
}

class LiveryModuleTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // The other item set is only pointed to, by its root path; otherwise a small pack is written,
    // which has to happen before Build.
    if (StandInItems()) {
      NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    } else {
      WritePack(
          "Win32/Items/Modules_Instance",
          items_test::Pack(LiveryFittable("StandInPaint", "01", "PaintJob_StandIn") +
                           LiveryFittable("StandInDecal", "Nose", "Decal_StandIn") +
                           LiveryFittable("StandInLost", "02", "PaintJob_Unknown") +
                           items_test::Item("StandInBare", nullptr) + module_items_test::Fittable("StandInBare", {})));
    }
    ASSERT_NO_FATAL_FAILURE(Build());
    // Part keeps using the real database even when the livery lookup is served by the fake one
    // below.
    Part::database = database_.get();
    Ship::withLivery = true;
    for (const char* name : {"PaintJob_StandIn", "Decal_StandIn"}) {
      // std::map does not move its elements when it grows, so the entry addresses stored below
      // stay valid. Both liveries share one data unit, so a single flag holds up either.
      entries_[name].name = oStringA(name);
      entries_[name].dataUnit = &unit_;
      liveries_.items[name] = &entries_[name];
    }
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    // This is the database the component finds for its livery item. The registrations come before
    // StartObjects so that the objects can look them up.
    global_.Register(InterfaceIdFor<IItemDatabase>(),
                     StandInItems() ? static_cast<IItemDatabase*>(database_.get()) : &liveries_);
    StartObjects();
  }
  void TearDown() override {
    StopObjects();
    // Checked after the objects are gone, since a live module holds the unit. A count other than 0
    // means a reference was leaked or released twice.
    EXPECT_EQ(unit_.uses, 0);
    ItemWorld::TearDown();
  }
  // The stand-in item set in place of the test's own items and liveries.
  virtual bool StandInItems() const { return false; }
  void MakeShip(std::vector<uint64_t> slots) {
    ship_ = Live("LiveryShip", {{Ship::kClassName, ""}});
    // Set once the ship is live but before any module exists to read the slots.
    ShipOf().slots = std::move(slots);
  }
  // The module object in a slot, started going live.
  GameObjectHandle MakeModule(const char* item, uint32_t slot) {
    Part::nextSlot = slot;
    module_ = Live("LiveryModule", {{Part::kClassName, item}, {LiveryModuleComponent::kClassName, ""}}, ship_);
    return module_;
  }
  void ShutDown(const GameObjectHandle& module) {
    // The kill takes effect during the passes, and the component's calls to restore the defaults
    // come with it.
    module.KillObject(0);
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  }
  // Subscribers receive a pointer to the time step, which lives until Run returns.
  void Frame(float dt = 0.1f) { hub_.Run(&dt); }
  Ship& ShipOf() { return *static_cast<Ship*>(ship_.GetInterfacePlain<IModuleProvider>()); }
  LiveryModuleComponent& Livery() {
    // Finds the component through an interface it answers for; valid only after MakeModule or
    // another assignment to module_.
    return *static_cast<LiveryModuleComponent*>(module_.GetInterfacePlain<ILiveryKeep>());
  }

  SubscriberHub hub_;
  Liveries liveries_;
  Unit unit_;
  std::map<std::string, ItemEntry> entries_;
  ComponentType<Ship> shipType_{Ship::kClassName, 4};
  ComponentType<Part> partType_{Part::kClassName, 8};
  ComponentType<LiveryModuleComponent> liveryType_{LiveryModuleComponent::kClassName, 8, 1,
                                                   LiveryModuleComponent::kClassKey};
  GameObjectHandle ship_, module_;
};

TEST_F(LiveryModuleTest, TheSlotsCategoryPicksThePaintJobOrTheDecalAndItsIndex) {
  struct Case {
    const char* name;
    std::vector<uint64_t> slots;
    uint32_t slot;
    const char* item;
    // The calls expected by the time the module is live, and below them the ones its shut down
    // makes, both compared exactly and in order.
    std::vector<std::string> applied;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"paint job", {kOther, kPaint}, 1, "StandInPaint", {"paint 01 PaintJob_StandIn 0"}, {"default paint 0"}},
      {"both bits are a paint job",
       {kPaint | kDecal},
       0,
       "StandInPaint",
       {"paint 01 PaintJob_StandIn 0"},
       {"default paint 0"}},
      // Slots 0 and 2 are pure decal slots (0 empty); slot 1 also has
      // another bit and slot 4 comes after the module's.
      {"third decal slot",
       {kDecal, kDecal | kOther, kDecal, kDecal, kDecal},
       3,
       "StandInDecal",
       {"decal 2 Nose Decal_StandIn 0"},
       {"default decal 2 0"}},
      {"first decal slot",
       {kDecal, kDecal},
       0,
       "StandInDecal",
       {"decal 0 Nose Decal_StandIn 0"},
       {"default decal 0 0"}},
      // Only the decal bit of the upper word counts.
      {"another upper bit", {uint64_t{1} << 34}, 0, "StandInDecal", {}, {}},
      {"neither", {kOther}, 0, "StandInPaint", {}, {}},
      // A livery item the database does not know: applied all the same.
      {"unknown livery item", {kPaint}, 0, "StandInLost", {"paint 02 PaintJob_Unknown 0"}, {"default paint 0"}},
      // The shut down takes a paint job off whenever the module has an item.
      {"no livery record", {kPaint}, 0, "StandInBare", {}, {"default paint 0"}},
      {"no item", {kPaint}, 0, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ship for each case, so its list of calls starts empty and the decal count sees no
    // slots of an earlier case.
    MakeShip(c.slots);
    const GameObjectHandle module = MakeModule(c.item, c.slot);
    ASSERT_TRUE(module.IsLive());
    EXPECT_EQ(ShipOf().calls, c.applied);
    Frame();
    EXPECT_EQ(ShipOf().calls, c.applied) << "applied once only";
    // Cleared so that the comparison after the shut down sees the removal alone.
    ShipOf().calls.clear();
    ShutDown(module);
    EXPECT_EQ(ShipOf().calls, c.removed);
  }
}

TEST_F(LiveryModuleTest, TheModuleWaitsForTheLiveryItemsDataAndStreamsItAtTheShipsPriority) {
  // Has to be set before the module is made, or it would go live within Live's own passes.
  unit_.loaded = false;
  MakeShip({kPaint});
  const GameObjectHandle module = MakeModule("StandInPaint", 0);
  EXPECT_FALSE(module.IsLive());
  EXPECT_TRUE(ShipOf().calls.empty());
  ReadinessReporter reporter(true);
  // Asked directly, in addition to the passes, to get at the text the component gives for its
  // wait.
  EXPECT_FALSE(Livery().ReadinessPhase2(reporter));
  // rfind from position 0 tests for a prefix, so the reporter may add more text behind it.
  EXPECT_EQ(std::string(reporter.Text().Text()).rfind("Waiting for ItemData PaintJob_StandIn", 0), 0u)
      << reporter.Text().Text();
  EXPECT_EQ(liveries_.lookups, std::vector<std::string>{"PaintJob_StandIn"}) << "looked up once";
  unit_.loaded = true;
  // Nothing tells the module that the data has arrived; it asks again during the passes.
  for (int i = 0; i < 20 && !module.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(module.IsLive());
  EXPECT_EQ(ShipOf().calls, std::vector<std::string>{"paint 01 PaintJob_StandIn 0"});
  EXPECT_GT(unit_.uses, 0) << "the livery's data is held";
  // Switched on only now, so the request set gets its value from the frame below. The priority
  // moves from 0.25 to 0.75 to show that the ship's current value is passed on.
  unit_.streams = true;
  ShipOf().priority = 0.75f;
  Frame();
  EXPECT_EQ(unit_.requests.Input(), 0.75f);
  ShutDown(module);
}

TEST_F(LiveryModuleTest, KeepLeavesTheLiveryOnTheShipAndReapplyPutsItOnAgain) {
  MakeShip({kDecal});
  const GameObjectHandle module = MakeModule("StandInDecal", 0);
  ASSERT_TRUE(module.IsLive());
  ShipOf().calls.clear();
  // Only marks the livery to be put on again; the call to the ship waits for the next Frame.
  Livery().Reapply();
  EXPECT_TRUE(ShipOf().calls.empty()) << "at the next update";
  Frame();
  // The first frame uses up the request, so the second must not apply the decal again.
  Frame();
  EXPECT_EQ(ShipOf().calls, std::vector<std::string>{"decal 0 Nose Decal_StandIn 0"});
  ShipOf().calls.clear();
  // Comes before the kill; without it the shut down would call "default decal 0 0".
  Livery().Keep();
  ShutDown(module);
  EXPECT_TRUE(ShipOf().calls.empty());
}

TEST_F(LiveryModuleTest, AShipWithoutLiveryStillHasItsModulesGoLive) {
  // Set before MakeShip, because the ship decides in its constructor whether to offer IShipLivery.
  Ship::withLivery = false;
  MakeShip({kPaint});
  const GameObjectHandle module = MakeModule("StandInPaint", 0);
  ASSERT_TRUE(module.IsLive());
  // With no livery to call, the module still counts as applied, so it does not hold up going live.
  EXPECT_TRUE(Livery().IsApplied());
  Frame();
  ShutDown(module);
  EXPECT_TRUE(ShipOf().calls.empty());
}

// The stand-in paint job: its module object waits for the stand-in livery
// item's data and then paints the ship with it.
class StandInLiveryTest : public LiveryModuleTest {
 protected:
  // SetUp can call this override because the test object is fully constructed by then.
  bool StandInItems() const override { return true; }
};

TEST_F(StandInLiveryTest, TheStandInPaintJobPaintsTheShipOnceItsLiveryItemIsLoaded) {
  const ModuleItemRecord record(database_->FindItem("StandInPaintJob"));
  // Checks the item itself first: its category must be the one given to the slot below.
  EXPECT_EQ(record.CategoryMask(), kPaint);
  MakeShip({kPaint});
  Part::nextSlot = 0;
  module_ =
      Live("LiveryModule", {{Part::kClassName, "StandInPaintJob"}, {LiveryModuleComponent::kClassName, ""}}, ship_);
  // Live runs system passes alone. Here each round also runs one item world frame, so that the
  // real load can move on, and 50 rounds bound the wait.
  for (int i = 0; i < 50 && !module_.IsLive(); ++i) {
    Frames(1);
    system_->RunPass(0.016f);
  }
  ASSERT_TRUE(module_.IsLive());
  EXPECT_TRUE(Livery().LiveryData().IsLoaded());
  EXPECT_EQ(ShipOf().calls, std::vector<std::string>{"paint 01 PaintJob_StandInShip_Police_Concord 0"});
  ShutDown(module_);
  // The earlier paint call is still in the list, so only the last entry is compared.
  EXPECT_EQ(ShipOf().calls.back(), "default paint 0");
}

}  // namespace livery_module_test
