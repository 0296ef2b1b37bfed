/*
 * Checks the clamp on a far layer's depth, the depth worked out from a camera, and the table of
 * depth ranges held by a render view. The first two are free functions tested without set-up. The
 * table tests need a view, which the fixture builds on top of a host, a manager and a pass kind,
 * and they read the result back through RangeOf, so they judge the range a layer ends up with.
 */
#include "engine/graphics/view_layer_depths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "src/core/platform/thread.h"

namespace {

class LayerDepthHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

TEST(FarLayerDepthTest, ClampKeepsTheViewportDepthValid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float in;
    float out;
  };
  // 0.99999994f is the largest float below 1. A negative finite depth goes to 0, but minus
  // infinity and NaN go to the upper limit, unlike in an ordinary clamp.
  const Row rows[] = {
      {0.5f, 0.5f},        {0.0f, 0.0f},        {-0.25f, 0.0f},
      {-inf, 0.99999994f}, {1.0f, 0.99999994f}, {0.99999994f, 0.99999994f},
      {inf, 0.99999994f},  {nan, 0.99999994f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(ClampFarLayerDepth(row.in), row.out);
  }
}

TEST(FarLayerDepthTest, FarLayerSitsInsideTheFarPlaneAndNearOrBehindPlanesStayValid) {
  // The last value puts the far plane in front of the near plane at 1, so the result must stay
  // finite and in range even then.
  const float fars[] = {100000.0f, 20000.0f, 3001.0f, 3000.0f, 2000.0f, 0.5f};
  for (float far : fars) {
    SCOPED_TRACE(far);
    RenderCamera camera;
    camera.nearDistance = 1.0f;
    camera.farDistance = far;
    camera.dirty = RenderCamera::kDirtyAll;
    const float depth = ComputeFarLayerDepth(&camera);
    EXPECT_TRUE(std::isfinite(depth));
    EXPECT_GE(depth, 0.0f);
    EXPECT_LE(depth, 0.99999994f);
    if (far >= 20000.0f) {
      // Reversed depth: 1 at the near plane, 0 at the far plane; a layer
      // well beyond the near plane lies strictly between them.
      EXPECT_GT(depth, 0.0f);
      EXPECT_LT(depth, 0.99999994f);
    }
  }
}

class LayerDepthTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, "Win32\\EffectsBinary\\Effects.arc", 7,
                                                       24, 0x8000);
    kind = std::make_unique<PassKind>(manager.get(), "HDR", 0, 25, 1, nullptr, 0);
    view = std::make_unique<RenderView>(manager->Pipelines()[0], kind.get());
  }
  void TearDown() override {
    // The kind was given a raw pointer to the manager and the view one to the kind, so each goes
    // before what it was built from.
    view.reset();
    kind.reset();
    manager.reset();
  }
  // The depth range layer `layer` is drawn with: the last change point at or
  // before it, full range before the first.
  std::pair<float, float> RangeOf(uint32_t layer) const {
    std::pair<float, float> range{0.0f, 1.0f};
    // The last match wins, which gives the right range only while the change points are stored in
    // ascending layer order.
    for (const RenderView::DepthChange& c : view->layerDepthRanges) {
      if (c.layer <= layer) range = {c.minDepth, c.maxDepth};
    }
    return range;
  }

  LayerDepthHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> kind;
  std::unique_ptr<RenderView> view;
};

TEST_F(LayerDepthTableTest, DefaultTableMapsEveryLayerToItsRange) {
  SetDefaultLayerDepths(view.get());
  struct Row {
    uint32_t layer;
    float min, max;
  };
  // The rows test both ends of each band, such as 5 and 15, where a misplaced change point would
  // show.
  const Row rows[] = {{0, 1.0f, 1.0f},   {3, 1.0f, 1.0f},   {4, 0.99999994f, 0.99999994f},
                      {5, 0.25f, 1.0f},  {10, 0.25f, 1.0f}, {15, 0.25f, 1.0f},
                      {16, 0.0f, 0.25f}, {18, 0.0f, 0.25f}, {20, 0.0f, 0.25f},
                      {21, 0.25f, 1.0f}, {22, 0.25f, 1.0f}, {23, 0.0f, 0.25f},
                      {24, 0.0f, 0.25f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    EXPECT_EQ(RangeOf(row.layer), std::make_pair(row.min, row.max));
  }
}

TEST_F(LayerDepthTableTest, MovingTheFarLayerLeavesItsNeighboursAlone) {
  SetDefaultLayerDepths(view.get());
  SetFarLayerDepth(view.get(), 0.5f);
  EXPECT_EQ(RangeOf(3), std::make_pair(1.0f, 1.0f));
  EXPECT_EQ(RangeOf(4), std::make_pair(0.5f, 0.5f));
  EXPECT_EQ(RangeOf(5), std::make_pair(0.25f, 1.0f));
  // 0.25 is also layer 5's minimum. The ranges still differ in their maximum, so the change point
  // at 5 must survive.
  SetFarLayerDepth(view.get(), 0.25f);
  EXPECT_EQ(RangeOf(4), std::make_pair(0.25f, 0.25f));
  EXPECT_EQ(RangeOf(5), std::make_pair(0.25f, 1.0f));
  SetDefaultLayerDepths(nullptr);  // ignored
  SetFarLayerDepth(nullptr, 0.5f);
}

}  // namespace
