// The flight controller of a ship with a module rack waits, in readiness
// phases 1 and 2, until the rack has the modules the ship starts with, and
// says what it waits for. (Built apart from the other cockpit tests: the
// rack's interface header declares a player service of its own.)
#include <gtest/gtest.h>

#include <string>

#include "galaxy/systems/game_services.h"
#include "game/ship/cockpit/flight_controller.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// A module rack with no modules, ready when told.
class Modules final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "FlightControllerTestModules";
  static bool gReady;
  Modules(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  bool IsReady() const override { return gReady; }
};
bool Modules::gReady = true;

class FlightControllerModules : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectWorld::SetUp();
    ShipCockpitModule::StartUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  ComponentType<Modules> modulesType_{Modules::kClassName, 2};
};

TEST_F(FlightControllerModules, TheControllerWaitsUntilTheRackHasItsModules) {
  ObjectPrototype prototype("Ship");
  ASSERT_TRUE(prototype.AddComponent(oStringA(Modules::kClassName)));
  ASSERT_TRUE(prototype.AddComponent(oStringA("FlightController")));
  GameObjectHandle ship = Create(prototype);
  FlightController* controller = nullptr;
  for (ComponentBase* component : GameObject::FromHandle(ship)->Components()) {
    if (auto* found = dynamic_cast<FlightController*>(component)) controller = found;
  }
  ASSERT_NE(controller, nullptr);
  const std::string wait = "Waiting for interface IModuleProvider";
  Modules::gReady = false;
  for (int phase : {1, 2}) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(phase == 1 ? controller->ReadinessPhase1(reporter) : controller->ReadinessPhase2(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(wait), std::string::npos) << phase;
  }
  // Ready: phase 2 passes, phase 1 goes on to its next wait (the ship's item).
  Modules::gReady = true;
  ReadinessReporter second(true);
  EXPECT_TRUE(controller->ReadinessPhase2(second));
  ReadinessReporter first(true);
  EXPECT_FALSE(controller->ReadinessPhase1(first));
  EXPECT_EQ(std::string(first.Text().Text()).find(wait), std::string::npos) << first.Text().Text();
  EXPECT_NE(std::string(first.Text().Text()).find("ISpaceShip"), std::string::npos) << first.Text().Text();
  ship.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
}

}  // namespace
