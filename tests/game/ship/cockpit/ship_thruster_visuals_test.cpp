// The thruster visuals on a live ship whose drive, drive state, supercruise,
// parameter table and rig are one fake component: the thrust law and its
// gate, the trails' debounce, floor and rate, and the control surfaces'
// mount and rate.
#include "game/interfaces/ship_thruster_visuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/supercruise.h"
#include "src/core/text/symbol.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace thruster_visuals_test {
namespace {

// Tests steer the ship by writing these public fields directly, and read the results back from the
// same component: the parameter table and the three control floats are what the visuals write to.
class Drive final : public ComponentBase,
                    public DrivePropertiesStub,
                    public IDriveState,
                    public ISupercruise,
                    public IKinematicRig {
 public:
  static constexpr const char* kClassName = "ThrusterTestDrive";
  Drive(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IDriveState>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    // The table is a member and not a base, so its own address is registered in place of the
    // component's.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  float GetSignedSpeedProportion() const override { return s; }
  oVector4 GetRotationRates() const override { return rates; }
  // Only the first lane holds the scale under test. The 7s would throw the thrust far off if
  // another lane were read.
  oVector4 GetDriveScale() const override { return oVector4(u, 7.0f, 7.0f, 7.0f); }
  void GetDriveDemands(oVector4* l, oVector4* r) const override {
    *l = linear;
    *r = oVector4::Zero();
  }
  int32_t GetState() const override { return state; }
  bool IsSupercruising() const override { return cruising; }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // The pointers lead into this component, so a write through them shows at once in pitch, yaw or
  // roll. With withYaw false the yaw lookup gives null, as a rig lacking that control would.
  float* FindControl(const char* name, uint32_t) override {
    if (std::strcmp(name, "PitchControl") == 0) return &pitch;
    if (std::strcmp(name, "YawControl") == 0) return withYaw ? &yaw : nullptr;
    if (std::strcmp(name, "RollControl") == 0) return &roll;
    return nullptr;
  }

  float s = 0.0f, u = 1.0f;
  oVector4 rates = oVector4::Zero();
  oVector4 linear = oVector4::Zero();
  int32_t state = 0;
  bool cruising = false;
  bool withYaw = true;
  float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
  GenericParamTable params;
};

class ThrusterVisuals : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    // Acquired before the world and released after it in TearDown, so the symbol table outlasts
    // the ship and its parameters.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Drive::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    ship_ = MakeLive(prototype);
    drive_ = ComponentOf<Drive>(ship_);
    control_ = ship_.GetInterface<IShipControl>();
    ASSERT_NE(drive_, nullptr);
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // A missing parameter reads as -99, which no test expects, but the read also inserts it. A check
  // for existence must therefore come before the first call.
  float Param(const char* name) { return *drive_->params.GetOrInsertFloat(name, -99.0f); }

  ComponentType<Drive> driveType_{Drive::kClassName, 4};
  GameObjectHandle ship_;
  Drive* drive_ = nullptr;
  IShipControl* control_ = nullptr;
};

TEST_F(ThrusterVisuals, BindingMakesTheThreeParametersAndFindsTheControlsItCan) {
  drive_->withYaw = false;
  ShipThrusterVisuals visuals;
  EXPECT_FALSE(visuals.IsBound());
  EXPECT_FALSE(visuals.IsOn()) << "unbound: nothing to show";
  visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
  EXPECT_TRUE(visuals.IsBound());
  EXPECT_TRUE(visuals.IsOn());
  for (const char* name : {"Thrust", "RetroThrust", "Trails"}) {
    // Get comes before Param, because Param would create the missing entry and hide the failure.
    ASSERT_TRUE(drive_->params.Get(name)) << name;
    EXPECT_EQ(Param(name), 0.0f) << name;
  }
  // The rig without a yaw control: the other two move, nothing breaks.
  control_->controls[IShipControl::kDemandYaw] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  control_->controls[IShipControl::kDemandPitch] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  // A quarter second at 2 a second moves pitch by 0.5. The yaw demand is just as large but has no
  // control to reach.
  visuals.UpdateControlSurfaces(0.25f);
  EXPECT_FLOAT_EQ(drive_->pitch, 0.5f);
  EXPECT_EQ(drive_->yaw, 0.0f);
}

TEST_F(ThrusterVisuals, ThrustAndRetroThrustAreTheTwoPartsOfTheDrive) {
  struct Case {
    const char* what;
    float s, forward, u;
    float thrust, retro, driveX;
  };
  // The rows follow 0.5 x s x u + 2.5 x forward: the first gives 0.05 + 0.5 = 0.55. At s 1.2 the
  // forward term drops out, leaving 0.6. A negative sum becomes retro thrust: 0.1 - 0.25 gives
  // 0.15.
  const Case cases[] = {
      {"forward demand and speed", 0.1f, 0.2f, 1.0f, 0.55f, 0.0f, 0.55f},
      {"past full speed only the speed term", 1.2f, 0.3f, 1.0f, 0.6f, 0.0f, 0.6f},
      {"the drive scale weighs the speed term", 0.4f, 0.0f, 0.5f, 0.1f, 0.0f, 0.1f},
      {"reverse demand is retro thrust", 0.0f, -0.4f, 1.0f, 0.0f, 1.0f, 0.0f},
      {"each part at most 1, the drive unclamped", 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 2.75f},
      {"reverse while flying forward", 0.2f, -0.1f, 1.0f, 0.0f, 0.15f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive_->s = c.s;
    drive_->u = c.u;
    drive_->linear = oVector4(0.0f, 0.0f, c.forward);
    ShipThrusterVisuals visuals;
    visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
    // Starts at a value the law cannot give, so an output left unwritten fails the check.
    float thrust = -1.0f;
    oVector4 drive;
    visuals.UpdateThrust(0.016f, &thrust, &drive);
    EXPECT_NEAR(thrust, c.thrust, 1e-6f);
    EXPECT_NEAR(Param("Thrust"), c.thrust, 1e-6f);
    EXPECT_NEAR(Param("RetroThrust"), c.retro, 1e-6f);
    // The x lane keeps the positive sum without the upper limit: 2.75 in the row where thrust
    // stops at 1.
    EXPECT_NEAR(drive.x(), c.driveX, 1e-6f);
    EXPECT_EQ(drive.y(), 0.5f);
    EXPECT_EQ(drive.w(), 0.5f);
  }
}

TEST_F(ThrusterVisuals, AnInactiveShipShowsNoThrustLetsItsTrailsFallAndHoldsItsSurfaces) {
  enum Gate { kDriveState2, kDerelict, kSupercruise };
  for (Gate gate : {kDriveState2, kDerelict, kSupercruise}) {
    SCOPED_TRACE(static_cast<int>(gate));
    // All gates share one ship, so the state left by the previous round has to be undone before
    // the next one flies.
    drive_->state = 0;
    drive_->cruising = false;
    control_->derelict = false;
    drive_->s = 0.5f;
    drive_->linear = oVector4(0.0f, 0.0f, 0.4f);
    drive_->pitch = 0.0f;
    control_->controls[IShipControl::kDemandPitch] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    ShipThrusterVisuals visuals;
    visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
    // Flying with the trails on.
    for (int i = 0; i < 8; ++i) {
      // Eight steps make 1.6 s. The trails flag needs four of them, and pitch needs three at 0.4 a
      // step, so both have settled before the gate closes.
      visuals.UpdateThrust(0.2f);
      visuals.UpdateControlSurfaces(0.2f);
    }
    ASSERT_TRUE(visuals.TrailsOn());
    EXPECT_TRUE(visuals.IsOn());
    const float trails = Param("Trails");
    const float pitch = drive_->pitch;
    // More than 0.3 leaves room for the 0.15 fall checked below, which would otherwise be cut
    // short at 0.
    ASSERT_GT(trails, 0.3f);
    ASSERT_EQ(pitch, 1.0f);

    if (gate == kDriveState2) drive_->state = 2;
    if (gate == kDerelict) control_->derelict = true;
    if (gate == kSupercruise) drive_->cruising = true;
    // The demand is reversed so that holding can be seen: a surface still following it would drop
    // from 1 to 0.6 in this step.
    control_->controls[IShipControl::kDemandPitch] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    float thrust = -1.0f;
    oVector4 drive = oVector4::Splat(9.0f);
    visuals.UpdateThrust(0.2f, &thrust, &drive);
    visuals.UpdateControlSurfaces(0.2f);
    EXPECT_EQ(thrust, 0.0f);
    EXPECT_EQ(Param("Thrust"), 0.0f);
    EXPECT_EQ(Param("RetroThrust"), 0.0f);
    EXPECT_EQ(drive.x(), 0.0f);
    EXPECT_EQ(drive.y(), 0.0f);
    EXPECT_EQ(drive_->pitch, pitch);
    // Being derelict or in supercruise closes the gate without touching the drive state, so those
    // two rounds still report 0.
    EXPECT_EQ(visuals.LastDriveState(), gate == kDriveState2 ? 2 : 0);
    EXPECT_FALSE(visuals.IsOn());
    // The raw flag fell after a long steady stretch: the trails follow at
    // once and fall at 0.75 a second.
    EXPECT_FALSE(visuals.TrailsOn());
    EXPECT_NEAR(Param("Trails"), trails - 0.15f, 1e-6f);
  }
}

TEST_F(ThrusterVisuals, TheTrailsFollowTheirDriverOnlyAfterItHeldForHalfASecond) {
  // s 0.5 and forward 0.2: q = 0.5, the driver 1/6, above 0.1.
  drive_->s = 0.5f;
  ShipThrusterVisuals visuals;
  visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
  struct Step {
    float forward;
    bool on;
  };
  const Step steps[] = {
      // The first rise waits until it has held for more than 0.5 s.
      {0.2f, false},
      {0.2f, false},
      {0.2f, false},
      {0.2f, true},
      // A fall after a steady stretch reaches the flag in the same update.
      {0.0f, false},
      // Flickering faster than every 0.5 s keeps the value of that first
      // crossing until the driver holds again.
      {0.2f, false},
      {0.0f, false},
      {0.2f, false},
      {0.2f, false},
      {0.2f, false},
      {0.2f, true},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    // Speed stays at 0.5, so the forward demand alone moves the driver: 1/6 at 0.2 and 0 at 0.
    drive_->linear = oVector4(0.0f, 0.0f, step.forward);
    visuals.UpdateThrust(0.2f);
    EXPECT_EQ(visuals.TrailsOn(), step.on);
  }
  // Rising at 0.75 a second from 0 toward the driver.
  EXPECT_NEAR(Param("Trails"), 0.15f, 1e-6f);
  // Another full step would give 0.3, so the value stops at the driver, 1/6.
  visuals.UpdateThrust(0.2f);
  EXPECT_NEAR(Param("Trails"), 1.0f / 6.0f, 1e-6f);
}

TEST_F(ThrusterVisuals, TheTrailsTargetIsZeroOrAtLeastItsFloor) {
  struct Case {
    const char* what;
    float s, pitchRate;
    float trails;
  };
  // A big frame reaches the target at once; the turn rates alone drive.
  const Case cases[] = {
      {"a driver just above 0.1 shows the floor", 0.5f, 0.3000003f, ShipThrusterVisuals::kTrailFloor},
      {"a driver above the floor shows itself", 0.5f, 0.6f, 0.2f},
      {"the driver at most 1", 0.5f, 9.0f, 1.0f},
      {"at 0.15 of full speed no trails", 0.15f, 0.6f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive_->s = c.s;
    // The rate is negative here, yet the trails appear: its size counts, not its sign.
    drive_->rates = oVector4(-c.pitchRate, 0.0f, 0.0f, 0.0f);
    ShipThrusterVisuals visuals;
    visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
    *drive_->params.GetOrInsertFloat("Trails", 0.0f) = 0.0f;
    // Two updates of a second outlast the half-second hold and switch the flag on. The 10 s update
    // then allows a change of 7.5, more than the whole range from 0 to 1.
    visuals.UpdateThrust(1.0f);
    visuals.UpdateThrust(1.0f);
    visuals.UpdateThrust(10.0f);
    // EXPECT_FLOAT_EQ accepts a difference of 4 float steps, too coarse to tell the floor from a
    // driver just below it, so this row compares exactly.
    if (c.trails == ShipThrusterVisuals::kTrailFloor) {
      EXPECT_EQ(Param("Trails"), c.trails);  // not the driver itself, a few steps below
    } else {
      EXPECT_FLOAT_EQ(Param("Trails"), c.trails);
    }
  }
}

TEST_F(ThrusterVisuals, TheControlSurfacesFollowTheDemandsThroughTheMountAtTwoASecond) {
  ShipThrusterVisuals visuals;
  visuals.Bind(ship_, ship_, ShipThrusterVisuals::HalfTurnMount());
  control_->controls[IShipControl::kDemandPitch] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  control_->controls[IShipControl::kDemandYaw] = oVector4(-0.2f, 0.0f, 0.0f, 0.0f);
  control_->controls[IShipControl::kDemandRoll] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  // Steps of 0.5 reach the demand in two updates, and the third shows that the surface stops
  // there.
  const float pitch[] = {0.5f, 1.0f, 1.0f};
  for (float expected : pitch) {
    visuals.UpdateControlSurfaces(0.25f);
    EXPECT_FLOAT_EQ(drive_->pitch, expected);
  }
  // The demand of -0.2 is less than one step, so yaw arrived in the first update without
  // overshooting. The mount leaves its sign alone.
  EXPECT_FLOAT_EQ(drive_->yaw, -0.2f);
  EXPECT_FLOAT_EQ(drive_->roll, -1.0f);  // the half turn negates roll
  // A flip from 1 to -1 takes a second.
  control_->controls[IShipControl::kDemandPitch] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  const float back[] = {0.5f, 0.0f, -0.5f, -1.0f};
  for (float expected : back) {
    visuals.UpdateControlSurfaces(0.25f);
    EXPECT_NEAR(drive_->pitch, expected, 1e-6f);
  }
}

}  // namespace
}  // namespace thruster_visuals_test
