/*
 * Checks ShadowTileViews from adding an atlas for a light, through fitting and drawing, to
 * removal. Some tests call the frame methods by hand, while one plays the pipeline and reads state
 * from callbacks, because frame end takes the atlas texture away again. A recording owner takes
 * the lighting's place where the order of notifications matters, and it can forward outputs to the
 * pipeline as dependencies. Tile views, owner, consumers and pipeline hold pointers to one
 * another, so setup and teardown keep a fixed order.
 */
#include "engine/renderer/shadow_tile_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

// Turns an address into decimal text, so a log line can be matched to one particular object and
// can still be compared after that object is gone.
std::string Id(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// An owner or consumer of the renderer: each call as a line; inputs made
// dependencies of `sink` when given, so a played pipeline reaches them.
class RecordingOwner : public ShadowRendererOwner {
 public:
  void AddAttachment(LightingAttachment* object) override {
    log.push_back("attach");
    attached = object;
  }
  void RemoveAttachment(LightingAttachment* object) override {
    log.push_back("detach");
    if (attached == object) attached = nullptr;
  }
  void AddInput(RenderNode* node) override {
    log.push_back("input+ " + Id(node));
    // Without a sink the call is only logged. With one, the node becomes an input of the sink, so
    // a pipeline whose root is the sink has to run the node first.
    if (sink != nullptr) sink->Pipeline()->AddNodeInput(node, sink);
  }
  void RemoveInput(RenderNode* node) override {
    log.push_back("input- " + Id(node));
    if (sink != nullptr) sink->Pipeline()->RemoveNodeInput(node, sink);
  }
  FragmentScene* GetScene() const override { return scene; }
  void AddPass(DeferredShadowPass* p) override {
    log.push_back("pass+ " + Id(p));
    pass = p;
  }
  void RemovePass(DeferredShadowPass* p) override {
    log.push_back("pass- " + Id(p));
    if (pass == p) pass = nullptr;
  }
  // Fixed answers that other checks depend on: the collector's texture must come out 320 by 180,
  // and its MSAA quality must be either this 2 or 0.
  void GetTargetInfo(uint32_t* width, uint32_t* height, uint32_t* quality, uint32_t* samples) const override {
    *width = 320;
    *height = 180;
    *quality = 2;
    *samples = 4;
  }

  std::vector<std::string> log;
  LightingAttachment* attached = nullptr;
  DeferredShadowPass* pass = nullptr;
  FragmentScene* scene = nullptr;
  RenderNode* sink = nullptr;
};

class ShadowTileViewsTest : public lighting_test::ShadowSceneTest {
 protected:
  void SetUp() override {
    ShadowSceneTest::SetUp();
    nodes = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), nullptr, scene.get(), 0,
                                                    false, nullptr);
    views = std::make_unique<ShadowTileViews>(pipeline, kind, nodes.get());
    light.castsShadows = 1;
    light.direction = oVector4(0.3f, -1.0f, 0.2f, 0.0f);
  }
  void TearDown() override {
    // The views were given the nodes as their owner and report to the owner while being destroyed,
    // so the nodes must still exist at this point.
    views.reset();
    nodes.reset();
    light.UpdateDepthBiases();  // its cached rasterizer states go before the device
    ShadowSceneTest::TearDown();
  }
  bool Linked(RenderNode* a, RenderNode* b) const { return pipeline->IsLinked(a, 0, -1, b, 0, -1); }

  std::unique_ptr<DeferredLightingNodes> nodes;
  std::unique_ptr<ShadowTileViews> views;
  LightParamObject light;
};

