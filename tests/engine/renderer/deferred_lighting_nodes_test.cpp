/*
 * Checks how the deferred lighting nodes link themselves into a render pipeline, without running a
 * frame. Each test builds the nodes through Make, wires them to plain test nodes, and compares the
 * links they record with those the pipeline reports. Wiring and output links have separate
 * lifetimes: Unwire removes the former and leaves the latter. The last test also covers target
 * sizes, extra inputs and the attachments that hear of frame begin and end.
 */
#include "engine/renderer/deferred_lighting_nodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/directional_shadow_collector.h"
#include "engine/renderer/gbuffer_layout.h"
#include "engine/renderer/light_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/tiled_light_pass.h"
#include "src/core/o3d/o3d_format.h"
#include "tests/engine/renderer/deferred_lighting_fixture.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

using L = std::tuple<RenderNode*, uint32_t, int32_t, RenderNode*, uint32_t>;

// Holds a pipeline, the renderer and collector the lighting nodes need, and two source nodes. No
// scene or settings are passed to the lighting nodes, as these tests only look at structure.
class LightingNodesTest : public lighting_test::DeferredLightingTest {
 protected:
  void SetUp() override {
    DeferredLightingTest::SetUp();
    pipeline = new RenderPipeline(manager.get(), device);
    renderer = std::make_unique<DeferredLightingRenderer>(manager.get(), nullptr);
    collector = std::make_unique<DirectionalShadowCollector>(manager.get(), nullptr, nullptr);
    g = Node();
    d = Node();
  }
  // The lighting nodes and test nodes go before the pipeline they were built on, and the renderer
  // and collector before the base TearDown destroys their manager.
  void TearDown() override {
    nodes_.reset();
    testNodes.clear();
    delete pipeline;
    collector.reset();
    renderer.reset();
    DeferredLightingTest::TearDown();
  }
  // The vector owns the nodes through pointers, so a returned node stays valid when the vector
  // grows.
  renderer_test::TestNode* Node() {
    testNodes.push_back(std::make_unique<renderer_test::TestNode>(pipeline));
    return testNodes.back().get();
  }
  // Replaces the fixture's lighting nodes, so a pointer from an earlier call is invalid
  // afterwards. The maximum is the number of collected shadows.
  DeferredLightingNodes* Make(int32_t maximum, bool tiled = false) {
    nodes_ = std::make_unique<DeferredLightingNodes>(manager.get(), pipeline, renderer.get(), collector.get(), nullptr,
                                                     maximum, tiled, nullptr);
    return nodes_.get();
  }
  // Flattens the recorded wiring to source, source port, source key, target and target port, so
  // whole lists can be compared, order included.
  static std::vector<L> Links(const DeferredLightingNodes& n) {
    std::vector<L> out;
    for (const auto& w : n.Wiring()) out.emplace_back(w.source, w.sourcePort, w.sourceKey, w.target, w.targetPort);
    return out;
  }
  bool Linked(const L& l) const {
    return pipeline->IsLinked(std::get<0>(l), std::get<1>(l), std::get<2>(l), std::get<3>(l), std::get<4>(l), -1);
  }

  RenderPipeline* pipeline = nullptr;
  std::unique_ptr<DeferredLightingRenderer> renderer;
  std::unique_ptr<DirectionalShadowCollector> collector;
  std::vector<std::unique_ptr<renderer_test::TestNode>> testNodes;
  std::unique_ptr<DeferredLightingNodes> nodes_;
  RenderNode* g = nullptr;
  RenderNode* d = nullptr;
};

TEST_F(LightingNodesTest, EachWiringMakesItsExactLinksAndUnwireRemovesThemAll) {
  DeferredLightingNodes* n = Make(2);
  ASSERT_NE(n->CollectNode(), nullptr);
  RenderNode* lit = n->LightingNode();
  RenderNode* col = n->CollectNode();
  EXPECT_EQ(lit->inputPorts.Count(), 8u);
  EXPECT_EQ(col->inputPorts.Count(), 5u);
  EXPECT_EQ(col->clearColours[0], 0xFFFFFFFFu);
  struct Case {
    bool separate, collect;
    std::vector<L> links;
    uint8_t collectWired;
  };
  // With separate depth, port 1 of d feeds lighting input 2 and keys 0 to 3 of g feed inputs 3, 4,
  // 5 and 1. Combined, g supplies the depth as key 0 and the others move up by one. With
  // collection, input 0 is chained from g through the collect node to the lighting, and the
  // collect result goes to input 7; without it, g feeds input 0 directly.
  const std::vector<Case> cases = {
      {true,
       true,
       {L{d, 1, 0, lit, 2}, L{g, 1, 0, lit, 3}, L{g, 1, 1, lit, 4}, L{g, 1, 2, lit, 5}, L{g, 1, 3, lit, 1},
        L{d, 1, 0, col, 2}, L{g, 1, 0, col, 3}, L{g, 1, 1, col, 4}, L{col, 1, -1, lit, 7}, L{g, 0, -1, col, 0},
        L{col, 0, -1, lit, 0}},
       1},
      {true,
       false,
       {L{d, 1, 0, lit, 2}, L{g, 1, 0, lit, 3}, L{g, 1, 1, lit, 4}, L{g, 1, 2, lit, 5}, L{g, 1, 3, lit, 1},
        L{g, 0, -1, lit, 0}},
       0},
      {false,
       true,
       {L{g, 1, 0, lit, 2}, L{g, 1, 1, lit, 3}, L{g, 1, 2, lit, 4}, L{g, 1, 3, lit, 5}, L{g, 1, 4, lit, 1},
        L{g, 1, 0, col, 2}, L{g, 1, 1, col, 3}, L{g, 1, 2, col, 4}, L{col, 1, -1, lit, 7}, L{g, 0, -1, col, 0},
        L{col, 0, -1, lit, 0}},
       1},
  };
  RenderNode* consumer = Node();
  // Connected once before the loop, so that every Unwire can be shown to leave it alone.
  n->ConnectOutput(consumer);
  for (const Case& c : cases) {
    if (c.separate) {
      n->WireSeparateDepth(g, d, c.collect);
    } else {
      n->WireCombined(g, c.collect);
    }
    EXPECT_EQ(Links(*n), c.links);
    EXPECT_EQ(n->collectWired, c.collectWired);
    EXPECT_EQ(n->separateDepth, c.separate ? 1 : 0);
    // The recorded list alone would not prove that the links exist, so the pipeline is asked about
    // each one.
    for (const L& l : c.links) EXPECT_TRUE(Linked(l));
    n->Unwire();
    for (const L& l : c.links) EXPECT_FALSE(Linked(l));
    EXPECT_EQ(n->separateDepth, 0);
    EXPECT_EQ(n->collectWired, 0);
    // The output link is not the wiring's.
    EXPECT_TRUE(Linked(L{lit, 0, -1, consumer, 0}));
  }
  // Unwire without a wiring changes nothing.
  n->Unwire();
  EXPECT_TRUE(Linked(L{lit, 1, -1, consumer, 1}));
}

