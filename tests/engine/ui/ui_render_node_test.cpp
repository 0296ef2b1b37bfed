// The UI render node: the display-change list, the multi-GPU marking and
// the drawing of changed movies into their targets.
#include "engine/ui/ui_render_node.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/renderer/render_pipeline.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "src/core/app/display_change_hub.h"
#include "src/core/app/static_registration.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// Gives each test a device and a pipeline for its nodes. The display-change hub is global and
// outlives a test, so SetUp has to drain it before a test can count on it being idle.
class UIRenderNodeTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    pipeline = new RenderPipeline(nullptr, device);
    // Two runs without work leave the hub idle, whatever earlier tests did.
    RunDisplayChangeHub(1, 1);
    RunDisplayChangeHub(1, 1);
  }
  void TearDown() override {
    // The pipeline was built on the device, so it goes before the base class tears the device
    // down.
    delete pipeline;
    DeviceTest::TearDown();
  }
  // Null when the hub holds no list for UI render nodes, as after ReleaseGlobalHubLists, so
  // callers check it before reading counts.
  ComponentUpdateSystem* List() { return gDisplayChangeHub.FindExistingList(0, UIRenderNodeListHandler::Key()); }
  RenderPipeline* pipeline = nullptr;
};

TEST_F(UIRenderNodeTest, DisplayChangesMarkEveryNodeAndCompactTheList) {
  EXPECT_FALSE(RunDisplayChangeHub(1280, 720)) << "an idle hub runs nothing";
  auto first = std::make_unique<UIRenderNode>(pipeline, 1024);
  EXPECT_EQ(first->RedrawAll(), 1);
  // A new node's slot waits as pending and turns live in the next hub run.
  EXPECT_EQ(first->DisplaySlot().GetState(), SubscriberSlot::kPending);
  EXPECT_EQ(first->GetOutputTexture(), nullptr) << "targets are made when the pipeline binds them";
  // Drawing clears the flag, so a 1 read after the hub run can have come from that run alone.
  first->Render(nullptr);
  EXPECT_EQ(first->RedrawAll(), 0) << "the draw step clears the flag";
  // A node made after the last change is committed before the walk.
  EXPECT_TRUE(RunDisplayChangeHub(800, 600));
  EXPECT_EQ(first->RedrawAll(), 1);
  EXPECT_EQ(first->DisplaySlot().GetState(), SubscriberSlot::kLive);
  auto second = std::make_unique<UIRenderNode>(pipeline, 1024);
  first->Render(nullptr);
  second->Render(nullptr);
  // The size is the same as in the previous run; nodes are marked all the same.
  EXPECT_TRUE(RunDisplayChangeHub(800, 600));
  EXPECT_EQ(first->RedrawAll(), 1);
  EXPECT_EQ(second->RedrawAll(), 1);
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(List()->LiveCount(), 2u);
  // A destroyed node leaves a hole; the next change marks the other node
  // and compacts.
  first.reset();
  EXPECT_TRUE(pipeline->IsDirty()) << "the pipeline is rebuilt without the node";
  second->Render(nullptr);
  EXPECT_TRUE(RunDisplayChangeHub(640, 360));
  EXPECT_EQ(second->RedrawAll(), 1);
  EXPECT_EQ(List()->LiveCount(), 1u);
  // All gone: the list still runs once and is compacted to nothing.
  second.reset();
  // The hole left by the destroyed node counts as work, so this run reports true; the one after it
  // finds nothing and reports false.
  EXPECT_TRUE(RunDisplayChangeHub(640, 360));
  EXPECT_EQ(List()->LiveCount(), 0u);
  EXPECT_FALSE(RunDisplayChangeHub(640, 360));
  // The application's final shut-down frees the hub's lists with the
  // global hubs', while the heaps they came from are still there.
  ReleaseGlobalHubLists();
  EXPECT_EQ(List(), nullptr);
}

