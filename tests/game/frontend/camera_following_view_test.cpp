/*
 * Drives a camera-following view with fakes and checks what one Update leaves behind. The graphics
 * manager names the active camera, the camera service supplies the stack of that name, and the
 * view copies that stack's camera, passing the angle through the manager, before its overridden
 * step records the frame time. The fixture registers one stack by address, so a test edits the
 * stack or the active name and the next Update picks the change up. The last test lets a hub make
 * the Update calls, which needs a bound hub and a successful Join.
 */
#include "game/frontend/camera_following_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/interfaces/camera_stack.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/game/camera_stack_fakes.h"

namespace {

// A graphics manager that names the active camera, doubles the angle it
// adjusts and answers a fixed aspect ratio.
class CameraGraphics final : public graphics_test::NullGraphicsManager {
 public:
  oSymbol GetActiveCameraName() const override { return oSymbol(activeName); }
  // A factor other than 1 makes a skipped adjustment visible: 0.6 in the stack must arrive as 1.2
  // in the view.
  float AdjustFieldOfView(float angle) const override { return angle * 2.0f; }
  float GetAspectRatio() const override { return aspect; }

  oStringA activeName{"MainView"};
  float aspect = 1.6f;
};

using OneCameraStack = camera_fakes::FakeCameraStack;
using StackService = camera_fakes::FakeCameraService;

// A view that records its own steps.
class RecordingView final : public CameraFollowingView {
 public:
  using CameraFollowingView::CameraFollowingView;
  std::vector<float> steps;

 protected:
  void UpdateView(float frameTime) override { steps.push_back(frameTime); }
};

class CameraFollowingViewTest : public ::testing::Test {
 protected:
  CameraFollowingViewTest() {
    oSymbolTable::Acquire();  // the active camera's name is a symbol
    main_.camera.fieldOfView = 0.6f;
    main_.camera.nearDistance = 0.5f;
    main_.camera.farDistance = 9000.0f;
    main_.camera.firstFlag = 1;
    // Rows scaled by 2 and 3 and a position: the copy makes them unit rows
    // and keeps the position.
    main_.camera.transform = oMatrix44::Identity();
    main_.camera.transform.rows[0] = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
    main_.camera.transform.rows[1] = oVector4(0.0f, 3.0f, 0.0f, 0.0f);
    main_.camera.transform.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
    services_.stacks.push_back(&main_);
  }
  // Balances the Acquire in the constructor. gtest destroys the fixture after the test body, so
  // views local to a test are gone before the symbol table is released.
  ~CameraFollowingViewTest() override { oSymbolTable::ReleaseGlobal(); }

