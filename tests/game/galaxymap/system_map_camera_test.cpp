// The system map camera: its settle thresholds, the transform at rest, the
// display depth rule, the input readings and a picked body's focus.
#include "game/galaxymap/system_map_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A camera whose smoothing moves nothing, so only settling changes values.
void MakeStill(SystemMapCameraController& camera) {
  // With zero smoothing a step leaves the current values in place, so a change seen after Advance
  // comes from the settle rule alone.
  camera.pitchSmoothing = camera.yawSmoothing = camera.focusSmoothing = camera.zoomSmoothing = 0.0f;
  // The distance starts at 10 on both sides, which is why the zoom case adds its gap to 10 and the
  // check subtracts 10 again.
  camera.current.distance = camera.target.distance = 10.0f;
}

TEST(SystemMapCameraTest, ValuesCloseToTheirTargetsLandOnThem) {
  // The order of these names must match the speeds and currents arrays below, because the value is
  // cast to an index into both.
  enum class Value { kFocus, kPitch, kYaw, kZoom };
  struct Case {
    Value value;
    float gap;
    bool snaps;
  };
  // Each pair sits just under and just over a threshold: 0.01 for the focus and the zoom, 0.001
  // for pitch and yaw. The last row has no gap at all and must count as settled too.
  const Case cases[] = {
      {Value::kFocus, 0.009f, true},   {Value::kFocus, 0.011f, false}, {Value::kPitch, 0.0009f, true},
      {Value::kPitch, 0.0011f, false}, {Value::kYaw, 0.0009f, true},   {Value::kYaw, 0.0011f, false},
      {Value::kZoom, 0.0099f, true},   {Value::kZoom, 0.0101f, false}, {Value::kZoom, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    SystemMapCameraController camera;
    MakeStill(camera);
    switch (c.value) {
      case Value::kFocus:
        // The gap lies on x alone, so its length equals c.gap and the check needs to read just
        // that component.
        camera.target.focus = oVector4(c.gap, 0.0f, 0.0f, 0.0f);
        break;
      case Value::kPitch:
        camera.target.pitch = c.gap;
        break;
      case Value::kYaw:
        camera.target.yaw = c.gap;
        break;
      case Value::kZoom:
        camera.target.distance = 10.0f + c.gap;
        break;
    }
    // The 0.5 s step shows up in the speeds of values that do not settle: a focus gap of 0.011
    // gives 0.011 / 0.5 = 0.022.
    camera.Advance(0.5f);
    const float speeds[] = {camera.focusSpeed, camera.pitchSpeed, camera.yawSpeed, camera.zoomSpeed};
    const float currents[] = {camera.current.focus.x(), camera.current.pitch, camera.current.yaw,
                              camera.current.distance - 10.0f};
    const int i = static_cast<int>(c.value);
    if (c.snaps) {
      // Landing on the target also has to clear the speed, or IsMoving would go on reporting a
      // camera that has arrived.
      EXPECT_EQ(speeds[i], 0.0f);
      EXPECT_NEAR(currents[i], c.gap, 1e-6f);
    } else {
      EXPECT_NEAR(speeds[i], c.gap / 0.5f, 1e-3f);
      // The value stays at its start because the smoothing is zero, even though its speed is
      // already set.
      EXPECT_NEAR(currents[i], 0.0f, 1e-6f);
    }
    EXPECT_EQ(camera.IsMoving(), !c.snaps);
  }
}

TEST(SystemMapCameraTest, AtRestTheCameraStandsTheZoomBehindTheFocus) {
  SystemMapCameraController camera;
  MakeStill(camera);
  // Current and target are set together so there is no gap to close, and the position checked
  // below is that of a resting camera.
  camera.current.focus = camera.target.focus = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  camera.Advance(0.1f);
  const oMatrix44& t = camera.transform;
  // Yaw and pitch are both 0 here, so the rotation rows have to be the identity.
  EXPECT_FLOAT_EQ(t.rows[0].x(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[1].y(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[2].z(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[0].z(), 0.0f);
  EXPECT_FLOAT_EQ(t.translation.x(), 1.0f);
  EXPECT_FLOAT_EQ(t.translation.y(), 2.0f);
  // The camera looks along +z and stands the zoom distance behind the focus: 3 - 10 = -7.
  EXPECT_FLOAT_EQ(t.translation.z(), 3.0f - 10.0f);
  EXPECT_FALSE(camera.IsMoving());
}

TEST(SystemMapCameraTest, AnActiveDisplayRaisesTheMinimumDistance) {
  struct Case {
    bool active;
    float nearDepth;
    float farDepth;
    float minimum;
    float floor;
  };
  // The candidate is (far - near) + 2 + 0.15, and each limit is raised to it only when it is
  // larger. In the second row 5.15 beats the minimum of 3 but not the floor of 6. In the third the
  // depth counts 0, so 2.15 changes neither. In the last 12.15 lifts both.
  const Case cases[] = {
      {false, 1.0f, 4.0f, 3.0f, 6.0f},  // inactive: as it was
      {true, 1.0f, 4.0f, 5.15f, 6.0f},  // m = 3 + 2 + 0.15
      {true, 4.0f, 1.0f, 3.0f, 6.0f},   // an inverted range counts 0: m = 2.15
      {true, 0.0f, 10.0f, 12.15f, 12.15f},
  };
  for (const Case& c : cases) {
    SystemMapCameraController camera;
    camera.minimumDistance = 3.0f;
    camera.distanceFloor = 6.0f;
    // The trailing 2 is the constant term in the sums above; the minimum and the floor are set
    // first because the call compares against them.
    camera.ApplyDisplayDepth(c.active, c.nearDepth, c.farDepth, 2.0f);
    EXPECT_FLOAT_EQ(camera.minimumDistance, c.minimum) << c.farDepth;
    EXPECT_FLOAT_EQ(camera.distanceFloor, c.floor) << c.farDepth;
  }
}

TEST(SystemMapCameraTest, InputsAndAPickedBodysFocus) {
  SystemMapCameraController camera;
  camera.dollyScale = 2.0f;
  camera.panScale = 0.5f;
  camera.inputs.dolly = -0.5f;
  camera.inputs.translateX = 3.0f;
  camera.inputs.translateY = -4.0f;
  // A reading of -0.5 at scale 2 comes out as +1, so the sign of the raw input does not carry
  // over.
  EXPECT_FLOAT_EQ(camera.DollyInput(), 1.0f);
  // The two axes are combined as a length before scaling: sqrt(9 + 16) = 5, times 0.5 is 2.5.
  EXPECT_FLOAT_EQ(camera.PanInput(), 2.5f);

  camera.SetTargetFocus(oVector4(0.5f, 0.0f, -1.0f, 1.0f));
  EXPECT_TRUE(camera.centred);
  EXPECT_FLOAT_EQ(camera.target.focus.z(), -1.0f);
  // The w of 1 passed in is dropped, which keeps the focus usable in vector sums and lengths.
  EXPECT_FLOAT_EQ(camera.target.focus.w(), 0.0f);
  EXPECT_STREQ(SystemMapCameraController::kViewName, "SystemMapView");
}

TEST(SystemMapCameraTest, TheMapsSettingsByDisplayMode) {
  struct Case {
    bool stereo;
    float minDistance, maxDistance;
  };
  // The first row is the flat display's range and the second the stereo one; the settings checked
  // further down do not depend on the mode.
  for (const Case& c : {Case{false, 8.0f, 30.0f}, Case{true, 1.0f, 10.0f}}) {
    SCOPED_TRACE(c.stereo);
    SystemMapCameraController camera;
    camera.ReadParameters(c.stereo, 2.5f);
    const GalaxyMapCameraParameters& p = camera.Parameters();
    EXPECT_EQ(p.minDistance, c.minDistance);
    EXPECT_EQ(p.maxDistance, c.maxDistance);
    EXPECT_EQ(camera.minDistance, c.minDistance);
    EXPECT_EQ(camera.maxDistance, c.maxDistance);
    // This is the second argument plus 4, so 2.5 gives 6.5. The parameter is not clamped: it stays
    // below the flat display's minimum of 8.
    EXPECT_FLOAT_EQ(p.systemDistance, 6.5f);
    // The pitch limits are 65 and 85 degrees in radians, and the default pitch sits on the upper
    // one.
    EXPECT_FLOAT_EQ(camera.minPitch, 1.134464f);
    EXPECT_FLOAT_EQ(camera.maxPitch, 1.4835298f);
    EXPECT_FLOAT_EQ(p.defaultPitch, 1.4835298f);
    EXPECT_FLOAT_EQ(camera.pitchSmoothing, 0.2f);
    EXPECT_FLOAT_EQ(camera.yawSmoothing, 0.2f);
    EXPECT_FLOAT_EQ(camera.focusSmoothing, 0.3f);
    EXPECT_FLOAT_EQ(p.dollySpeed, 2.3f);
    EXPECT_FLOAT_EQ(p.pitchSpeed, 1.3f);
    EXPECT_FLOAT_EQ(p.translateSpeed, 1.7f);
    EXPECT_FLOAT_EQ(p.snapRadius, 1.0f);
    EXPECT_FLOAT_EQ(p.snapStrength, 0.3f);
    EXPECT_FLOAT_EQ(p.flyToTime, 1.0f);
    EXPECT_EQ(p.homeTime, 0.0f);
  }
}

// The input step alone (the smoothing and settling are the base's).
TEST(SystemMapCameraTest, TheInputStepDolliesPansAlongTheHeadingAndHoldsACentredBody) {
  // Inputs come first and the expected targets last. Dolly is exponential: 0.1 x the dolly speed
  // 2.3 = 0.23, so 10 x 2^0.23 is about 11.73, while a full unit would reach about 49 and is held
  // at 30. Turned by a quarter, a sideways pan runs along -z. On a centred body a pan under 0.1 is
  // ignored, and 0.1 itself moves by 0.1 x 1.87 = 0.187 and clears the flag.
  struct Case {
    const char* label;
    float dolly, translateX, translateY, yaw;
    bool centred;
    float distance;
    oVector4 focus;
    bool stillCentred;
  };
  // (1 + 10) x 0.1 x 1.7 = 1.87 a unit of input.
  const Case cases[] = {
      {"dolly out", 0.1f, 0.0f, 0.0f, 0.0f, false, 10.0f * std::exp2(0.23f), oVector4::Zero(), false},
      {"dolly past the maximum", 1.0f, 0.0f, 0.0f, 0.0f, false, 30.0f, oVector4::Zero(), false},
      {"pan ahead", 0.0f, 0.0f, 1.0f, 0.0f, false, 10.0f, oVector4(0.0f, 0.0f, 1.87f, 0.0f), false},
      {"pan turned a quarter", 0.0f, 1.0f, 0.0f, 1.5707964f, false, 10.0f, oVector4(0.0f, 0.0f, -1.87f, 0.0f), false},
      {"centred below 0.1", 0.0f, 0.0999f, 0.0f, 0.0f, true, 10.0f, oVector4::Zero(), true},
      {"centred cleared at 0.1", 0.0f, 0.1f, 0.0f, 0.0f, true, 10.0f, oVector4(0.187f, 0.0f, 0.0f, 0.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SystemMapCameraController camera;
    // Reading the parameters first sets the 8 to 30 range, so the starting distance of 10 lies
    // inside it and only the dolly rows can move it.
    camera.ReadParameters(false, 0.0f);
    camera.current.distance = camera.target.distance = 10.0f;
    camera.current.yaw = camera.target.yaw = c.yaw;
    // 1.2 lies between the pitch limits 1.134 and 1.4835, so clamping has nothing to change.
    camera.current.pitch = camera.target.pitch = 1.2f;
    camera.centred = c.centred;
    camera.inputs.dolly = c.dolly;
    camera.inputs.translateX = c.translateX;
    camera.inputs.translateY = c.translateY;
    camera.Update(0.1f);
    // Targets are compared, not current values, since the latter trail behind through the
    // smoothing.
    EXPECT_NEAR(camera.target.distance, c.distance, 1e-4f);
    EXPECT_NEAR(camera.target.focus.x(), c.focus.x(), 1e-5f);
    EXPECT_NEAR(camera.target.focus.z(), c.focus.z(), 1e-5f);
    // Panning keeps to the map plane whatever the yaw.
    EXPECT_EQ(camera.target.focus.y(), 0.0f);
    EXPECT_EQ(camera.centred, c.stillCentred);
  }
}

TEST(SystemMapCameraTest, LeftAloneTheFocusApproachesTheFollowedPointAndStereoNarrowsTheRange) {
  SystemMapCameraController camera;
  camera.ReadParameters(false, 0.0f);
  camera.current.distance = camera.target.distance = 20.0f;
  camera.hasFollowTarget = true;
  camera.followTarget = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  // The rate times the frame time is added to the fraction on each step: 0.5 x 0.1 = 0.05, then
  // 0.1 on the second.
  camera.approachRate = 0.5f;
  camera.Update(0.1f);  // fraction 0.05
  EXPECT_NEAR(camera.target.focus.x(), 0.05f, 1e-6f);
  camera.Update(0.1f);  // fraction 0.1 of the 0.95 left
  EXPECT_NEAR(camera.target.focus.x(), 0.145f, 1e-6f);
  // Close by, the fraction is held to the distance / 0.5.
  camera.target.focus = oVector4(0.99f, 0.0f, 0.0f, 0.0f);
  // Unlimited, this rate would give a fraction of 100 x 0.1 = 10 and throw the focus far past the
  // point; with 0.01 left the cap is 0.01 / 0.5 = 0.02.
  camera.approachRate = 100.0f;
  camera.Update(0.1f);
  EXPECT_NEAR(camera.approach, 0.02f, 1e-5f);
  EXPECT_NEAR(camera.target.focus.x(), 0.99f + 0.01f * 0.02f, 1e-6f);
  // A move by the player restarts the approach.
  camera.inputs.translateX = 0.5f;
  camera.Update(0.1f);
  EXPECT_EQ(camera.approach, 0.0f);
  // The display mode picks the range on every step.
  camera.inputs.translateX = 0.0f;
  camera.stereoDisplay = true;
  camera.Update(0.1f);
  EXPECT_EQ(camera.maxDistance, 10.0f);
  // The target was still 20 from the flat range, so narrowing the range has to pull it in to 10 in
  // the same step, without any dolly input.
  EXPECT_EQ(camera.target.distance, 10.0f);
}

}  // namespace
