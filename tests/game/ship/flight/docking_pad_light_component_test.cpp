// The docking pad light on a ship: on inside the outer radius of its pad,
// faded out from it, its intensity from the distance and the pad's tilt,
// placed on the pad's up axis, and off at once when the docking ends.
#include "game/ship/flight/docking_pad_light_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/light_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/stations/docking/standin_docking_station.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// The ship's place, docking and light. A light fading out still counts as
// on; one turned off at once does not.
class PadLightShipParts final : public ComponentBase, public ILocation, public IShipDocking, public ILightControl {
 public:
  static constexpr const char* kClassName = "ShipTestPadLightParts";
  PadLightShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<ILightControl>(registry, this, clearing);
  }
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return state == 3; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  bool HasPadAssignment() const override { return assigned; }
  ILaunchPad* GetPad() const override { return &pad; }
  void TurnOn(const oMatrix44&, bool) override {
    on = true;
    calls.push_back("on");
  }
  void TurnOff(bool immediate) override {
    if (immediate) on = false;
    calls.push_back(immediate ? "off now" : "fade");
  }
  void SetTransform(const oMatrix44& t) override { lightTransform = t; }
  void SetIntensity(float value) override { intensity = value; }
  bool IsOn() const override { return on; }

  bool valid = true;
  oMatrix44 transform = oMatrix44::Identity();
  int32_t state = 3;
  bool assigned = true;
  mutable StandInLaunchPad pad;
  bool on = false;
  float intensity = -1.0f;
  oMatrix44 lightTransform = oMatrix44::Identity();
  std::vector<std::string> calls;
};

class DockingPadLight : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
  }
  PadLightShipParts* MakeShip(const DockingPadLightSettings& settings) {
    settings_ = settings;
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(PadLightShipParts::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(DockingPadLightComponent::kClassKey, &settings_, sizeof settings_));
    return ComponentOf<PadLightShipParts>(MakeLive(prototype));
  }
  // The ship at a height above the pad (at the origin), the pad tilted by
  // the angle about z.
  static void Place(PadLightShipParts* parts, float height, float tilt) {
    oMatrix44 frame = oMatrix44::Identity();
    frame.rows[0] = oVector4(std::cos(tilt), std::sin(tilt), 0.0f, 0.0f);
    frame.rows[1] = oVector4(-std::sin(tilt), std::cos(tilt), 0.0f, 0.0f);
    parts->pad.SetFrames(frame, frame);
    parts->transform = oMatrix44::Identity();
    parts->transform.translation = oVector4(0.0f, height, 0.0f, 1.0f);
  }
  void Frame() {
    const float dt = 0.1f;
    hubC_.Run(&dt);
  }

  SubscriberHub hubC_;
  DockingPadLightSettings settings_;
  ComponentType<PadLightShipParts> partsType_{PadLightShipParts::kClassName, 4};
};

TEST_F(DockingPadLight, TheLightFadesWithDistanceAndTiltInsideTheOuterRadius) {
  PadLightShipParts* parts = MakeShip(DockingPadLightSettings{2.0f, 10.0f, 50.0f});
  struct Case {
    const char* name;
    float height;
    float tilt;
    bool on;
    float intensity;  // when on
  };
  const Case cases[] = {
      {"level pad at the inner radius", 10.0f, 0.0f, true, 0.0f},
      {"level pad half way", 30.0f, 0.0f, true, 0.5f},
      {"pad tilted 60 degrees at the inner radius", 10.0f, 1.0471976f, true, 0.5f},
      {"level pad at the outer radius (fading)", 50.0f, 0.0f, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(parts, c.height, c.tilt);
    Frame();
    EXPECT_EQ(parts->on, c.on);
    EXPECT_NEAR(parts->intensity, c.intensity, 1e-5f);
  }
  EXPECT_EQ(parts->calls, (std::vector<std::string>{"on", "fade"}));
}

TEST_F(DockingPadLight, AtTheOuterRadiusTheLightIsNotTurnedOnAndLeavingTurnsItOffAtOnce) {
  PadLightShipParts* parts = MakeShip(DockingPadLightSettings{2.0f, 10.0f, 50.0f});
  Place(parts, 50.0f, 0.0f);
  Frame();
  EXPECT_FALSE(parts->on);
  EXPECT_TRUE(parts->calls.empty());
  Place(parts, 20.0f, 0.0f);
  Frame();
  ASSERT_TRUE(parts->on);
  // On the pad's up axis, the height offset above the ship's projection
  // (the pad lies below the ship: d . u = -20).
  EXPECT_NEAR(parts->lightTransform.translation.Lane(1), -18.0f, 1e-5f);
  EXPECT_NEAR(parts->lightTransform.rows[1].Lane(1), 1.0f, 1e-5f);
  parts->state = 0;
  Frame();
  EXPECT_FALSE(parts->on);
  EXPECT_EQ(parts->calls.back(), "off now");
  // No pad assigned counts as no docking.
  parts->state = 3;
  Frame();
  ASSERT_TRUE(parts->on);
  parts->assigned = false;
  Frame();
  EXPECT_FALSE(parts->on);
}

TEST_F(DockingPadLight, RadiiThatDoNotRiseLeaveTheLightOff) {
  DockingPadLightComponent::gBadSettingsReported = false;
  PadLightShipParts* parts = MakeShip(DockingPadLightSettings{2.0f, 50.0f, 50.0f});
  Place(parts, 20.0f, 0.0f);
  Frame();
  EXPECT_FALSE(parts->on);
  EXPECT_TRUE(DockingPadLightComponent::gBadSettingsReported);
}

}  // namespace
