// The view atlas on the recording device: a request's viewport and camera
// (the Part's arithmetic as a table), the eight chained half-float views
// of one atlas with their vertex declaration, a frame in which only the
// view holding a packed request draws, into its own rectangle with its
// camera, and the manager's atlases by view key.
#include "game/lighting/view_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "src/core/o3d/o3d_device_context.h"
#include "tests/engine/renderer/view_fixture.h"

namespace view_atlas_test {
namespace {

// Requests count y upwards from the bottom, viewports downwards from the top, so the viewport's y
// is the height less y1 in texels: for y1 = 0.125, 2048 - 256 = 1792. Width comes from the
// difference of the fractions, not from truncated edges: (0.3 - 0.1) * 2048 = 409.6 gives 409,
// where 614 - 204 would give 410.
TEST(AtlasRequestViewportTest, TheRectangleInTexelsIsTruncatedAndFlippedInY) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    AtlasViewport expected;
  } cases[] = {
      {"the whole target", 0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 2048, 2048}},
      {"the right half's upper quarter", 0.5f, 0.5f, 1.0f, 1.0f, {1024, 0, 1024, 1024}},
      {"the lower left corner", 0.0f, 0.0f, 0.25f, 0.125f, {0, 1792, 512, 256}},
      {"fractions truncate", 0.1f, 0.0f, 0.3f, 0.5f, {204, 1024, 409, 1024}},
      {"no width", 0.5f, 0.0f, 0.5f, 1.0f, {1024, 0, 0, 2048}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtlasRequest request;
    request.x0 = c.x0;
    request.y0 = c.y0;
    request.x1 = c.x1;
    request.y1 = c.y1;
    const AtlasViewport v = AtlasRequestViewport(request, 2048, 2048);
    EXPECT_EQ(v.x, c.expected.x);
    EXPECT_EQ(v.y, c.expected.y);
    EXPECT_EQ(v.width, c.expected.width);
    EXPECT_EQ(v.height, c.expected.height);
  }
}

// The field of view is the angle at the eye between corners 0 and 1, and the aspect is the length
// of edge 0-1 over that of edge 0-2. In the wide case the eye at x = 5 sees the corners along (5,
// 0, 0) and (5, 0, 5), which is 45 degrees, and the edges of 5 and 10 give 0.5.
TEST(AtlasRequestCameraTest, TheCameraLooksThroughTheQuadFromTheEye) {
  struct Case {
    const char* name;
    oVector4 eye, target, up;
    oVector4 c0, c1, c2;
    float fieldOfView, aspect;
    oVector4 forward, upRow;
  } cases[] = {
      {"a square quad ahead", oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 10.0f, 1.0f),
       oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(-1.0f, -1.0f, 10.0f, 1.0f), oVector4(-1.0f, 1.0f, 10.0f, 1.0f),
       oVector4(1.0f, -1.0f, 10.0f, 1.0f), std::acos(100.0f / 102.0f), 1.0f, oVector4(0.0f, 0.0f, 1.0f, 0.0f),
       oVector4(0.0f, 1.0f, 0.0f, 0.0f)},
      {"a wide quad from an eye off the origin, looking along +x", oVector4(5.0f, 0.0f, 0.0f, 1.0f),
       oVector4(10.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f), oVector4(10.0f, 0.0f, 0.0f, 1.0f),
       oVector4(10.0f, 0.0f, 5.0f, 1.0f), oVector4(10.0f, 10.0f, 0.0f, 1.0f), 3.14159265f / 4.0f, 0.5f,
       oVector4(1.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f)},
      // A corner at the eye has no direction: (0, 0, 1) stands in for it,
      // which is 45 degrees from the other corner's (0, 1, 1).
      {"a corner at the eye", oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 0.0f, 10.0f, 1.0f),
       oVector4(0.0f, 1.0f, 0.0f, 0.0f), oVector4(0.0f, 0.0f, 0.0f, 1.0f), oVector4(0.0f, 10.0f, 10.0f, 1.0f),
       oVector4(4.0f, 0.0f, 0.0f, 1.0f), 3.14159265f / 4.0f, std::sqrt(200.0f) / 4.0f, oVector4(0.0f, 0.0f, 1.0f, 0.0f),
       oVector4(0.0f, 1.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtlasRequest request;
    request.eye = c.eye;
    request.target = c.target;
    request.up = c.up;
    request.corners[0] = c.c0;
    request.corners[1] = c.c1;
    request.corners[2] = c.c2;
    RenderCamera camera;
    // Cleared first, so that finding every dirty bit set below proves the call set them.
    camera.dirty = 0;
    SetAtlasRequestCamera(request, &camera);
    EXPECT_NEAR(camera.fieldOfView, c.fieldOfView, 1e-5f);
    EXPECT_NEAR(camera.aspectRatio, c.aspect, 1e-5f);
    // The near and far distances are the same for every request.
    EXPECT_EQ(camera.nearDistance, 1.0f);
    EXPECT_EQ(camera.farDistance, 50000.0f);
    EXPECT_EQ(camera.projectionKind, RenderCamera::kPerspective);
    EXPECT_EQ(camera.dirty, RenderCamera::kDirtyAll);
    // Row 2 of the transform is the forward direction and row 1 the up direction, both of unit
    // length; the translation is the eye. Only x, y and z are compared.
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(camera.transform.translation.Lane(k), c.eye.Lane(k), 1e-6f) << k;
      EXPECT_NEAR(camera.transform.rows[2].Lane(k), c.forward.Lane(k), 1e-6f) << "forward " << k;
      EXPECT_NEAR(camera.transform.rows[1].Lane(k), c.upRow.Lane(k), 1e-6f) << "up " << k;
    }
  }
}

