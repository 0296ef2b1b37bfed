/*
 * Checks the data behind a planet's atmosphere and rings: which descriptions are accepted, how
 * values are copied, how the two ring halves sort around the planet, and how the scattering
 * constants and the world matrix are computed. These parts are plain calculations and need no
 * device. The last test does use a device and its context, because it follows the reference counts
 * of textures, views and samplers while an instance takes them, replaces them and lets them go. It
 * records the counts before the instance gets anything and compares against them at each later
 * step.
 */
#include "galaxy/bodyrender/atmosphere_ring_instances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/renderer/frustum_planes.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

// Makes distinct non-null pointers for tests that only compare or null-check them: 1 gives address
// 64, 2 gives 128. They point at no texture and must never be dereferenced.
o3dTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<o3dTexture*>(n * 64); }

TEST(AtmosphereInstanceTest, ADescriptionNeedsItsCloudTexturesAndWithAnAtmosphereOrderedRadii) {
  struct Case {
    const char* what;
    bool textures;
    uint8_t hasAtmosphere;
    float inner, outer;
    bool valid;
  };
  // With an atmosphere the outer radius must be strictly greater than the inner one, so equal
  // radii fail. Without one the radii are not looked at, but the cloud textures are still
  // required.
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
    // Only the height texture is taken away in the last case; the other two stay set, so one
    // missing texture is enough to refuse the description.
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
  // The copy is taken before SetScattering so that the fresh instance's defaults can be compared
  // with what the array writes. The values are only copied, so exact comparison is right.
  const AtmosphereScatteringParams before = instance.scattering;
  instance.SetScattering(defaults);
  EXPECT_EQ(instance.scattering.scaleL, before.scaleL);
  EXPECT_EQ(instance.scattering.e, before.e);
  EXPECT_EQ(instance.scattering.kR, before.kR);
  EXPECT_EQ(instance.scattering.kM, before.kM);
  EXPECT_EQ(instance.scattering.gM, before.gM);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(instance.scattering.cR[i], before.cR[i]);
  // The glow scale is not one of the eight floats and keeps its default of 1.
  EXPECT_EQ(instance.scattering.surfaceGlowScale, 1.0f);
  EXPECT_EQ(instance.flag, 1);

  // The fields get different values where possible, so that a copy into the wrong field shows up.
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
  // The description keeps the squash scale and the position as plain arrays; in the instance their
  // elements become vector lanes.
  EXPECT_EQ(instance.squashScale.Lane(1), 0.9f);
  EXPECT_EQ(instance.position.Lane(0), 5.0f);
}

TEST(RingInstanceTest, TheFarHalfSortsBehindThePlanetAndTheNearHalfInFrontOfIt) {
  RingInstance ring;
  ring.innerRadius = 2.0f;
  ring.outerRadius = 5.0f;
  oMatrix44 frame = oMatrix44::Identity();
  frame.translation = oVector4(0.0f, 0.0f, 100.0f, 1.0f);
  // Setting the frame on the ring passes it on to both halves, and the position is taken from the
  // frame's translation.
  ring.SetFrame(frame);
  EXPECT_EQ(ring.GetPosition().Lane(2), 100.0f);
  EXPECT_EQ(ring.Near().position.Lane(2), 100.0f);
  const oVector4 camera(0.0f, 0.0f, 0.0f, 1.0f);
  // The far half adds the inner radius to the distance of the centre, 100 + 2 = 102, and the near
  // half subtracts the outer radius, 100 - 5 = 95. The planet at 100 therefore always falls
  // between them.
  EXPECT_FLOAT_EQ(ring.Far().SortDistance(camera).Lane(0), 102.0f);
  EXPECT_FLOAT_EQ(ring.Near().SortDistance(camera).Lane(0), 95.0f);
  // Drawn by decreasing distance: far half, planet (100), near half.
  EXPECT_GT(ring.Far().SortDistance(camera).Lane(0), 100.0f);
  EXPECT_LT(ring.Near().SortDistance(camera).Lane(0), 100.0f);
  // A camera inside the outer radius puts the near half at 0.
  EXPECT_EQ(ring.Near().SortDistance(oVector4(0.0f, 0.0f, 97.0f, 1.0f)).Lane(0), 0.0f);

  // The position comes separately in double precision and is narrowed to float. These three
  // numbers are exact in both types, so they can be compared without a tolerance.
  const double position[3] = {1.5e3, -2.0, 7.25};
  ring.SetFrameFromTransform(oMatrix44::Identity(), position);
  EXPECT_EQ(ring.Far().position.Lane(0), 1500.0f);
  EXPECT_EQ(ring.Near().frame.translation.Lane(2), 7.25f);
  ring.SetFade(0.5f);
  ring.SetSizeFade(1);
  ring.SetHalfVector(oVector4(3.0f, 0.0f, 0.0f, 0.0f));
  // The setters are called once on the ring and must reach both halves. Each half also points back
  // to its ring, so that pointer has to stay valid as long as the half is used.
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
  // Lane 2 uses the third coefficient: 0.02 * 0.568 - 0.026 = -0.01464.
  EXPECT_FLOAT_EQ(c.exponentialDecayTerm[2], 0.02f * 0.568f - 0.026f);
  EXPECT_EQ(c.scaleH, 3.2661f);

  // The instance values still hold the changed K_R of 0.02, so the results below also show that
  // override mode ignores them.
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
  // The out-scatter count exists both as an integer and as a float with a fraction, and the two
  // are not equal.
  EXPECT_EQ(c.outScatter, 8);
  EXPECT_EQ(c.outScatterF, 8.7f);
  EXPECT_EQ(c.integralStart, 0.9f);
}