TEST_F(UIRenderNodeTest, MultiGpuRenderingRedrawsEveryFrame) {
  UIRenderNode node(pipeline, 1024);
  const struct {
    const char* name;
    bool present;
    uint32_t groups;
    uint8_t flag;
  } cases[] = {
      {"no query", false, 2, 0},
      {"one group", true, 1, 0},
      {"two groups", true, 2, 1},
      {"no groups", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The node is shared by the cases and ApplyMultiGpuState does not clear the flag, so a draw
    // resets it before each case.
    node.Render(nullptr);
    MultiGpuFrameState state;
    state.groupCount = c.groups;
    // The flag needs both a present query and more than one group: with no query, a count of 2 is
    // ignored.
    node.ApplyMultiGpuState(c.present, state);
    EXPECT_EQ(node.RedrawAll(), c.flag);
    node.ApplyMultiGpuState(false, state);
    EXPECT_EQ(node.RedrawAll(), c.flag) << "never cleared here";
  }
}

// A one-shape movie in a view of the kit system.
class UIRenderNodeDrawTest : public UIRenderNodeTest {
 protected:
  void SetUp() override {
    UIRenderNodeTest::SetUp();
    // The recorder has to be in place before the kit starts and the view is made.
    sui::Install(&kitRecorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    params.SetApplicationValues(0, 64, 64);
    params.device = device;
    params.effectSystem = effects;
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    sui::MovieData d;
    d.width = 64;
    d.height = 64;
    auto* def = new sui::MovieDef(d, "Plain", sui::LoaderStates{});
    view.reset(UIMovieView::Create(def, 1, 1, UIKitSystem::Get()->HasRenderContext()));
    // The test drops its own reference as soon as the view has been created from the definition.
    def->Release();
    ASSERT_NE(view, nullptr);
    view->SetViewport(64, 64);
    target = device->CreateTexture(UIRenderNode::kTargetFormat, 64, 64, 1, 0x006, "MovieTarget");
    ASSERT_NE(target, nullptr);
  }
  void TearDown() override {
    // Teardown runs against the order of set-up: the view goes while the kit system is still
    // running, and the effect system is released after the kit has shut down.
    view.reset();
    if (target != nullptr) target->Release();
    while (UIKitSystem::InitialiseCount() > 0) UIKitSystem::Shutdown();
    // Takes the last render target off the context, so that none stays bound while the device is
    // torn down.
    device->GetImmediateContext()->SetRenderTarget(0, nullptr);
    effects->Release();
    oSymbolTable::ReleaseGlobal();
    // The recorder is a member of this fixture, so the global pointer to it is cleared before the
    // fixture dies.
    sui::Install(nullptr);
    UIRenderNodeTest::TearDown();
  }
  sui::Recorder kitRecorder;
  UIKitStartParams params;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<UIMovieView> view;
  o3dTexture* target = nullptr;
};

TEST_F(UIRenderNodeDrawTest, ChangedMoviesAreClearedAndDrawnIntoTheirTargets) {
  UIRenderNode node(pipeline, 1024);
  // The node is given raw pointers; the fixture keeps ownership of the view and target, and both
  // outlive this local node.
  node.AddMovie(view.get(), target);
  EXPECT_EQ(node.MovieCount(), 1u);
  ASSERT_TRUE(view->Advance(1.0f / 60));
  view->Capture();
  ASSERT_TRUE(view->DrawingEnabled());
  // The counters cover a single Render call, so the expected values are per frame and not running
  // totals. The redraw flag must also be down after each of these calls.
  auto render = [&](uint32_t cleared, uint32_t drawn) {
    node.Render(nullptr);
    EXPECT_EQ(node.TargetsCleared(), cleared);
    EXPECT_EQ(node.MoviesDrawn(), drawn);
    EXPECT_EQ(node.RedrawAll(), 0);
  };
  {
    SCOPED_TRACE("redraw-all from the construction");
    render(1, 1);
  }
  {
    SCOPED_TRACE("the same frame again: nothing");
    // Capturing again without an Advance in between leaves the frame unchanged, so neither reason
    // to draw is present.
    view->Capture();
    ASSERT_FALSE(view->FrameChanged());
    render(0, 0);
  }
  {
    SCOPED_TRACE("hidden: cleared, not drawn");
    node.SetHidden(true);
    // The movie itself has not changed, so the redraw is forced here to make the node visit its
    // target at all.
    node.SetRedrawAll();
    render(1, 0);
  }
  {
    SCOPED_TRACE("skipped: nothing cleared or drawn, the redraw waits");
    node.SetHidden(false);
    node.SetRedrawAll();
    node.skip = true;
    node.Render(nullptr);
    EXPECT_EQ(node.TargetsCleared(), 0u);
    EXPECT_EQ(node.MoviesDrawn(), 0u);
    EXPECT_EQ(node.RedrawAll(), 1);
    node.skip = false;
    // No new SetRedrawAll is needed: the request held back during the skipped frame is carried out
    // now.
    render(1, 1);
  }
  {
    SCOPED_TRACE("a display change");
    // The display size differs from the 64 by 64 target, yet the movie is still cleared and drawn
    // into that target once.
    RunDisplayChangeHub(32, 32);
    render(1, 1);
  }
  node.RemoveMovie(view.get());
  node.SetRedrawAll();
  node.Render(nullptr);
  // Even a forced redraw touches no target once its movie has been removed.
  EXPECT_EQ(node.TargetsCleared(), 0u);
}

}  // namespace
