#include "engine/renderer/spot_shadow_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/renderer/deferred_lighting_nodes.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/spot_light_param_object.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

class SpotShadowTest : public lighting_test::DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    pipeline = new RenderPipeline(manager.get(), device);
    kind = manager->CreateShadowPassKind();
    spots = std::make_unique<SpotShadowRenderer>(pipeline, kind, 1024);
  }
  void TearDown() override {
    spots.reset();
    delete pipeline;
    DeferredLightingTest::TearDown();
  }
  // The renderer hands its lights their shadow maps and takes them back:
  // a light leaves the renderer before it goes.
  struct LightDeleter {
    SpotShadowTest* test;
    void operator()(SpotLightParamObject* light) const {
      if (test->spots != nullptr) test->spots->RemoveLight(light);
      delete light;
    }
  };
  // A shadow-casting light of range 10 and a right-angle cone, pointing
  // away from the camera at the origin from `distance` along -z: its level
  // is floor(log2(2 (distance / 7.071 - 1) + 1)).
  using OwnedLight = std::unique_ptr<SpotLightParamObject, LightDeleter>;
  OwnedLight Light(float distance) {
    OwnedLight l(new SpotLightParamObject, LightDeleter{this});
    l->castsShadows = 1;
    l->farRange = 10.0f;
    l->position = oVector4(0.0f, 0.0f, -distance, 1.0f);
    l->direction = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    return l;
  }
  bool Linked(RenderNode* a, RenderNode* b) const { return pipeline->IsLinked(a, 0, -1, b, 0, -1); }

  RenderPipeline* pipeline = nullptr;
  PassKind* kind = nullptr;
  std::unique_ptr<SpotShadowRenderer> spots;
};

TEST_F(SpotShadowTest, SlotsFillTheQuadTreeLevelByLevel) {
  struct Case {
    uint32_t slot, count;
    float x, y, size;
  };
  for (const Case& c :
       {Case{0, 1, 0, 0, 1}, Case{0, 4, 0, 0, 0.5f}, Case{1, 4, 0, 0.5f, 0.5f}, Case{2, 4, 0.5f, 0, 0.5f},
        Case{3, 4, 0.5f, 0.5f, 0.25f}, Case{6, 2, 0.75f, 0.75f, 0.125f}, Case{5, 6, 0.75f, 0.5f, 0.25f}}) {
    float origin[2], size = 0.0f;
    SpotShadowRenderer::SlotTile(c.slot, c.count, origin, &size);
    EXPECT_EQ(std::vector<float>({origin[0], origin[1], size}), (std::vector<float>{c.x, c.y, c.size})) << c.slot;
  }
  struct Level {
    float distance;
    uint16_t level;
  };
  for (const Level& l : {Level{0.0f, 0}, Level{10.0f, 0}, Level{3.0f * 7.0711f, 2}, Level{41.5f * 7.0711f, 6}}) {
    EXPECT_EQ(SpotShadowRenderer::PriorityLevel(*Light(l.distance), oVector4(0, 0, 0, 1)), l.level) << l.distance;
  }
}

TEST_F(SpotShadowTest, PackedLightsGetTheirTilesCamerasAndRowsAndTinyTilesNoMap) {
  auto a = Light(0.0f);
  spots->AddLight(a.get());
  spots->Pack(oVector4(0, 0, 0, 1));
  // One light: the whole map.
  EXPECT_EQ(spots->GetEntry(0).tileSize, 1.0f);
  EXPECT_EQ(
      std::vector<float>({a->shadowViewport.x(), a->shadowViewport.y(), a->shadowViewport.z(), a->shadowViewport.w()}),
      (std::vector<float>{0.5f, -0.5f, 0.5f, 0.5f}));
  // A light of level 2 after one of level 0: slot 6, an eighth at (0.75, 0.75).
  auto b = Light(3.0f * 7.0711f);
  spots->AddLight(b.get());
  spots->Pack(oVector4(0, 0, 0, 1));
  const SpotShadowRenderer::Entry& e = spots->GetEntry(1);
  EXPECT_EQ(std::vector<float>({e.tileOrigin[0], e.tileOrigin[1], e.tileSize}),
            (std::vector<float>{0.75f, 0.75f, 0.125f}));
  EXPECT_EQ(std::vector<uint32_t>(e.view->viewportRect, e.view->viewportRect + 4),
            (std::vector<uint32_t>{768, 768, 128, 128}));
  // The view draws into its tile only.
  EXPECT_EQ(std::vector<uint32_t>(e.view->rect, e.view->rect + 4), (std::vector<uint32_t>{768, 768, 128, 128}));
  EXPECT_EQ(e.view->viewportFromRect, 1);
  // The light's rows are its camera's view-projection: its own position
  // maps to w = 0 (on the camera plane), a point down the cone in front.
  const oVector4 ahead = b->shadowMatrix.TransformPoint(oVector4(0.0f, 0.0f, -3.0f * 7.0711f - 5.0f, 1.0f));
  EXPECT_GT(ahead.w(), 0.0f);
  EXPECT_NEAR(ahead.x() / ahead.w(), 0.0f, 1e-5f);
  // Level 6 lands on an eight-texel tile: no map this frame, counted.
  auto c = Light(41.5f * 7.0711f);
  spots->AddLight(c.get());
  spots->Pack(oVector4(0, 0, 0, 1));
  EXPECT_EQ(spots->GetEntry(2).tileSize, 0.0f);
  EXPECT_EQ(spots->skippedLights, 1u);
  EXPECT_EQ(c->shadowTexture, nullptr);
  EXPECT_EQ(spots->GetEntry(2).view->active, 0);
}

