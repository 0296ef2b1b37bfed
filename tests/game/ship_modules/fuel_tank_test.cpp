/*
 * Runs the fuel tank component in a live object world against a fake fuel manager on the ship and
 * a fake module component that supplies the item. SetUp writes an item pack, builds the database
 * from it and publishes it before any object is made. Tank() then creates a module object under a
 * ship, and the tank takes its capacity from the item and announces itself to the manager. What
 * the manager is told lands in static lists, which the tests read and the fixture empties around
 * each test.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/fuel_tank_component.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

using module_items_test::Fittable;

// The ship's fuel manager: records what tanks ask of it.
class Manager final : public ComponentBase, public IFuelManager {
 public:
  Manager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  float FuelAmount() const override { return 0.0f; }
  // Each call is kept, so a list of size 1 also shows that the tank announced itself once and not
  // repeatedly.
  void SetActiveTank(const GameObjectHandle& tank) override { active.push_back(tank); }
  void RemoveTank(const GameObjectHandle& tank, float amount, float p1, float p2) override {
    removed.push_back({tank, amount, p1, p2});
  }
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  struct Removal {
    GameObjectHandle tank;
    float amount, p1, p2;
  };
  // Static because the components are built from their type names and the tests hold no pointer to
  // the manager; the records also outlast the object that made them.
  static std::vector<GameObjectHandle> active;
  static std::vector<Removal> removed;
};
std::vector<GameObjectHandle> Manager::active;
std::vector<Manager::Removal> Manager::removed;

// The module component: the item named in its data.
class Module final : public ComponentBase, public IModule {
 public:
  // The data is the text given beside the component's name in Live(), here an item name such as
  // "Tank". The lookup happens during construction, so the database pointer must be set before the
  // first module is created.
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  static IItemDatabase* database;

 private:
  ItemHandle item_;
};
IItemDatabase* Module::database = nullptr;

class FuelTankTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using namespace ModuleItemLayout;
    // "Tank" carries a capacity but no fuel properties, so the 0.5 and 3 that a new tank reports
    // have to come from the "ValueFuel" item.
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("ValueFuel", nullptr) +
                               Fittable("ValueFuel", {{kFuelProperties, "<Block><F32>0.5</F32><F32>3</F32></Block>"}}) +
                               items_test::Item("Tank", nullptr) +
                               Fittable("Tank", {{kFuelCapacity, "<Block><F32>16</F32></Block>"}}) +
                               items_test::Item("Empty", nullptr) +
                               Fittable("Empty", {{kFuelCapacity, "<Block><F32>0</F32></Block>"}})));
    // A fatal failure inside Build() returns from Build() alone; this wrapper ends SetUp as well,
    // before the database pointer is used.
    ASSERT_NO_FATAL_FAILURE(Build());
    Module::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
    Manager::active.clear();
    Manager::removed.clear();
  }
  // Undoes SetUp in reverse: the recorded handles are dropped while the object system still runs,
  // and the objects stop before the item world beneath them goes.
  void TearDown() override {
    Manager::active.clear();
    Manager::removed.clear();
    StopObjects();
    ItemWorld::TearDown();
  }
  static FuelTankComponent* TankOf(const GameObjectHandle& object) {
    // The downcast holds because FuelTankComponent is the class behind IFuelTank in these objects.
    // A null interface stays null through the cast, which is what the callers' null checks rely
    // on.
    return static_cast<FuelTankComponent*>(object.GetInterfacePlain<IFuelTank>());
  }
  GameObjectHandle Ship() { return Live("Ship", {{"Manager", ""}}); }
  GameObjectHandle Tank(const GameObjectHandle& ship, const char* item = "Tank") {
    return Live("TankModule", {{"Module", item}, {FuelTankComponent::kClassName, ""}}, ship);
  }

  ComponentType<Manager> managerType_{"Manager", 2};
  ComponentType<Module> moduleType_{"Module", 4};
  ComponentType<FuelTankComponent> tankType_{FuelTankComponent::kClassName, 4};
};

TEST(FuelTankClass, TheKeyIsTheHashOfTheClassName) {
  EXPECT_EQ(ClassKeyOf(FuelTankComponent::kClassName), FuelTankComponent::kClassKey);
}

TEST_F(FuelTankTest, ANewTankStartsFullWithValueFuelAndBecomesTheManagersActiveTank) {
  const GameObjectHandle ship = Ship();
  const GameObjectHandle tank = Tank(ship);
  ASSERT_TRUE(tank.IsLive());
  FuelTankComponent* t = TankOf(tank);
  ASSERT_NE(t, nullptr);
  // The level is a fraction of the capacity, so the fuel is 1.0 × 16 = 16.
  EXPECT_EQ(t->GetLevel(), 1.0f);
  EXPECT_EQ(t->GetCapacity(), 16.0f);
  EXPECT_EQ(t->GetFuel(), 16.0f);
  EXPECT_EQ(t->GetFuelProperty1(), 0.5f);
  EXPECT_EQ(t->GetFuelProperty2(), 3.0f);
  EXPECT_TRUE(t->IsRegistered());
  ASSERT_EQ(Manager::active.size(), 1u);
  EXPECT_EQ(Manager::active[0], tank);
}

TEST_F(FuelTankTest, WithoutAFuelManagerTheTankWaitsForIt) {
  const GameObjectHandle loose = Tank(GameObjectHandle());
  EXPECT_FALSE(loose.IsLive());
  EXPECT_TRUE(Manager::active.empty());
}

TEST_F(FuelTankTest, ConsumingAddingAndSettingKeepTheLevelInRangeAndBlendByAmount) {
  FuelTankComponent* t = TankOf(Tank(Ship()));
  ASSERT_NE(t, nullptr);
  // Amounts are divided by the capacity: 4 / 16 takes 0.25 off the level. The 100 asked for next
  // exceeds the 12 left and stops at 0.
  t->ConsumeFuel(4.0f);
  EXPECT_EQ(t->GetLevel(), 0.75f);
  t->ConsumeFuel(100.0f);
  EXPECT_EQ(t->GetLevel(), 0.0f);
  // Adding to an empty tank takes the added fuel's properties exactly.
  t->AddFuel(8.0f, 2.0f, 4.0f);
  EXPECT_EQ(t->GetLevel(), 0.5f);
  EXPECT_EQ(t->GetFuelProperty1(), 2.0f);
  EXPECT_EQ(t->GetFuelProperty2(), 4.0f);
  // Topping up past full clamps the level but still blends: 8 of 2 and 16 of 5.
  t->AddFuel(16.0f, 5.0f, 4.0f);
  EXPECT_EQ(t->GetLevel(), 1.0f);
  // (8 × 2 + 16 × 5) / 24 = 4. The blend weighs all 16 units offered, not the 8 that fit, which
  // would give 3.5.
  EXPECT_FLOAT_EQ(t->GetFuelProperty1(), 4.0f);

  t->SetLevel(1.5f, 0.0f);
  EXPECT_EQ(t->GetLevel(), 1.0f);
  // Unlike SetLevel, the raw setter stores the value without clamping it.
  t->SetLevelRaw(1.5f);
  EXPECT_EQ(t->GetLevel(), 1.5f);

  // With infinite fuel the level can still be set, but consuming leaves it alone: 8 of 16 would
  // otherwise bring 0.5 down to 0. GetFuel ignores the level and reports FLT_MAX.
  t->SetInfiniteFuel(true);
  t->SetLevel(0.5f, 0.0f);
  t->ConsumeFuel(8.0f);
  EXPECT_EQ(t->GetLevel(), 0.5f);
  EXPECT_EQ(t->GetFuel(), FLT_MAX);
}

// A capacity of 0 and a blend of nothing into nothing would divide by 0:
// level and properties stay.
TEST_F(FuelTankTest, AZeroCapacityAndAnEmptyBlendChangeNothing) {
  FuelTankComponent* t = TankOf(Tank(Ship(), "Empty"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCapacity(), 0.0f);
  t->ConsumeFuel(1.0f);
  t->AddFuel(1.0f, 9.0f, 9.0f);
  EXPECT_EQ(t->GetLevel(), 1.0f);
  t->AddFuel(-1.0f, 7.0f, 7.0f);  // current 0 + amount -1
  EXPECT_TRUE(std::isfinite(t->GetFuelProperty1()));

  FuelTankComponent* full = TankOf(Tank(Ship()));
  full->ConsumeFuel(16.0f);
  full->AddFuel(0.0f, 7.0f, 7.0f);  // current + amount = 0
  // Still the ValueFuel figure, not the 7 that was offered with an amount of 0.
  EXPECT_EQ(full->GetFuelProperty1(), 0.5f);
  EXPECT_EQ(full->GetLevel(), 0.0f);
}

TEST_F(FuelTankTest, AGoingTankHandsItsFuelToTheManager) {
  const GameObjectHandle ship = Ship();
  const GameObjectHandle tank = Tank(ship);
  TankOf(tank)->ConsumeFuel(6.0f);
  GameObject::FromHandle(tank)->Kill(0);
  // The tank reports during a pass after Kill, not within the call. The limit of 20 passes lets a
  // missing report fail at the size check instead of looping forever.
  for (int i = 0; i < 20 && Manager::removed.empty(); ++i) system_->RunPass(0.016f);
  ASSERT_EQ(Manager::removed.size(), 1u);
  EXPECT_EQ(Manager::removed[0].tank, tank);
  // 16 - 6 = 10. The fractions involved, 6 / 16 and 10 / 16, are exact in binary, so plain
  // equality works.
  EXPECT_EQ(Manager::removed[0].amount, 10.0f);
  EXPECT_EQ(Manager::removed[0].p1, 0.5f);
  EXPECT_EQ(Manager::removed[0].p2, 3.0f);
}

}  // namespace
