/*
 * Checks the collector that draws a directional light's shadow into a screen texture, and the pass
 * that owns its place in the frame. The filter mode, the shadow options and the quality level
 * together choose the technique and the jitter textures, and the optional blur adds further draws
 * after it. The tests set the public filter mode, run Render and compare the recorded techniques,
 * targets and effect values. The last test drives the pass through its order of calls: Prepare,
 * Bind, Unbind, Render, ReleaseResources.
 */
#include "engine/renderer/deferred_shadow_collector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_global_binder.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

using S = DeferredShadowCollector;

// Adds a light with default values and a depth texture to the lighting fixture, so that a test
// only sets what it is about.
class ShadowCollectorTest : public lighting_test::DeferredLightingTest {
 protected:
  // Without a reference camera the view camera takes both roles, which leaves the drop camera off.
  // Only draws made with the collector's own effect are returned.
  std::vector<DrawSeen> Run(S* collector, RenderCamera* reference = nullptr) {
    const size_t mark = DrawMark();
    collector->Render(manager->quads, &light, &camera, reference != nullptr ? reference : &camera, depth, nullptr,
                      nullptr);
    return DrawsSince(mark, collector->Effect());
  }
  void SetUp() override {
    DeferredLightingTest::SetUp();
    // Needs the base SetUp to have run. The size of 160 by 90 gives the texel size checked in the
    // drop camera test.
    depth = Texture(160, 90);
  }
  LightParamObject light;
  o3dTexture* depth = nullptr;
};

TEST_F(ShadowCollectorTest, StartUpFlagsGiveTheShadowOptions) {
  struct Case {
    uint32_t flags, flags2;
    uint8_t collector, blur, variance, small;
    uint32_t spotSize;
    uint8_t projected;
  };
  // Some bits count only together: 0x100 alone changes nothing but turns on the blur when 0x1 is
  // set, and 0x1000000 needs 0x10000 to give variance maps and the smaller spot maps of 512. Bit
  // 0x10000 of the second word is separate and turns on the projected texture.
  for (const Case& c : {Case{0x1, 0x10000, 1, 0, 0, 0, 1024, 1}, Case{0x100, 0, 0, 0, 0, 0, 1024, 0},
                        Case{0x101, 0, 1, 1, 0, 0, 1024, 0}, Case{0x1000000, 0, 0, 0, 0, 0, 1024, 0},
                        Case{0x1010000, 0, 0, 0, 1, 1, 512, 0}}) {
    const ShadowRenderOptions o = ShadowRenderOptions::FromStartup(c.flags, c.flags2, 0);
    EXPECT_EQ(std::vector<uint32_t>({o.collectorEnabled, o.blurComposite, o.varianceMaps, o.smallSpotMaps,
                                     o.spotMapSize, o.projectedTexture, o.msaaCollection}),
              (std::vector<uint32_t>{c.collector, c.blur, c.variance, c.small, c.spotSize, c.projected, 0}))
        << std::hex << c.flags;
    EXPECT_EQ(o.spotMapSizeFloat, float(c.spotSize));
  }
}

TEST_F(ShadowCollectorTest, EachFilterModeDrawsItsConfigurationsTechniqueWithItsJitterTextures) {
  struct Case {
    uint8_t variance, msaa;
    uint32_t quality;
    int32_t mode;
    std::string technique;  // "" draws nothing
    std::vector<uint32_t> jitter;
  };
  // Mode 4 takes its eight jittered taps only with MSAA collection and a quality of 2; at quality
  // 0 it falls back to five plain taps. Modes 6 and 7 use their own runs of textures, 2 to 4 and 5
  // to 8. Mode 0 draws nothing.
  const std::vector<Case> cases = {
      {0, 0, 0, 3, "OneTapPCF", {}},
      {0, 0, 0, 4, "FiveTapPCF", {}},
      {0, 1, 2, 4, "EightJitterTap", {0, 1}},
      {0, 1, 0, 4, "FiveTapPCF", {}},
      {0, 0, 0, 6, "TwelveJitterTap", {2, 3, 4}},
      {0, 0, 0, 7, "SixteenJitterTap", {5, 6, 7, 8}},
      {0, 0, 0, 0, "", {}},
      {1, 0, 0, 3, "VSM", {}},
      {1, 0, 0, 1, "VSMCross", {}},
      {1, 0, 0, 7, "", {5, 6, 7, 8}},  // made though only plain maps bind them
  };
  for (const Case& c : cases) {
    ShadowRenderOptions options;
    options.varianceMaps = c.variance;
    options.msaaCollection = c.msaa;
    // A new collector for each case keeps the textures made for one mode out of the next case's
    // list.
    S collector(manager.get(), 64, 32, c.quality, options);
    // The constructor picks 7 for plain maps and 0 for variance maps. The cases that start from 7
    // but then switch to mode 3 end with no jitter textures, so these are made in Render and not
    // on construction.
    EXPECT_EQ(collector.filterMode, c.variance != 0 ? 0 : 7);
    collector.filterMode = c.mode;
    const auto draws = Run(&collector);
    if (c.technique.empty()) {
      EXPECT_TRUE(draws.empty()) << c.mode;
    } else {
      EXPECT_EQ(Techniques(draws), std::vector<std::string>{c.technique}) << c.mode;
    }
    std::vector<uint32_t> made;
    for (uint32_t i = 0; i < S::kJitterTextures; ++i) {
      if (collector.JitterTexture(i) != nullptr) made.push_back(i);
    }
    EXPECT_EQ(made, c.jitter) << c.mode;
    // The frustum jitter texture exists exactly when at least one of the numbered ones does.
    EXPECT_EQ(collector.FrustumJitterTexture() != nullptr, !c.jitter.empty()) << c.mode;
    // Some handles exist only in certain configurations, so code that writes these parameters has
    // to expect null.
    EXPECT_EQ(collector.Param(S::kMsaaQuality) != nullptr, c.msaa != 0) << c.mode;
    EXPECT_EQ(collector.Param(S::kShadowKernelMADDs) != nullptr, c.variance == 0) << c.mode;
  }
}