TEST_F(SpotShadowTest, FourNearLightsTakeThreeHalfTilesAndAQuarter) {
  std::vector<OwnedLight> lights;
  for (int i = 0; i < 4; ++i) {
    lights.push_back(Light(float(i)));  // all within their cone's reach: level 0
    spots->AddLight(lights.back().get());
  }
  spots->Pack(oVector4(0, 0, 0, 1));
  const std::vector<std::vector<float>> expected = {
      {0.0f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.25f}};
  for (uint32_t i = 0; i < 4; ++i) {
    const SpotShadowRenderer::Entry& e = spots->GetEntry(i);
    EXPECT_EQ(e.level, 0u) << i;
    EXPECT_EQ(std::vector<float>({e.tileOrigin[0], e.tileOrigin[1], e.tileSize}), expected[i]) << i;
    const SpotLightParamObject& l = *lights[i];
    const float t = expected[i][2];
    EXPECT_EQ(
        std::vector<float>({l.shadowViewport.x(), l.shadowViewport.y(), l.shadowViewport.z(), l.shadowViewport.w()}),
        (std::vector<float>{0.5f * t, -0.5f * t, expected[i][0] + 0.5f * t, expected[i][1] + 0.5f * t}))
        << i;
  }
}

TEST_F(SpotShadowTest, SpotCamerasKeepAOneTexelBorderCappedAtAQuarter) {
  SpotLightParamObject light;
  light.farRange = 0.1f;
  struct Case {
    float texels, fov;
  };
  for (const Case& c : {Case{1024.0f, 1.5707964f / (1.0f - 2.0f / 1024.0f)}, Case{16.0f, 1.5707964f / 0.875f},
                        Case{2.0f, 1.5707964f * 2.0f}, Case{0.0f, 1.5707964f * 2.0f}}) {
    RenderCamera spot;
    SpotShadowRenderer::SpotCamera(light, c.texels, &spot);
    EXPECT_FLOAT_EQ(spot.fieldOfView, c.fov) << c.texels;
    EXPECT_EQ(spot.farDistance, 0.25f);
    EXPECT_EQ(spot.nearDistance, 0.2f);
    EXPECT_EQ(spot.aspectRatio, 1.0f);
  }
  light.farRange = 1000.0f;
  light.shadowNearDistance = -1.0f;
  RenderCamera spot;
  SpotShadowRenderer::SpotCamera(light, 512.0f, &spot);
  EXPECT_FLOAT_EQ(spot.nearDistance, 1.0f);
  light.shadowNearDistance = 3.0f;
  SpotShadowRenderer::SpotCamera(light, 512.0f, &spot);
  EXPECT_EQ(spot.nearDistance, 3.0f);
  // The camera looks down the light's direction.
  EXPECT_EQ(spot.transform.rows[2].y(), 1.0f);
}