TEST_F(ShadowTileViewsTest, AFourTileAtlasChainsItsViewsAndTileZeroClearsIt) {
  // The layout's first number is the index of the last tile, not the count: 3 gives four tiles and
  // 1 gives two. The second is the side of a tile in texels.
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{3, 512}));
  std::vector<ShadowTileView*> tiles;
  for (uint32_t t = 0; t < 4; ++t) tiles.push_back(views->GetTileView(0, t));
  for (ShadowTileView* v : tiles) ASSERT_NE(v, nullptr);
  EXPECT_EQ(views->GetTileView(0, 4), nullptr);
  EXPECT_EQ(views->GetTileView(1, 0), nullptr);
  // Tile 0 clears the whole atlas; only the last view ends it and has
  // the readable depth the lighting samples.
  struct Tile {
    uint32_t rect[4];
    uint32_t clear;
    uint8_t whole;
    uint8_t last;
  };
  // Tiles fill a grid two wide, row by row: tile t starts at x = (t % 2) * 512 and y = (t / 2) *
  // 512, so tile 2 lands at (0, 512) and tile 3 at (512, 512).
  const Tile expected[4] = {{{0, 0, 512, 512}, 768, 1, 0},
                            {{512, 0, 512, 512}, 0, 0, 0},
                            {{0, 512, 512, 512}, 0, 0, 0},
                            {{512, 512, 512, 512}, 0, 0, 1}};
  for (uint32_t t = 0; t < 4; ++t) {
    EXPECT_EQ(std::vector<uint32_t>(tiles[t]->viewportRect, tiles[t]->viewportRect + 4),
              std::vector<uint32_t>(expected[t].rect, expected[t].rect + 4))
        << t;
    EXPECT_EQ(std::vector<uint32_t>(tiles[t]->rect, tiles[t]->rect + 4),
              std::vector<uint32_t>(expected[t].rect, expected[t].rect + 4))
        << t;
    EXPECT_EQ(tiles[t]->viewportFromRect, 1) << t;
    EXPECT_EQ(tiles[t]->clearFlags, expected[t].clear) << t;
    EXPECT_EQ(tiles[t]->clearWholeTarget, expected[t].whole) << t;
    EXPECT_EQ(tiles[t]->lastNode, expected[t].last) << t;
    EXPECT_EQ(tiles[t]->readableDepth, expected[t].last) << t;
    // Each tile's scene carries a single bit of this mask: 16 for tile 0, then 32, 64, and 128 for
    // tile 3. A fifth tile would shift to 256, outside the mask.
    EXPECT_EQ(tiles[t]->GetScene()->flags & 0xF0u, 16u << t) << t;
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
  for (uint32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(views->GetTileView(1, t)->clearFlags, 768u);
    EXPECT_EQ(views->GetTileView(1, t)->clearWholeTarget, 0);
  }
  // Removing the first atlas moves the second into its place.
  views->RemoveAtlas(&light);
  // Atlas indices are positions and shift down on removal. The records, the tile views' own atlas
  // numbers and the cascades' records must shift together, or a view would look up another light's
  // data.
  EXPECT_EQ(views->AtlasCount(), 1u);
  EXPECT_EQ(views->Record(0), &other);
  EXPECT_EQ(views->GetTileView(0, 0)->atlas, 0u);
  EXPECT_EQ(views->Cascades().GetAtlasRecord(0), &other);
}

TEST_F(ShadowTileViewsTest, AtlasesOfMoreThanFourTilesAreRefused) {
  for (int32_t refused : {4, 5}) EXPECT_FALSE(views->AddAtlas(&light, ShadowAtlasLayout{refused, 256})) << refused;
  // A refused atlas must leave no trace in either list, otherwise their indices would stop
  // matching.
  EXPECT_EQ(views->AtlasCount(), 0u);
  EXPECT_EQ(views->Cascades().AtlasCount(), 0u);
}

TEST_F(ShadowTileViewsTest, TileZeroUpdatesTheCascadesOfAShadowCastingLight) {
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{1, 512}));
  ShadowTileView* first = views->GetTileView(0, 0);
  ShadowTileView* second = views->GetTileView(0, 1);
  // Not casting: the views are off and nothing is fitted.
  light.castsShadows = 0;
  // Tile 0 goes first, as in the chain, because its frame begin updates the cascades that the
  // second tile's values come from.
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
  // The lighting's frame end takes the atlas texture away.
  light.atlasTexture = Texture();
  // Called by hand on the lighting node, not on a tile view: the lighting is what reads the atlas,
  // so its frame end is the point where the texture can be dropped.
  nodes->LightingNode()->OnFrameBegin();
  nodes->LightingNode()->OnFrameEnd();
  EXPECT_EQ(light.atlasTexture, nullptr);
}

TEST_F(ShadowTileViewsTest, ActiveTilesGiveTheirCascadesCullingFrusta) {
  ASSERT_TRUE(views->AddAtlas(&light, ShadowAtlasLayout{1, 512}));
  oArray<ShadowCullingFrustum> frusta;
  // Collected straight after AddAtlas, with no OnFrameBegin in between: newly added tiles give
  // their frusta at once.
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
  // The array still holds the two earlier entries; a count of 0 shows that the call empties it
  // first instead of appending. CollectOutputs differs and keeps what is there.
  views->CollectCullingFrusta(&frusta);
  EXPECT_EQ(frusta.Count(), 0u);
}

