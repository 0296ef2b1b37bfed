#include "engine/renderer/shadow_tile_views.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"

namespace {

class ShadowTileViewsTest : public lighting_test::DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    pipeline = new RenderPipeline(manager.get(), device);
    kind = manager->CreateShadowPassKind();
    scene = std::make_unique<FragmentScene>(pipeline);
    scene->mainCamera->CopyFrom(camera);
    scene->cullCamera->CopyFrom(camera);
    renderer = std::make_unique<DeferredLightingRenderer>(manager.get(), nullptr);
    nodes = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), nullptr, scene.get(), 0,
                                                    false, nullptr);
    views = std::make_unique<ShadowTileViews>(pipeline, kind, nodes.get());
    light.castsShadows = 1;
    light.direction = oVector4(0.3f, -1.0f, 0.2f, 0.0f);
  }
  void TearDown() override {
    views.reset();
    nodes.reset();
    renderer.reset();
    scene.reset();
    delete pipeline;
    DeferredLightingTest::TearDown();
  }
  bool Linked(RenderNode* a, RenderNode* b) const { return pipeline->IsLinked(a, 0, -1, b, 0, -1); }

  RenderPipeline* pipeline = nullptr;
  PassKind* kind = nullptr;
  std::unique_ptr<FragmentScene> scene;
  std::unique_ptr<DeferredLightingRenderer> renderer;
  std::unique_ptr<DeferredLightingNodes> nodes;
  std::unique_ptr<ShadowTileViews> views;
  LightParamObject light;
};

TEST_F(ShadowTileViewsTest, AFourTileAtlasChainsItsViewsAndTileZeroClearsIt) {
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{3, 512}));
  std::vector<ShadowTileView*> tiles;
  for (uint32_t t = 0; t < 4; ++t) tiles.push_back(views->GetTileView(0, t));
  for (ShadowTileView* v : tiles) ASSERT_NE(v, nullptr);
  EXPECT_EQ(views->GetTileView(0, 4), nullptr);
  EXPECT_EQ(views->GetTileView(1, 0), nullptr);
  struct Tile {
    uint32_t rect[4];
    uint32_t clear;
  };
  const Tile expected[4] = {{{0, 0, 512, 512}, 768}, {{512, 0, 512, 512}, 0}, {{0, 512, 512, 512}, 0},
                            {{512, 512, 512, 512}, 0}};
  for (uint32_t t = 0; t < 4; ++t) {
    EXPECT_EQ(std::vector<uint32_t>(tiles[t]->viewportRect, tiles[t]->viewportRect + 4),
              std::vector<uint32_t>(expected[t].rect, expected[t].rect + 4))
        << t;
    EXPECT_EQ(tiles[t]->clearFlags, expected[t].clear) << t;
    EXPECT_EQ(tiles[t]->configured.width, 1024u);
    EXPECT_EQ(tiles[t]->depthFormat, 89u);
    EXPECT_TRUE(t == 0 || Linked(tiles[t - 1], tiles[t])) << t;
  }
  // The last tile is an input of the lighting.
  EXPECT_TRUE(pipeline->HasNodeInput(tiles[3], nodes->LightingNode()));
  // With first-tile-clears off, every tile clears its own rectangle.
  LightParamObject other;
  views->firstTileClears = 0;
  ASSERT_TRUE(views->AddAtlas(&other, ShadowAtlasLayout{1, 256}));
  EXPECT_EQ(views->GetTileView(1, 1)->clearFlags, 768u);
  // Removing the first atlas moves the second into its place.
  views->RemoveAtlas(&light);
  EXPECT_EQ(views->AtlasCount(), 1u);
  EXPECT_EQ(views->Record(0), &other);
  EXPECT_EQ(views->GetTileView(0, 0)->atlas, 0u);
  EXPECT_EQ(views->Cascades().GetAtlasRecord(0), &other);
}

TEST_F(ShadowTileViewsTest, AtlasesOfMoreThanFourTilesAreRefused) {
  for (int32_t refused : {4, 5}) EXPECT_FALSE(views->AddAtlas(&light, ShadowAtlasLayout{refused, 256})) << refused;
  EXPECT_EQ(views->AtlasCount(), 0u);
  EXPECT_EQ(views->Cascades().AtlasCount(), 0u);
}

TEST_F(ShadowTileViewsTest, TileZeroUpdatesTheCascadesOfAShadowCastingLight) {
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{1, 512}));
  ShadowTileView* first = views->GetTileView(0, 0);
  ShadowTileView* second = views->GetTileView(0, 1);
  // Not casting: the views are off and nothing is fitted.
  light.castsShadows = 0;
  first->OnFrameBegin();
  second->OnFrameBegin();
  EXPECT_EQ(first->active, 0);
  light.castsShadows = 1;
  first->OnFrameBegin();
  second->OnFrameBegin();
  EXPECT_EQ(first->active, 1);
  // Two cascades fitted (ends 15 and 45), the unused two parked at FLT_MAX;
  // each tile view got its texel world size.
  EXPECT_EQ(light.usedEndDistances[0], 15.0f);
  EXPECT_EQ(light.usedEndDistances[2], FLT_MAX);
  EXPECT_GT(first->texelWorldSize, 0.0f);
  EXPECT_GT(second->texelWorldSize, first->texelWorldSize);
  // Frame end: the atlas's last cascade and the shadow-available mark.
  nodes->LightingNode()->OnFrameBegin();
  EXPECT_EQ(light.shadowAvailable, 0);
  nodes->LightingNode()->OnFrameEnd();
  EXPECT_EQ(light.shadowAvailable, 1);
  EXPECT_EQ(light.lastCascade, 1);
}

TEST_F(ShadowTileViewsTest, ActiveTilesGiveTheirCascadesCullingFrusta) {
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{1, 512}));
  oArray<ShadowCullingFrustum> frusta;
  views->CollectCullingFrusta(&frusta);
  ASSERT_EQ(frusta.Count(), 2u);
  for (uint32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(frusta[t].scene, views->GetTileView(0, t)->GetScene());
    ASSERT_NE(frusta[t].volume, nullptr);
    EXPECT_GT(frusta[t].volume->Planes().planeCount, 0u);
    EXPECT_GE(frusta[t].texelScale.x(), frusta[t].texelScale.y());
    EXPECT_EQ(frusta[t].camera->projectionKind, uint32_t{RenderCamera::kOrthographic});
  }
  // The second cascade covers more of the view: coarser texels.
  EXPECT_GT(frusta[1].texelScale.x(), frusta[0].texelScale.x());
  // A light that stopped casting: its views go off and give none.
  light.castsShadows = 0;
  views->GetTileView(0, 0)->OnFrameBegin();
  views->GetTileView(0, 1)->OnFrameBegin();
  views->CollectCullingFrusta(&frusta);
  EXPECT_EQ(frusta.Count(), 0u);
}

}  // namespace