TEST_F(SpotShadowTest, TheViewsFormAChainThatRemovalRelinks) {
  auto a = Light(0.0f), b = Light(1.0f), c = Light(2.0f);
  for (SpotLightParamObject* l : {a.get(), b.get(), c.get()}) spots->AddLight(l);
  spots->AddLight(b.get());  // twice: ignored
  ASSERT_EQ(spots->LightCount(), 3u);
  RenderNode* va = spots->GetEntry(0).view;
  RenderNode* vb = spots->GetEntry(1).view;
  RenderNode* vc = spots->GetEntry(2).view;
  EXPECT_TRUE(Linked(vb, va));
  EXPECT_TRUE(Linked(vc, vb));
  // Only the last view clears, the whole map, and it renders first; the
  // first ends the chain.
  EXPECT_EQ(vc->clearFlags, 768u);
  EXPECT_EQ(vc->clearWholeTarget, 1);
  EXPECT_EQ(va->clearFlags, 0u);
  EXPECT_EQ(std::vector<int>({va->lastNode, vb->lastNode, vc->lastNode}), (std::vector<int>{1, 0, 0}));
  spots->RemoveLight(b.get());
  ASSERT_EQ(spots->LightCount(), 2u);
  EXPECT_EQ(spots->GetEntry(1).light, c.get());
  EXPECT_EQ(spots->GetEntry(1).view->index, 1u);
  EXPECT_TRUE(Linked(vc, va));
  // The removed view is gone: the first view's one input is the last view.
  EXPECT_EQ(va->GetSingleInput(0).node, vc);
  EXPECT_EQ(vc->clearFlags, 768u);
  spots->RemoveLight(a.get());
  EXPECT_EQ(vc->lastNode, 1);
  spots->RemoveLight(b.get());  // not there: ignored
  EXPECT_EQ(spots->LightCount(), 1u);
  // With last-view-clears off every view clears its own tile.
  spots->lastViewClears = 0;
  spots->AddLight(b.get());
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(spots->GetEntry(i).view->clearFlags, 768u) << i;
    EXPECT_EQ(spots->GetEntry(i).view->clearWholeTarget, 0) << i;
  }
}

TEST_F(SpotShadowTest, EachShadowCastingLightGivesAFrustumWithItsSpotCamera) {
  auto a = Light(0.0f), b = Light(3.0f * 7.0711f), c = Light(5.0f);
  c->castsShadows = 0;
  for (SpotLightParamObject* l : {a.get(), b.get(), c.get()}) spots->AddLight(l);
  oArray<ShadowCullingFrustum> frusta;
  spots->CollectCullingFrusta(oVector4(0, 0, 0, 1), &frusta);
  ASSERT_EQ(frusta.Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(frusta[i].volume, nullptr);
    EXPECT_TRUE(std::isnan(frusta[i].texelScale.x()));
    EXPECT_GT(frusta[i].fieldOfView, a->coneAngle);
  }
  // In level order: the near light first on its half tile, the far one on
  // its eighth (a wider one-texel border, so a wider view).
  EXPECT_EQ(frusta[0].scene, spots->GetEntry(0).view->GetScene());
  EXPECT_EQ(frusta[1].scene, spots->GetEntry(1).view->GetScene());
  EXPECT_GT(frusta[1].fieldOfView, frusta[0].fieldOfView);
  EXPECT_EQ(frusta[1].camera->transform.translation.z(), b->position.z());
}

// A spot renderer with an owner and a second lighting node as consumer.
class SpotShadowConsumerTest : public lighting_test::ShadowSceneTest {
 protected:
  void SetUp() override {
    ShadowSceneTest::SetUp();
    for (auto* n : {&owner, &consumer}) {
      *n = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), nullptr, scene.get(), 0,
                                                   false, nullptr);
    }
    spots = std::make_unique<SpotShadowRenderer>(pipeline, kind, 1024, owner.get());
    for (auto& l : lights) {
      l = std::make_unique<SpotLightParamObject>();
      l->castsShadows = 1;
    }
  }
  void TearDown() override {
    spots.reset();
    consumer.reset();
    owner.reset();
    for (auto& l : lights) l.reset();
    ShadowSceneTest::TearDown();
  }
  static std::vector<RenderNode*> Inputs(const DeferredLightingNodes& n) {
    const oArray<RenderNode*>& d = n.LightingNode()->dependencies;
    return std::vector<RenderNode*>(d.begin(), d.end());
  }
  RenderNode* View(uint32_t i) const { return spots->GetEntry(i).view; }

  std::unique_ptr<DeferredLightingNodes> owner, consumer;
  std::unique_ptr<SpotShadowRenderer> spots;
  std::unique_ptr<SpotLightParamObject> lights[3];
};

