// A ship's module rack between two machines over loopback: the ship is A's,
// B holds its copy. The modules A's rack makes reach B, where each copy
// takes its place in B's rack through SetSlotModule (with its item, which
// crosses as its key), and a swap on A reaches B with no frame in which B's
// slot is empty.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_rack.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"
#include "tests/support/wait_until.h"

namespace rack_two_machines_test {

using namespace ModuleItemLayout;

// Bit 6, so 0x40 or 64. The items' category mask and the slots' categoryLow both use it, which is
// what makes the items fit the slots.
constexpr uint32_t kHardpoint = 1u << 6;

// The ship's item on either machine.
class TwinHull final : public ComponentBase, public ISpaceShip {
 public:
  TwinHull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  // Looked up by name on each call. Both machines read the one database, so A's ship and B's copy
  // report the same item.
  ItemHandle GetShipItem() const override { return database->FindItem("ShipA"); }
  // Static because the constructor receives only an owner and a data pointer. SetUp fills it
  // before any ship is made.
  static inline IItemDatabase* database = nullptr;
};

// Every lookup finds nothing, so no loadout, default prototype or hit layout comes from tables.
// The slots' defaultModule and the items' kPrototypeName have to be enough to fill the rack.
class NoTables final : public IModuleTables {
 public:
  const ModuleLoadoutRecord* FindLoadout(const char*) const override { return nullptr; }
  const char* DefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindHitLayout(const char*) const override { return nullptr; }
};

struct OnlineFlow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  bool IsOnline() const override { return true; }
};

// STUN and TURN are off because both machines sit on the loopback address and need no outside
// server to find each other.
NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine: its transport, objects and services.
struct Side {
  // The order matters: ids get their block source before any object is made, the global services
  // are registered before the factory is built, and the factory becomes the context's resolver
  // before the session is joined. From then on a copy arriving from the other machine can be
  // built.
  Side(uint64_t idBase, IItemDatabase* items, IModuleTables* tables, IMainGameFlow* flow, IPrototypeSource* source)
      : transport(Loopback()), blocks(idBase) {
    // 0x7F000001 is 127.0.0.1.
    transport.SetBindAddress(0x7F000001u);
    // Kept in a field because gtest's ASSERT macros can't be used in a constructor. SetUp checks
    // it for both machines.
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    global.Register(InterfaceIdFor<IItemDatabase>(), items);
    global.Register(InterfaceIdFor<IModuleTables>(), tables);
    global.Register(InterfaceIdFor<IMainGameFlow>(), flow);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory.get()));
    context.SetFactoryResolver(factory.get());
    // Both machines pass the same id and name, which makes this one shared session.
    session = context.FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  // Takes down in reverse of use: objects are killed first, the system runs a few passes while
  // factory, session and transport still exist, and then the handles and the session go. The
  // factory holds a reference to the system, so it is reset before it.
  ~Side() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  // Null until this machine has a live copy of the ship, which on B takes some frames, so callers
  // check for it. The cast holds because the ship prototype has only two components, and TwinHull
  // registers nothing but ISpaceShip, so the provider found is the rack.
  ModuleRack* RackOf(ObjectId ship) {
    const GameObjectHandle copy = context.FindRecord(ship);
    return copy.IsLive() ? static_cast<ModuleRack*>(copy.GetInterfacePlain<IModuleProvider>()) : nullptr;
  }

  bool started = false;
  oNet2::Transport transport;
  // The context keeps a pointer to this, so it is declared before the context and destroyed after
  // it.
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  // Objects this machine made and must kill on the way out. Only A's list gets an entry, its ship;
  // B's stays empty.
  std::vector<GameObjectHandle> objects;
};

// The fixture is also the prototype source of both factories, so B builds its copies from the same
// ship_ and module_ that A used.
class RackTwoMachines : public items_test::ItemWorld, public IPrototypeSource {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Joins a plain item with its fitting data. For "Laser" and 2 that is category mask 64, class
    // 2 and prototype "TwinModule", so either item makes the same kind of module.
    auto fittable = [](const char* name, uint32_t moduleClass) {
      return items_test::Item(name, nullptr) +
             module_items_test::Fittable(name, {{kCategoryMask, "<U32>" + std::to_string(kHardpoint) + "</U32>"},
                                                {kClass, "<U32>" + std::to_string(moduleClass) + "</U32>"},
                                                {kPrototypeName, "<Text>TwinModule</Text>"}});
    };
    // Classes 2 and 1 both lie in the slots' range of 1 to 3, so either item fits either slot.
    // ShipA gets no fitting data; it is only what TwinHull returns.
    WritePack("Win32/Items/Twins_Instance",
              items_test::Pack(fittable("Laser", 2) + fittable("Small", 1) + items_test::Item("ShipA", nullptr)));
    // A fatal failure inside Build returns only from Build, so it is checked here to stop SetUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(Build());
    TwinHull::database = database_.get();

