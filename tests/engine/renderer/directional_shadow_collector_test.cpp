/*
 * Exercises the shadow collector at three levels: its static geometry and effect lookups, the
 * constants and draws it issues for one light, and the pass that runs it over a list of lights.
 * The tests build lights with Cascades, make the call, then read back either effect constants or
 * the techniques and index counts recorded since a draw mark. The fixture owns the collector, the
 * settings and the light provider that the pass is built on, so they must outlive the pass.
 */
#include "engine/renderer/directional_shadow_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_settings.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

using C = DirectionalShadowCollector;
using lighting_test::RecordingLightProvider;

// Owns what the pass points at. The settings start with the provider attached and back faces off,
// so a test that wants the back-face draw has to switch it on.
class ShadowCollectTest : public lighting_test::DeferredLightingTest {
 protected:
  // The base SetUp comes first because the collector is built from its manager.
  void SetUp() override {
    DeferredLightingTest::SetUp();
    collector = std::make_unique<C>(manager.get(), nullptr, nullptr);
    settings = new DeferredLightingSettings();
    settings->lightProvider = &provider;
    settings->shadowBackFaces = 0;
  }
  // Runs in the reverse order of use: the pass was given the settings and the collector, and the
  // collector was given the base fixture's manager. The settings are reference counted and held by
  // a raw pointer, so they are released by hand.
  void TearDown() override {
    pass.reset();
    if (settings != nullptr) settings->Release();
    collector.reset();
    DeferredLightingTest::TearDown();
  }
  // A light with n cascades around the camera, boxes of half size `extent`
  // (inner boxes half of that).
  static void Cascades(LightParamObject* light, int n, float extent) {
    light->castsShadows = 1;
    light->direction = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
    // An index, not a count: one cascade gives 0, three give 2.
    light->lastCascade = n - 1;
    // All four entries are filled whatever n is, so entries past the last cascade hold known
    // values too.
    for (int i = 0; i < 4; ++i) {
      light->orientations[i] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
      light->positions[i] = oVector4(10.0f, 20.0f, 30.0f, 0.0f);
      // Boxes grow linearly. An extent of 150 gives outer half sizes 150, 300, 450, 600 and inner
      // ones 75, 150, 225, 300.
      light->outerHalfExtents[i] = oVector4::Splat(extent * float(i + 1));
      light->innerHalfExtents[i] = oVector4::Splat(extent * float(i + 1) * 0.5f);
    }
  }

  std::unique_ptr<C> collector;
  DeferredLightingSettings* settings = nullptr;
  RecordingLightProvider provider;
  std::unique_ptr<DirectionalShadowCollectPass> pass;
};

TEST_F(ShadowCollectTest, TheCollectorFindsItsEffectAndBuildsTheCascadeBoxes) {
  ASSERT_NE(collector->Effect(), nullptr);
  for (uint32_t i = 0; i < C::kParameterCount; ++i) {
    EXPECT_NE(collector->Param(static_cast<C::Parameter>(i)), nullptr) << C::kParameterNames[i];
  }
  for (uint32_t i = 0; i < C::kTechniqueCount; ++i) {
    EXPECT_GE(collector->TechniqueIndex(static_cast<C::Technique>(i)), 0) << C::kTechniqueNames[i];
  }
  ASSERT_NE(collector->Declaration(), nullptr);
  EXPECT_EQ(collector->Declaration()->Stride(), 28u);
  const std::vector<uint16_t> first = {0, 1, 2, 2, 1, 3, 0, 4, 1, 1, 4, 5, 0, 2, 4, 4, 2, 6,
                                       1, 5, 3, 3, 5, 7, 2, 3, 6, 6, 3, 7, 4, 6, 5, 5, 6, 7};
  EXPECT_EQ(std::vector<uint16_t>(C::kCascadeIndices, C::kCascadeIndices + 36), first);
  // The fourth box starts at index 3 * 36 = 108 and its corners are numbered from 3 * 8 = 24, so
  // it must be the first box shifted by 24.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(C::kCascadeIndices[108 + i], first[i] + 24) << i;
  // Every box face is two triangles over four distinct corners of one side.
  for (int t = 0; t < 12; ++t) {
    const uint16_t a = first[3 * t], b = first[3 * t + 1], c = first[3 * t + 2];
    // A corner number holds one bit per axis, so a bit equal in all three corners means the
    // triangle lies in one face. For 0, 1, 2 the differences are 1 and 2, which leaves 4: all
    // three share the same z side.
    const int common = (~(a ^ b) & ~(a ^ c)) & 7;  // bits all three share
    EXPECT_NE(common, 0) << t;
  }
  ASSERT_NE(collector->IndexBuffer(), nullptr);
  const uint16_t* stored = static_cast<const uint16_t*>(collector->IndexBuffer()->Lock(0, 144, 0));
  ASSERT_NE(stored, nullptr);
  // Four boxes of 36 indices make 144, and the buffer must hold the same order as the static
  // table.
  EXPECT_EQ(std::vector<uint16_t>(stored, stored + 144),
            std::vector<uint16_t>(C::kCascadeIndices, C::kCascadeIndices + 144));
  o3dStreamBuffer::Unlock(collector->IndexBuffer(), 0);
  for (uint32_t k = 0; k < 4; ++k) {
    ASSERT_NE(collector->PlainBlend(k), nullptr);
    EXPECT_NE(collector->PlainBlend(k), collector->AdditiveBlend(k));
    // The mask wraps 3 back to 0, so the last state is compared with the first.
    EXPECT_NE(collector->PlainBlend(k), collector->PlainBlend((k + 1) & 3));
  }
}

