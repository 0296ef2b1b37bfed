// The module list's status row gathered from a live module's interfaces,
// with the defaults of a module that lacks one.
#include <gtest/gtest.h>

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
#include "engine/ui/ui_value.h"
#include "frontend_fixture.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"

namespace module_status_row_test {

// The interfaces a fake module offers.
enum Face : uint32_t {
  // Each bit decides whether RegisterInterfaces publishes the matching interface, so one component
  // class can stand for modules that lack any of them.
  kItem = 1u << 0,
  kPower = 1u << 1,
  kDraw = 1u << 2,
  kHealth = 1u << 3,
  kPriority = 1u << 4,
};

// The answers of one FakeModule. By default only kItem is offered while state is already kOn, so a
// setup left without kPower shows what the row does when the interface is absent, not what it does
// with a module switched off.
struct ModuleSetup {
  uint32_t faces = kItem;
  ItemHandle item;
  uint64_t mask = 0;
  int32_t state = IModulePowerState::kOn;
  float draw = 0.0f;
  float health = 1.0f;
  uint32_t priority = 0;
};

// One component implements all five interfaces, but implementing one is not enough for a lookup to
// find it: only those registered under the faces mask are offered.
class FakeModule final : public ComponentBase,
                         public IModule,
                         public IModulePowerState,
                         public IPowerConsumer,
                         public IModuleHealth,
                         public IModulePriority {
 public:
  // The factory constructs the component from an owner and a block, leaving no argument for a
  // setup, so Module() parks it here just before creating the object. The constructor copies it
  // into s_, and later changes to next leave existing modules alone.
  static inline ModuleSetup next;
  FakeModule(GameObject* owner, const void* block) : ComponentBase(owner, block), s_(next) {}
  // Runs for both registering and clearing, with the flag passed through. The mask must be the
  // same in both runs so that what was registered is also what gets cleared; s_.faces is never
  // changed after construction.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (s_.faces & kItem) RegisterInterface<IModule>(registry, this, clearing);
    if (s_.faces & kPower) RegisterInterface<IModulePowerState>(registry, this, clearing);
    if (s_.faces & kDraw) RegisterInterface<IPowerConsumer>(registry, this, clearing);
    if (s_.faces & kHealth) RegisterInterface<IModuleHealth>(registry, this, clearing);
    if (s_.faces & kPriority) RegisterInterface<IModulePriority>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return s_.item; }
  uint64_t SlotCategoryMask() const override { return s_.mask; }
  int32_t State() const override { return s_.state; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  float Draw() const override { return s_.draw; }
  float BaseDraw() const override { return s_.draw; }
  PowerConsumerLink& Link() override { return link_; }
  // The complement of health, so the two answers agree: a health of 0.75 gives 0.25 still to
  // repair.
  float GetRepairNeeded() const override { return 1.0f - s_.health; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return s_.health; }
  uint32_t GetPriority() const override { return s_.priority; }

 private:
  ModuleSetup s_;
  PowerConsumerLink link_;
};

class ModuleStatusWorld : public items_test::ItemWorld {
 protected:
  // The order matters: the item pack is written before Build() so that the database holds "Drive",
  // and the context, the system and the factory follow in that order because each is built on the
  // one before it.
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(UIValuePool::Create(64));
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(items_test::Item("Drive", nullptr)));
    ASSERT_NO_FATAL_FAILURE(Build());
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  // Takes the world down in the reverse order of SetUp. The pool is checked for leaked values
  // before it is destroyed, and the symbol table is released after that.
  void TearDown() override {
    FakeModule::next = ModuleSetup();
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    // A failed ASSERT in SetUp returns early and TearDown still runs, so the system may not exist
    // yet. The passes give it time to act on the kills before the objects' prototypes and the
    // system itself are gone.
    if (system_ != nullptr) {
      for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    }
    objects_.clear();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    EXPECT_EQ(UIValuePool::LiveValues(), 0);
    UIValuePool::Destroy();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // Spawns a live module that answers with the given setup. Each call makes its own one-component
  // prototype, then creates the object, calls GoLive and runs passes until the handle reports
  // live. The object is recorded so that TearDown can kill it.
  GameObjectHandle Module(const ModuleSetup& setup) {
    FakeModule::next = setup;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    // The limit of 20 passes turns an object that never goes live into a failed expectation
    // instead of an endless loop.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(object.IsLive());
    objects_.push_back(object);
    return object;
  }

  // blocks_ and global_ are handed out by address to the context and the system, so they are
  // declared first and therefore destroyed after them.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  // Held by pointer so that a prototype keeps its address when the vector grows with the next
  // Module() call.
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  // The name must match the one Module() passes to AddComponent, since that string is all that
  // ties a prototype to FakeModule.
  ComponentType<FakeModule> moduleType_{"FakeModule", 8};
};

// Each case changes one aspect of the full setup, except the last, which offers only the item
// interface and so shows the defaults for draw, health, priority and power state.
TEST_F(ModuleStatusWorld, RowsGatherWhatTheModuleOffers) {
  const ItemHandle item = database_->FindItemByName("Drive");
  ModuleSetup drive;
  drive.faces = kItem | kPower | kDraw | kHealth | kPriority;
  drive.item = item;
  drive.mask = uint64_t{1} << 8;  // a frame shift drive: group 2
  drive.draw = 0.5f;
  drive.health = 0.75f;
  drive.priority = 3;
  ModuleSetup held = drive;
  held.state = IModulePowerState::kHeld;  // status 1: marked for repair
  held.mask = uint64_t{1} << 6;           // a hardpoint: group 0
  ModuleSetup off = drive;
  off.state = IModulePowerState::kOff;
  ModuleSetup bare;
  bare.item = item;
  bare.mask = uint64_t{1} << 12;  // any other category: group 1
  struct Case {
    const char* what;
    ModuleSetup setup;
    const char* expected;  // "#" stands for the item's name hash
  };
  // In these cases the row's state is 6 for kOn, 1 for kHeld, 2 for kOff and 0 without a power
  // interface. Only kOn gives isPowered and only kHeld gives isMarkedForRepair. hasPriority tells
  // a missing priority interface from a real priority of 0.
  const Case cases[] = {
      {"every interface", drive,
       "{callbackId: 4u, databaseId: #u, isPowered: true, isMarkedForRepair: false, powerUsage: 0.5, type: 2, "
       "health: 0.75, priority: 3u, hasPriority: true, state: 6u, slotSize: 2u, ammoData: \"&5/10\"}"},
      {"state 1", held,
       "{callbackId: 4u, databaseId: #u, isPowered: false, isMarkedForRepair: true, powerUsage: 0.5, type: 0, "
       "health: 0.75, priority: 3u, hasPriority: true, state: 1u, slotSize: 2u, ammoData: \"&5/10\"}"},
      {"switched off", off,
       "{callbackId: 4u, databaseId: #u, isPowered: false, isMarkedForRepair: false, powerUsage: 0.5, type: 2, "
       "health: 0.75, priority: 3u, hasPriority: true, state: 2u, slotSize: 2u, ammoData: \"&5/10\"}"},
      {"only an item", bare,
       "{callbackId: 4u, databaseId: #u, isPowered: false, isMarkedForRepair: false, powerUsage: 0, type: 1, "
       "health: 1, priority: 0u, hasPriority: false, state: 0u, slotSize: 2u, ammoData: \"&5/10\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.expected;
    // The name hash is known only at run time, so it replaces the single "#" in the expected text.
    expected.replace(expected.find('#'), 1, std::to_string(item.GetNameHash()));
    // The first two arguments, 4 and 2, come back as callbackId and slotSize, and the ammo text is
    // passed through unchanged; the other fields are gathered from the module.
    EXPECT_EQ(frontend_test::DescribeValue(UIData::MakeModuleStatusFor(4, 2, Module(c.setup), oStringA("&5/10"))),
              expected);
  }
  // A module that is not live answers nothing.
  EXPECT_EQ(frontend_test::DescribeValue(UIData::MakeModuleStatusFor(0, 1, GameObjectHandle(), oStringA())),
            "{callbackId: 0u, databaseId: 4294967295u, isPowered: false, isMarkedForRepair: false, powerUsage: 0, "
            "type: 1, health: 1, priority: 0u, hasPriority: false, state: 0u, slotSize: 1u, ammoData: \"\"}");
}

}  // namespace module_status_row_test
