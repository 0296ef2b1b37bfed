// The emergency fuel watch on the local player's ship: an empty tank and a
// beacon request move the game flow after the delay, only in "InGame",
// the 600 s hold after a move, a refill resetting the count, and ships of
// other pilots that are not watched.
#include "game/ship/cockpit/emergency_fuel_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace emergency_fuel_test {

// The ship's control block (flown by the local player or not) and fuel.
class FuelShip final : public ComponentBase, public IShipControl, public IFuelManager {
 public:
  static constexpr const char* kClassName = "EmergencyFuelTestShip";
  // Read by the constructor alone, so it must be set before MakeShip; changing it later does not
  // affect a ship already made.
  static bool local;
  FuelShip(GameObject* owner, const void* data) : ComponentBase(owner, data), local_(local) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return local_; }
  float FuelAmount() const override { return level; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 1.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // Amount and fraction both come from level, so a test sets one number to make the tank empty or
  // not.
  float GetMainTankFraction() const override { return level; }

  float level = 0.0f;

 private:
  bool local_;
};
bool FuelShip::local = true;

struct Flow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  const char* GetCurrentStateName() const override { return state.c_str(); }
  void RequestState(const char* name) override {
    requested.push_back(name);
    // The move takes effect at once, which takes the flow out of "InGame". A test that wants a
    // second move has to put the state back itself.
    state = name;
  }
  std::string state = "InGame";
  std::vector<std::string> requested;
};

class EmergencyFuel : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    // The static outlives each fixture, so a test that set it to false would otherwise change the
    // ones after it.
    FuelShip::local = true;
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(nullptr));
  }
  void MakeShip(float delay) {
    // The third float of the component's data is the delay, as Delay() confirms; the other two
    // stay 0.
    settings_[2] = delay;
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(FuelShip::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(EmergencyFuelComponent::kClassName), settings_, sizeof settings_));
    GameObjectHandle ship = MakeLive(prototype);
    ship_ = ComponentOf<FuelShip>(ship);
    watch_ = ComponentOf<EmergencyFuelComponent>(ship);
  }
  void Frames(int n, float dt = 0.5f) {
    // Time passes only here, by running the hub the watch listens to. Steps of 0.5 s are exact in
    // binary, so the sums below have no rounding error.
    for (int i = 0; i < n; ++i) hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  Flow flow_;
  float settings_[3] = {0.0f, 0.0f, 0.0f};
  FuelShip* ship_ = nullptr;
  EmergencyFuelComponent* watch_ = nullptr;
  ComponentType<FuelShip> shipType_{FuelShip::kClassName, 4};
};

TEST_F(EmergencyFuel, AnEmptyTankMovesTheFlowAfterTheDelayOnlyInGame) {
  MakeShip(2.0f);
  ASSERT_TRUE(watch_->IsWatching());
  EXPECT_EQ(watch_->Delay(), 2.0f);
  flow_.state = "Docked";
  Frames(8);  // 4 s empty, not in game
  EXPECT_TRUE(flow_.requested.empty());
  flow_.state = "InGame";
  // One frame is enough, because the count went on while docked: 4 s and this 0.5 s are past the 2
  // s delay. The state holds back the request, not the timer.
  Frames(1);
  EXPECT_EQ(flow_.requested, std::vector<std::string>{"EmergencyFuel_Empty"});
  EXPECT_EQ(watch_->EmptyTimer(), -600.0f);
  // Held for 600 s plus the delay.
  flow_.state = "InGame";
  // From -600, 1203 frames of 0.5 s bring the timer to 1.5 s, short of the delay. Two more take it
  // through 2.0, which is not yet past it, to 2.5.
  Frames(1203);
  EXPECT_EQ(flow_.requested.size(), 1u);
  Frames(2);
  EXPECT_EQ(flow_.requested.size(), 2u);
}

TEST_F(EmergencyFuel, AnyFuelAtAllResetsTheCount) {
  MakeShip(2.0f);
  Frames(3);
  // About 1.2e-7 is enough to count as fuel, so the test for empty leaves no margin above zero.
  // The 1.5 s counted so far are lost.
  ship_->level = 1.1920929e-7f;
  Frames(1);
  EXPECT_EQ(watch_->EmptyTimer(), 0.0f);
  ship_->level = 0.0f;
  Frames(4);  // 2 s: not past the delay
  EXPECT_TRUE(flow_.requested.empty());
  Frames(1);
  EXPECT_EQ(flow_.requested.size(), 1u);
}

TEST_F(EmergencyFuel, ABeaconRequestMovesTheFlowAndIsCleared) {
  for (const float delay : {0.0f, 3.0f}) {
    SCOPED_TRACE(delay);
    flow_.requested.clear();
    flow_.state = "InGame";
    MakeShip(delay);
    // Half a tank keeps the empty count out of play, leaving the beacon as the only cause of a
    // move.
    ship_->level = 0.5f;
    ship_->beaconRequest = 1;
    // The timer must go past the delay, not just reach it: for 3 s, six frames give 3.0 and the
    // seventh moves the flow; for 0 s the first frame does.
    const int frames = static_cast<int>(delay / 0.5f) + 1;
    Frames(frames - 1);
    EXPECT_TRUE(flow_.requested.empty());
    Frames(1);
    EXPECT_EQ(flow_.requested, std::vector<std::string>{"EmergencyFuel_Beacon"});
    EXPECT_EQ(ship_->beaconRequest, 0u);
    // A beacon move starts the same 600 s hold on the empty timer as an empty tank does.
    EXPECT_EQ(watch_->EmptyTimer(), -600.0f);
    Frames(10);
    EXPECT_EQ(flow_.requested.size(), 1u);
    EXPECT_EQ(watch_->BeaconTimer(), 0.0f);
  }
}

TEST_F(EmergencyFuel, OtherPilotsShipsAreNotWatched) {
  // Set before the ship is made. With a delay of 0, a watched ship with this empty tank would ask
  // on its first frame.
  FuelShip::local = false;
  MakeShip(0.0f);
  EXPECT_FALSE(watch_->IsWatching());
  Frames(4);
  EXPECT_TRUE(flow_.requested.empty());
}

}  // namespace emergency_fuel_test