TEST_F(SpotShadowConsumerTest, OwnerAndConsumersHearTheChainsOutputComeMoveAndGo) {
  oArray<RenderNode*> outputs;
  spots->CollectOutputs(&outputs);
  EXPECT_EQ(outputs.Count(), 0u);
  for (auto& l : lights) spots->AddLight(l.get());
  RenderNode* first = View(0);
  RenderNode* moved = View(2);
  // The first light's view ends the chain: the one input of the lighting.
  EXPECT_EQ(Inputs(*owner), std::vector<RenderNode*>{first});
  spots->AttachConsumer(consumer.get());
  spots->AttachConsumer(consumer.get());  // twice: once
  spots->AttachConsumer(nullptr);
  EXPECT_EQ(spots->ConsumerCount(), 1u);
  EXPECT_EQ(Inputs(*consumer), std::vector<RenderNode*>{first});
  // Removing the first light moves the last into its place: its view is the
  // new output, for the owner and the consumer alike.
  spots->RemoveLight(lights[0].get());
  EXPECT_EQ(View(0), moved);
  EXPECT_EQ(Inputs(*owner), std::vector<RenderNode*>{moved});
  EXPECT_EQ(Inputs(*consumer), std::vector<RenderNode*>{moved});
  spots->CollectOutputs(&outputs);
  EXPECT_EQ(std::vector<RenderNode*>(outputs.begin(), outputs.end()), std::vector<RenderNode*>{moved});
  // Removing a light that is not the output reports nothing.
  spots->RemoveLight(lights[1].get());
  EXPECT_EQ(Inputs(*owner), std::vector<RenderNode*>{moved});
  spots->DetachConsumer(consumer.get());
  spots->DetachConsumer(consumer.get());  // not attached: ignored
  EXPECT_EQ(spots->ConsumerCount(), 0u);
  EXPECT_TRUE(Inputs(*consumer).empty());
  EXPECT_EQ(Inputs(*owner), std::vector<RenderNode*>{moved});
  // The last light gone: no input left.
  spots->RemoveLight(lights[2].get());
  EXPECT_TRUE(Inputs(*owner).empty());
}

TEST_F(SpotShadowConsumerTest, DestroyingTheRendererLeavesNoInputOrAttachmentBehind) {
  for (auto& l : lights) spots->AddLight(l.get());
  spots->AttachConsumer(consumer.get());
  ASSERT_EQ(Inputs(*consumer).size(), 1u);
  spots.reset();
  EXPECT_TRUE(Inputs(*owner).empty());
  EXPECT_TRUE(Inputs(*consumer).empty());
  // The lighting nodes' frames no longer call into the renderer (a played
  // frame would reach it through the attachment list).
  for (DeferredLightingNodes* n : {owner.get(), consumer.get()}) {
    n->LightingNode()->OnFrameBegin();
    n->LightingNode()->OnFrameEnd();
  }
}

TEST_F(SpotShadowConsumerTest, LightTexturesAreBoundOnlyToShadowCastersAndClearedByTheOwnersFrameEnd) {
  for (auto& l : lights) spots->AddLight(l.get());
  lights[1]->castsShadows = 0;
  // No pipeline build yet: nothing to bind.
  spots->BindLightTextures();
  EXPECT_EQ(lights[0]->shadowTexture, nullptr);
  // A map in the chain's depth slot, as the pipeline build leaves it.
  o3dTexture* map = Texture(1024, 1024);
  for (uint32_t i = 0; i < 3; ++i) {
    map->AddRef();
    spots->GetEntry(i).view->depthTexture = map;
  }
  EXPECT_EQ(spots->MapTexture(), map);
  spots->BindLightTextures();
  EXPECT_EQ(lights[0]->shadowTexture, map);
  EXPECT_EQ(lights[1]->shadowTexture, nullptr);
  EXPECT_EQ(lights[2]->shadowTexture, map);
  spots->BindLightTexture(7);  // out of range: ignored
  // The owner's frame end (the attachment's second call) clears them all.
  owner->LightingNode()->OnFrameEnd();
  for (auto& l : lights) EXPECT_EQ(l->shadowTexture, nullptr);
  // Bound again and cleared through the main operation.
  spots->BindLightTexture(2);
  EXPECT_EQ(lights[2]->shadowTexture, map);
  spots->ClearLightTextures();
  EXPECT_EQ(lights[2]->shadowTexture, nullptr);
}

}  // namespace