TEST_F(ShadowTileViewsTest, TheOwnerAndConsumersHearOfEveryOutputNode) {
  // Both live outside the inner block, so that they can receive and keep the calls the destructor
  // makes when the block ends.
  RecordingOwner owner, consumer;
  owner.scene = scene.get();
  LightParamObject second;
  std::vector<std::string> expectedOwner, expectedConsumer;
  {
    ShadowTileViews v(pipeline, kind, &owner);
    EXPECT_EQ(owner.attached, &v);
    ASSERT_TRUE(v.AddAtlas(&light, ShadowAtlasLayout{1, 256}));
    // The output is the last tile's view, tile 1 here, as that one ends the atlas; waiting for it
    // means waiting for the whole chain.
    RenderNode* first = v.OutputNode(0);
    EXPECT_EQ(first, v.GetTileView(0, 1));
    ASSERT_NE(owner.pass, nullptr);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"attach", "input+ " + Id(first), "pass+ " + Id(owner.pass)}));
    // A consumer attached later is told and given the existing output.
    v.AttachConsumer(&consumer);
    v.AttachConsumer(&consumer);
    EXPECT_EQ(v.ConsumerCount(), 1u);
    EXPECT_EQ(consumer.attached, &v);
    ASSERT_TRUE(v.AddAtlas(&second, ShadowAtlasLayout{0, 256}));
    RenderNode* other = v.OutputNode(1);
    // Consumers hear of attachments and outputs but not of the pass, which is reported to the
    // owner alone.
    EXPECT_EQ(consumer.log, (std::vector<std::string>{"attach", "input+ " + Id(first), "input+ " + Id(other)}));
    oArray<RenderNode*> outputs;
    // The null placed first proves that CollectOutputs appends, in atlas order, and leaves
    // existing entries alone.
    outputs.Append(nullptr);
    v.CollectOutputs(&outputs);
    EXPECT_EQ(std::vector<RenderNode*>(outputs.begin(), outputs.end()),
              (std::vector<RenderNode*>{nullptr, first, other}));
    // Removing an atlas reports its output gone to both.
    owner.log.clear();
    consumer.log.clear();
    v.RemoveAtlas(&light);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"input- " + Id(first)}));
    EXPECT_EQ(consumer.log, (std::vector<std::string>{"input- " + Id(first)}));
    EXPECT_NE(owner.pass, nullptr);  // the pass stays while an atlas does
    EXPECT_EQ(v.OutputNode(0), other);
    // Detaching: told, then the outputs go.
    consumer.log.clear();
    v.DetachConsumer(&consumer);
    v.DetachConsumer(&consumer);
    EXPECT_EQ(consumer.log, (std::vector<std::string>{"detach", "input- " + Id(other)}));
    EXPECT_EQ(v.ConsumerCount(), 0u);
    // The destructor: detach from the owner, the pass, then the views.
    v.AttachConsumer(&consumer);
    owner.log.clear();
    consumer.log.clear();
    // Built while the tile views are still alive, because the owner's pass pointer is null once
    // the destructor has reported the pass gone.
    expectedOwner = {"detach", "pass- " + Id(owner.pass), "input- " + Id(other)};
    // The order differs from DetachConsumer: there the consumer hears "detach" before its outputs
    // go, here afterwards.
    expectedConsumer = {"input- " + Id(other), "detach"};
  }
  EXPECT_EQ(owner.log, expectedOwner);
  EXPECT_EQ(owner.attached, nullptr);
  EXPECT_EQ(consumer.log, expectedConsumer);
  EXPECT_EQ(consumer.attached, nullptr);
}

