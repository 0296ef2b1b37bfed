// The fuel manager on a ship object with a tank module: the frame's drain
// through the consumers, refills from the tank, docking, authority and
// unlimited fuel, refuelling and adding fuel, state restored before a tank
// is there, tank changes and the fuel mass entry.
#include "game/kinematics/fuel_manager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_docking.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace fuel_manager_test {

// A tank module's fuel: capacity, level and the two fuel properties, with
// the last level change's rate.
class Tank final : public ComponentBase, public IFuelTank {
 public:
  Tank(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFuelTank>(registry, this, clearing);
  }
  float GetFuel() const override { return capacity * level; }
  float GetCapacity() const override { return capacity; }
  void ConsumeFuel(float amount) override { level -= amount / capacity; }
  float GetFuelProperty1() const override { return factor; }
  void SetFuelProperty1(float value) override { factor = value; }
  float GetFuelProperty2() const override { return secondary; }
  void SetFuelProperty2(float value) override { secondary = value; }
  void SetLevel(float value, float changeRate) override {
    level = value;
    rate = changeRate;
  }
  float GetLevel() const override { return level; }
  void SetLevelRaw(float value) override { level = value; }
  void AddFuel(float amount, float property1, float property2) override {
    added.push_back({amount, property1, property2});
    level += amount / capacity;
  }
  void AddFuelOfItem(const ItemHandle& item, float amount) override {
    itemFuel.push_back({item.GetName().Text(), amount});
  }
  void SetInfiniteFuel(bool) override {}
  float capacity = 100.0f, level = 1.0f, factor = 1.0f, secondary = 1.0f, rate = -1.0f;
  struct Added {
    float amount, property1, property2;
  };
  std::vector<Added> added;
  std::vector<std::pair<std::string, float>> itemFuel;
};

// The ship: its control (the start flag is unlimited fuel), docking state
// and mass registry.
class Ship final : public ComponentBase, public IShipControl, public IShipDocking, public IShipMass {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) { startFlag = unlimitedNext; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IShipMass>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  float GetMass(int32_t mask) const override {
    float sum = 0.0f;
    for (const MassEntry& e : entries) sum += (e.categoryMask & mask) != 0 ? e.mass : 0.0f;
    return sum;
  }
  MassTicketRef AddMassEntry(float mass, int32_t mask) override {
    entries.push_back({this, mask, static_cast<int32_t>(entries.size()), mass});
    return MassTicketRef(nullptr, &entries.back());
  }
  bool RemoveMassEntry(int32_t) override { return true; }
  void Notify(int32_t value) override { notices.push_back(value); }
  bool landed = false;
  std::vector<MassEntry> entries = std::vector<MassEntry>();
  std::vector<int32_t> notices;
  static bool unlimitedNext;
};
bool Ship::unlimitedNext = false;

// A consumer that asks for a fixed quantity a frame (what is available at
// most) and notes what it saw.
class Burner final : public IFuelBurner {
 public:
  explicit Burner(float want) : want_(want) {}
  float Burn(float dt, float available) override {
    seen.push_back({dt, available});
    return want_ < available ? want_ : available;
  }
  std::vector<std::pair<float, float>> seen;

 private:
  float want_;
};

class FuelManagerTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using namespace ModuleItemLayout;
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(items_test::Item("Fuel3", nullptr) +
                               module_items_test::Fittable(
                                   "Fuel3", {{kFuelProperties, "<Block><F32>3</F32><F32>5</F32></Block>"}})));
    ASSERT_NO_FATAL_FAILURE(Build());
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    entries_.reserve(8);
    StartObjects();
    Ship::unlimitedNext = false;
  }
  void TearDown() override {
    StopObjects();
    ItemWorld::TearDown();
  }
  // A live ship with a manager of reservoir capacity 10 and its live tank.
  void MakeShip(float capacity = 10.0f) {
    tankObject_ = Live("TankModule", {{"Tank", ""}});
    tank_ = static_cast<Tank*>(tankObject_.GetInterfacePlain<IFuelTank>());
    const float definition[3] = {0.0f, 0.0f, capacity};
    ship_ = Live(
        "Ship", {{"Ship", ""},
                 {FuelManager::kClassName, std::string(reinterpret_cast<const char*>(definition), sizeof definition)}});
    manager_ = static_cast<FuelManager*>(ship_.GetInterfacePlain<IFuelManager>());
    shipPart_ = static_cast<Ship*>(ship_.GetInterfacePlain<IShipControl>());
    ASSERT_NE(manager_, nullptr);
    EXPECT_FALSE(ship_.IsLive());  // waits for its main tank
    manager_->SetActiveTank(tankObject_);
    for (int i = 0; i < 20 && !ship_.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(ship_.IsLive());
  }

  ComponentType<Tank> tankType_{"Tank", 4};
  ComponentType<Ship> shipType_{"Ship", 4};
  ComponentType<FuelManager> managerType_{FuelManager::kClassName, 4};
  std::vector<MassEntry> entries_;
  GameObjectHandle tankObject_, ship_;
  Tank* tank_ = nullptr;
  Ship* shipPart_ = nullptr;
  FuelManager* manager_ = nullptr;
};