    ResourceArena* arena = ResourceArena::Get();
    ASSERT_NE(arena, nullptr);
    slots_ = static_cast<ModuleSlotDefinition*>(arena->Allocate(2 * sizeof(ModuleSlotDefinition)));
    // Arena memory is raw. Zeroing it gives each slot field that the loop below doesn't set a
    // known value.
    std::memset(static_cast<void*>(slots_), 0, 2 * sizeof(ModuleSlotDefinition));
    const char* names[2] = {"Hardpoint1", "Hardpoint2"};
    for (uint32_t i = 0; i < 2; ++i) {
      slots_[i].name = Ptr32<const char>(Text(names[i]));
      slots_[i].categoryLow = kHardpoint;
      slots_[i].smallestClass = 1;
      slots_[i].largestClass = 3;
      // Both slots default to Laser, so the test first waits for "Laser" in both slots on both
      // machines.
      slots_[i].defaultModule = Ptr32<const char>(Text("Laser"));
    }
    definition_ = {};
    definition_.slots = Ptr32<const ModuleSlotDefinition>(slots_);
    definition_.slotCount = 2;
    ship_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(ship_.AddComponent("TwinHull"));
    ASSERT_TRUE(ship_.AddComponentByKey(ModuleRack::kClassKey, &definition_, sizeof definition_));
    const ModuleComponent::Definition module{0, 0};
    module_.SetRoleValues(kRoleOwner, kRoleReadOnly);
    ASSERT_TRUE(module_.AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module));

    IItemDatabase* items = database_.get();
    // The two machines draw ids from different bases, so an object made on one isn't mistaken for
    // one made on the other.
    a_ = std::make_unique<Side>(0x0000000200000000ull, items, &tables_, &flow_, this);
    b_ = std::make_unique<Side>(0x0000000300000000ull, items, &tables_, &flow_, this);
    ASSERT_TRUE(a_->started && b_->started);
    // Each side has to add the other. This comes after both transports have started, since each
    // one's local address is read here.
    a_->session.AddMachine(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
    b_->session.AddMachine(b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address));

    // A's ship joins the session before it is set up, so that the modules
    // its rack makes join it too.
    const GameObjectHandle ship = a_->factory->CreateFromPrototype(ship_, false, GameObjectHandle());
    ASSERT_TRUE(ship.IsSet());
    a_->session.AddObject(ship);
    a_->objects.push_back(ship);
    GameObject::FromHandle(ship)->GoLive();
    // The same id finds the ship on A and its copy on B.
    shipId_ = ship.GetId();
  }
  // Both machines hold the item database's pointer, so they go before ItemWorld takes its world
  // down.
  void TearDown() override {
    b_.reset();
    a_.reset();
    ItemWorld::TearDown();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&ship_, &module_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  // Copies the terminator too: "Laser" takes 6 bytes. The definitions point at these copies, not
  // at the literals.
  char* Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  // One frame on both machines: item data loads, the racks run their
  // update, letters cross.
  void Frame() {
    Frames(1);
    // The racks update before the pumps, so a module A's rack makes in this frame can be sent in
    // the same frame. B's rack is skipped until its copy of the ship is live.
    for (Side* side : {a_.get(), b_.get()}) {
      if (ModuleRack* rack = side->RackOf(shipId_)) rack->Update();
    }
    a_->Pump();
    b_->Pump();
  }
  // Tests the condition before the first frame and again after each one, so a condition with side
  // effects sees the state between every two frames. Returns false once kHangGuard has passed, and
  // the caller turns that into a failure with Describe.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      // Gives loopback packets time to arrive instead of spinning through frames.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Gives "-" both for a missing rack and for an empty slot, so callers needn't tell them apart.
  static std::string ItemIn(ModuleRack* rack, uint32_t slot) {
    ItemHandle item;
    return rack != nullptr && rack->ItemInSlot(slot, &item) ? item.GetName().Text() : "-";
  }
  bool BothFilled(const char* first, const char* second) {
    ModuleRack* onA = a_->RackOf(shipId_);
    ModuleRack* onB = b_->RackOf(shipId_);
    return ItemIn(onA, 0) == first && ItemIn(onA, 1) == second && ItemIn(onB, 0) == first && ItemIn(onB, 1) == second;
  }

  // What each machine holds, for a failure's message.
  std::string Describe() {
    std::string text;
    for (Side* side : {a_.get(), b_.get()}) {
      const GameObjectHandle ship = side->context.FindRecord(shipId_);
      ModuleRack* rack = side->RackOf(shipId_);
      text += std::string(side == a_.get() ? "A" : "B") + ": ship state " +
              std::to_string(ship.IsSet() ? ship.GetState() : -1) + ", slots " + ItemIn(rack, 0) + " " +
              ItemIn(rack, 1);
      for (uint32_t slot = 0; rack != nullptr && slot < 2; ++slot) {
        // The id comes from A's rack for both machines. B's part of the text therefore shows how
        // far its copy of A's module has come, even while B's slot is still empty; -1 means B has
        // no record of it.
        const GameObjectHandle module = side->context.FindRecord(
            a_->RackOf(shipId_) != nullptr ? a_->RackOf(shipId_)->ModuleInSlot(slot).GetId() : 0);
        text +=
            ", module " + std::to_string(slot) + " state " + std::to_string(module.IsSet() ? module.GetState() : -1);
      }
      text += "; ";
    }
    return text;
  }

  NoTables tables_;
  OnlineFlow flow_;
  ModuleSlotDefinition* slots_ = nullptr;
  ModuleRackDefinition definition_{};
  ObjectPrototype ship_{"TwinShip"};
  ObjectPrototype module_{"TwinModule"};
  // The component types are members, so they exist before SetUp adds components by name or key and
  // until after TearDown has destroyed the objects.
  ComponentType<TwinHull> hullType_{"TwinHull", 4};
  ComponentType<ModuleRack> rackType_{ModuleRack::kClassName, 4, FixedPool::kUnlimitedBlocks, ModuleRack::kClassKey};
  ComponentType<ModuleComponent> moduleType_{ModuleComponent::kClassName, 16, FixedPool::kUnlimitedBlocks,
                                             ModuleComponent::kClassKey};
  std::unique_ptr<Side> a_;
  std::unique_ptr<Side> b_;
  ObjectId shipId_ = 0;
};