TEST_F(ShadowTileViewsTest, TheLastAtlasTakesTheDeferredShadowPassWithIt) {
  // The pass is made with the first atlas at the owner's size; the MSAA
  // quality only with both the light's MSAA byte and the MSAA option.
  struct Case {
    uint8_t collector;
    uint8_t msaaOption;
    bool msaa;
    bool pass;
    uint32_t quality;
  };
  // The first case gets its quality 2 from GetTargetInfo. Dropping either the light's flag or the
  // option gives 0, and with the collector disabled no pass is made at all.
  const Case cases[] = {{1, 1, true, true, 2}, {1, 1, false, true, 0}, {1, 0, true, true, 0}, {0, 1, true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.collector) << int(c.msaaOption) << c.msaa);
    RecordingOwner owner;
    ShadowRenderOptions options;
    options.collectorEnabled = c.collector;
    options.msaaCollection = c.msaaOption;
    ShadowTileViews v(pipeline, kind, &owner, options);
    // Set before any atlas exists, so there is no collector to receive the values yet; they have
    // to be kept and applied when AddAtlas makes it.
    v.SetFilterMode(4);
    v.clearValue = 0.5f;
    LightParamObject second;
    ASSERT_TRUE(v.AddAtlas(&light, ShadowAtlasLayout{0, 128}, c.msaa));
    ASSERT_TRUE(v.AddAtlas(&second, ShadowAtlasLayout{0, 128}, c.msaa));
    EXPECT_EQ(owner.pass != nullptr, c.pass);
    EXPECT_EQ(owner.pass, v.Pass());
    if (!c.pass) {
      EXPECT_EQ(v.GetCollector(), nullptr);
      continue;
    }
    DeferredShadowCollector* collector = v.GetCollector();
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(collector->msaaQuality, c.quality);
    EXPECT_EQ(collector->filterMode, 4);
    EXPECT_EQ(collector->clearValue, 0.5f);
    ASSERT_NE(collector->ShadowTexture(), nullptr);
    EXPECT_EQ(collector->ShadowTexture()->Width(), 320u);
    EXPECT_EQ(collector->ShadowTexture()->Height(), 180u);
    v.SetFilterMode(1);
    EXPECT_EQ(collector->filterMode, 1);
    // One pass however many atlases; it goes with the last one.
    EXPECT_EQ(std::count_if(owner.log.begin(), owner.log.end(), [](const std::string& l) { return l[0] == 'p'; }), 1);
    v.RemoveAtlas(&light);
    EXPECT_NE(owner.pass, nullptr);
    v.RemoveAtlas(&second);
    EXPECT_EQ(owner.pass, nullptr);
    EXPECT_EQ(v.GetCollector(), nullptr);
    EXPECT_EQ(owner.log.back().substr(0, 6), "pass- ");
  }
}

TEST_F(ShadowTileViewsTest, FrameOperationsHonourTheKeepAndBuiltBytes) {
  struct Case {
    const char* op;
    uint8_t keep;
    uint8_t built;
    bool textureKept;
    uint8_t available;
    int32_t lastCascade;  // -1: not finished
  };
  // The record starts with availability 7 and last cascade -1, so finding those values afterwards
  // means they were not touched. Clearing affects only the texture; resetting also sets
  // availability to 0; finishing sets it to 1 and stores the last cascade, 1 for a two-tile atlas,
  // unless the built byte is set, in which case AddAtlas makes no tile views either.
  const Case cases[] = {{"clear", 0, 0, false, 7, -1},    {"clear", 1, 0, true, 7, -1},
                        {"reset", 0, 0, false, 0, -1},    {"reset", 1, 0, true, 0, -1},
                        {"finish", 0, 0, true, 1, 1},     {"finish", 0, 1, true, 1, -1},
                        {"available", 0, 0, true, 1, -1}, {"unavailable", 0, 0, true, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << int(c.keep) << int(c.built));
    RecordingOwner owner;
    owner.scene = scene.get();
    ShadowTileViews v(pipeline, kind, &owner);
    v.keepAtlasTextures = c.keep;
    v.atlasesBuilt = c.built;
    LightParamObject record;
    ASSERT_TRUE(v.AddAtlas(&record, ShadowAtlasLayout{1, 128}));
    EXPECT_EQ(v.GetTileView(0, 0) == nullptr, c.built != 0);
    o3dTexture* texture = Texture();
    record.atlasTexture = texture;
    record.shadowAvailable = 7;
    record.lastCascade = -1;
    const std::string op = c.op;
    if (op == "clear") v.ClearAtlasTextures();
    if (op == "reset") v.ResetFrame();
    if (op == "finish") v.FinishFrame();
    if (op == "available") v.MarkShadowsAvailable();
    if (op == "unavailable") v.MarkShadowsUnavailable();
    // Finishing stores the last view's depth texture: none before a build.
    if (op == "finish" && c.built == 0) {
      // No pipeline has run, so the last view has no depth texture yet, and storing it replaces
      // the one put in above with null.
      EXPECT_EQ(record.atlasTexture, nullptr);
    } else {
      EXPECT_EQ(record.atlasTexture, c.textureKept ? texture : nullptr);
    }
    EXPECT_EQ(record.shadowAvailable, c.available);
    EXPECT_EQ(record.lastCascade, c.lastCascade);
  }
  // No projected-texture renderer is made.
  RecordingOwner owner;
  ShadowTileViews v(pipeline, kind, &owner);
  EXPECT_EQ(v.CreateProjectedTextureRenderer(manager.get(), 64, 64), nullptr);
}