  CameraGraphics graphics_;
  StackService services_;
  OneCameraStack main_{"MainView"};
};

TEST_F(CameraFollowingViewTest, TheViewTakesTheActiveCameraThroughTheGraphicsManagersAdjustments) {
  RecordingView view(&graphics_, &services_);
  // Cleared first, so the bits checked below can only come from this Update.
  view.Camera().dirty = 0;
  EXPECT_FALSE(view.Update(0.25f)) << "a view stays in its list";

  const RenderCamera& camera = view.Camera();
  EXPECT_FLOAT_EQ(camera.fieldOfView, 1.2f) << "the adjusted angle";
  EXPECT_FLOAT_EQ(camera.nearDistance, 0.5f);
  EXPECT_FLOAT_EQ(camera.farDistance, 9000.0f);
  EXPECT_FLOAT_EQ(camera.aspectRatio, 1.6f);
  // 0xD is binary 1101: bits 0, 2 and 3 must be set, while bit 1 is masked out and may have either
  // value.
  EXPECT_EQ(camera.dirty & 0xDu, 0xDu);
  EXPECT_EQ(view.CameraFlag(), 1u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(camera.transform.Row(r).Lane(c), r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    }
  }
  EXPECT_FLOAT_EQ(camera.transform.translation.Lane(0), 10.0f);
  EXPECT_FLOAT_EQ(camera.transform.translation.Lane(2), 30.0f);
  EXPECT_EQ(view.steps, std::vector<float>{0.25f}) << "the own step runs after the copy";
}

TEST_F(CameraFollowingViewTest, ProjectionKindAndDepthComparisonFollowTheCameraFlagUnlessTheKindIsFive) {
  struct Case {
    uint32_t kindBefore;
    uint8_t flag;
    uint32_t kindAfter;
    uint32_t comparison;
  };
  // Flag 1 pairs with the infinite projection and the set comparison, flag 0 with the plain
  // perspective and the clear one. The custom kind survives both flags, yet its comparison still
  // follows the flag.
  const Case cases[] = {
      {RenderCamera::kPerspective, 1, RenderCamera::kInfinitePerspective, kCameraDepthCompareSet},
      {RenderCamera::kInfinitePerspective, 0, RenderCamera::kPerspective, kCameraDepthCompareClear},
      {RenderCamera::kCustomRebuiltDepth, 1, RenderCamera::kCustomRebuiltDepth, kCameraDepthCompareSet},
      {RenderCamera::kCustomRebuiltDepth, 0, RenderCamera::kCustomRebuiltDepth, kCameraDepthCompareClear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kindBefore << ", flag " << int(c.flag));
    // A new view per row, so neither kind nor comparison carries over from the row before.
    RecordingView view(&graphics_, &services_);
    view.Camera().projectionKind = c.kindBefore;
    main_.camera.firstFlag = c.flag;
    view.Update(0.0f);
    EXPECT_EQ(view.Camera().projectionKind, c.kindAfter);
    EXPECT_EQ(view.DepthComparison(), c.comparison);
    EXPECT_EQ(view.CameraFlag(), c.flag);
  }
}

TEST_F(CameraFollowingViewTest, ADisabledViewKeepsItsValuesAndSkipsItsOwnStep) {
  RecordingView view(&graphics_, &services_);
  view.Update(0.1f);
  view.SetDisabled(true);
  main_.camera.nearDistance = 4.0f;
  graphics_.aspect = 1.0f;
  // Starting from zero, any bit found below would have to come from the disabled Update.
  view.Camera().dirty = 0;
  EXPECT_FALSE(view.Update(0.2f));
  EXPECT_FLOAT_EQ(view.Camera().nearDistance, 0.5f);
  EXPECT_FLOAT_EQ(view.Camera().aspectRatio, 1.6f);
  EXPECT_EQ(view.Camera().dirty, 0u);
  EXPECT_EQ(view.steps, std::vector<float>{0.1f});

  view.SetDisabled(false);
  // Values changed while disabled arrive with the first enabled Update, here 4.0, but the skipped
  // step is not made up: 0.2 is missing from the list.
  view.Update(0.3f);
  EXPECT_FLOAT_EQ(view.Camera().nearDistance, 4.0f);
  EXPECT_EQ(view.steps, (std::vector<float>{0.1f, 0.3f}));
}

TEST_F(CameraFollowingViewTest, WithoutACameraToFollowTheViewKeepsItsValuesAndStillRunsItsStep) {
  struct Case {
    const char* what;
    bool graphics;
    bool services;
    const char* activeName;
  };
  const Case cases[] = {
      {"no graphics manager", false, true, "MainView"},
      {"no camera service", true, false, "MainView"},
      {"no stack of the active name", true, true, "MapView"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's service holds a stack for MainView alone, so the name MapView finds nothing.
    graphics_.activeName = oStringA(c.activeName);
    RecordingView view(c.graphics ? &graphics_ : nullptr, c.services ? &services_ : nullptr);
    view.Camera().nearDistance = 7.0f;
    view.Camera().dirty = 0;
    EXPECT_FALSE(view.Update(0.5f));
    EXPECT_FLOAT_EQ(view.Camera().nearDistance, 7.0f);
    EXPECT_EQ(view.Camera().dirty, 0u);
    EXPECT_EQ(view.DepthComparison(), 0u);
    EXPECT_EQ(view.steps.size(), 1u);
  }
}

TEST_F(CameraFollowingViewTest, JoinedViewsRunEveryFrameOfTheirHubUntilTheyLeave) {
  OneCameraStack map("MapView");
  map.camera.nearDistance = 2.0f;
  services_.stacks.push_back(&map);
  // Declared before the views, so it is destroyed after them and a view that is still joined can
  // leave its list.
  SubscriberHub hub;
  RecordingView first(&graphics_, &services_);
  RecordingView second(&graphics_, &services_);
  EXPECT_FALSE(first.Join()) << "no hub bound yet";
  for (RecordingView* view : {&first, &second}) {
    view->Slot().BindHub(&hub);
    ASSERT_TRUE(view->Join());
    EXPECT_TRUE(view->IsListed());
  }
  EXPECT_TRUE(first.Join()) << "joining twice keeps one entry";

  const float frame = 1.0f / 60.0f;
  hub.Run(&frame);
  EXPECT_EQ(first.steps.size(), 1u);
  EXPECT_EQ(second.steps.size(), 1u);
  EXPECT_FLOAT_EQ(second.Camera().nearDistance, 0.5f);

  // The active camera changes: the next frame follows it.
  graphics_.activeName = oStringA("MapView");
  ASSERT_TRUE(first.Leave());
  EXPECT_FALSE(first.IsListed());
  hub.Run(&frame);
  EXPECT_EQ(first.steps.size(), 1u) << "a view that left is not run";
  EXPECT_EQ(second.steps.size(), 2u);
  EXPECT_FLOAT_EQ(second.Camera().nearDistance, 2.0f);
  // The first view left before the second run, so it still holds MainView's distance, not the 2.0
  // of MapView.
  EXPECT_FLOAT_EQ(first.Camera().nearDistance, 0.5f);

  {
    // Destroyed at the end of this block while still joined. Were its entry left in the hub, the
    // next Run would call into a dead object.
    RecordingView passing(&graphics_, &services_);
    passing.Slot().BindHub(&hub);
    ASSERT_TRUE(passing.Join());
  }
  hub.Run(&frame);  // the destroyed view left its list
  EXPECT_EQ(second.steps.size(), 3u);
}

}  // namespace
