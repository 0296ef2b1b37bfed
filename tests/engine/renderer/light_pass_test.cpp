/*
 * Runs the volume light pass against a recording light provider and checks the draws it issues.
 * Each test fills the provider's lists, renders once or more, and compares technique names,
 * instance counts and the effect parameters left behind. The provider's hook reads state in the
 * middle of a pass, while the listener records the order in which light groups are announced.
 * Together they cover depth partitions, instance batching, merging of directional lights, the
 * limit on shadowed spots, and image based lighting.
 */
#include "engine/renderer/light_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/deferred_lighting_settings.h"
#include "src/core/o3d/o3d_device_context.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

using lighting_test::RecordingLightProvider;
using lighting_test::RecordingListener;
using R = DeferredLightingRenderer;

// The settings object is reference counted and held by a raw pointer, unlike the renderer and the
// pass. Provider, listener and inputs are members because the pass and settings keep or receive
// their addresses.
class LightPassTest : public lighting_test::DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    renderer = std::make_unique<R>(manager.get(), nullptr);
    settings = new DeferredLightingSettings();
    settings->lightProvider = &provider;
    pass = std::make_unique<VolumeLightPass>(renderer.get(), manager.get(), settings);
    pass->AddListener(&listener);
    in.context = device->GetImmediateContext();
    in.camera = &camera;
    in.depth = Texture(320, 180);
    in.width = 320;
    in.height = 180;
  }
  // The pass was built on the renderer and the settings, so it goes first. The null check covers a
  // SetUp that stopped before the settings were made.
  void TearDown() override {
    pass.reset();
    if (settings != nullptr) settings->Release();
    renderer.reset();
    DeferredLightingTest::TearDown();
  }
  std::vector<DrawSeen> Render() {
    // The mark is taken before rendering, so the result holds this call's draws alone and a test
    // can render several times.
    const size_t mark = DrawMark();
    pass->Render(in);
    return DrawsSince(mark, renderer->Effect());
  }
  static void AddPoints(RecordingLightProvider* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      // One point light is eight floats, 32 bytes, which is the instance size the upload count
      // below relies on. The first float is the light's index.
      for (float f : {float(i), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 2.0f}) p->points.push_back(f);
    }
  }

  std::unique_ptr<R> renderer;
  DeferredLightingSettings* settings = nullptr;
  RecordingLightProvider provider;
  RecordingListener listener;
  std::unique_ptr<VolumeLightPass> pass;
  LightPassInputs in;
};

TEST_F(LightPassTest, EveryLightGroupIsDrawnOncePerPartitionWithThatPartitionsCamera) {
  // The first partition brings its own near and far distances, 0.1 and 27. The second has -1 for
  // both, and the pass then uses 1 and 500.
  const DepthPartition partitions[2] = {{0.0f, 0.25f, 0.1f, 27.0f, 1.0f, 128}, {0.25f, 1.0f, -1.0f, -1.0f, 1.0f, 0}};
  ASSERT_TRUE(settings->SetPartitions(partitions, 2));
  AddPoints(&provider, 1);
  provider.spots.assign(15, 1.0f);
  provider.tubes.assign(19, 1.0f);
  struct Seen {
    std::string kind;
    float nearZ, farZ, minDepth, maxDepth;
    int32_t stencil;
  };
  std::vector<Seen> seen;
  // Called during the pass, once per kind and partition. The values must be copied here because
  // the next partition overwrites the same parameters and viewport.
  provider.hook = [&](const char* kind) {
    const o3dViewport& v = in.context->Viewport();
    seen.push_back({kind, Floats(renderer->Effect(), renderer->Param(R::kNearZ))[0],
                    Floats(renderer->Effect(), renderer->Param(R::kFarZ))[0], v.minZ, v.maxZ,
                    Int(renderer->Effect(), renderer->Param(R::kStencilRef))});
  };
  const auto draws = Render();
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); ++i) {
    // Partitions alternate fastest: even entries belong to the first partition, odd ones to the
    // second, and i / 2 picks the kind. Entry 3 is therefore points in the second partition.
    const bool first = i % 2 == 0;
    EXPECT_EQ(seen[i].kind, (std::vector<std::string>{"spots", "points", "tubes"})[i / 2]);
    EXPECT_FLOAT_EQ(seen[i].nearZ, first ? 0.1f : 1.0f) << i;
    EXPECT_FLOAT_EQ(seen[i].farZ, first ? 27.0f : 500.0f) << i;
    EXPECT_EQ(seen[i].minDepth, first ? 0.0f : 0.25f) << i;
    EXPECT_EQ(seen[i].maxDepth, first ? 0.25f : 1.0f) << i;
    EXPECT_EQ(seen[i].stencil, first ? 128 : 0) << i;
  }
  // One instanced draw per kind and partition, with the kind's technique
  // and volume.
  EXPECT_EQ(Techniques(draws), (std::vector<std::string>{"RenderStandardSpotLights", "RenderStandardSpotLights",
                                                         "RenderStandardPointLights", "RenderStandardPointLights",
                                                         "RenderBackfaceTubeLights", "RenderBackfaceTubeLights"}));
  EXPECT_EQ(draws[0].count, 90u);
  EXPECT_EQ(draws[2].count, 36u);
  EXPECT_EQ(draws[5].instances, 1u);
  // The viewport ends full depth; no SSAO texture, no SSAO group.
  EXPECT_EQ(in.context->Viewport().minZ, 0.0f);
  EXPECT_EQ(in.context->Viewport().maxZ, 1.0f);
  // Directional and shadowed spot groups are announced although the provider has none of either,
  // so an event doesn't imply a draw.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"DirectionalLights", "SpotLights", "ShadowedSpotLights",
                                                       "PointLights", "TubeLights", "done"}));
}