TEST_F(FuelManagerTest, DrainsComeOutOfTheReservoirWhichRefillsFromTheTank) {
  struct Case {
    const char* what;
    float tankFuel;
    float draw;
    float reservoirAfter;
    float tankAfter;
  };
  // Reservoir 10 at factor 1, half full.
  for (const Case& c : {Case{"refilled from a full tank", 100.0f, 8.0f, 0.7f, 90.0f},
                        Case{"the tank holds less than one reservoir", 4.0f, 8.0f, 0.1f, 0.0f},
                        Case{"more than reservoir and tank hold", 4.0f, 20.0f, 0.0f, 0.0f},
                        Case{"within the reservoir", 100.0f, 2.0f, 0.3f, 100.0f}}) {
    StopObjects();
    StartObjects();
    MakeShip();
    tank_->level = c.tankFuel / tank_->capacity;
    manager_->SetState(tank_->level, 1.0f, 1.0f, 0.5f, 1.0f);
    Burner burner(c.draw);
    manager_->AddBurner(&burner);
    manager_->Update(0.5f);
    EXPECT_NEAR(manager_->GetReservoirFraction(), c.reservoirAfter, 1e-5f) << c.what;
    EXPECT_NEAR(tank_->GetFuel(), c.tankAfter, 1e-4f) << c.what;
    ASSERT_EQ(burner.seen.size(), 1u);
    EXPECT_NEAR(burner.seen[0].second, 5.0f + c.tankFuel, 1e-4f) << c.what;
    const float drained = c.draw < 5.0f + c.tankFuel ? c.draw : 5.0f + c.tankFuel;
    EXPECT_NEAR(manager_->GetDrainRate(), drained / 0.5f, 1e-4) << c.what;
    manager_->RemoveBurner(&burner);
  }
}