// What each tile view drew with, seen when its layers begin.
struct TilePass {
  uint32_t tile;
  bool cascadeState;
  // Copies, not references to live state, since a later tile's pass overwrites the shader globals.
  std::vector<float> bias;
  int32_t nearClamp;
  o3dTexture* atlasTexture;
  std::vector<uint32_t> viewport;
};

class TilePassListener : public RenderPipelineListener {
 public:
  void OnViewBegin(RenderView*) override {}
  void OnViewEnd(RenderView*) override {}
  void OnPassBegin(RenderView* view) override {
    auto* tileView = dynamic_cast<ShadowTileView*>(view);
    // Leaving here for other kinds of view keeps the list to tile views, and the check for exactly
    // four entries depends on that.
    if (tileView == nullptr) return;
    o3dDeviceContext* context = o3dDeviceContext::Current();
    const o3dViewport& v = context->Viewport();
    passes.push_back(TilePass{tileView->tile,
                              context->GetRasterizerState() == light->rasterizerStates[tileView->tile],
                              read(ShaderGlobalBinder::kShadowBiasParams),
                              readInt(ShaderGlobalBinder::kEnableShadowNearClamp),
                              light->atlasTexture,
                              {v.x, v.y, v.width, v.height}});
  }
  LightParamObject* light = nullptr;
  std::function<std::vector<float>(ShaderGlobalBinder::Global)> read;
  std::function<int32_t(ShaderGlobalBinder::Global)> readInt;
  std::vector<TilePass> passes;
};

class WatchingNode : public renderer_test::TestNode {
 public:
  using TestNode::TestNode;
  void Render(oFragmentPipelineThreadManager* threads) override {
    TestNode::Render(threads);
    if (onRender) onRender();
  }
  std::function<void()> onRender;
};