TEST(AtmosphereScatteringTest, TheWorldMatrixScalesTheFramesRotationRowsByPlanetScaleAndSquash) {
  oMatrix44 frame = oMatrix44::Identity();
  // This row points along y and the next along -x, a quarter turn, so scaling by the wrong axis
  // would be noticed. The 7 in w is there to be cleared.
  frame.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 7.0f);  // w is cleared
  frame.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  frame.translation = oVector4(10.0f, 20.0f, 30.0f, 0.0f);
  // Each row is scaled by the planet scale times the squash of its own lane: row 0 by 2 * 1 = 2,
  // row 1 by 2 * 0.5 = 1. The translation is not scaled, and its w becomes 1 although the frame
  // had 0.
  const oMatrix44 world = AtmosphereWorldMatrix(frame, 2.0f, oVector4(1.0f, 0.5f, 1.0f, 1.0f));
  EXPECT_EQ(world.rows[0].Lane(1), 2.0f);
  EXPECT_EQ(world.rows[0].Lane(3), 0.0f);
  EXPECT_EQ(world.rows[1].Lane(0), -1.0f);
  EXPECT_EQ(world.rows[2].Lane(2), 2.0f);
  EXPECT_EQ(world.translation.Lane(2), 30.0f);
  EXPECT_EQ(world.translation.Lane(3), 1.0f);
}

}  // namespace