TEST_F(ShadowCollectTest, CascadeConstantsFillAllFourEntriesCameraRelative) {
  LightParamObject light;
  Cascades(&light, 2, 10.0f);
  for (int i = 0; i < 4; ++i) {
    light.rowsU[i] = oVector4(1.0f, 0.0f, 0.0f, float(i));
    light.rowsV[i] = oVector4(0.0f, 1.0f, 0.0f, 0.5f);
    light.rowsDepth[i] = oVector4(0.0f, 0.0f, 2.0f, -1.0f);
  }
  light.texelWorldSizes[3] = oVector4(2.0f, 1.0f, 0.0f, 0.0f);
  light.kernelSizes[3] = 2.0f;
  // Makes the used distances equal to the light's default splits, which the last check expects
  // back as 15, 45, 135, 405.
  for (int i = 0; i < 4; ++i) light.usedEndDistances[i] = light.splitDistances[i];
  o3dxEffect* e = collector->Effect();
  struct Mode {
    int32_t given, written;
  };
  // Modes 1 and 2 pass through, while 7 is written as 2. The constants read after the loop come
  // from its last call.
  for (const Mode& m : {Mode{7, 2}, Mode{1, 1}, Mode{2, 2}}) {
    collector->SetCascadeConstants(&light, &camera, m.given);
    EXPECT_EQ(Int(e, collector->Param(C::kShadowFilterMode)), m.written) << m.given;
  }
  // Four rows of four floats, so row r has its w at 4 * r + 3: element 11 belongs to cascade 2 and
  // element 15 to cascade 3.
  const std::vector<float> us = Floats(e, collector->Param(C::kShadowUs));
  ASSERT_EQ(us.size(), 16u);
  // Cascades 2 and 3 come from the record though the light has two: w is the
  // row's w plus its dot product with the camera position (10, 20, 30).
  EXPECT_EQ(us[11], 2.0f + 10.0f);
  EXPECT_EQ(us[15], 3.0f + 10.0f);
  EXPECT_EQ(Floats(e, collector->Param(C::kShadowVs))[15], 0.5f + 20.0f);
  // Element 7 is the w of cascade 1: the row (0, 0, 2) dotted with the camera position gives 2 *
  // 30 = 60, added to -1.
  EXPECT_EQ(Floats(e, collector->Param(C::kShadowDepths))[7], -1.0f + 60.0f);
  // Texel world size (2, 1), kernel 2, the default 2048 x 2048 atlas.
  const std::vector<float> kernels = Floats(e, collector->Param(C::kShadowKernelMADDs));
  // The fourth entry starts at float 12, and it is the one whose texel size and kernel were set
  // above.
  EXPECT_EQ(std::vector<float>(kernels.begin() + 12, kernels.end()),
            (std::vector<float>{0.0f, 0.0f, 1.0f / 1024.0f, 2.0f / 1024.0f}));
  EXPECT_EQ(Floats(e, collector->Param(C::kShadowEndDistances)), (std::vector<float>{15, 45, 135, 405}));
}

