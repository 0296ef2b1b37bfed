#include "game/radar/radar_display_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/radar/radar_range.h"

namespace {

TEST(RadarDisplayValues, PlaneEffectRestartsAndRises) {
  RadarDisplaySource source;
  // Before any restart the initial 4.999 stays and parameter 2 is clamped.
  AdvanceRadarPlaneEffect(source, 0.1f);
  EXPECT_EQ(source.planeParameters[0], 4.999f);
  EXPECT_EQ(source.planeParameters[1], 0.999999f);

  ResetRadarPlaneEffect(source, 0.3f, -0.4f, 0.0f, 0.0f);
  EXPECT_EQ(source.planeParameters[0], 0.0f);
  EXPECT_FLOAT_EQ(source.planeVectors[0].x(), 0.6f);
  EXPECT_FLOAT_EQ(source.planeVectors[0].y(), -0.8f);
  EXPECT_EQ(source.planeVectors[0].z(), 0.0f);
  // A zero pair is not a direction.
  EXPECT_EQ(source.planeVectors[1].x(), 0.0f);
  EXPECT_EQ(source.planeVectors[1].y(), 1.0f);

  AdvanceRadarPlaneEffect(source, 0.0f);
  EXPECT_NEAR(source.planeParameters[1], 0.8444, 1e-4);
  AdvanceRadarPlaneEffect(source, 0.77777f);
  EXPECT_NEAR(source.planeParameters[1], 0.999999f, 1e-6f);
  AdvanceRadarPlaneEffect(source, 10.0f);
  EXPECT_EQ(source.planeParameters[0], 4.5f);
}

TEST(RadarDisplayValues, JammingSphereAndPowerStates) {
  RadarDisplaySource source;
  source.ecmAlpha = 0.25f;
  UpdateRadarEcm(source, true, 900.0f, 1000.0f, kRadarLogarithmic);
  EXPECT_TRUE(source.ecm);
  EXPECT_NEAR(source.ecmRange, 1.0f, 1e-6f);
  EXPECT_EQ(source.ecmAlpha, 0.25f);
  // Leaving the jamming doubles the alpha once.
  UpdateRadarEcm(source, false, 500.0f, 1000.0f, kRadarSquared);
  EXPECT_EQ(source.ecmAlpha, 0.5f);
  EXPECT_FLOAT_EQ(source.ecmRange, 0.25f);
  UpdateRadarEcm(source, false, 500.0f, 1000.0f, kRadarLinear);
  EXPECT_EQ(source.ecmAlpha, 0.5f);
  UpdateRadarEcm(source, false, 0.0f, 1000.0f, kRadarLinear);
  EXPECT_EQ(source.ecmRange, 0.0f);
  // Near zero the log mode of the sphere sits at 0.05, not 0.0667.
  UpdateRadarEcm(source, false, 1e-3f, 1000.0f, kRadarLogarithmic);
  EXPECT_NEAR(source.ecmRange, 0.05f, 1e-4f);

  struct Power {
    int32_t from;
    bool any;
    int32_t to;
  };
  const Power power[] = {{0, true, 3},  {2, true, 3},  {1, true, 1},  {3, true, 3},
                         {1, false, 2}, {3, false, 2}, {0, false, 0}, {2, false, 2}};
  for (const Power& p : power) {
    source.powerState = p.from;
    UpdateRadarPower(source, p.any);
    EXPECT_EQ(source.powerState, p.to) << p.from << " " << p.any;
  }
}

TEST(RadarDisplayValues, CruiseRangeIsSmoothedOnceSet) {
  float smoothed = -1.0f;
  // Without a target: the reach times currentRange / lastStep.
  EXPECT_EQ(CruiseScaleRange(false, 0.0f, 1e6f, 2000.0f, 8000.0f, &smoothed), 250000.0f);
  EXPECT_EQ(smoothed, 250000.0f);
  // A target at 50 km asks for 100 km; the range moves a fifth of the way.
  EXPECT_FLOAT_EQ(CruiseScaleRange(true, 50000.0f, 1e6f, 2000.0f, 8000.0f, &smoothed), 220000.0f);
  EXPECT_FLOAT_EQ(smoothed, 220000.0f);
}

TEST(RadarDisplayValues, RockColourFadesWithRange) {
  const oVector4 rock(0.8f, 0.4f, 0.2f, 1.0f);
  struct Fade {
    float range, scale;
  };
  const Fade fades[] = {{100, 0.75f},           {500, 0.75f}, {750, 0.75f * 0.875f}, {1000, 0.5625f},
                        {1500, 0.5625f * 0.5f}, {2000, 0.0f}, {5000, 0.0f}};
  for (const Fade& f : fades) {
    const oVector4 c = RadarRockColour(rock, f.range);
    EXPECT_FLOAT_EQ(c.x(), 0.8f * f.scale) << f.range;
    EXPECT_FLOAT_EQ(c.w(), f.scale) << f.range;
  }
}

TEST(RadarDisplayValues, WeakMarkersAreMadeKeptAndRemoved) {
  std::map<uint64_t, RadarMarker> markers;
  float next[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.6f, 0.8f, 0.0f, 0.75f};
  int i = 0;
  auto random01 = [&] { return next[i++ % 8]; };
  // A zero direction becomes +z; the last uniform 1 picks +size.
  RadarMarker& a = UpdateWeakMarker(markers, 1, 10, oVector4(0.1f, 0, 0, 0), 0.5f, random01);
  EXPECT_FLOAT_EQ(a.size.x(), 0.175f);
  EXPECT_FLOAT_EQ(a.offset.z(), 0.175f);
  EXPECT_EQ(a.kinds, (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(a.colour, PackRadarColour(1.0f, 0.34f, 0.0f));
  EXPECT_EQ(a.overlay, 10);
  EXPECT_TRUE(a.touched);
  RadarMarker& b = UpdateWeakMarker(markers, 2, 0, oVector4(0, 0.2f, 0, 0), 0.99f, random01);
  EXPECT_FLOAT_EQ(b.size.x(), 0.1015f);
  EXPECT_FLOAT_EQ(b.offset.x(), 0.6f * 0.1015f * 0.5f);
  EXPECT_FLOAT_EQ(b.offset.y(), 0.8f * 0.1015f * 0.5f);

  // An update keeps the offset and the running kind index; a changed
  // sequence length starts over.
  a.kindIndex = 1;
  a.touched = false;
  const float offset = a.offset.z();
  UpdateWeakMarker(markers, 1, 0, oVector4(0.3f, 0, 0, 0), 0.0f, random01);
  EXPECT_EQ(markers[1].offset.z(), offset);
  EXPECT_EQ(markers[1].kindIndex, 1u);
  EXPECT_EQ(markers[1].size.x(), 0.25f);
  EXPECT_EQ(markers[1].overlay, 0);
  markers[1].kinds.push_back(3);
  UpdateWeakMarker(markers, 1, 0, oVector4(0.3f, 0, 0, 0), 0.0f, random01);
  EXPECT_EQ(markers[1].kinds.size(), 2u);
  EXPECT_EQ(markers[1].kindIndex, 0u);

  for (auto& [key, marker] : markers) marker.touched = false;
  UpdateWeakMarker(markers, 2, 0, oVector4(0, 0.2f, 0, 0), 0.5f, random01);
  RemoveUntouchedMarkers(markers);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers.begin()->first, 2u);
}

TEST(RadarDisplayValues, BodySpan) {
  // Linear: a 100 m body at 1000 m of a 10 km range spans 0.01.
  EXPECT_NEAR(RadarBodySpan(1000.0f, 100.0f, 10000.0f, kRadarLinear), 0.01f, 1e-6f);
  // A body larger than its distance spans from the centre.
  EXPECT_NEAR(RadarBodySpan(50.0f, 100.0f, 1000.0f, kRadarLinear), 0.05f, 1e-6f);
  EXPECT_NEAR(RadarBodySpan(900.0f, 900.0f, 1000.0f, kRadarLogarithmic), 1.0f, 1e-5f);
}

}  // namespace