class ViewAtlasTest : public view_test::ViewTest {
 protected:
  // The atlas and its manager are linked to the source and main views, so they go before those
  // views, and the renderer goes after them. The base class tears down its own part last.
  void Teardown() override {
    atlas.reset();
    manager_.reset();
    source.reset();
    main.reset();
    renderer.reset();
    ViewTest::Teardown();
  }
  // A main view drawing 4 layers and a source view for the atlas.
  void Build() {
    // Uses the base fixture's manager and log, so each test calls Build from its body, once the
    // fixture is set up.
    renderer = std::make_unique<view_test::LoggingRenderer>(manager.get(), &host.log);
    kind = Kind(4, 4);
    main = std::make_unique<RenderView>(pipeline, kind);
    main->SetLayerRange(0, 4);
    source = std::make_unique<RenderView>(pipeline, Kind(1, 1, 1, "Source"));
    // Much smaller than the atlas views, so their 2048 by 2048 cannot have come from the source.
    source->SetTargetSize(16, 16, 0, 0);
  }

  // A plain pointer the fixture does not delete; the main view is built on it and the atlas views
  // are checked against it.
  PassKind* kind = nullptr;
  std::unique_ptr<view_test::LoggingRenderer> renderer;
  std::unique_ptr<RenderView> main;
  std::unique_ptr<RenderView> source;
  std::unique_ptr<ViewAtlas> atlas;
  // The atlas manager; the name without the underscore is the base fixture's render manager.
  std::unique_ptr<ViewAtlasManager> manager_;
};

