// The system map camera: its settle thresholds, the transform at rest, the
// display depth rule, the input readings and a picked body's focus.
#include "game/galaxymap/system_map_camera.h"

#include <gtest/gtest.h>

namespace {

// A camera whose smoothing moves nothing, so only settling changes values.
void MakeStill(SystemMapCameraController& camera) {
  camera.pitchSmoothing = camera.yawSmoothing = camera.focusSmoothing = camera.zoomSmoothing = 0.0f;
  camera.current.distance = camera.target.distance = 10.0f;
}

TEST(SystemMapCameraTest, ValuesCloseToTheirTargetsLandOnThem) {
  enum class Value { kFocus, kPitch, kYaw, kZoom };
  struct Case {
    Value value;
    float gap;
    bool snaps;
  };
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
    camera.Advance(0.5f);
    const float speeds[] = {camera.focusSpeed, camera.pitchSpeed, camera.yawSpeed, camera.zoomSpeed};
    const float currents[] = {camera.current.focus.x(), camera.current.pitch, camera.current.yaw,
                              camera.current.distance - 10.0f};
    const int i = static_cast<int>(c.value);
    if (c.snaps) {
      EXPECT_EQ(speeds[i], 0.0f);
      EXPECT_NEAR(currents[i], c.gap, 1e-6f);
    } else {
      EXPECT_NEAR(speeds[i], c.gap / 0.5f, 1e-3f);
      EXPECT_NEAR(currents[i], 0.0f, 1e-6f);
    }
    EXPECT_EQ(camera.IsMoving(), !c.snaps);
  }
}

TEST(SystemMapCameraTest, AtRestTheCameraStandsTheZoomBehindTheFocus) {
  SystemMapCameraController camera;
  MakeStill(camera);
  camera.current.focus = camera.target.focus = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  camera.Advance(0.1f);
  const oMatrix44& t = camera.transform;
  EXPECT_FLOAT_EQ(t.rows[0].x(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[1].y(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[2].z(), 1.0f);
  EXPECT_FLOAT_EQ(t.rows[0].z(), 0.0f);
  EXPECT_FLOAT_EQ(t.translation.x(), 1.0f);
  EXPECT_FLOAT_EQ(t.translation.y(), 2.0f);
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
  EXPECT_FLOAT_EQ(camera.DollyInput(), 1.0f);
  EXPECT_FLOAT_EQ(camera.PanInput(), 2.5f);

  camera.SetTargetFocus(oVector4(0.5f, 0.0f, -1.0f, 1.0f));
  EXPECT_TRUE(camera.centred);
  EXPECT_FLOAT_EQ(camera.target.focus.z(), -1.0f);
  EXPECT_FLOAT_EQ(camera.target.focus.w(), 0.0f);
  EXPECT_STREQ(SystemMapCameraController::kViewName, "SystemMapView");
}

}  // namespace
