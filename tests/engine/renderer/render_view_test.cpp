/*
 * Runs views through whole frames and compares the order of the calls they make. The logging
 * renderer and the hook, child, user and listener recorders append to one host.log, so order can
 * be compared across them, and the tests filter that log by prefix. The usual path is Kind for a
 * pass kind, View for the views over it, SetLayerRange, Link and SetRoot, then Frame. Other tests
 * use the setters directly and read back the change points, cameras or scene without drawing a
 * frame.
 */
#include "engine/renderer/render_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/renderer/render_camera.h"
#include "src/core/o3d/o3d_format.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

using view_test::LoggingRenderer;

class RenderViewTest : public view_test::ViewTest {
 protected:
  void Teardown() override {
    views.clear();
    renderer.reset();
    ViewTest::Teardown();
  }
  // Without a scene argument the view comes with its own, found in view->scene. Passing another
  // view's scene makes both views work on the same one, which is how the tests split a pass kind.
  // The 16 by 16 target is the size that the viewport test expects back.
  RenderView* View(PassKind* kind, FragmentScene* scene = nullptr) {
    views.push_back(scene != nullptr ? std::make_unique<RenderView>(pipeline, scene, kind)
                                     : std::make_unique<RenderView>(pipeline, kind));
    views.back()->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    return views.back().get();
  }
  std::vector<std::string> Filtered(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : host.log) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // "draw" therefore selects "draw 3" but not "layer-drawn".
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
  }

  // Each view is a separate heap object, so the pointers returned by View stay valid while this
  // vector grows.
  std::vector<std::unique_ptr<RenderView>> views;
  // Stays null except in the tests that compare the prepare, begin-view, draw and end-view lines.
  std::unique_ptr<LoggingRenderer> renderer;
};

// Two views over one scene must look like a single pass to the renderer: one prepare and
// begin-view before draw 0, one end-view after draw 24, and nothing between draws 4 and 5 where
// the second view takes over.
TEST_F(RenderViewTest, TwoViewsSplitAPassKindOnlyTheFirstPreparesOnlyTheLastEnds) {
  renderer = std::make_unique<LoggingRenderer>(manager.get(), &host.log);
  PassKind* kind = Kind(25, 25);
  RenderView* main = View(kind);
  main->SetLayerRange(0, 5);
  RenderView* restore = View(kind, main->scene);
  // The second argument is a count, not an end: 5 and 20 cover layers 5 to 24. SetLayerDepthRange
  // differs, as it takes a first layer and an exclusive end.
  restore->SetLayerRange(5, 20);
  pipeline->Link(main, 0, restore, 0);
  pipeline->SetRoot(restore, nullptr);
  EXPECT_EQ(main->scene->passKindMask, 1u << kind->slot);
  EXPECT_EQ(main->scene->flags, 1u);  // kind value 1
  Frame();
  std::vector<std::string> frame;
  for (const std::string& s : host.log) {
    // The per-layer lines would interleave with the draws, so they are left out here and counted
    // separately below.
    if (s.rfind("layer-begin", 0) != 0 && s.rfind("layer-drawn", 0) != 0) frame.push_back(s);
  }
  std::vector<std::string> expected = {"prepare", "begin-view"};
  for (int i = 0; i < 25; ++i) expected.push_back("draw " + std::to_string(i));
  expected.push_back("end-view");
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(Filtered("layer-drawn").size(), 25u);
  EXPECT_EQ(manager->activeView, nullptr);
  // The shared scene is submitted once, although two views draw from it.
  EXPECT_EQ(host.submitted, std::vector<FragmentScene*>{main->scene});
}