namespace atmosphere_cloud_resources_test {

class AtmosphereCloudResourcesTest : public o3d_test::DrawTest {};

// An instance holds a use of each cloud resource it is given; releasing
// them takes a sampled view whose last use it held out of every shader
// slot of the context first (a slot would otherwise name a freed view),
// leaves a view others still hold bound, and empties every slot of the
// instance. A second set replaces the first, and an instance that goes
// drops what it holds.
TEST_F(AtmosphereCloudResourcesTest, TheInstanceHoldsItsCloudResourcesAndTakesItsViewsOutOfTheContextsSlots) {
  // All three slots share this one sampler, so its count moves by three when an instance takes the
  // set. The test's own reference is given back at the very end.
  o3dSamplerState* sampler = device->GetSamplerState(o3dSamplerDesc());
  ASSERT_NE(sampler, nullptr);
  AtmosphereCloudResources resources;
  for (uint32_t i = 0; i < 3; ++i) {
    resources.textures[i] = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 4, 1, 0);
    ASSERT_NE(resources.textures[i], nullptr);
    resources.views[i] = device->GetTextureBinding(resources.textures[i], sampler);
    ASSERT_NE(resources.views[i], nullptr);
    resources.samplers[i] = sampler;
  }
  resources.camera = oVector4(1.0f, 2.0f, 3.0f, 4.0f);
  resources.rotation[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  int32_t textureUses[3], viewUses[3];
  // The counts are read after the views exist, because a view itself holds a use of its texture
  // and of the sampler. What the instance adds is then measured on top of that.
  for (uint32_t i = 0; i < 3; ++i) {
    textureUses[i] = resources.textures[i]->RefCount();
    viewUses[i] = resources.views[i]->RefCount();
  }
  int32_t samplerUses = sampler->RefCount();

  auto instance = std::make_unique<AtmosphereInstance>();
  instance->ReleaseResources(context);  // nothing held: nothing to do
  EXPECT_EQ(instance->CloudView(0), nullptr);
  instance->SetCloudResources(resources, context);
  // Giving the same set twice must leave one use per slot and not two, which the loop below
  // checks.
  instance->SetCloudResources(resources, context);  // the first set is dropped
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(instance->CloudTexture(i), resources.textures[i]);
    EXPECT_EQ(instance->CloudView(i), resources.views[i]);
    EXPECT_EQ(instance->CloudSampler(i), sampler);
    EXPECT_EQ(resources.textures[i]->RefCount(), textureUses[i] + 1);
    EXPECT_EQ(resources.views[i]->RefCount(), viewUses[i] + 1);
  }
  EXPECT_EQ(sampler->RefCount(), samplerUses + 3);
  EXPECT_EQ(instance->cloudCamera.z(), 3.0f);
  EXPECT_EQ(instance->cloudRotation[1].z(), 1.0f);

  // The diffuse view bound in two stages, its other uses let go: the
  // instance's is the last. The normal view is bound too but still held.
  context->SetTexture(0, 5, resources.views[0]);
  context->SetTexture(1, 2, resources.views[0]);
  context->SetTexture(1, 3, resources.views[1]);
  // The saved count leaves out the instance's use, so releasing that many times leaves exactly
  // one. From here on the instance alone keeps the view alive, and the pointer is dead after
  // ReleaseResources.
  for (int32_t n = viewUses[0]; n > 0; --n) resources.views[0]->Release();
  instance->ReleaseResources(context);
  // The diffuse view is gone, and with it its use of its texture and of the
  // sampler.
  textureUses[0] -= 1;
  samplerUses -= 1;
  EXPECT_EQ(context->GetTextureBinding(0, 5), nullptr);
  EXPECT_EQ(context->GetTextureBinding(1, 2), nullptr);
  EXPECT_EQ(context->GetTextureBinding(1, 3), static_cast<o3dTextureBinding*>(resources.views[1]));
  // The normal view is unbound by hand, as the instance left it in its slot.
  context->SetTexture(1, 3, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(instance->CloudTexture(i), nullptr);
    EXPECT_EQ(instance->CloudView(i), nullptr);
    EXPECT_EQ(instance->CloudSampler(i), nullptr);
    EXPECT_EQ(resources.textures[i]->RefCount(), textureUses[i]);
    // The diffuse view no longer exists, so its count must not be read.
    if (i > 0) {
      EXPECT_EQ(resources.views[i]->RefCount(), viewUses[i]);
    }
  }
  EXPECT_EQ(sampler->RefCount(), samplerUses);

  // An instance that goes with resources lets them go.
  resources.views[0] = nullptr;
  // The slot of the freed view is null now, and a set with an empty slot is accepted.
  instance->SetCloudResources(resources, context);
  EXPECT_EQ(resources.textures[2]->RefCount(), textureUses[2] + 1);
  // The destructor gets no context, unlike ReleaseResources, and still returns each use it held.
  instance.reset();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(resources.textures[i]->RefCount(), textureUses[i]);
  for (uint32_t i = 1; i < 3; ++i) EXPECT_EQ(resources.views[i]->RefCount(), viewUses[i]);
  EXPECT_EQ(sampler->RefCount(), samplerUses);
  // These are the test's own references from creating the textures and views; the null check skips
  // the view that is already gone.
  for (uint32_t i = 0; i < 3; ++i) {
    if (resources.views[i] != nullptr) resources.views[i]->Release();
    resources.textures[i]->Release();
  }
  sampler->Release();
}

}  // namespace atmosphere_cloud_resources_test
