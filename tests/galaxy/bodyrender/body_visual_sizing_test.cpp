#include "galaxy/bodyrender/body_visual_sizing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BodyVisualSizingTest, ThePlanetCurveRisesFromNearToFarAcrossItsRange) {
  const BodyDistanceCurve planet = BodyDistanceCurve::Planet();
  const struct {
    double distance;
    float value;
  } cases[] = {
      {0.0, 0.0800496f},      // 0.08 + 0.02 / (1 + e^6)
      {10000.0, 0.0800496f},  // at the range start
      {-5.0, 0.0800496f},     //
      {(10000.0 + 3.4775e11) / 2.0, 0.09f},
      {3.4775e11, 0.0999504f},  // at the range end
      {1e20, 0.0999504f},       // beyond it: capped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_NEAR(planet.Value(c.distance), c.value, 2e-6f);
  }
  // The star's curve runs between its class values over its own range.
  const BodyDistanceCurve star = BodyDistanceCurve::Star(1.0f, 3.0f);
  EXPECT_NEAR(star.Value(6.955e7), 1.0f + 2.0f / (1.0f + std::exp(6.0f)), 1e-5f);
  EXPECT_NEAR(star.Value((6.955e7 + 1.04325e12) / 2.0), 2.0f, 1e-4f);
}

TEST(BodyVisualSizingTest, AngularSizesAreFractionsOfTheFieldOfView) {
  const oVector4 centre(10.0f, 0.0f, 0.0f);
  const float fov = 1.0f;
  const struct {
    oVector4 viewpoint;
    float radius;
    float size;
  } cases[] = {
      {oVector4(10.0f, 0.0f, 2.0f), 1.0f, 2.0f * 0.5235988f},  // asin(1 / 2) = pi / 6
      {oVector4(10.0f, 0.0f, 1.0f), 1.0f, 3.1415927f},         // on the surface: pi / fov
      {oVector4(10.0f, 0.0f, 0.2f), 1.0f, 3.1415927f},         // inside
      {centre, 1.0f, 3.1415927f},                              // at the centre
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewpoint.z());
    const oVector4 s = BodyAngularSize(c.viewpoint, &centre, c.radius, fov);
    EXPECT_NEAR(s.x(), c.size, 1e-5f);
    EXPECT_EQ(s.y(), 2.0f);
  }
  const oVector4 none = BodyAngularSize(oVector4(0.0f, 0.0f, 0.0f), nullptr, 1.0f, fov);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(none.Lane(lane), -1.0f);
}

TEST(BodyVisualSizingTest, PixelSizesRoundUpExceptBeyondTheFloatGrid) {
  const struct {
    float height, size, pixels;
  } cases[] = {
      {1000.0f, 0.1234f, 124.0f}, {1000.0f, 0.0f, 0.0f}, {1000.0f, -0.0005f, -0.0f},
      {720.0f, 0.5f, 360.0f},     {1e9f, 0.5f, 5e8f},    {1000.0f, -1.0f, -1000.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(BodyTexturePixelSize(c.height, c.size), c.pixels);
  }
}

TEST(BodyVisualSizingTest, CameraFramesGiveTheDirectionAndAltitudeInTheBodyFrame) {
  // A body frame turned a quarter about Z (its X axis along world Y) at (0, 0, 5).
  oMatrix44 frame = oMatrix44::Identity();
  frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  frame.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  const oVector4 point(0.0f, 3.0f, 5.0f);  // world +Y: body +X, 3 away
  const oVector4 f = BodyCameraFrame(&point, 1.5f, frame, nullptr);
  EXPECT_NEAR(f.x(), 1.0f, 1e-6f);
  EXPECT_NEAR(f.y(), 0.0f, 1e-6f);
  EXPECT_NEAR(f.w(), 1.0f, 1e-6f);  // two radii from the centre: one radius up
  // The planet's axis scale stretches the frame before the length is taken.
  const oVector4 scale(2.0f, 1.0f, 1.0f);
  EXPECT_NEAR(BodyCameraFrame(&point, 1.5f, frame, &scale).w(), 0.0f, 1e-6f);
  // At the centre: straight up, altitude 0; no point: zeros.
  const oVector4 centre(0.0f, 0.0f, 5.0f);
  const oVector4 c = BodyCameraFrame(&centre, 1.5f, frame, nullptr);
  EXPECT_EQ(c.z(), 1.0f);
  EXPECT_EQ(c.w(), 0.0f);
  const oVector4 none = BodyCameraFrame(nullptr, 1.5f, frame, nullptr);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(none.Lane(lane), 0.0f);
}

TEST(BodyVisualSizingTest, PackedColoursUnpackAsRedGreenBlueAlpha) {
  const oVector4 c = PackedColourFloats(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.x(), 1.0f);
  EXPECT_FLOAT_EQ(c.y(), 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.z(), 0.0f);
  EXPECT_FLOAT_EQ(c.w(), 128.0f / 255.0f);
}

TEST(BodyVisualSizingTest, TheRenderFrameTurnsByTheTiltLessTheMappingThenCarriesThroughSpinAndFrame) {
  const double quarter = 1.5707963267948966;
  oMatrix44d frame = oMatrix44d::Identity();
  frame.rows[3][0] = 1e9;  // far out in x
  frame.rows[3][2] = -2.5;
  oMatrix44d spin = oMatrix44d::Identity();  // a quarter turn about Z
  spin.rows[0][0] = 0.0, spin.rows[0][1] = 1.0;
  spin.rows[1][0] = -1.0, spin.rows[1][1] = 0.0;
  const struct {
    float mappingX;
    double tilt;
    const oMatrix44d* spin;
    float row0[3];
  } cases[] = {
      {1.0f, quarter, nullptr, {1.0f, 0.0f, 0.0f}},         // the mapping cancels the tilt
      {0.0f, quarter, nullptr, {0.0f, 0.0f, -1.0f}},        // a quarter turn about Y
      {0.5f, 2.0 * quarter, nullptr, {0.0f, 0.0f, -1.0f}},  // half of a half turn
      {1.0f, 0.0, &spin, {0.0f, 1.0f, 0.0f}},               // the spin frame comes first
      {0.0f, quarter, &spin, {0.0f, 0.0f, -1.0f}},          // Z is left alone by the spin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tilt * 10 + c.mappingX);
    const oMatrix44 m = BodyRenderFrame::Make(oVector4(c.mappingX, 0.0f, 0.0f, 0.0f), c.tilt,
                                              c.spin != nullptr ? *c.spin : oMatrix44d::Identity(), frame);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.rows[0].Lane(i), c.row0[i], 1e-6f);
    EXPECT_EQ(m.rows[0].w(), 0.0f);
    EXPECT_EQ(m.translation.x(), 1e9f);
    EXPECT_EQ(m.translation.z(), -2.5f);
    EXPECT_EQ(m.translation.w(), 0.0f);
  }
}

}  // namespace