// Waits for the default fill, checks that both racks name the same modules, then swaps slot 1 on A
// and watches B's slot after each frame until the old copy is gone.
TEST_F(RackTwoMachines, ThePeersRackFillsFromTheModuleCopiesAndFollowsASwapWithoutAnEmptyFrame) {
  ASSERT_TRUE(PumpUntil([&] { return BothFilled("Laser", "Laser"); })) << Describe();
  ModuleRack* onA = a_->RackOf(shipId_);
  ModuleRack* onB = b_->RackOf(shipId_);
  // B's slots hold the copies of A's modules, which B has no authority over.
  for (uint32_t slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(onB->ModuleInSlot(slot).GetId(), onA->ModuleInSlot(slot).GetId()) << slot;
    EXPECT_TRUE(onA->ModuleInSlot(slot).HasLocalAuthority());
    EXPECT_FALSE(onB->ModuleInSlot(slot).HasLocalAuthority());
  }

  // Noted before the swap, since afterwards the slot no longer leads to the old module.
  const ObjectId old = onA->ModuleInSlot(1).GetId();
  const GameObjectHandle swapped = onA->ReplaceModule(1, database_->FindItem("Small"), false, false);
  ASSERT_TRUE(swapped.IsSet());
  // Between frames B's slot always holds a module: the old copy until the
  // new one has taken its place.
  std::vector<std::string> emptyFrames;
  // The condition records as well as tests. It also waits for the old copy to die on B, so the
  // watch covers the frames in which its removal could empty the slot.
  ASSERT_TRUE(PumpUntil([&] {
    if (ItemIn(b_->RackOf(shipId_), 1) == "-") emptyFrames.push_back(Describe());
    return BothFilled("Laser", "Small") && !b_->context.FindRecord(old).IsLive();
  })) << Describe();
  // gtest evaluates the streamed message only on failure, when the list has a first entry.
  EXPECT_TRUE(emptyFrames.empty()) << emptyFrames.size() << " frames with B's slot empty, first: " << emptyFrames[0];
  EXPECT_EQ(b_->RackOf(shipId_)->ModuleInSlot(1).GetId(), swapped.GetId());
  EXPECT_FALSE(a_->context.FindRecord(old).IsLive());
}

}  // namespace rack_two_machines_test