// A range is stored as points, each valid from its layer until the next point. Setting [first,
// end) puts a point at first, drops the points inside and restores the earlier setting at end.
// With 3 to 6 set and then 4 to 10, the point at 6 goes and layer 10 returns to 0.0 to 0.1, the
// setting in force just before layer 4. A point already at end is left as it is.
TEST_F(RenderViewTest, DepthRangesBecomeChangePointsInLayerOrder) {
  using C = RenderView::DepthChange;
  struct Call {
    uint32_t first, end;
    float min, max;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<C> points;
  };
  const Case cases[] = {
      {"one range on an empty list", {{3, 6, 0.0f, 0.1f}}, {{3, 0.0f, 0.1f}, {6, 0.0f, 1.0f}}},
      {"first equal to end does nothing", {{5, 5, 0.0f, 0.5f}}, {}},
      {"first beyond end does nothing", {{6, 3, 0.0f, 0.5f}}, {}},
      {"a range to the last layer restores nothing", {{20, 25, 0.0f, 0.5f}}, {{20, 0.0f, 0.5f}}},
      {"an overlapping range restores the setting before it",
       {{3, 6, 0.0f, 0.1f}, {4, 10, 0.2f, 0.3f}},
       {{3, 0.0f, 0.1f}, {4, 0.2f, 0.3f}, {10, 0.0f, 0.1f}}},
      {"a following point at the end stays",
       {{3, 6, 0.0f, 0.1f}, {2, 6, 0.5f, 0.6f}},
       {{2, 0.5f, 0.6f}, {6, 0.0f, 1.0f}}},
  };
  // The kind has 25 layers, which is why the range ending at 25 needs no restoring point: no layer
  // follows it.
  PassKind* kind = Kind(25, 0);
  for (const Case& c : cases) {
    // A fresh view for each case starts with an empty list of points, so no case builds on the one
    // before.
    RenderView view(pipeline, kind);
    for (const Call& call : c.calls) view.SetLayerDepthRange(call.first, call.end, call.min, call.max);
    ASSERT_EQ(view.layerDepthRanges.Count(), c.points.size()) << c.name;
    for (uint32_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(view.layerDepthRanges[i].layer, c.points[i].layer) << c.name << " " << i;
      EXPECT_EQ(view.layerDepthRanges[i].minDepth, c.points[i].minDepth) << c.name << " " << i;
      EXPECT_EQ(view.layerDepthRanges[i].maxDepth, c.points[i].maxDepth) << c.name << " " << i;
    }
  }
}

TEST_F(RenderViewTest, TheLayerLoopSetsViewportsAtChangePointsAndBiasesOnlyItsZBiasedLayer) {
  PassKind* kind = Kind(10, 10);
  // Only layer 7 carries the flag. It lies outside the depth range of layers 3 to 5, so the two
  // effects can be told apart.
  layers[7]->layerValue |= RenderLayer::kZBiased;
  RenderView* view = View(kind);
  view->SetLayerRange(0, 10);
  view->SetLayerDepthRange(3, 6, 0.0f, 0.1f);
  view->depthBias = 0.5f;
  pipeline->SetRoot(view, nullptr);
  struct Seen {
    float minZ, maxZ, nearScale;
    uint32_t width;
  };
  std::vector<Seen> seen;
  // The viewport and camera are sampled as each layer begins, because both change during the loop
  // and their values after the frame would show only the final state.
  host.onLayerBegin = [&](RenderLayer*) {
    seen.push_back(
        {view->viewport.minZ, view->viewport.maxZ, view->scene->mainCamera->nearScale, view->viewport.width});
  };
  Frame();
  ASSERT_EQ(seen.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    // The end layer is exclusive: layers 3, 4 and 5 get the short range, and layer 6 is already
    // back at 1.0.
    const bool ranged = i >= 3 && i < 6;
    EXPECT_EQ(seen[i].minZ, 0.0f) << i;
    EXPECT_EQ(seen[i].maxZ, ranged ? 0.1f : 1.0f) << i;
    // The flagged layer sees 0.6, which is 0.1 above the view's own bias of 0.5. Layer 8 sees 0.5
    // again, so the increase lasts for one layer.
    EXPECT_FLOAT_EQ(seen[i].nearScale, i == 7 ? 0.6f : 0.5f) << i;
    // The first change point is at layer 3, so the viewport's width is checked only from there on.
    if (i >= 3) {
      EXPECT_EQ(seen[i].width, 16u) << i;  // the target's width
    }
  }
  // After the last layer the full range is set again; the camera keeps the view's bias.
  EXPECT_EQ(view->viewport.minZ, 0.0f);
  EXPECT_EQ(view->viewport.maxZ, 1.0f);
  EXPECT_EQ(view->scene->mainCamera->nearScale, 0.5f);
}

// Both views are in the graph and linked as a chain, so hidden is left out of the submitted list
// because of its scene's enabled flag and not because it cannot be reached.
TEST_F(RenderViewTest, ADisabledSceneIsNotSubmittedAndTheFirstRendererNodeIsKept) {
  PassKind* kind = Kind(4, 4);
  RenderView* shown = View(kind);
  RenderView* hidden = View(kind);
  shown->SetLayerRange(0, 4);
  hidden->SetLayerRange(0, 4);
  pipeline->Link(shown, 0, hidden, 0);
  pipeline->SetRoot(hidden, nullptr);
  hidden->scene->enabled = 0;
  Frame();
  EXPECT_EQ(hidden->scene->pending, 0);
  EXPECT_EQ(host.submitted, std::vector<FragmentScene*>{shown->scene});
  int first = 1, second = 2;
  EXPECT_TRUE(shown->scene->SetRendererNode(3, &first));
  // A slot keeps the first pointer it is given, and later calls for it return false. Indices 24
  // and -1 are refused as out of range.
  EXPECT_FALSE(shown->scene->SetRendererNode(3, &second));
  EXPECT_FALSE(shown->scene->SetRendererNode(24, &second));
  EXPECT_FALSE(shown->scene->SetRendererNode(-1, &second));
  EXPECT_EQ(shown->scene->RendererNode(3), &first);
}