TEST_F(ShadowTileViewsTest, APlayedFrameDrawsEachTileWithItsCascadeAndFinishesTheAtlasAfterTheLast) {
  views.reset();
  RecordingOwner owner, consumer;
  owner.scene = scene.get();
  WatchingNode lit(pipeline, nullptr, "lit");
  lit.SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 0);
  pipeline->SetRoot(&lit, nullptr);
  // Needed before the atlas is added: AddInput then links the output tile into lit, and since lit
  // is the root, this is what brings the tiles into the frame.
  consumer.sink = &lit;
  ShadowRenderOptions options;
  // No deferred shadow pass is made, so the played order is only the four tiles and lit.
  options.collectorEnabled = 0;
  auto v = std::make_unique<ShadowTileViews>(pipeline, kind, &owner, options);
  v->AttachConsumer(&consumer);
  for (int c = 0; c < 4; ++c) {
    // The cascades get different pairs, so a tile drawn with another cascade's bias shows up:
    // cascade 2 has 1.5 and 12.
    light.shadowBiasA[c] = 0.5f * float(c + 1);
    light.shadowBiasB[c] = float(c + 10);
    light.SetSplitDistance(c, 20.0f * float(c + 1));
  }
  ASSERT_TRUE(v->AddAtlas(&light, ShadowAtlasLayout{3, 128}));
  RenderNode* output = v->OutputNode(0);
  EXPECT_EQ(consumer.log, (std::vector<std::string>{"attach", "input+ " + Id(output)}));

  ShaderGlobals* globals = manager->shaderGlobals;
  ASSERT_NE(globals, nullptr);
  TilePassListener listener;
  listener.light = &light;
  listener.read = [&](ShaderGlobalBinder::Global g) { return Floats(globals->globalEffect, globals->binder->Get(g)); };
  listener.readInt = [&](ShaderGlobalBinder::Global g) { return Int(globals->globalEffect, globals->binder->Get(g)); };
  pipeline->listener = &listener;
  // Forced off first, so that the 1 read in each tile's pass shows the tile views switching it on.
  manager->GetRenderContext(true)->SetShadowNearClamp(false);
  // The lighting reads the finished atlas.
  o3dTexture* seenTexture = nullptr;
  int32_t seenLastCascade = -1;
  // The root runs after its inputs, so the atlas is complete here; frame end then clears the
  // texture, which is why the values are copied now.
  lit.onRender = [&] {
    seenTexture = light.atlasTexture;
    seenLastCascade = light.lastCascade;
  };
  renderer_test::RecordingObserver observer;
  pipeline->AddObserver(&observer);
  const uint64_t depthClears = recorder.Count(sd3d::Call::ClearDepthStencilView);
  pipeline->BeginFrame();
  pipeline->Execute();
  pipeline->EndFrame();
  ASSERT_EQ(observer.results, std::vector<bool>{true});
  std::vector<RenderNode*> expectedOrder;
  for (uint32_t t = 0; t < 4; ++t) expectedOrder.push_back(v->GetTileView(0, t));
  expectedOrder.push_back(&lit);
  EXPECT_EQ(std::vector<RenderNode*>(pipeline->Graph().ordered.begin(), pipeline->Graph().ordered.end()),
            expectedOrder);

  // Each tile with its own cascade's state and bias pair, near clamp on,
  // in its own tile; the atlas unfinished until the last tile ends.
  ASSERT_EQ(listener.passes.size(), 4u);
  const uint32_t origins[4][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
  for (uint32_t t = 0; t < 4; ++t) {
    const TilePass& p = listener.passes[t];
    SCOPED_TRACE(t);
    EXPECT_EQ(p.tile, t);
    EXPECT_TRUE(p.cascadeState);
    EXPECT_NE(light.rasterizerStates[t], nullptr);
    EXPECT_EQ(std::vector<float>(p.bias.begin(), p.bias.begin() + 2),
              (std::vector<float>{0.5f * float(t + 1), float(t + 10)}));
    EXPECT_EQ(p.nearClamp, 1);
    // Still null in each tile's pass, the last included, because the atlas is stored when the last
    // view ends, not when its pass begins.
    EXPECT_EQ(p.atlasTexture, nullptr);
    EXPECT_EQ(p.viewport, (std::vector<uint32_t>{origins[t][0], origins[t][1], 128, 128}));
  }
  // One whole-atlas clear per frame, tile 0's: depth, then stencil.
  EXPECT_EQ(recorder.Count(sd3d::Call::ClearDepthStencilView) - depthClears, 2u);
  // The atlas texture is the tile views' shared depth texture.
  ASSERT_NE(seenTexture, nullptr);
  EXPECT_EQ(seenTexture, output->depthTexture);
  EXPECT_EQ(seenTexture, v->GetTileView(0, 0)->depthTexture);
  EXPECT_EQ(seenTexture->Width(), 256u);
  EXPECT_EQ(seenTexture->Height(), 256u);
  EXPECT_EQ(seenTexture->Format(), 89u);
  EXPECT_EQ(seenLastCascade, 3);
  EXPECT_EQ(light.atlasSize.x(), 256.0f);
  // Frame end detached it.
  EXPECT_EQ(light.atlasTexture, nullptr);

  // The light goes: the consumer's lighting no longer waits for its views.
  consumer.log.clear();
  // Besides the log line, the consumer's RemoveInput takes the link out of the pipeline, so the
  // next frame must order lit alone.
  v->RemoveAtlas(&light);
  EXPECT_EQ(consumer.log, (std::vector<std::string>{"input- " + Id(output)}));
  listener.passes.clear();
  pipeline->BeginFrame();
  pipeline->Execute();
  pipeline->EndFrame();
  EXPECT_EQ(std::vector<RenderNode*>(pipeline->Graph().ordered.begin(), pipeline->Graph().ordered.end()),
            std::vector<RenderNode*>{&lit});
  EXPECT_TRUE(listener.passes.empty());
  // The listener, the observer and lit are locals, so the pipeline has to let go of them before
  // the test returns.
  pipeline->listener = nullptr;
  pipeline->RemoveObserver(&observer);
  // Destroyed while both recorders and the sink still exist, because the destructor calls back
  // into the owner and the attached consumer.
  v.reset();
  pipeline->SetRoot(nullptr, nullptr);
}

}  // namespace
