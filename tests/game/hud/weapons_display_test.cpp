// The weapons panel's weapon ring and fire groups page over live module
// objects: which slots become weapons, their gunsight kinds and target
// markers, the order of the ring and of the rows, the section headers,
// when the rows go, and the current fire group with its timer.
#include "game/hud/weapons_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise_services.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace weapons_display_test {

// The kind comes from the whole bit value and not from a test of single bits, and the marker is
// then decided from that kind.
TEST(WeaponEntries, GunsightKindAndTargetMarkerFollowTheExactKindBits) {
  struct Case {
    bool hardpoint;
    uint32_t bits;
    bool noGunsight, unguided;
    int32_t kind;
    bool target;
  };
  // Values 1, 2, 4 and 1024 give kinds 0 to 3. The value 3 has the bits of both 1 and 2 yet gives
  // -1, the same result as a module marked as having no gunsight or one that is no hardpoint. Kind
  // 0 has a marker, kind 2 has one just when unguided, and kind 3 has none even when unguided.
  const Case cases[] = {
      {true, 1, false, false, 0, true},  {true, 2, false, false, 1, false},   {true, 4, false, false, 2, false},
      {true, 4, false, true, 2, true},   {true, 1024, false, true, 3, false}, {true, 3, false, false, -1, false},
      {true, 1, true, false, -1, false}, {false, 1, false, false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int32_t kind = WeaponEntries::GunsightKind(c.hardpoint, c.bits, c.noGunsight);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(WeaponEntries::HasTargetMarker(kind, c.bits, c.unguided), c.target);
  }
}

// A module: its status (category), hardpoint kind bits and item key.
class Module final : public ComponentBase, public IModuleStatus, public IHardpoint, public IModule {
 public:
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The flag is read at registration, so it must be set before the module is created. Changing
    // it later does not take the interface away from a module that has already registered it.
    if (withStatus) RegisterInterface<IModuleStatus>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  bool IsWorking() const override { return true; }
  int32_t GetHudCategory() const override { return category; }
  uint32_t GetKindBits() const override { return bits; }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&item); }
  uint64_t SlotCategoryMask() const override { return mask; }

  // Shared by all modules because the factory builds them from a prototype, which leaves a test no
  // instance to configure beforehand. TearDown puts it back to true so that the next test starts
  // with status again.
  static inline bool withStatus = true;
  int32_t category = 0;
  uint32_t bits = 1;
  uint64_t mask = 0;
  // Mutable so that the const GetItem can hand out a non-const pointer to it.
  mutable ItemEntry item;
};

// A rack the tests edit directly. Changing modules or ready tells no listener, so a test that
// wants the display to notice a changed module calls OnModulesChanged itself.
class Rack final : public IModuleProvider {
 public:
  uint32_t SlotCount() const override { return static_cast<uint32_t>(sizes.size()); }
  const ModuleSlotDefinition* SlotDefinition(uint32_t index) const override { return &definitions[index]; }
  // A slot without an entry in the map is an empty slot and gives a default handle, so tests can
  // leave gaps between fitted slots.
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    const auto it = modules.find(index);
    return it != modules.end() ? it->second : GameObjectHandle();
  }
  bool IsReady() const override { return ready; }
  // Duplicates are kept, which lets the listener count show whether a second Bind registered the
  // display twice.
  void AddListener(IModuleListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IModuleListener* listener) override { std::erase(listeners, listener); }
  // Copies sizes into the slot definitions, so it has to run after a test assigns sizes. Sizes
  // already given stay and missing ones become 1: with sizes empty, Resize(3) makes three slots of
  // size 1.
  void Resize(uint32_t count) {
    sizes.resize(count, 1);
    definitions.resize(count);
    for (uint32_t i = 0; i < count; ++i) definitions[i].largestClass = sizes[i];
  }

  std::vector<uint32_t> sizes;
  std::vector<ModuleSlotDefinition> definitions;
  std::map<uint32_t, GameObjectHandle> modules;
  std::vector<IModuleListener*> listeners;
  bool ready = true;
};

class Groups final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return current; }
  // One group at most is without weapons. The default of -1 matches no real group, so all of them
  // have weapons until a test sets empty.
  bool HasWeapons(int32_t group) const override { return group != empty; }
  uint32_t GetGroupCount() const override { return count; }
  // Gives predictable numbers that differ by slot: slot 2 yields 2 for group 0 and (1 + 2) % 3 = 0
  // for group 1, which appears in the expected rows as [2, 0].
  int32_t GetAssignment(uint32_t group, uint32_t slot) const override {
    return static_cast<int32_t>((group + slot) % 3);
  }
  int32_t current = 0;
  int32_t empty = -1;
  uint32_t count = 2;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

class WeaponsDisplayTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp returns from that function alone; the macro makes this
    // one stop too.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    const char byte = 0;
    prototype_ = std::make_unique<ObjectPrototype>("Module");
    // The component is found by its name, which type_ registers when the fixture is constructed,
    // before SetUp runs. Module makes no use of the data byte itself and just passes it to its
    // base.
    ASSERT_TRUE(prototype_->AddComponent("HudTestWeaponModule", &byte, 1));
    Open("InternalDataPanel");
    Open("HUDRing");
    // The proxies are fetched after both movies are opened, and the display is bound to them
    // below.
    const HudPanelProxies proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.internal, nullptr);
    ASSERT_NE(proxies.ring, nullptr);
    // The display gets pointers to the fixture's own rack, groups and control, so a test changes
    // what it sees by writing to those members.
    display_ = std::make_unique<WeaponsDisplay>(WeaponsDisplay::Sources{&rack_, &groups_, &control_});
    display_->Bind(proxies.internal, proxies.ring);
  }
  void TearDown() override {
    // The display goes first because it takes itself off the rack's listener list. The handles are
    // dropped next, while the object system still exists, and the rest follows in the reverse of
    // the order in SetUp.
    display_.reset();
    rack_.modules.clear();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    Module::withStatus = true;
    HudTest::TearDown();
  }
  // A live module in the slot.
  Module* Fit(uint32_t slot, int32_t category, uint32_t bits, uint32_t key) {
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject::FromHandle(handle)->GoLive();
    // Going live takes passes of the object system. The loop is bounded at 20, so an object that
    // does not get there fails the check below instead of hanging the run.
    for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(handle.IsLive());
    // The cast down from IModule holds because the prototype's one component is a Module.
    auto* module = static_cast<Module*>(handle.GetInterfacePlain<IModule>());
    // These fields are set after the object is live, which is early enough because the display is
    // updated later, in Step or ModuleLists.
    module->category = category;
    module->bits = bits;
    module->item.key = key;
    rack_.modules[slot] = handle;
    return module;
  }
  // One update's calls besides the module list (which has a test of its
  // own).
  std::vector<std::string> Step(float elapsed, size_t expected) {
    display_->Update(elapsed);
    std::vector<std::string> calls = Calls(expected);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The filter runs after Calls, so the result can be shorter than what Calls returned.
    std::erase_if(calls,
                  [](const std::string& call) { return call.rfind("InternalDataPanel.SetModuleList(", 0) == 0; });
    return calls;
  }
  // The counterpart of Step: it runs one update in the same way but keeps the module list calls
  // and drops the others.
  std::vector<std::string> ModuleLists(float elapsed) {
    display_->Update(elapsed);
    std::vector<std::string> calls = Calls(1);
    std::erase_if(calls,
                  [](const std::string& call) { return call.rfind("InternalDataPanel.SetModuleList(", 0) != 0; });
    return calls;
  }
  // The text of one weapon in the ring's call. The two durations are the same for all the modules
  // here; slot, item key and category are what vary.
  static std::string Weapon(int slot, int key, int category) {
    return "{id: " + std::to_string(slot) + "u, moduleItemId: " + std::to_string(key) +
           "u, deployDuration: 1.6, retractDuration: 0.7, weaponType: " + std::to_string(category) + "}";
  }

  ComponentType<Module> type_{"HudTestWeaponModule", 4};
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  Rack rack_;
  Groups groups_;
  Control control_;
  std::unique_ptr<WeaponsDisplay> display_;
};