TEST_F(FuelManagerTest, NothingDrainsWithoutTimeWhileDockedOrUnlimited) {
  MakeShip();
  Burner burner(3.0f);
  manager_->AddBurner(&burner);
  manager_->AddBurner(&burner);
  manager_->Update(0.0f);
  EXPECT_TRUE(burner.seen.empty());
  EXPECT_EQ(manager_->GetDrainRate(), 0.0);
  shipPart_->landed = true;
  manager_->Update(0.1f);
  EXPECT_TRUE(burner.seen.empty());
  EXPECT_EQ(manager_->GetReservoirFraction(), 1.0f);
  shipPart_->landed = false;
  // Added twice, asked twice with what is left; removed, both go.
  manager_->Update(0.1f);
  ASSERT_EQ(burner.seen.size(), 2u);
  EXPECT_NEAR(burner.seen[1].second, burner.seen[0].second - 3.0f, 1e-4f);
  EXPECT_NEAR(manager_->GetReservoirFraction(), 0.4f, 1e-5f);
  manager_->RemoveBurner(&burner);
  manager_->Update(0.1f);
  EXPECT_EQ(burner.seen.size(), 2u);
  // A reservoir factor of 0 drains at rate 0, not an infinite one.
  manager_->SetState(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
  Burner tankOnly(1.0f);
  manager_->AddBurner(&tankOnly);
  manager_->Update(0.1f);
  EXPECT_EQ(manager_->GetDrainRate(), 0.0);
  // An unset (negative) factor gives the reservoir nothing to take: the
  // drain ends, leaving the reservoir as it was.
  manager_->SetState(1.0f, 1.0f, 1.0f, 0.5f, -1.0f);
  manager_->Update(0.1f);
  EXPECT_EQ(manager_->GetReservoirFraction(), 0.5f);
  manager_->RemoveBurner(&tankOnly);

  StopObjects();
  StartObjects();
  Ship::unlimitedNext = true;
  MakeShip();
  EXPECT_TRUE(manager_->IsUnlimited());
  EXPECT_EQ(manager_->FuelAmount(), FuelManager::kUnlimited);
  Burner big(50.0f);
  manager_->AddBurner(&big);
  manager_->Update(0.1f);
  EXPECT_EQ(manager_->GetReservoirFraction(), 1.0f);
  EXPECT_EQ(tank_->GetFuel(), 100.0f);
  manager_->RemoveBurner(&big);
}

TEST_F(FuelManagerTest, RefuelAndAddFuelFillReservoirThenTank) {
  MakeShip();
  const ItemHandle fuel = database_->FindItem("Fuel3");
  ASSERT_FALSE(fuel.IsEmpty());
  // Half-full reservoir at factor 1, tank at a quarter with factors 1 and 1.
  manager_->SetState(0.25f, 1.0f, 1.0f, 0.5f, 1.0f);
  // An item without fuel factors refuels nothing.
  manager_->Refuel(ItemHandle());
  EXPECT_EQ(manager_->GetReservoirFraction(), 0.5f);
  EXPECT_EQ(tank_->level, 0.25f);
  manager_->Refuel(fuel);
  EXPECT_EQ(manager_->GetReservoirFraction(), 1.0f);
  EXPECT_NEAR(manager_->ReservoirFactor(), 2.0f, 1e-6f);
  EXPECT_NEAR(tank_->factor, 0.75f * 3.0f + 0.25f, 1e-6f);
  EXPECT_NEAR(tank_->secondary, 0.75f * 5.0f + 0.25f, 1e-6f);
  EXPECT_EQ(tank_->level, 1.0f);
  EXPECT_EQ(tank_->rate, 0.01f);
  // Adding: 4 of room in the reservoir, 30 in the tank; the rest is dropped.
  manager_->SetState(0.7f, 1.0f, 1.0f, 0.6f, 1.0f);
  manager_->AddFuel(fuel, 50.0f);
  EXPECT_NEAR(manager_->GetReservoirFraction(), 1.0f, 1e-6f);
  ASSERT_EQ(tank_->itemFuel.size(), 1u);
  EXPECT_EQ(tank_->itemFuel[0].first, "Fuel3");
  EXPECT_NEAR(tank_->itemFuel[0].second, 30.0f, 1e-4f);
  EXPECT_NEAR(manager_->GetTotalFuel(), 0.7f * 100.0f + 10.0f, 1e-4f);
}

TEST_F(FuelManagerTest, SetFuelLevelReachesOnlyALiveMainTank) {
  // Before any main tank is chosen the level goes nowhere.
  tankObject_ = Live("TankModule", {{"Tank", ""}});
  tank_ = static_cast<Tank*>(tankObject_.GetInterfacePlain<IFuelTank>());
  const float definition[3] = {0.0f, 0.0f, 10.0f};
  ship_ = Live("Ship",
               {{"Ship", ""}, {FuelManager::kClassName, std::string(reinterpret_cast<const char*>(definition), 12)}});
  IFuelManager* manager = ship_.GetInterfacePlain<IFuelManager>();
  ASSERT_NE(manager, nullptr);
  manager->SetFuelLevel(0.0f, 0.01f);
  EXPECT_EQ(tank_->level, 1.0f);
  EXPECT_EQ(tank_->rate, -1.0f);

  // The live main tank takes the level and its rate as given, an empty
  // tank (the emergency refill's start) included.
  manager->SetActiveTank(tankObject_);
  for (int i = 0; i < 20 && !ship_.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(ship_.IsLive());
  const struct { float level, rate; } cases[] = {{0.0f, 0.01f}, {0.6f, 0.25f}, {1.0f, 0.0f}};
  for (const auto& c : cases) {
    manager->SetFuelLevel(c.level, c.rate);
    EXPECT_EQ(tank_->level, c.level);
    EXPECT_EQ(tank_->rate, c.rate);
    EXPECT_NEAR(manager->GetMainTankFraction(), c.level, 1e-6f);
  }
}

TEST_F(FuelManagerTest, StateRestoredBeforeATankWaitsForTheNextOne) {
  tankObject_ = Live("TankModule", {{"Tank", ""}});
  tank_ = static_cast<Tank*>(tankObject_.GetInterfacePlain<IFuelTank>());
  const float definition[3] = {0.0f, 0.0f, 10.0f};
  ship_ = Live("Ship",
               {{"Ship", ""}, {FuelManager::kClassName, std::string(reinterpret_cast<const char*>(definition), 12)}});
  manager_ = static_cast<FuelManager*>(ship_.GetInterfacePlain<IFuelManager>());
  ASSERT_NE(manager_, nullptr);
  // Without a tank: no tank figures, outputs left as they are.
  EXPECT_EQ(manager_->GetMainTankFraction(), 0.0f);
  EXPECT_EQ(manager_->ActiveTankCapacity(), 0.0f);
  float fraction = -7.0f, capacity = -7.0f, reservoir = -7.0f;
  manager_->GetState(&fraction, &capacity, nullptr, nullptr, &reservoir, nullptr);
  EXPECT_EQ(fraction, -7.0f);
  EXPECT_EQ(capacity, -7.0f);
  EXPECT_EQ(reservoir, 1.0f);
  // Pending: fraction 0.3 and secondary 4 reach the tank; a factor below 0
  // is not applied, and the reservoir factor (unset) comes from the tank.
  manager_->SetState(0.3f, -1.0f, 4.0f, 0.5f, -1.0f);
  tank_->factor = 2.0f;
  manager_->SetActiveTank(tankObject_);
  EXPECT_EQ(tank_->level, 0.3f);
  EXPECT_EQ(tank_->factor, 2.0f);
  EXPECT_EQ(tank_->secondary, 4.0f);
  EXPECT_EQ(manager_->ReservoirFactor(), 2.0f);
  for (int i = 0; i < 20 && !ship_.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(ship_.IsLive());
  EXPECT_NEAR(manager_->FuelAmount(), 10.0f * 0.5f * 2.0f + 30.0f * 2.0f, 1e-4f);
  // The ship's fuel mass follows the tank.
  manager_->Update(0.1f);
  auto* ship = static_cast<Ship*>(ship_.GetInterfacePlain<IShipControl>());
  EXPECT_NEAR(ship->GetMass(kMassFuel), 30.0f, 1e-4f);
  EXPECT_FALSE(ship->notices.empty());
}

TEST_F(FuelManagerTest, ARemovedPreviousTankHandsOverWhatFitsAndTheMainTankIsDropped) {
  MakeShip();
  const GameObjectHandle second = Live("TankModule2", {{"Tank", ""}});
  auto* newTank = static_cast<Tank*>(second.GetInterfacePlain<IFuelTank>());
  newTank->level = 0.8f;
  manager_->SetActiveTank(second);
  EXPECT_EQ(manager_->PreviousMainTank(), tankObject_);
  // 50 reported, 20 of room.
  manager_->RemoveTank(tankObject_, 50.0f, 2.0f, 3.0f);
  ASSERT_EQ(newTank->added.size(), 1u);
  EXPECT_NEAR(newTank->added[0].amount, 20.0f, 1e-4f);
  EXPECT_EQ(newTank->added[0].property1, 2.0f);
  EXPECT_FALSE(manager_->PreviousMainTank().IsSet());
  // Another handle changes nothing; the main tank's removal drops it.
  manager_->RemoveTank(tankObject_, 5.0f, 1.0f, 1.0f);
  EXPECT_EQ(newTank->added.size(), 1u);
  manager_->RemoveTank(second, 0.0f, 1.0f, 1.0f);
  EXPECT_FALSE(manager_->GetFuelTank().IsSet());
  EXPECT_EQ(manager_->ActiveTankCapacity(), 0.0f);
}

// The fuel available is read through the main tank the manager names now:
// after a swap the new tank's, after its removal or its end the reservoir's
// alone, and once a tank is set again that tank's.
TEST_F(FuelManagerTest, TheFuelAvailableFollowsTheMainTankAcrossSwapsRemovalAndItsEnd) {
  MakeShip();
  // Reservoir 10 at factor 1 (taken from the first tank) and 100 of fuel.
  EXPECT_NEAR(manager_->FuelAmount(), 110.0f, 1e-4f);
  const GameObjectHandle second = Live("TankModule2", {{"Tank", ""}});
  auto* other = static_cast<Tank*>(second.GetInterfacePlain<IFuelTank>());
  other->level = 0.25f;
  other->factor = 2.0f;
  const struct {
    const char* what;
    std::function<void()> step;
    float available;
  } cases[] = {
      {"swapped to the second tank", [&] { manager_->SetActiveTank(second); }, 10.0f + 25.0f * 2.0f},
      {"the first tank again", [&] { manager_->SetActiveTank(tankObject_); }, 110.0f},
      {"the main tank removed", [&] { manager_->RemoveTank(tankObject_, 0.0f, 1.0f, 1.0f); }, 10.0f},
      {"the second tank set", [&] { manager_->SetActiveTank(second); }, 60.0f},
      {"the second tank ended",
       [&] {
         second.KillObject(0);
         for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
       },
       10.0f},
  };
  for (const auto& c : cases) {
    c.step();
    EXPECT_NEAR(manager_->FuelAmount(), c.available, 1e-4f) << c.what;
  }
}

}  // namespace fuel_manager_test