// Records the view's calls to its hooks, children and users in order.
struct CallLog : RenderViewHook, RenderViewChild, RenderViewUser {
  // One object plays all three roles, so their calls land in a single log in the order they
  // happen. OnViewBegin and OnViewEnd exist twice: the overload with a RenderView is the child's,
  // the one with a number is the user's.
  explicit CallLog(std::vector<std::string>* out) : log(out) {}
  void Begin(RenderView*) override { log->push_back("hook begin"); }
  void End(RenderView*) override { log->push_back("hook end"); }
  void BeforeLayers(oFragmentRenderManager*) override { log->push_back("hook before-layers"); }
  void AfterLayers(oFragmentRenderManager*) override { log->push_back("hook after-layers"); }
  void Prepare(RenderView*, const RenderViewTargetSet& t) override {
    // The suffix shows that the first colour target was already set when the hook was prepared.
    log->push_back(std::string("hook prepare") + (t.colour[0] != nullptr ? " with target" : ""));
  }
  void Finish(RenderView*, const RenderViewTargetSet&) override { log->push_back("hook finish"); }
  void OnFrameReset(RenderView*) override { log->push_back("child reset"); }
  void OnViewBegin(RenderView*) override { log->push_back("child view-begin"); }
  void OnViewEnd(RenderView*) override { log->push_back("child view-end"); }
  void OnPassEnd(RenderView*) override { log->push_back("child pass-end"); }
  void OnAttachmentBegin(RenderView*) override { log->push_back("child attach-begin"); }
  void OnAttachmentEnd(RenderView*) override { log->push_back("child attach-end"); }
  void OnViewBegin(uint32_t a) override { log->push_back("user begin " + std::to_string(a)); }
  void OnViewEnd(uint32_t a) override { log->push_back("user end " + std::to_string(a)); }
  std::vector<std::string>* log;
};

// Logs what the views tell the pipeline's listener, by view name.
class ListenerLog : public RenderPipelineListener {
 public:
  ListenerLog(std::vector<std::string>* out, RenderView* first, RenderView* second)
      : log(out), main(first), restore(second) {}
  void OnViewBegin(RenderView* view) override { Log("view-begin", view); }
  void OnPassBegin(RenderView* view) override { Log("pass-begin", view); }
  void OnViewEnd(RenderView* view) override {
    // The flag is overwritten at each view end, so after a frame it tells of the last view only.
    Log("view-end", view);
    // Told before the view lets go of the manager.
    activeAtEnd = view->pipeline->Manager()->activeView == view;
  }
  void Log(const char* what, RenderView* view) {
    // A view that is neither of the two is logged with a question mark, so an unexpected view
    // fails the comparison instead of passing under a known name.
    log->push_back(std::string("listener ") + what + (view == main ? " main" : view == restore ? " restore" : " ?"));
  }
  std::vector<std::string>* log;
  RenderView* main;
  RenderView* restore;
  bool activeAtEnd = false;
};

// The renderer's prepare and begin-view fall between the first view's view-begin and pass-begin.
// The second view has no such step, so its two calls are adjacent. The renderer's end-view comes
// before the listener hears that the last view ended.
TEST_F(RenderViewTest, ThePipelinesListenerHearsEachViewBeginItsLayersAndEnd) {
  renderer = std::make_unique<LoggingRenderer>(manager.get(), &host.log);
  PassKind* kind = Kind(6, 6);
  RenderView* main = View(kind);
  main->SetLayerRange(0, 2);
  RenderView* restore = View(kind, main->scene);
  restore->SetLayerRange(2, 4);
  pipeline->Link(main, 0, restore, 0);
  pipeline->SetRoot(restore, nullptr);
  ListenerLog listener(&host.log, main, restore);
  pipeline->listener = &listener;
  Frame();
  // The listener is a local object, so the pipeline must let go of it before the test returns.
  // Clearing it here also sets up the second frame, which has none.
  pipeline->listener = nullptr;
  std::vector<std::string> frame;
  for (const std::string& s : host.log) {
    if (s.rfind("layer-", 0) != 0) frame.push_back(s);
  }
  const std::vector<std::string> expected = {"listener view-begin main",
                                             "prepare",
                                             "begin-view",
                                             "listener pass-begin main",
                                             "draw 0",
                                             "draw 1",
                                             "listener view-end main",
                                             "listener view-begin restore",
                                             "listener pass-begin restore",
                                             "draw 2",
                                             "draw 3",
                                             "draw 4",
                                             "draw 5",
                                             "end-view",
                                             "listener view-end restore"};
  EXPECT_EQ(frame, expected);
  EXPECT_TRUE(listener.activeAtEnd);
  // Without a listener the frame draws the same.
  host.log.clear();
  Frame();
  EXPECT_EQ(Filtered("listener").size(), 0u);
  EXPECT_EQ(Filtered("draw").size(), 6u);
}