// Slots 1, 3 and 4 stay empty and are skipped. The ring gets the slots as 0, 2, 5, 6, while the
// entries are sorted by size: 2 and 5 with size 3, then 0 and 6 with size 1, the lower slot first
// on a tie.
TEST_F(WeaponsDisplayTest, TheRingListsSlotsInOrderWhileTheRowsPutLargerSlotsFirst) {
  rack_.sizes = {1, 2, 3, 1, 1, 3, 1};
  rack_.Resize(7);
  Fit(0, 0, 2, 100);   // size 1
  Fit(2, 0, 2, 102);   // size 3
  Fit(5, 3, 1, 105);   // size 3
  Fit(6, 9, 16, 106);  // category 9: on the ring, in no row
  EXPECT_EQ(Step(0.0f, 1),
            (std::vector<std::string>{"HUDRing.SetWeapons([" + Weapon(0, 100, 0) + ", " + Weapon(2, 102, 0) + ", " +
                                      Weapon(5, 105, 3) + ", " + Weapon(6, 106, 9) + "])"}));
  std::vector<int32_t> order;
  for (const WeaponEntry& entry : display_->Entries()) order.push_back(entry.slot);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 5, 0, 6}));
  // Entry 1 is slot 5, whose kind bits of 1 give gunsight kind 0 and with it a target marker.
  EXPECT_EQ(display_->Entries()[1].gunsightKind, 0);
  EXPECT_TRUE(display_->Entries()[1].hasTargetMarker);

  // Showing page 2 makes the rows due. Type 0 entries are section headers and type 1 entries are
  // modules; the size order holds inside a section, so slot 5 comes after the smaller slot 0 of
  // the section before.
  display_->SetPage(2);
  EXPECT_EQ(Step(0.0f, 2),
            (std::vector<std::string>{
                "InternalDataPanel.SetFireGroups([{type: 0, label: \"$INT_PANEL_firegroup_beam_weapons;\"}, "
                "{type: 1, slotIndex: 2u, moduleItemId: 102u, groups: [2, 0], slotSize: 3u}, "
                "{type: 1, slotIndex: 0u, moduleItemId: 100u, groups: [0, 1], slotSize: 1u}, "
                "{type: 0, label: \"$INT_PANEL_firegroup_projectile_weapons;\"}, "
                "{type: 1, slotIndex: 5u, moduleItemId: 105u, groups: [2, 0], slotSize: 3u}])",
                "InternalDataPanel.SetActiveFireGroup(0)"}));
  EXPECT_TRUE(Step(0.0f, 0).empty()) << "once per visit";
  display_->RefreshFireGroups();
  EXPECT_EQ(Step(0.0f, 1).size(), 1u) << "again after a refresh";
  display_->SetPage(1);
  EXPECT_TRUE(Step(0.0f, 0).empty()) << "not on another page";
}

TEST_F(WeaponsDisplayTest, SectionsShowOnlyWithAModuleAndModulesWithoutStatusAreLeftOut) {
  rack_.Resize(3);
  Fit(0, 12, 0, 7);  // an interdictor: a utility
  Fit(1, 11, 0, 8);  // a shield: a utility too
  // The first two modules have registered their status by now, so this affects just the third,
  // which is then missing from both the ring and the rows.
  Module::withStatus = false;
  Fit(2, 0, 2, 9);
  display_->SetPage(2);
  const std::vector<std::string> calls = Step(0.0f, 3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "HUDRing.SetWeapons([" + Weapon(0, 7, 12) + ", " + Weapon(1, 8, 11) + "])");
  // Both slots have size 1, yet slot 1 comes before slot 0, so the slot number alone does not
  // order rows of equal size. The beam and projectile headers are absent because no listed module
  // belongs to them.
  EXPECT_EQ(calls[1],
            "InternalDataPanel.SetFireGroups([{type: 0, label: \"$INT_PANEL_firegroup_utility;\"}, "
            "{type: 1, slotIndex: 1u, moduleItemId: 8u, groups: [1, 2], slotSize: 1u}, "
            "{type: 1, slotIndex: 0u, moduleItemId: 7u, groups: [0, 1], slotSize: 1u}])");
}

TEST_F(WeaponsDisplayTest, ARackThatIsNotReadySendsEmptyRowsUntilItIs) {
  rack_.Resize(1);
  Fit(0, 0, 2, 1);
  rack_.ready = false;
  display_->SetPage(2);
  // The ring gets nothing while the rack is not ready. The empty rows are sent again on the next
  // update because they are still due, but the active group is not repeated.
  EXPECT_EQ(Step(0.0f, 2), (std::vector<std::string>{"InternalDataPanel.SetFireGroups([])",
                                                     "InternalDataPanel.SetActiveFireGroup(0)"}));
  EXPECT_EQ(Step(0.0f, 1), (std::vector<std::string>{"InternalDataPanel.SetFireGroups([])"}));
  rack_.ready = true;
  const std::vector<std::string> calls = Step(0.0f, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("HUDRing.SetWeapons(", 0), 0u);
  EXPECT_EQ(calls[1].rfind("InternalDataPanel.SetFireGroups([{type: 0", 0), 0u);
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(rack_.listeners.size(), 1u);
  rack_.listeners[0]->OnModulesChanged();
  EXPECT_EQ(Step(0.0f, 2).size(), 2u) << "a module change makes both again";
  const HudPanelProxies proxies = GetHudPanelProxies(*this);
  display_->Bind(proxies.internal, proxies.ring);
  EXPECT_EQ(rack_.listeners.size(), 1u) << "binding again listens once";
  display_.reset();
  EXPECT_TRUE(rack_.listeners.empty()) << "the display stops listening when it goes";
}

