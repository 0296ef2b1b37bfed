// The flight-assist malfunction over a bare control block: made by the
// module's factory, it holds assist off from Start to Stop without touching
// the pilot's own switch.
#include <gtest/gtest.h>

#include <map>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/cockpit/ship_activity_module.h"

namespace flight_assist_fault_test {

// Only the one query is overridden. The three flight-assist fields the test reads and writes come
// with IShipControl itself.
class Ship final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

class Owner final : public IActivityOwner {
 public:
  explicit Owner(IShipControl* control) : control_(control) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // control_ is already held as an IShipControl pointer, so the void pointer handed out can be
  // cast straight back to the interface asked for. Any other id gives null.
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IShipControl>() ? control_ : nullptr;
  }
  using IActivityOwner::LookupInterface;

 private:
  IShipControl* control_;
};

TEST(DisabledFlightAssistActivity, HoldsAssistOffFromStartToStopAndLeavesThePilotsSwitchAlone) {
  // Must come before the lookup: once the module is shut down, the same key finds no factory, as
  // the last check shows.
  ShipActivityModule::StartUp();
  ActivityFactory* factory = FindActivityFactory(DisabledFlightAssistActivity::kClassKey);
  ASSERT_NE(factory, nullptr);
  struct Case {
    uint8_t mode;  // the pilot's assist mode while the fault runs
  };
  for (const Case& c : {Case{0}, Case{2}}) {
    Ship ship;
    ship.flightAssistMode = c.mode;
    // Mode 0 gives a false switch and mode 2 a true one, so an activity that forced the switch
    // either way would fail one of the two cases.
    ship.flightAssistOff = c.mode != 0;
    Owner owner(&ship);
    // A block is led by its class key. The length of 1 means no data words follow it.
    const uint32_t block[1] = {DisabledFlightAssistActivity::kClassKey};
    Activity* fault = factory->Create(&owner, block, 1);
    ASSERT_NE(fault, nullptr);
    EXPECT_STREQ(fault->TypeName(), "DisabledFlightAssistActivity");
    ReadinessReporter reporter;
    EXPECT_TRUE(fault->IsReadyToStart(reporter));
    EXPECT_FALSE(ship.flightAssistDisabled) << "made, not started";

    fault->StartAll();
    EXPECT_TRUE(ship.flightAssistDisabled);
    EXPECT_FALSE(fault->IsBlocking());
    EXPECT_EQ(fault->GetInt(), 0);
    fault->StopAll();
    EXPECT_FALSE(ship.flightAssistDisabled);
    EXPECT_TRUE(fault->IsReadyToDestroy(reporter));
    EXPECT_EQ(ship.flightAssistMode, c.mode);
    EXPECT_EQ(ship.flightAssistOff, c.mode != 0);
    // Done inside the loop body, while the ship and owner the activity was made with are still in
    // scope.
    factory->Destroy(fault);
  }
  ShipActivityModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(DisabledFlightAssistActivity::kClassKey), nullptr);
}

}  // namespace flight_assist_fault_test