TEST_F(LightPassTest, InstancesGoOutInBatchesOf512AndAFailedLockDropsTheRest) {
  AddPoints(&provider, 513);
  auto draws = Render();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].instances, 512u);
  EXPECT_EQ(draws[1].instances, 1u);
  EXPECT_EQ(provider.results, (std::vector<int32_t>{2}));
  // Each lock counts as a full batch: 2 * 512 * 32 = 32768 bytes, even though the second batch
  // carries a single light.
  EXPECT_EQ(pass->uploadedBytes, 2u * 512u * 32u);
  // The second lock fails: the first 512 are drawn, the last one is dropped.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kErrorInvalidCall, 1);
  draws = Render();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].instances, 512u);
}

TEST_F(LightPassTest, DirectionalLightsMergeIntoOnePassWithExtraShadowCastersAlone) {
  LightParamObject lights[9];
  // Renders with the given lights and number of collected shadows. The effect keeps the last
  // values it was given, so the checks after each run see the final pass, the combined one.
  auto run = [&](std::vector<LightParamObject*> list, int32_t collected) {
    provider.directional = std::move(list);
    in.collectedShadows = collected;
    return Techniques(Render());
  };
  o3dxEffect* e = renderer->Effect();
  // The mask array has four floats per slot, of which the first three are compared.
  auto mask = [&](int slot) {
    const std::vector<float> m = Floats(e, renderer->Param(R::kDirectionalLightShadowCollectMask));
    return std::vector<float>(m.begin() + 4 * slot, m.begin() + 4 * slot + 3);
  };
  auto colourX = [&](int slot) { return Floats(e, renderer->Param(R::kDirectionalLightColour))[4 * slot]; };
  // Red is the light's index plus one, so reading a slot's colour tells which light ended up
  // there.
  for (int i = 0; i < 9; ++i) lights[i].colour = oVector4(float(i + 1), 0.0f, 0.0f, 1.0f);
  // A (shadow), B, C (shadow), D with two collected shadows: C alone with
  // index 1, then {A with index 0, B, D}.
  lights[0].castsShadows = 1;
  lights[2].castsShadows = 1;
  // The combined pass takes one shadow caster, and it sits in slot 0. C is drawn alone first, so
  // its colour 3 is missing from the slots, which hold 1, 2 and 4. A's shadow index 0 sets the
  // first mask component.
  EXPECT_EQ(run({&lights[0], &lights[1], &lights[2], &lights[3]}, 2),
            (std::vector<std::string>{"RenderDirectionalLight", "RenderCombinedFullscreen"}));
  EXPECT_EQ(Int(e, renderer->Param(R::kNumDirectionalLights)), 3);
  EXPECT_EQ(colourX(0), 1.0f);
  EXPECT_EQ(colourX(1), 2.0f);
  EXPECT_EQ(colourX(2), 4.0f);
  EXPECT_EQ(mask(0), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(Int(e, renderer->Param(R::kDirectionalShadowActive)), 1);
  lights[0].castsShadows = 0;
  lights[2].castsShadows = 0;
  // One light without shadow: slot 0, index -1, no shadow.
  EXPECT_EQ(run({&lights[4]}, 2), (std::vector<std::string>{"RenderCombinedFullscreen"}));
  EXPECT_EQ(Int(e, renderer->Param(R::kNumDirectionalLights)), 1);
  EXPECT_EQ(colourX(0), 5.0f);
  EXPECT_EQ(mask(0), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(Int(e, renderer->Param(R::kDirectionalShadowActive)), 0);
  // Nine lights: the first seven in slots 1-7, the eighth alone, the ninth
  // (last) in slot 0.
  std::vector<LightParamObject*> nine;
  for (LightParamObject& l : lights) nine.push_back(&l);
  EXPECT_EQ(run(nine, 0), (std::vector<std::string>{"RenderDirectionalLight", "RenderCombinedFullscreen"}));
  // The combined pass holds eight lights at most, so the ninth one forces a separate draw. Colour
  // 8 is the one absent from the slots.
  EXPECT_EQ(Int(e, renderer->Param(R::kNumDirectionalLights)), 8);
  EXPECT_EQ(colourX(0), 9.0f);
  EXPECT_EQ(colourX(1), 1.0f);
  EXPECT_EQ(colourX(7), 7.0f);
  // None: no directional pass.
  EXPECT_TRUE(run({}, 0).empty());
}

TEST_F(LightPassTest, ShadowedSpotLightsAreDrawnOneByOneUpTo32) {
  std::vector<SpotLightParamObject> spots(33);
  for (SpotLightParamObject& s : spots) provider.shadowedSpots.push_back(&s);
  spots[31].farRange = 31.0f;
  const auto draws = Render();
  ASSERT_EQ(draws.size(), 32u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.technique, "RenderShadowedSpotLight");
    EXPECT_EQ(d.count, 90u);
  }
  // Index 31 is the last of the 32 spots drawn. Had the 33rd been drawn too, the parameter would
  // now hold that light's default range of 1.
  EXPECT_EQ(Floats(renderer->Effect(), renderer->Param(R::kSpotLightFarRange))[0], 31.0f);
}

TEST_F(LightPassTest, ImageBasedLightingDrawsEnvmapVolumesThenTheRecordsQuadPerPartition) {
  EnvmapTextureSet* set = new EnvmapTextureSet(Texture(), Texture(), nullptr);
  ASSERT_TRUE(settings->SetIBLBox(0, oVector4::Zero(), oVector4(1, 1, 1, 0), set));
  EnvmapVolumeList* volumes = new EnvmapVolumeList();
  EnvmapVolume volume;
  volume.axes[0] = oVector4(1, 0, 0, 0);
  volume.axes[1] = oVector4(0, 1, 0, 0);
  volume.axes[2] = oVector4(0, 0, 1, 0);
  volume.centre = oVector4::Zero();
  volume.size = oVector4(1, 1, 1, 0);
  volume.textureSet = set;
  volumes->Add(volume);
  settings->SetEnvmapVolumes(volumes);
  // The settings hold the list, and the list and the box hold the texture set, so the test gives
  // up its own references before rendering.
  volumes->Release();
  set->Release();
  // With no provider the image based draws still run, but the SSAO texture set on the next line
  // has no effect.
  settings->lightProvider = nullptr;
  in.ssao = Texture();
  const auto draws = Render();
  EXPECT_EQ(Techniques(draws), (std::vector<std::string>{"RenderEnvmapFront", "RenderEnvmapBack",
                                                         "RenderEnvmapStencilClear", "RenderIBL"}));
  // Without a provider only the directional step runs (and no SSAO).
  EXPECT_EQ(listener.events, (std::vector<std::string>{"DirectionalLights", "done"}));
  // With a provider the SSAO texture brings the SSAO pass.
  settings->lightProvider = &provider;
  // Turning this off removes the three volume draws along with the quad, leaving the SSAO pass as
  // the single draw.
  settings->iblEnabled = 0;
  listener.events.clear();
  EXPECT_EQ(Techniques(Render()), (std::vector<std::string>{"RenderSSAO"}));
  EXPECT_EQ(listener.events.back(), "done");
  EXPECT_EQ(listener.events[listener.events.size() - 2], "SSAO");
}

}  // namespace
