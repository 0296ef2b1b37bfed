#include "galaxy/bodyrender/atmosphere_ring_instances.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/renderer/frustum_planes.h"

namespace {

o3dTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<o3dTexture*>(n * 64); }

TEST(AtmosphereInstanceTest, ADescriptionNeedsItsCloudTexturesAndWithAnAtmosphereOrderedRadii) {
  struct Case {
    const char* what;
    bool textures;
    uint8_t hasAtmosphere;
    float inner, outer;
    bool valid;
  };
  const Case cases[] = {
      {"whole", true, 1, 1.0f, 1.1f, true},
      {"equal radii with an atmosphere", true, 1, 1.0f, 1.0f, false},
      {"inverted radii with an atmosphere", true, 1, 2.0f, 1.0f, false},
      {"radii ignored without an atmosphere", true, 0, 1.0f, 1.0f, true},
      {"a missing cloud texture", false, 0, 1.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    AtmosphereDescription d;
    d.cloudDiffuse = FakeTexture(1);
    d.cloudNormal = FakeTexture(2);
    d.cloudHeight = c.textures ? FakeTexture(3) : nullptr;
    d.hasAtmosphere = c.hasAtmosphere;
    d.innerRadius = c.inner;
    d.outerRadius = c.outer;
    EXPECT_EQ(d.IsValid(), c.valid) << c.what;
  }
}

TEST(AtmosphereInstanceTest, TheDescriptionAndScatteringValuesAreCopiedAndTheDefaultsRoundTrip) {
  AtmosphereInstance instance;
  const float defaults[8] = {0.028f, 0.071f, 0.014f, -0.026f, -0.802f, 0.625f, 0.583f, 0.568f};
  const AtmosphereScatteringParams before = instance.scattering;
  instance.SetScattering(defaults);
  EXPECT_EQ(instance.scattering.scaleL, before.scaleL);
  EXPECT_EQ(instance.scattering.e, before.e);
  EXPECT_EQ(instance.scattering.kR, before.kR);
  EXPECT_EQ(instance.scattering.kM, before.kM);
  EXPECT_EQ(instance.scattering.gM, before.gM);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(instance.scattering.cR[i], before.cR[i]);
  EXPECT_EQ(instance.scattering.surfaceGlowScale, 1.0f);
  EXPECT_EQ(instance.flag, 1);

  AtmosphereDescription d;
  d.id = 42;
  d.planetScale = 6.0f;
  d.innerRadius = 1.0f;
  d.outerRadius = 1.025f;
  d.cloudRadius = 1.01f;
  d.cloudSpecularPower = 12.0f;
  d.hasAtmosphere = 1;
  d.hasClouds = 1;
  d.squashScale[1] = 0.9f;
  d.position[0] = 5.0f;
  instance.CopyDescription(d);
  EXPECT_EQ(instance.id, 42u);
  EXPECT_EQ(instance.outerRadius, 1.025f);
  EXPECT_EQ(instance.cloudRadius, 1.01f);
  EXPECT_EQ(instance.cloudSpecularPower, 12.0f);
  EXPECT_EQ(instance.hasClouds, 1);
  EXPECT_EQ(instance.squashScale.Lane(1), 0.9f);
  EXPECT_EQ(instance.position.Lane(0), 5.0f);
}

TEST(RingInstanceTest, TheFarHalfSortsBehindThePlanetAndTheNearHalfInFrontOfIt) {
  RingInstance ring;
  ring.innerRadius = 2.0f;
  ring.outerRadius = 5.0f;
  oMatrix44 frame = oMatrix44::Identity();
  frame.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  ring.SetFrame(frame);
  EXPECT_EQ(ring.GetPosition().Lane(2), 100.0f);
  EXPECT_EQ(ring.Near().position.Lane(2), 100.0f);
  const oVector4 camera(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(ring.Far().SortDistance(camera).Lane(0), 102.0f);
  EXPECT_FLOAT_EQ(ring.Near().SortDistance(camera).Lane(0), 95.0f);
  // Drawn by decreasing distance: far half, planet (100), near half.
  EXPECT_GT(ring.Far().SortDistance(camera).Lane(0), 100.0f);
  EXPECT_LT(ring.Near().SortDistance(camera).Lane(0), 100.0f);
  // A camera inside the outer radius puts the near half at 0.
  EXPECT_EQ(ring.Near().SortDistance(oVector4(0.0f, 0.0f, 97.0f, 1.0f)).Lane(0), 0.0f);

  const double position[3] = {1.5e3, -2.0, 7.25};
  ring.SetFrameFromTransform(oMatrix44::Identity(), position);
  EXPECT_EQ(ring.Far().position.Lane(0), 1500.0f);
  EXPECT_EQ(ring.Near().frame.translation.Lane(2), 7.25f);
  ring.SetFade(0.5f);
  ring.SetSizeFade(1);
  ring.SetHalfVector(oVector4(3.0f, 0.0f, 0.0f, 0.0f));
  for (RingInstanceHalf* half : {&ring.Far(), &ring.Near()}) {
    EXPECT_EQ(half->fade, 0.5f);
    EXPECT_EQ(half->sizeFade, 1);
    EXPECT_EQ(half->vector.Lane(0), 3.0f);
    EXPECT_EQ(half->Ring(), &ring);
  }
  EXPECT_FALSE(ring.Far().IsNear());
  EXPECT_TRUE(ring.Near().IsNear());
  EXPECT_TRUE(ring.Far().IsVisible(FrustumPlanes())) << "no planes: nothing culls";
}

TEST(AtmosphereScatteringTest, OverrideValuesOrTheInstancesGiveTheConstants) {
  AtmosphereLayerSettings settings;
  AtmosphereScatteringParams params;
  AtmosphereScatteringConstants c = ComputeScatteringConstants(settings, params);
  EXPECT_FLOAT_EQ(c.outScatterScale4Pi, 12.566371f);
  EXPECT_EQ(c.kR, 0.014f);
  EXPECT_FLOAT_EQ(c.exponentialDecayTerm[0], 0.014f * 0.625f - 0.026f);
  EXPECT_EQ(c.scaleH, 3.2661f);
  params.kR = 0.02f;  // the instance's K_R changes: K_R and the decay term follow
  c = ComputeScatteringConstants(settings, params);
  EXPECT_EQ(c.kR, 0.02f);
  EXPECT_FLOAT_EQ(c.exponentialDecayTerm[2], 0.02f * 0.568f - 0.026f);
  EXPECT_EQ(c.scaleH, 3.2661f);

  settings.overrideMode = true;
  c = ComputeScatteringConstants(settings, params);
  const float cR[3] = {0.235f, 0.5149f, 0.6889f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.exponentialDecayTerm[i], 0.0727f * cR[i] + 0.0071f) << i;
  EXPECT_EQ(c.gM, -0.9273f);
  EXPECT_EQ(c.e, 10.0f);
  EXPECT_EQ(c.scaleL, 0.4993f);
  EXPECT_EQ(c.surfaceGlowScale, 1.246f);
  // The pairs and the samples (8 and 8.7 out).
  EXPECT_EQ(c.eyeOutScatterBalance[0], 0.75f);
  EXPECT_EQ(c.sampleMidPointBody[0], 0.25f);
  EXPECT_EQ(c.sampleMidPointSilhouette[1], 0.5f);
  EXPECT_FLOAT_EQ(c.noiseParams[1], 0.4875f);
  EXPECT_EQ(c.outScatter, 8);
  EXPECT_EQ(c.outScatterF, 8.7f);
  EXPECT_EQ(c.integralStart, 0.9f);
}

TEST(AtmosphereScatteringTest, TheWorldMatrixScalesTheFramesRotationRowsByPlanetScaleAndSquash) {
  oMatrix44 frame = oMatrix44::Identity();
  frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 7.0f);  // w is cleared
  frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  frame.translation = oVector4(10.0f, 20.0f, 30.0f, 0.0f);
  const oMatrix44 world = AtmosphereWorldMatrix(frame, 2.0f, oVector4(1.0f, 0.5f, 1.0f, 1.0f));
  EXPECT_EQ(world.rows[0].Lane(1), 2.0f);
  EXPECT_EQ(world.rows[0].Lane(3), 0.0f);
  EXPECT_EQ(world.rows[1].Lane(0), -1.0f);
  EXPECT_EQ(world.rows[2].Lane(2), 2.0f);
  EXPECT_EQ(world.translation.Lane(2), 30.0f);
  EXPECT_EQ(world.translation.Lane(3), 1.0f);
}

}  // namespace
