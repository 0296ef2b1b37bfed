// The station services' module operations over live objects: which
// operation each entry's flags call, which entries and modules are
// skipped, and the rearm's slot order before its completion.
#include "game/frontend/station_module_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interfaces/ammo_store.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_service_completion.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Modules are created by the object system from raw bytes, so they reach the test's log through
// this pointer. It is set only between SetUp and TearDown.
std::vector<std::string>* gServiceCalls = nullptr;

// The tag in front tells which module was called: tag 'd' and "RepairFully" become
// "d:RepairFully".
void RecordServiceCall(char tag, const std::string& call) {
  gServiceCalls->push_back(std::string(1, tag) + ":" + call);
}

// A module: its tag byte, and (byte 1, when present) the interfaces it
// lacks: 'd' defence, 'h' health, 'a' ammunition, 'c' completion.
class ServicedModule final : public ComponentBase,
                             public IDefenceSystem,
                             public IModuleHealth,
                             public IAmmoStore,
                             public IModuleServiceCompletion {
 public:
  // Both bytes are read at once, so the component data must hold two; the fixture's Module passes
  // exactly that, with 0 for a module that lacks nothing.
  ServicedModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const char* bytes = static_cast<const char*>(data);
    tag_ = bytes[0];
    lacks_ = bytes[1];
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // An interface that is lacking is never registered, so a lookup on the object does not find it
    // although the class implements it. The byte does not change after construction, so clearing
    // takes out the same set that was registered.
    if (lacks_ != 'd') RegisterInterface<IDefenceSystem>(registry, this, clearing);
    if (lacks_ != 'h') RegisterInterface<IModuleHealth>(registry, this, clearing);
    if (lacks_ != 'a') RegisterInterface<IAmmoStore>(registry, this, clearing);
    if (lacks_ != 'c') RegisterInterface<IModuleServiceCompletion>(registry, this, clearing);
  }
  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  // std::to_string writes six decimals, which is why a full repair is expected as
  // "Repair(1.000000)".
  void Repair(float health) override { RecordServiceCall(tag_, "Repair(" + std::to_string(health) + ")"); }
  void SetDamageFraction(float fraction) override {
    RecordServiceCall(tag_, "SetDamageFraction(" + std::to_string(fraction) + ")");
  }
  // IModuleHealth.
  float GetRepairNeeded() const override { return 0.0f; }
  void RepairFully() override { RecordServiceCall(tag_, "RepairFully"); }
  // IAmmoStore: two slots.
  uint32_t SlotCount() const override { return 2; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return 0; }
  uint32_t GetCapacity(uint32_t) const override { return 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  // The slot number is recorded so that the test can check the order of the slots as well as their
  // number.
  void FillSlot(uint32_t slot) override { RecordServiceCall(tag_, "FillSlot(" + std::to_string(slot) + ")"); }
  uint32_t TotalRounds() const override { return 0; }
  // IModuleServiceCompletion.
  void OnServiceCompleted() override { RecordServiceCall(tag_, "Completed"); }

 private:
  char tag_ = '?';
  char lacks_ = 0;
};

// The ship's module list; entries are filled by the test.
class ServicedShip final : public ComponentBase, public IShipModuleList {
 public:
  ServicedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipModuleList>(registry, this, clearing);
  }
  void Add(const GameObjectHandle& module) override { modules.push_back(module); }
  void Remove(const GameObjectHandle&) override {}
  IHardpoint* GetHardpoint(int32_t) const override { return nullptr; }
  // The index must lie between 0 and Count() - 1. Entries may be empty handles or modules that are
  // not live, which the caller has to sort out.
  GameObjectHandle GetObject(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
  int32_t Count() const override { return static_cast<int32_t>(modules.size()); }
  std::vector<GameObjectHandle> modules;
};

class StationModuleServicesTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ObjectWorld::SetUp());
    gServiceCalls = &calls;
  }
  void TearDown() override {
    // The handles are dropped before the object world they point into is taken down.
    handles.clear();
    gServiceCalls = nullptr;
    ObjectWorld::TearDown();
  }
  // A module object; live unless asked otherwise.
  GameObjectHandle Module(char tag, char lacks = 0, bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>((std::string("Module") + tag).c_str()));
    const char data[2] = {tag, lacks};
    EXPECT_TRUE(prototypes_.back()->AddComponent("ServicedModule", data, 2));
    GameObjectHandle handle = Create(*prototypes_.back());
    // A module left asleep still has a set handle, so it differs from an empty entry and needs its
    // own check in the code under test.
    if (live) GoLive(handle);
    handles.push_back(handle);
    return handle;
  }
  void GoLive(const GameObjectHandle& handle) {
    GameObject::FromHandle(handle)->GoLive();
    // Going live takes passes of the object system; the expectation after it reports a module that
    // did not get there.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // The swap leaves the log empty, so the next Take returns just the calls made after this one.
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
  std::vector<GameObjectHandle> handles;
  ComponentType<ServicedModule> moduleType_{"ServicedModule", 8};
  ComponentType<ServicedShip> shipType_{"ServicedShip", 2};
};

TEST_F(StationModuleServicesTest, EachEntrysFlagsPickItsOperationAndEntriesShortOfGoingLiveAreSkipped) {
  const GameObjectHandle a = Module('a'), b = Module('b'), c = Module('c'), d = Module('d');
  const GameObjectHandle asleep = Module('z', 0, false);
  const GameObjectHandle noDefence = Module('n', 'd');
  // The first flag wins: b has both set and gets the same single repair as a. The second flag
  // alone clears the damage fraction, and neither flag means a full repair through the health
  // interface. The last three entries would each call something if their module were present, live
  // and equipped with the defence interface.
  const std::vector<StationModuleEntry> entries = {
      {a, true, false},
      {b, true, true},
      {c, false, true},
      {d, false, false},
      {GameObjectHandle(), true, false},
      {asleep, false, false},
      {noDefence, true, false},
  };
  StationModuleServices::ApplyModuleStateFlags(entries);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a:Repair(1.000000)", "b:Repair(1.000000)",
                                              "c:SetDamageFraction(0.000000)", "d:RepairFully"}));
  StationModuleServices::ApplyModuleStateFlags({});
  EXPECT_TRUE(Take().empty());
}

TEST_F(StationModuleServicesTest, TheSelectedModulesHaveEverySlotRefilledBeforeTheirCompletion) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
  const char byte = 0;
  ASSERT_TRUE(prototypes_.back()->AddComponent("ServicedShip", &byte, 1));
  const GameObjectHandle ship = Create(*prototypes_.back());
  GoLive(ship);
  handles.push_back(ship);
  // The cast down to the test's own class gives access to its public vector; it holds because
  // ServicedShip is the component that registered this interface.
  auto* list = static_cast<ServicedShip*>(ship.GetInterface<IShipModuleList>());
  ASSERT_NE(list, nullptr);
  // The positions matter below: w is 0, x is 1, s (asleep) is 2, u (no ammunition) is 3, v (no
  // completion) is 4, and the empty handle is 5.
  for (const GameObjectHandle& m :
       {Module('w'), Module('x'), Module('s', 0, false), Module('u', 'a'), Module('v', 'c'), GameObjectHandle()}) {
    list->Add(m);
  }

  // Every module but 'x': the one short of going live and the empty entry
  // are passed over; a module without a store is still completed.
  const auto notX = [&](const GameObjectHandle& m) { return m != list->modules[1]; };
  // The count of 3 stands for w, u and v. The selection also accepts s and the empty entry, so
  // they are left out by the function's own checks. v counts although it has no completion to
  // call.
  EXPECT_EQ(StationModuleServices::ApplyToWeaponSlots(ship, notX), 3u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"w:FillSlot(0)", "w:FillSlot(1)", "w:Completed", "u:Completed",
                                              "v:FillSlot(0)", "v:FillSlot(1)"}));

  // No selection, or no module list: nothing.
  EXPECT_EQ(StationModuleServices::ApplyToWeaponSlots(ship, nullptr), 0u);
  // The first entry is the module w, a live object without a module list, so it cannot serve as
  // the ship.
  EXPECT_EQ(StationModuleServices::ApplyToWeaponSlots(list->modules[0], notX), 0u);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