TEST_F(LightingNodesTest, WithoutCollectedShadowsThereIsNoCollectNode) {
  DeferredLightingNodes* n = Make(0);
  EXPECT_EQ(n->CollectNode(), nullptr);
  // Collection is requested, but a maximum of 0 made no collect node. The wiring falls back to the
  // direct link from g, and input 7 stays empty.
  n->WireSeparateDepth(g, d, true);
  EXPECT_EQ(n->collectWired, 0);
  EXPECT_TRUE(Linked(L{g, 0, -1, n->LightingNode(), 0}));
  EXPECT_EQ(n->LightingNode()->GetSingleInput(7).node, nullptr);
  EXPECT_NE(dynamic_cast<VolumeLightPass*>(n->Pass()), nullptr);
  // This second Make destroys the nodes behind n, so n must not be used after it.
  EXPECT_NE(dynamic_cast<TiledLightPass*>(Make(1, true)->Pass()), nullptr);
}

TEST_F(LightingNodesTest, OutputsSizesAndAttachments) {
  DeferredLightingNodes* n = Make(2);
  RenderNode* a = Node();
  RenderNode* b = Node();
  n->ConnectOutput(a);
  // There is one consumer at a time: connecting b drops both links to a.
  n->ConnectOutput(b);
  EXPECT_FALSE(Linked(L{n->LightingNode(), 0, -1, a, 0}));
  EXPECT_FALSE(Linked(L{n->LightingNode(), 1, -1, a, 1}));
  EXPECT_TRUE(Linked(L{n->LightingNode(), 0, -1, b, 0}));
  EXPECT_TRUE(Linked(L{n->LightingNode(), 1, -1, b, 1}));
  n->DisconnectOutput();
  EXPECT_FALSE(Linked(L{n->LightingNode(), 1, -1, b, 1}));
  EXPECT_EQ(n->Consumer(), nullptr);
  // The collect target follows the maximum on a shader model 5 device.
  n->SetTargetSizes(640, 360, o3dFormat_R16G16B16A16f_In16, 0);
  EXPECT_EQ(n->LightingNode()->configured.formats[0], uint32_t{o3dFormat_R16G16B16A16f_In16});
  EXPECT_EQ(n->CollectNode()->configured.formats[0], ShadowCollectTargetFormat(device->Caps().shaderModel, 2));
  EXPECT_EQ(n->CollectNode()->configured.width, 640u);
  // The last two start at 9 so that the zeros expected below must have been written by the call.
  uint32_t w = 0, h = 0, q = 9, s = 9;
  n->GetTargetInfo(&w, &h, &q, &s);
  EXPECT_EQ(std::vector<uint32_t>({w, h, q, s}), (std::vector<uint32_t>{640, 360, 0, 0}));
  // An extra input is added to the lighting and collect nodes alike, and removal must reach both
  // too.
  n->AddInput(a);
  EXPECT_TRUE(pipeline->HasNodeInput(a, n->LightingNode()));
  EXPECT_TRUE(pipeline->HasNodeInput(a, n->CollectNode()));
  n->RemoveInput(a);
  EXPECT_FALSE(pipeline->HasNodeInput(a, n->CollectNode()));
  // Attachments hear frame begin and end; removing one moves the last into
  // its place.
  struct Attached : LightingAttachment {
    void OnLightingFrameBegin() override { ++begins; }
    void OnLightingFrameEnd() override { ++ends; }
    int begins = 0, ends = 0;
  } x, y, z;
  n->AddAttachment(&x);
  n->AddAttachment(&y);
  n->AddAttachment(&z);
  n->RemoveAttachment(&x);
  // The frame callbacks are called directly on the lighting node, so no pipeline frame is needed.
  // After x is removed the list is z, y; counts of 1 show that moving z neither skipped it nor
  // left it in twice.
  n->LightingNode()->OnFrameBegin();
  n->LightingNode()->OnFrameEnd();
  EXPECT_EQ(std::vector<int>({x.begins, y.begins, z.begins, z.ends}), (std::vector<int>{0, 1, 1, 1}));
}

}  // namespace