TEST_F(RenderViewTest, HooksChildrenAndUsersHearTheFrameInOrderAndHooksNeedADepthPrepass) {
  // The pass kind has to exist before AddHook, because the pre-pass view made there draws it.
  manager->CreateDepthPassKind();
  PassKind* kind = Kind(2, 1);
  RenderView* view = View(kind);
  view->SetLayerRange(0, 1);
  pipeline->SetRoot(view, nullptr);
  CallLog calls_(&host.log);
  view->Attachment()->AddChild(&calls_);
  view->Attach(&calls_);
  EXPECT_TRUE(view->IsAttached(&calls_));
  // The cast picks the owner field of the user base, as the object has three bases.
  EXPECT_EQ(static_cast<RenderViewUser&>(calls_).owner, view->Attachment());
  view->Attachment()->AddHook(&calls_);
  // The first hook makes a depth pre-pass view of the same scene as an input.
  ASSERT_NE(view->depthPrepassView, nullptr);
  EXPECT_EQ(view->depthPrepassView->scene, view->scene);
  EXPECT_EQ(view->depthPrepassView->passKind, manager->depthPassKind);
  ASSERT_EQ(view->dependencies.Count(), 1u);
  EXPECT_EQ(view->dependencies[0], view->depthPrepassView);
  Frame();
  std::vector<std::string> calls;
  for (const std::string& s : host.log) {
    if (s.rfind("hook", 0) == 0 || s.rfind("child", 0) == 0 || s.rfind("user", 0) == 0 ||
        s.rfind("layer-begin", 0) == 0) {
      calls.push_back(s);
    }
  }
  // The pre-pass view draws the depth pass kind's layer first.
  const std::vector<std::string> expected = {
      "child reset",        "layer-begin 0",      "child view-begin",  "user begin 0",
      "hook before-layers", "child attach-begin", "hook begin",        "hook prepare with target",
      "hook before-layers", "layer-begin 0",      "hook after-layers", "hook finish",
      "child pass-end",     "hook end",           "child view-end",    "child attach-end",
      "hook after-layers",  "user end 0"};
  // The hook hears BeforeLayers and AfterLayers twice: an outer pair around the whole view and an
  // inner pair directly around the layer loop. The first layer-begin belongs to the pre-pass view,
  // which is an input and so is drawn before the view's own callbacks start.
  EXPECT_EQ(calls, expected);
  // Removing the only hook takes the pre-pass view and its dependency away again. The view
  // outlives the local recorder, so every role has to be unregistered before the test returns.
  view->Attachment()->RemoveHook(&calls_);
  EXPECT_EQ(view->depthPrepassView, nullptr);
  EXPECT_EQ(view->dependencies.Count(), 0u);
  view->Attachment()->RemoveChild(&calls_);
  view->Attachment()->RemoveChild(&calls_);  // absent: nothing
  EXPECT_EQ(view->children.Count(), 0u);
  view->Detach(&calls_);
  EXPECT_FALSE(view->IsAttached(&calls_));
  EXPECT_EQ(view->inputMirrors.Count(), 0u);
}

TEST_F(RenderViewTest, SetCameraCopiesTheCameraAndItsCullingInputs) {
  PassKind* kind = Kind(1, 1);
  RenderView* view = View(kind);
  RenderCamera camera;
  camera.transform.translation = oVector4(1, 2, 3, 1);
  camera.farDistance = 50.0f;
  // With one camera given, it serves for both drawing and culling, and its position also becomes
  // the reference for level of detail.
  view->SetCamera(&camera);
  EXPECT_EQ(view->scene->mainCamera->farDistance, 50.0f);
  EXPECT_EQ(view->scene->cullCamera->farDistance, 50.0f);
  EXPECT_EQ(view->scene->cullPosition.y(), 2.0f);
  EXPECT_EQ(view->scene->lodReferencePosition.z(), 3.0f);
  EXPECT_GT(view->scene->cullingVolume.planeCount, 0u);
  RenderCamera cull;
  cull.transform.translation = oVector4(7, 8, 9, 1);
  // With two cameras the roles part: the cull position moves to 7, while the main camera keeps x
  // at 1.
  view->SetCameras(&camera, &cull);
  EXPECT_EQ(view->scene->cullPosition.x(), 7.0f);
  EXPECT_EQ(view->scene->mainCamera->transform.translation.x(), 1.0f);
}

}  // namespace
