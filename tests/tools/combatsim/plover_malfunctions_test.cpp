// Faults of the stand-in plover's real power plant module. A generator
// fault: the ship's plant shares out less, so its real consumers are shed
// in priority order and their modules go unpowered, and they come back on
// when the fault stops. The plover's plant gives 0.3; its priority-0
// modules draw 0.15 together (one of them nothing), its priority-1 module
// 0.1. An exploding ship: the ship goes into its death sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_base.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/power_plant_component.h"
#include "game/weapons/space_ship_component.h"
#include "tools/combatsim/combat_world.h"

namespace plover_malfunctions_test {

class Plover {
 public:
  bool Start(std::string* error) {
    if (!world.Start(STANDIN_COMBAT_OVERLAY, STANDIN_ITEMS_DATA, error)) return false;
    ship = world.SpawnShip("StandInPlover", error);
    if (!ship.IsSet()) return false;
    plant = dynamic_cast<PowerPlantComponent*>(ship.GetInterfacePlain<IPowerPlant>());
    auto* rack = ship.GetInterfacePlain<IModuleProvider>();
    auto* control = ship.GetInterfacePlain<IShipControl>();
    if (plant == nullptr || rack == nullptr || control == nullptr) return (*error = "no plant, rack or control"), false;
    // An owned ship's plant powers everything whatever its capacity.
    control->owned = false;
    if (!world.RunUntil([&] { return rack->IsSettled() && plant->ConsumerCount() == 5 && States() == "66666"; })) {
      return (*error = "the modules never came on: " + States()), false;
    }
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      if (std::strcmp(rack->SlotName(i).Text(), "PowerPlant") != 0) continue;
      auto* component = dynamic_cast<ComponentBase*>(rack->ModuleInSlot(i).GetInterfacePlain<IPowerSource>());
      if (component != nullptr) owner_ = std::make_unique<ComponentActivityOwner>(component);
    }
    if (owner_ == nullptr) return (*error = "no power plant module"), false;
    return true;
  }

  // The power states of the plant's consumers in its order (6 on, 5
  // booting, 4 unpowered).
  std::string States() const {
    std::string s;
    for (uint32_t i = 0; i < plant->ConsumerCount(); ++i) {
      const auto* state = plant->ConsumerModule(i).GetInterfacePlain<IModulePowerState>();
      s += state != nullptr ? std::to_string(state->State()) : "-";
    }
    return s;
  }
  IActivityOwner* Owner() const { return owner_.get(); }

  CombatWorld world;
  GameObjectHandle ship;
  PowerPlantComponent* plant = nullptr;

 private:
  std::unique_ptr<ComponentActivityOwner> owner_;
};

TEST(PloverMalfunctions, AWeakerGeneratorShedsThePlantsConsumersUntilTheFaultStops) {
  struct Case {
    float factor;
    const char* states;  // while the fault holds
  };
  const Case cases[] = {
      {0.9f, "66666"},  // 0.27 still covers 0.25
      {0.7f, "66664"},  // 0.21: the priority-1 module goes without
      {0.4f, "64444"},  // 0.12: every module that draws goes without
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Plover ship;
    std::string error;
    ASSERT_TRUE(ship.Start(&error)) << error;
    uint32_t record[2] = {};
    std::memcpy(&record[1], &c.factor, 4);
    GeneratorReducedPowerActivity fault(ship.Owner(), record, 2);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(fault.IsReadyToStart(reporter));
    fault.StartAll();
    EXPECT_FLOAT_EQ(ship.plant->OutputFactor(), c.factor);
    EXPECT_TRUE(ship.world.RunUntil([&] { return ship.States() == c.states; })) << ship.States();
    // It stays so while the fault holds.
    for (int frame = 0; frame < 30; ++frame) ship.world.Frame();
    EXPECT_EQ(ship.States(), c.states);
    fault.StopAll();
    EXPECT_FLOAT_EQ(ship.plant->OutputFactor(), 1.0f);
    EXPECT_TRUE(ship.world.RunUntil([&] { return ship.States() == "66666"; })) << ship.States();
  }
}

}  // namespace plover_malfunctions_test

namespace plover_malfunctions_test {

TEST(PloverMalfunctions, AFaultThatExplodesTheShipDestroysIt) {
  Plover plover;
  std::string error;
  ASSERT_TRUE(plover.Start(&error)) << error;
  const auto* ship = dynamic_cast<const SpaceShip*>(plover.ship.GetInterfacePlain<ISpaceShip>());
  ASSERT_NE(ship, nullptr);
  uint32_t record[2] = {};
  ExplodeShipActivity fault(plover.Owner(), record, 2);
  for (int frame = 0; frame < 10; ++frame) plover.world.Frame();
  ASSERT_FALSE(ship->IsDying()) << "made, not started: the ship stays whole";
  // The fault's owner is the plant module: the ship is found above it.
  fault.StartAll();
  EXPECT_TRUE(ship->IsDying()) << "the ship was never destroyed";
  fault.StopAll();
}

}  // namespace plover_malfunctions_test