// Nested drawing puts the boxes in one draw whose index count grows by 36 per cascade and stops at
// the first outer box holding the frustum. Blended drawing issues 36 indices at a time: inner,
// fade out and fade in for each cascade before the last, then inner and the final fade out. With
// three cascades that is 3 + 3 + 2 = 8 draws. It stops early at an inner box, so extent 150 ends
// after 3 + 1 = 4.
TEST_F(ShadowCollectTest, NestedAndBlendedDrawsStopAtTheFirstCascadeHoldingTheFrustum) {
  o3dDeviceContext* ctx = device->GetImmediateContext();
  o3dxEffect* e = collector->Effect();
  LightParamObject light;
  struct Case {
    float extent;
    bool blended;
    std::vector<std::string> techniques;
    std::vector<uint32_t> counts;
  };
  const std::string inner = "RenderInnerDirectionalShadowCascade", out = "RenderFadeOutDirectionalShadowCascade",
                    in = "RenderFadeInDirectionalShadowCascade", fin = "RenderFadeOutFinalDirectionalShadowCascade";
  // Extent 1: no cascade holds the frustum (near 1, far 100: corners
  // reach 133 across). Extent 150: cascade 0's outer box (150) holds it but
  // its inner box (75) does not; cascade 1's inner box (150) does.
  for (const Case& c :
       {Case{1.0f, false, {"RenderNestedDirectionalShadowCascades"}, {36 * 3}},
        Case{1.0f, true, {inner, out, in, inner, out, in, inner, fin}, {36, 36, 36, 36, 36, 36, 36, 36}},
        Case{150.0f, false, {"RenderNestedDirectionalShadowCascades"}, {36}},
        Case{150.0f, true, {inner, out, in, inner}, {36, 36, 36, 36}}}) {
    Cascades(&light, 3, c.extent);
    camera.farDistance = 100.0f;
    // The far distance is written straight into the field, so the camera has to be marked dirty by
    // hand for the new frustum to count.
    camera.dirty = RenderCamera::kDirtyAll;
    // Taken anew for each case so that draws of earlier cases stay out of the comparison.
    const size_t mark = DrawMark();
    if (c.blended) {
      collector->DrawBlended(ctx, &camera, &light, 4, 1);
    } else {
      collector->DrawNested(ctx, &camera, &light, 4, 1);
    }
    const auto draws = DrawsSince(mark, e);
    EXPECT_EQ(Techniques(draws), c.techniques) << c.extent << " " << c.blended;
    std::vector<uint32_t> counts;
    for (const auto& d : draws) counts.push_back(d.count);
    EXPECT_EQ(counts, c.counts) << c.extent;
  }
  // The boxes' corners in their written order: bit 0 x, bit 1 y, bit 2 z.
  oVector4 corners[8];
  // The light still carries the last case, extent 150, and the expected half size of 150 shows
  // that false selects the outer box. Corner 6 is binary 110: low x, high y and z.
  C::CascadeCorners(&light, 0, false, corners);
  EXPECT_EQ(corners[1].x(), 10.0f + 150.0f);
  EXPECT_EQ(corners[1].y(), 20.0f - 150.0f);
  EXPECT_EQ(corners[6].z(), 30.0f + 150.0f);
  EXPECT_EQ(corners[6].x(), 10.0f - 150.0f);
}

TEST_F(ShadowCollectTest, ThePassCollectsShadowCastersUpToTheMaximumOneChannelEach) {
  pass = std::make_unique<DirectionalShadowCollectPass>(settings, collector.get(), manager.get());
  LightParamObject lights[4];
  for (int i = 0; i < 3; ++i) Cascades(&lights[i], 1, 10000.0f);
  // The light without shadows sits second, so the pass must skip it without using up a channel.
  // With a maximum of 2 it takes lights[0] and lights[1] and leaves lights[2] out.
  provider.directional = {&lights[0], &lights[3], &lights[1], &lights[2]};  // lights[3] casts no shadow
  o3dDeviceContext* ctx = device->GetImmediateContext();
  size_t mark = DrawMark();
  pass->Render(ctx, nullptr, &camera, Texture(), Texture(), Texture(), 2, 320, 180);
  EXPECT_EQ(pass->collected, 2);
  const std::vector<std::string> perLight = {"RenderNestedDirectionalShadowCascades", "RenderDefaultShadow",
                                             "ClearAlreadyWritten"};
  std::vector<std::string> expected = perLight;
  expected.insert(expected.end(), perLight.begin(), perLight.end());
  EXPECT_EQ(Techniques(DrawsSince(mark, collector->Effect())), expected);
  // The second light wrote only the green channel.
  EXPECT_EQ(ctx->GetBlendState(), collector->PlainBlend(1));
  // A low light (facing away from the view direction) first draws the back
  // faces; none casting shadows, or lights disabled, collect nothing.
  settings->shadowBackFaces = 1;
  mark = DrawMark();
  pass->Render(ctx, nullptr, &camera, Texture(), Texture(), Texture(), 1, 320, 180);
  EXPECT_EQ(Techniques(DrawsSince(mark, collector->Effect()))[0], "RenderShadowBackFaces");
  // The previous render had a caster to collect, so a count of 0 here also shows that the pass
  // resets it on each call.
  provider.directional = {&lights[3]};
  pass->Render(ctx, nullptr, &camera, Texture(), Texture(), Texture(), 2, 320, 180);
  EXPECT_EQ(pass->collected, 0);
  // This light does cast shadows, so the empty result below can come from the disabled setting
  // alone.
  provider.directional = {&lights[0]};
  settings->directionalLightsEnabled = 0;
  mark = DrawMark();
  pass->Render(ctx, nullptr, &camera, Texture(), Texture(), Texture(), 2, 320, 180);
  EXPECT_EQ(pass->collected, 0);
  EXPECT_TRUE(DrawsSince(mark, collector->Effect()).empty());
}

}  // namespace
