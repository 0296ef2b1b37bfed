// The body renderer in a view of the render pipeline on the recording
// device: the bodies submitted to the view's scene are drawn in the body
// layer far to near through their binder with the drawing context, each
// sphere pass one whole-mesh draw; the end of the frame empties the
// submissions; a scene that goes takes its record with it; the roster
// makes the renderer at its position once the factory is registered.
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/render_context.h"
#include "engine/renderer/render_view.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/stellar_body_binder.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Draws a body's sphere in pass 1 and its billboard in pass 2.
class SphereBinder final : public StellarBodyBinder {
 public:
  SphereBinder(o3dDevice* device, o3dxEffect* globals, o3dxEffect* surface)
      : StellarBodyBinder(device, globals), surface_(surface) {}
  uint32_t PassMask(const BodyGroupNode&) const override { return 0x1; }
  void Draw(BodyGroupNode& node, uint32_t pass) override {
    ++calls;
    if (DrawContext() == nullptr) return;
    oMatrix44 world = oMatrix44::Identity();
    world.translation = node.position;
    if (pass == 1) {
      order.push_back(node.radius);
      DrawSphere(DrawContext(), world, {surface_, 1});
    }
    if (pass == 2) DrawBillboard(DrawContext(), world, {surface_, 1}, oVector4(0.1f, 2, 2, 2), 1.0f);
  }
  std::vector<float> order;
  int calls = 0;

 private:
  o3dxEffect* surface_;
};

class CelestialBodyFragmentRendererTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("CelestialBodyGlobals");
    for (const char* name : {"gStellarBodyPosition", "gStellarBodyBillboardUp", "gStellarBodyBillboardSize"})
      description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
    for (const char* name : {"gStellarBodyRadius", "gStellarBodyIsMiniature", "gStellarBodyBillboardAlpha"})
      description.params.push_back(o3dx_test::Param(name, 7, 1, 1, 1, true));
    globals_ = LoadOne(description);
    ASSERT_NE(globals_, nullptr) << effects->LastNote();
    binder_ = std::make_unique<SphereBinder>(device, globals_, globals_);
    ASSERT_TRUE(binder_->GeometryReady());
    kind_ = Kind(4, 4);
    view_ = std::make_unique<RenderView>(pipeline, kind_);
    view_->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    view_->SetLayerRange(0, 4);
    pipeline->SetRoot(view_.get(), nullptr);
    scene_ = view_->scene;
  }
  void Teardown() override {
    fragments_.reset();
    bodies_.reset();  // its star binder's buffers go before the device
    view_.reset();
    binder_.reset();
    ViewTest::Teardown();
  }
  BodyGroupNode* Body(float distance, float radius) {
    nodes_.push_back(std::make_unique<BodyGroupNode>());
    BodyGroupNode* node = nodes_.back().get();
    node->position = oVector4(0.0f, 0.0f, distance, 1.0f);
    node->centre = node->position;
    node->radius = radius;
    node->binder = binder_.get();
    return node;
  }
  size_t SphereDraws() {
    size_t n = 0;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) n += d.call == sd3d::Call::DrawIndexed && d.count == 15876;
    return n;
  }
  size_t QuadDraws() {
    size_t n = 0;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) n += d.call == sd3d::Call::DrawIndexed && d.count == 6;
    return n;
  }

  o3dxEffect* globals_ = nullptr;
  std::unique_ptr<SphereBinder> binder_;
  PassKind* kind_ = nullptr;
  std::unique_ptr<RenderView> view_;
  FragmentScene* scene_ = nullptr;
  std::unique_ptr<CelestialBodyRenderer> bodies_ = std::make_unique<CelestialBodyRenderer>();
  std::unique_ptr<CelestialBodyFragmentRenderer> fragments_;
  std::vector<std::unique_ptr<BodyGroupNode>> nodes_;
};

TEST_F(CelestialBodyFragmentRendererTest, SubmittedBodiesAreDrawnFarToNearOncePerPassAndTheFrameEmptiesThem) {
  fragments_ = std::make_unique<CelestialBodyFragmentRenderer>(manager.get(), bodies_.get());
  ASSERT_GE(fragments_->slot, 0);
  EXPECT_EQ(bodies_->FindViewRecord(scene_), nullptr);  // not yet joined
  ASSERT_TRUE(fragments_->Initialise());
  ASSERT_NE(bodies_->FindViewRecord(scene_), nullptr);  // the scene was there first
  bodies_->SubmitNode(scene_, Body(100.0f, 2.0f));
  bodies_->SubmitNode(scene_, Body(1000.0f, 3.0f));
  bodies_->SubmitNode(scene_, Body(10.0f, 1.0f));
  D3DContext()->ClearDraws();
  Frame();
  EXPECT_EQ(fragments_->layerMask, 1u);
  EXPECT_EQ(binder_->calls, 12);
  EXPECT_EQ(SphereDraws(), 3u);
  EXPECT_EQ(QuadDraws(), 3u);
  EXPECT_EQ(binder_->order, (std::vector<float>{3.0f, 2.0f, 1.0f}));
  EXPECT_EQ(binder_->DrawContext(), nullptr);  // handed back after the view
  // Nothing stays submitted into the next frame.
  EXPECT_TRUE(bodies_->FindViewRecord(scene_)->nodes.empty());
  D3DContext()->ClearDraws();
  Frame();
  EXPECT_EQ(SphereDraws(), 0u);
}

TEST_F(CelestialBodyFragmentRendererTest, ASceneWithoutBodiesDrawsNothingAndAGoneSceneLosesItsRecord) {
  fragments_ = std::make_unique<CelestialBodyFragmentRenderer>(manager.get(), bodies_.get());
  fragments_->Initialise();
  D3DContext()->ClearDraws();
  Frame();
  EXPECT_EQ(SphereDraws() + QuadDraws(), 0u);
  fragments_->OnSceneRemoved(scene_);
  EXPECT_EQ(bodies_->FindViewRecord(scene_), nullptr);
  bodies_->SubmitNode(scene_, Body(100.0f, 2.0f));  // dropped: no record
  D3DContext()->ClearDraws();
  Frame();
  EXPECT_EQ(SphereDraws(), 0u);
}

TEST_F(CelestialBodyFragmentRendererTest, TheRosterMakesTheBodyRendererAtItsPositionOnceRegistered) {
  RendererRoster roster;
  RosterContext rosterContext;
  rosterContext.manager = manager.get();
  ASSERT_TRUE(RegisterCelestialBodyRenderer());
  roster.Create(rosterContext);
  EXPECT_FALSE(roster.IsPlaceholder(CelestialBodyRosterEntry::kPosition));
  auto* entry = static_cast<CelestialBodyRosterEntry*>(roster.At(CelestialBodyRosterEntry::kPosition));
  ASSERT_NE(entry->Renderer(), nullptr);
  EXPECT_GE(entry->Renderer()->slot, 0);
  EXPECT_EQ(entry->Status(), 0u);
  EXPECT_EQ(roster.Poll().result, 1u);  // the poll lets it join the views
  EXPECT_EQ(entry->Status(), 1u);
  EXPECT_NE(entry->Bodies()->FindViewRecord(scene_), nullptr);
  roster.Release();
  UnregisterCelestialBodyRenderer();
  EXPECT_EQ(RendererRoster::Factory(CelestialBodyRosterEntry::kPosition), nullptr);
}

}  // namespace