TEST_F(ViewAtlasTest, AnAtlasChainsEightHalfFloatViewsIntoOneTarget) {
  Build();
  // Only the address matters: each view must hand back this same pointer.
  int shared = 0;
  atlas = std::make_unique<ViewAtlas>(source.get(), pipeline, 640, 480, main.get(), &shared);
  EXPECT_NE(atlas->Declaration(), nullptr) << "position and texcoord";
  EXPECT_EQ(atlas->WordA(), 640u);
  EXPECT_EQ(atlas->MainView(), main.get());
  // Before any packing the root is one undivided leaf of width 1, as rectangles are kept as
  // fractions of the target and turned into texels by AtlasRequestViewport.
  const AtlasNode& root = atlas->Allocator().Root();
  EXPECT_TRUE(root.IsLeaf());
  EXPECT_EQ(root.width, 1.0f);
  for (uint32_t i = 0; i < ViewAtlas::kViews; ++i) {
    SCOPED_TRACE(i);
    AtlasView* view = atlas->View(i);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Index(), i);
    EXPECT_EQ(view->Shared(), &shared);
    EXPECT_EQ(view->passKind, kind) << "the main view's pass kind";
    // With a shared scene, setting a request's camera would also move the main view's camera.
    EXPECT_NE(view->scene, main->scene) << "a camera of its own";
    EXPECT_EQ(view->layerCount, 4u);
    // The 640 by 480 given to the constructor does not size the targets.
    EXPECT_EQ(view->configured.width, 2048u);
    EXPECT_EQ(view->configured.height, 2048u);
    EXPECT_EQ(view->configured.formats[0], static_cast<uint32_t>(o3dFormat_R16G16B16A16f_In16));
    EXPECT_EQ(view->hasDepth, 1) << "secondary";
    EXPECT_EQ(view->clearFlags, 0u) << "each draw clears its own rectangle";
    // View 0 is fed by the source; each later view takes ports 0 and 1 from the one before it,
    // which keeps all eight in one chain.
    if (i == 0) {
      EXPECT_TRUE(view->HasInput(0, -1, source.get(), 0, -1));
    } else {
      EXPECT_TRUE(view->HasInput(0, -1, atlas->View(i - 1), 0, -1));
      EXPECT_TRUE(view->HasInput(1, -1, atlas->View(i - 1), 1, -1));
    }
  }
  // Valid indices are 0 to 7; one past the end gives null.
  EXPECT_EQ(atlas->View(8), nullptr);
  atlas.reset();
  // The count is checked before port 0 is indexed, since the source may have no output port at
  // all.
  EXPECT_EQ(source->outputPorts.Count() > 0 ? source->outputPorts[0].Count() : 0u, 0u)
      << "the destroyed atlas leaves no link behind";
}