TEST_F(ShadowCollectorTest, TheDropCameraIsOnOnlyWhenTheReferenceCameraDiffers) {
  S collector(manager.get(), 64, 32, 0, ShadowRenderOptions());
  o3dxEffect* e = collector.Effect();
  Run(&collector);
  EXPECT_EQ(Int(e, collector.Param(S::kEnableDropCam)), 0);
  RenderCamera reference;
  // Copies the whole camera first, so the position set next is the only difference.
  reference.CopyFrom(camera);
  reference.transform.translation = oVector4(10.0f, 25.0f, 30.0f, 1.0f);
  Run(&collector, &reference);
  EXPECT_EQ(Int(e, collector.Param(S::kEnableDropCam)), 1);
  // Reference forward (0, 0, 1); the camera sits 5 below it, level in z.
  EXPECT_EQ(Floats(e, collector.Param(S::kDropCamDepthTransform)), (std::vector<float>{0, 0, 1, 0}));
  // Texel size from the depth texture; rows made camera-relative.
  EXPECT_EQ(Floats(e, collector.Param(S::kTexelSize)), (std::vector<float>{1.0f / 160, 1.0f / 90}));
  light.rowsU[1] = oVector4(0.0f, 1.0f, 0.0f, 2.0f);
  Run(&collector);
  // Element 7 is the w of the second row. Making the row camera-relative adds its dot product with
  // the camera position (10, 20, 30): 2 + 1 * 20 = 22.
  EXPECT_EQ(Floats(e, collector.Param(S::kShadowUs))[7], 22.0f);
  const std::vector<float> jitterScale = Floats(e, collector.Param(S::kSampleJitterScaleOffset));
  EXPECT_EQ(jitterScale, (std::vector<float>{256, 256, -128, -128}));
}

TEST_F(ShadowCollectorTest, BlurTexturesAreAQuarterOfTheScreenAndTheBlurPingPongs) {
  ShadowRenderOptions options;
  options.blurComposite = 1;
  S collector(manager.get(), 1920, 1080, 0, options);
  ASSERT_NE(collector.BlurTexture(0), nullptr);
  // 1920 / 4 = 480 and 1080 / 4 = 270.
  EXPECT_EQ(collector.BlurTexture(0)->Width(), 480u);
  EXPECT_EQ(collector.BlurTexture(1)->Height(), 270u);
  EXPECT_EQ(collector.ShadowTexture()->Format(), uint32_t{o3dFormat_B8G8R8A8un_In32});
  ASSERT_NE(collector.CompositeTexture(), nullptr);
  collector.filterMode = 2;
  const size_t mark = DrawMark();
  Run(&collector);
  const auto draws = DrawsSince(mark, collector.Effect());
  // Mode 2 draws the same single-tap technique as mode 3. Four blur passes follow, then the
  // composite.
  EXPECT_EQ(Techniques(draws), (std::vector<std::string>{"OneTapPCF", "Blur2", "Blur2", "Blur2", "Blur2", "Inv"}));
  // Targets: shadow, B, A, B, A, composite.
  const auto& records = D3DContext()->Draws();
  // Guards the direct indexing below, which reads six records starting at the mark.
  ASSERT_GE(records.size(), mark + 6);
  std::vector<uint32_t> t;
  for (size_t i = mark; i < mark + 6; ++i) t.push_back(records[i].targets[0]);
  // Neighbouring blur passes write to different textures, so none reads the texture it is writing.
  // After an even number of passes the result lies in A.
  EXPECT_EQ(t[1], t[3]);
  EXPECT_EQ(t[2], t[4]);
  EXPECT_NE(t[1], t[2]);
  EXPECT_NE(t[0], t[1]);
  EXPECT_NE(t[5], t[0]);
  EXPECT_NE(t[5], t[2]);
  EXPECT_EQ(Floats(collector.Effect(), collector.Param(S::kBlurRadius))[0], 4.0f);
  // The composite reads the first blur texture, so the last blur pass has to end there; an odd
  // number of passes would leave it with the older result.
  EXPECT_EQ(Object(collector.Effect(), collector.Param(S::kBlurredShadowTexture)), collector.BlurTexture(0));
}

