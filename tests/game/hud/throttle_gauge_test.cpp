// The status panel's throttle gauge: the scale and sign of the speed in
// normal flight and supercruise, the drop messages and when they are sent,
// and the docked ship that leaves the gauge alone.
#include "game/hud/throttle_gauge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_control_table.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/hud/hud_fixture.h"

namespace throttle_gauge_test {

struct FlightState final : IOperationMode {
  void SetRequestedMode(int32_t) override {}
  void SelectMode(int32_t) override {}
  bool IsModeAvailable(int32_t) const override { return true; }
  int32_t GetMode() const override { return mode; }
  int32_t mode = 0;
};

struct Location final : ILocation {
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  BodyFrameLocation GetLocation() const override { return BodyFrameLocation(); }
  oVector4 velocity = oVector4::Zero();
};

struct Physics final : IShipPhysics {
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 velocity = oVector4::Zero();
};

struct Drive final : DrivePropertiesStub {
  float GetSpeedProportion() const override { return fraction; }
  float GetMaxSpeed() const override { return top; }
  float GetCurrentSpeed() const override { return speed; }
  float fraction = 0.0f, top = 0.0f, speed = 0.0f;
};

struct Control final : IShipControl {
  bool IsFlownByLocalPlayer() const override { return true; }
};

struct Cruise final : ISupercruise {
  bool IsSupercruising() const override { return on; }
  const DropConditions* GetDropConditions() const override { return &drop; }
  bool on = false;
  DropConditions drop;
};

struct CruiseModule final : ISupercruiseModule {
  bool IsInterdicted() const override { return interdicted; }
  bool interdicted = false;
};

class ThrottleGaugeTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("GaugePanel");
    gaugeProxy = GetHudPanelProxies(*this).gauge;
    ASSERT_NE(gaugeProxy, nullptr);
    assist = controls.GetControl("FlightAssistFinal");
    ThrottleGauge::Sources sources;
    sources.flightState = &state;
    sources.location = &location;
    sources.physics = &physics;
    sources.drive = &drive;
    sources.control = &control;
    sources.supercruise = &cruise;
    sources.cruiseModule = &module;
    gauge = std::make_unique<ThrottleGauge>(sources);
    gauge->Bind(gaugeProxy, assist);
  }
  void TearDown() override {
    gauge->Unbind();
    assist = InputControlRef();
    HudTest::TearDown();
  }
  std::vector<std::string> Step() {
    gauge->Update();
    std::vector<std::string> out;
    for (const std::string& call : Calls(1)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  static std::string Throttle(const char* speedProp, const char* max, const char* desired, bool visible,
                              const std::string& text, const char* optimal) {
    return std::string("SetThrottle({speedProp: ") + speedProp + ", max: " + max + ", desired: " + desired +
           ", desiredVisible: " + (visible ? "true" : "false") + ", speedString: \"" + text +
           "\", optimal: " + optimal + "})";
  }

  InputControlTable controls;
  InputControlRef assist;
  GaugePanelProxy* gaugeProxy = nullptr;
  FlightState state;
  Location location;
  Physics physics;
  Drive drive;
  Control control;
  Cruise cruise;
  CruiseModule module;
  std::unique_ptr<ThrottleGauge> gauge;
};

TEST_F(ThrottleGaugeTest, NormalFlightScalesByTheTopSpeedAndSignsByTheDirectionOfTravel) {
  drive.top = 200.0f;
  drive.fraction = 1.0f;
  drive.speed = 200.0f;
  control.controls[IShipControl::kDemandForward] = oVector4(0.5f, 0.0f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    oVector4 velocity;
    float assist;
    const char* speedProp;
    bool desiredVisible;
  };
  const Case cases[] = {
      {"forward", oVector4(0.0f, 0.0f, 200.0f, 0.0f), 0.0f, "200", true},
      {"backwards at full speed", oVector4(0.0f, 0.0f, -200.0f, 0.0f), 0.0f, "-200", true},
      {"a drift of 0.05 ahead is not forward", oVector4(200.0f, 0.0f, 0.05f, 0.0f), 0.0f, "-200", true},
      {"flight assist on hides the desired speed", oVector4(0.0f, 0.0f, 1.0f, 0.0f), 1.0f, "200", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    physics.velocity = c.velocity;
    assist->value = c.assist;
    EXPECT_EQ(Step(), (std::vector<std::string>{
                          Throttle(c.speedProp, "200", "100", c.desiredVisible, "$UNIT:#value=200.000000;", "100")}));
  }
  EXPECT_EQ(gauge->DropMessageKind(), ThrottleGauge::kNoMessage);
}

TEST_F(ThrottleGaugeTest, SupercruiseCompressesTheScaleAndSendsEachDropMessageOnce) {
  drive.top = 16777216.0f;  // 2^24: scale 8, optimal 6
  drive.fraction = 0.5f;
  drive.speed = 1000.0f;
  physics.velocity = oVector4(0.0f, 0.0f, 1000.0f, 0.0f);
  cruise.on = true;
  cruise.drop.maxDropSpeed = 1000.0f;
  assist->value = 1.0f;
  const std::string throttle = Throttle("4", "8", "0", true, "$SPEED:#value=1000.000000;", "6");
  const std::string safe = "SetDockingInfoText(true, \"$GAUGE_PANEL_drop_safe;\", 0)";
  const std::string fast = "SetDockingInfoText(true, \"$GAUGE_PANEL_cruise_too_fast;\", 1)";
  const std::string none = "SetDockingInfoText(false, \"\", 0)";
  struct Case {
    const char* what;
    bool cruising, clear, interdicted;
    float speed;
    std::vector<std::string> calls;
  };
  const float limit = 1000.0f * 1.1f;
  const Case cases[] = {
      {"exactly 1.1 times the safe speed is not too fast", true, false, false, limit, {throttle}},
      {"faster is too fast", true, false, false, 1200.0f, {fast, throttle}},
      {"still too fast: no second message", true, false, false, 1200.0f, {throttle}},
      {"all clear wins over the speed", true, true, false, 1200.0f, {safe, throttle}},
      {"an interdiction silences the message", true, true, true, 1200.0f, {none, throttle}},
      {"safe again", true, true, false, 100.0f, {safe, throttle}},
      {"leaving supercruise clears it once",
       false,
       true,
       false,
       100.0f,
       {none, Throttle("8.38861e+06", "1.67772e+07", "0", false, "$UNIT:#value=1000.000000;", "8.38861e+06")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cruise.on = c.cruising;
    cruise.drop.inDropRange = cruise.drop.slowEnough = cruise.drop.aligned = c.clear;
    module.interdicted = c.interdicted;
    location.velocity = oVector4(0.0f, 0.0f, c.speed, 0.0f);
    EXPECT_EQ(Step(), c.calls);
  }
}

TEST_F(ThrottleGaugeTest, ADockedShipLeavesTheGaugeAndTheDropMessageAlone) {
  cruise.on = true;
  cruise.drop.inDropRange = cruise.drop.slowEnough = cruise.drop.aligned = true;
  state.mode = 3;
  gauge->Update();
  EXPECT_EQ(gauge->DropMessageKind(), ThrottleGauge::kNoMessage);
  EXPECT_TRUE(Calls(0).empty());
  state.mode = 1;
  gauge->Update();
  EXPECT_EQ(gauge->DropMessageKind(), ThrottleGauge::kDropSafe);
}

}  // namespace throttle_gauge_test