TEST_F(ViewAtlasTest, OnlyTheViewHoldingAPackedRequestDrawsIntoItsRectangleWithItsCamera) {
  Build();
  atlas = std::make_unique<ViewAtlas>(source.get(), pipeline, 0, 0, main.get(), nullptr);
  AtlasRequest big, small;
  // In a 2048 by 2048 target the big request fills one half from top to bottom, leaving the other
  // half for the small one.
  big.width = 1024;
  big.height = 2048;
  small.width = 1024;
  small.height = 1024;
  // The same quad as the first camera case, so the expected field of view is again acos(100 /
  // 102). The eye and up vectors keep their defaults.
  small.target = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  small.corners[0] = oVector4(-1.0f, -1.0f, 10.0f, 1.0f);
  small.corners[1] = oVector4(-1.0f, 1.0f, 10.0f, 1.0f);
  small.corners[2] = oVector4(1.0f, -1.0f, 10.0f, 1.0f);
  AtlasRequest* requests[2] = {&big, &small};
  // Packing has to come before the frame: it gives the request the rectangle that the view draws
  // into. Both requests are locals that outlive the frame.
  ASSERT_TRUE(atlas->Allocator().Pack(requests, 2));
  // A view in the middle of the chain, so there are idle views both before and after it.
  AtlasView* drawing = atlas->View(2);
  drawing->SetRequest(&small);
  // The last view is the root, so the frame reaches the other views and the source through the
  // chain of inputs.
  pipeline->SetRoot(atlas->View(ViewAtlas::kViews - 1), nullptr);

  std::vector<const RenderView*> began;
  o3dViewport drawn{};
  // Runs at the start of each layer. The viewport is read here, while the view is active, because
  // later views may change it; the name of the view is added only when it differs from the last
  // one, so four layers leave one entry.
  host.onLayerBegin = [&](RenderLayer*) {
    o3dDeviceContext* current = o3dDeviceContext::Current();
    if (manager->activeView == drawing && current != nullptr) drawn = current->Viewport();
    if (began.empty() || began.back() != manager->activeView) began.push_back(manager->activeView);
  };
  Frame();
  // The source view draws (it feeds view 0); of the atlas only view 2.
  std::vector<const RenderView*> atlasViews;
  // The source draws as well and is left out, so that the list can be compared with the one
  // expected view.
  for (const RenderView* v : began) {
    if (v != source.get()) atlasViews.push_back(v);
  }
  EXPECT_EQ(atlasViews, std::vector<const RenderView*>{drawing});
  // The small request went to the first square of the right half.
  EXPECT_EQ(drawn.x, 1024u);
  EXPECT_EQ(drawn.y, 1024u);
  EXPECT_EQ(drawn.width, 1024u);
  EXPECT_EQ(drawn.height, 1024u);
  // The flags were 0 after construction; the view sets them only for a frame in which it has a
  // request.
  EXPECT_EQ(drawing->clearFlags, AtlasView::kClearFlags);
  EXPECT_EQ(drawing->clearColours[0], 0x00FFFFFFu) << "white, alpha 0";
  EXPECT_NEAR(drawing->scene->mainCamera->fieldOfView, std::acos(100.0f / 102.0f), 1e-5f);
  EXPECT_EQ(drawing->Request(), nullptr) << "a request is drawn once";
  for (uint32_t i = 0; i < ViewAtlas::kViews; ++i) {
    if (i != 2) {
      EXPECT_EQ(atlas->View(i)->clearFlags, 0u) << i << ": an idle view clears nothing";
    }
  }

  // Next frame nothing is asked: no atlas view draws.
  began.clear();
  Frame();
  for (const RenderView* v : began) EXPECT_EQ(v, source.get());
  // The clear flags must fall back to 0 as well, or the idle view would go on clearing its old
  // rectangle.
  EXPECT_EQ(drawing->clearFlags, 0u);
}

TEST_F(ViewAtlasTest, TheManagerKeepsOneAtlasPerViewKey) {
  Build();
  manager_ = std::make_unique<ViewAtlasManager>(source.get());
  ViewAtlas* first = manager_->CreateFor(0, main.get(), pipeline, 1280, 720);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Source(), source.get());
  EXPECT_EQ(first->View(0)->Shared(), manager_->Shared());
  // A second call for a key neither replaces nor resizes the atlas that is there.
  EXPECT_EQ(manager_->CreateFor(0, main.get(), pipeline, 1, 1), nullptr) << "the key has its atlas";
  // Key 1 is left unused on purpose, for the lookups that must fail below.
  ViewAtlas* second = manager_->CreateFor(2, main.get(), pipeline, 800, 600);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(manager_->Count(), 2u);

  struct Case {
    int32_t key;
    bool found;
  } cases[] = {{0, true}, {2, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Returns whether the key has an atlas; a missing key is reported and no atlas is made for it.
    EXPECT_EQ(manager_->SetSize(c.key, 1920, 1080), c.found);
    if (c.found) {
      EXPECT_EQ(manager_->Find(c.key)->Width(), 1920u);
      EXPECT_EQ(manager_->Find(c.key)->Height(), 1080u);
    }
  }
  manager_->RemoveFor(1);  // none: nothing happens
  EXPECT_EQ(manager_->Count(), 2u);
  // The manager owns its atlases, so the pointer in first must not be used from here on.
  manager_->RemoveFor(0);
  EXPECT_EQ(manager_->Count(), 1u);
  EXPECT_EQ(manager_->Find(0), nullptr);
  // Removing one atlas leaves the other at the same address, so pointers to it stay good.
  EXPECT_EQ(manager_->Find(2), second);
}

}  // namespace
}  // namespace view_atlas_test