// The cases run in order on one display, and each starts from the state the one before it left.
// The ring counts groups from 1, so group 1 is sent as 2, whereas SetActiveFireGroup on the panel
// counts from 0. The second argument is the warning.
TEST_F(WeaponsDisplayTest, TheCurrentGroupAndTheEmptyGroupWarningGoToTheRing) {
  rack_.Resize(0);
  struct Case {
    const char* what;
    int32_t group;
    bool deployed;
    float elapsed;
    std::vector<std::string> calls;
    float timer;
  };
  // A change while stowed starts the timer at 5, and that update's own 0.1 is not taken off; the
  // next takes 1.5 and leaves 3.5. Deployed hardpoints set it to 0, and the last case shows that a
  // group change does not restart it while they are out.
  const Case cases[] = {
      {"group 0 and no warning: nothing yet", 0, false, 0.1f, {}, 0.0f},
      {"group 0 to 1 stowed", 1, false, 0.1f, {"HUDRing.SetCurrentFiregroup(2, false)"}, 5.0f},
      {"the timer runs down", 1, false, 1.5f, {}, 3.5f},
      {"deploying with an empty group warns", 1, true, 0.1f, {"HUDRing.SetCurrentFiregroup(2, true)"}, 0.0f},
      {"a group with weapons ends the warning", 0, true, 0.1f, {"HUDRing.SetCurrentFiregroup(1, false)"}, 0.0f},
  };
  groups_.empty = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    groups_.current = c.group;
    control_.hardpointsDeployed = c.deployed;
    std::vector<std::string> ring;
    for (const std::string& call : Step(c.elapsed, c.calls.size() + 1)) {
      // Other calls made by the same update, such as those for the weapon ring, are not what this
      // test compares.
      if (call.rfind("HUDRing.SetCurrentFiregroup", 0) == 0) ring.push_back(call);
    }
    EXPECT_EQ(ring, c.calls);
    EXPECT_FLOAT_EQ(display_->FireGroupTimer(), c.timer);
  }
}

// The mask decides whether and where a module is listed: bit 6 gives type 0, bit 12 gives type 1,
// and slot 1 keeps the default mask of 0 and gets no row. Rows follow slot order, not size, so
// slot 0 with size 2 precedes slot 2 with size 3.
TEST_F(WeaponsDisplayTest, TheModuleListGoesOnceAfterBindingAndOnEveryUpdateOfPageOne) {
  rack_.sizes = {2, 1, 3};
  rack_.Resize(3);
  Module* gun = Fit(0, 0, 0x40, 100);
  gun->mask = uint64_t{1} << 6;  // a hardpoint: panel group 0
  Fit(1, 0, 2, 101);             // no category: not listed
  Module* shield = Fit(2, 11, 0, 102);
  shield->mask = uint64_t{1} << 12;  // any other: group 1
  const std::string row0 =
      "{callbackId: 0u, databaseId: 100u, isPowered: false, isMarkedForRepair: false, powerUsage: 0, type: 0, "
      "health: 1, priority: 0u, hasPriority: false, state: 0u, slotSize: 2u, ammoData: \"\"}";
  const std::string row2 =
      "{callbackId: 2u, databaseId: 102u, isPowered: false, isMarkedForRepair: false, powerUsage: 0, type: 1, "
      "health: 1, priority: 0u, hasPriority: false, state: 0u, slotSize: 3u, ammoData: \"\"}";
  const std::vector<std::string> list{"InternalDataPanel.SetModuleList([" + row0 + ", " + row2 + "], 0, 0)"};
  // A rack that is not ready sends nothing and keeps the list due.
  rack_.ready = false;
  EXPECT_TRUE(ModuleLists(0.0f).empty());
  rack_.ready = true;
  // No page has been set yet, so this list is the one owed since Bind; the next update shows that
  // it is sent once.
  EXPECT_EQ(ModuleLists(0.0f), list);
  EXPECT_TRUE(ModuleLists(0.0f).empty());
  // Page 1 shown: every update, changed or not; another page: none.
  display_->SetPage(WeaponsDisplay::kModuleListPage);
  EXPECT_EQ(ModuleLists(0.0f), list);
  EXPECT_EQ(ModuleLists(0.0f), list);
  display_->SetPage(WeaponsDisplay::kFireGroupsPage);
  EXPECT_TRUE(ModuleLists(0.0f).empty());
}

}  // namespace weapons_display_test