TEST_F(ShadowCollectorTest, JitterTexturesHoldTheirModesAnglesAndTheFrustumJitterEveryByteFourTimes) {
  // A fixed seed makes the random contents the same on each run.
  SeedGlobalRandom(77);
  uint8_t values[1024];
  S::FillFrustumJitter(values);
  std::map<int, int> counts;
  for (uint8_t v : values) ++counts[v];
  // 1024 bytes hold the 256 possible values four times over, so the jitter is evenly spread
  // whatever its order.
  EXPECT_EQ(counts.size(), 256u);
  for (const auto& [value, n] : counts) EXPECT_EQ(n, 4) << value;
  // Mode 5's first texture: sample 1 angles in [-pi, 0] (sine not above 0),
  // sample 2 in [0, pi] (sine not below 0), radii 0.1 to 1.
  ShadowRenderOptions options;
  S collector(manager.get(), 64, 32, 0, options);
  collector.filterMode = 5;
  Run(&collector);
  o3dTexture* jitter = collector.JitterTexture(0);
  ASSERT_NE(jitter, nullptr);
  // The surface comes with a reference, so it's unlocked and then released at the end.
  o3dSurface* level = jitter->GetSurface(0, 0);
  const o3dLockedRect r = level->Lock(nullptr, 0);
  ASSERT_NE(r.bits, nullptr);
  for (uint32_t y = 0; y < 64; ++y) {
    // Rows are found through the pitch, which can be larger than 64 * 4 bytes. The bytes are read
    // as signed, since the offsets run to both sides of zero.
    const int8_t* row = static_cast<const int8_t*>(r.bits) + y * r.pitch;
    for (uint32_t x = 0; x < 64; ++x) {
      // Each texel holds two samples as x, y pairs: bytes 0 and 1, then bytes 2 and 3.
      const int8_t* t = row + 4 * x;
      EXPECT_LE(t[1], 0);
      EXPECT_GE(t[3], 0);
      // A radius of 0.1 is about 12.7 on the scale of a signed byte, so 12 leaves room for
      // rounding; 128.5 does the same at full radius.
      EXPECT_GE(std::hypot(float(t[0]), float(t[1])), 12.0f);
      EXPECT_LE(std::hypot(float(t[2]), float(t[3])), 128.5f);
    }
  }
  level->Unlock();
  level->Release();
}

TEST_F(ShadowCollectorTest, ThePassBindsTheShadowTexturesAndCollectsAtlasZero) {
  ShadowRenderOptions options;
  options.blurComposite = 1;
  // Declared before the pass, which keeps a pointer to it, and still alive when the pass is
  // released. No cascades are updated here, so it needs no host.
  DirectionalShadowRenderer atlases(nullptr);
  DeferredShadowPass* pass = new DeferredShadowPass(new S(manager.get(), 64, 32, 0, options), &atlases);
  // Borrowed from the pass and used only until the pass is released; the test doesn't release it
  // itself.
  S* collector = pass->Collector();
  pass->Prepare();
  EXPECT_TRUE(collector->ShadowTexture()->HasResource());
  RenderContext* rc = manager->renderThreadContext;
  ASSERT_NE(rc, nullptr);
  ASSERT_NE(rc->binder, nullptr);
  const o3dxEffectParam* shadowGlobal = rc->binder->Get(ShaderGlobalBinder::kDeferredShadowTexture);
  ASSERT_NE(shadowGlobal, nullptr);
  pass->Bind(rc);
  EXPECT_EQ(rc->globalEffect->ReadObject(shadowGlobal->handle), collector->ShadowTexture());
  pass->Unbind(rc);
  EXPECT_NE(rc->globalEffect->ReadObject(shadowGlobal->handle), collector->ShadowTexture());
  // Without an atlas nothing is collected; with one, atlas 0's record.
  size_t mark = DrawMark();
  pass->Render(manager->quads, depth, &camera, &camera, nullptr, nullptr);
  EXPECT_TRUE(DrawsSince(mark, collector->Effect()).empty());
  // The pass looks up atlas 0 at each Render, so adding it now is enough for the next call to
  // draw.
  ASSERT_TRUE(atlases.AddAtlas(&light, nullptr));
  collector->filterMode = 2;
  mark = DrawMark();
  pass->Render(manager->quads, depth, &camera, &camera, nullptr, nullptr);
  // Only the first draw is compared, because the blur option adds more after it.
  EXPECT_EQ(Techniques(DrawsSince(mark, collector->Effect()))[0], "OneTapPCF");
  pass->ReleaseResources();
  // The texture object outlives its device resource, so it can still be asked and could be
  // prepared again.
  EXPECT_FALSE(collector->ShadowTexture()->HasResource());
  pass->Release();
}

}  // namespace
