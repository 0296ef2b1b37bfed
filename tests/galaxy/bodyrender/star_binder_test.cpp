// The star's binder on the recording device: a star submitted for a view
// draws its surface in pass 1 and its corona, hotspots, glare and edge ring
// in pass 2, in that order, with the record's values in the globals; the
// glare fades with the projected size; a hidden or unready star, a missing
// instance, mesh or hotspot list skip what they belong to; the renderer
// joins the views only once the edge ring is on the device.
#include "galaxy/bodyrender/star_binder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "engine/renderer/effect_values.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_view.h"
#include "galaxy/bodyrender/celestial_body_fragment_renderer.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/star_visual.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// What one draw was, as the tests tell them apart.
// The corona and the glare are both the billboard quad, told apart by
// their place around the hotspots.
enum class StarDraw { kSurface, kBillboard, kHotspots, kEdge, kOther };

class StarBinderTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("StarGlobals");
    for (const char* name : {"gStellarBodyPosition", "gStellarBodyBillboardUp", "gStellarBodyBillboardSize",
                             "gStarColour", "gStarLensFlareColour", "gStarEdgeColour", "gCoronaArtistColour"})
      description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
    for (const char* name :
         {"gStellarBodyRadius", "gStellarBodyIsMiniature", "gStellarBodyGlobalAlpha", "gStellarBodyBillboardAlpha",
          "gStarLensFlareScale", "gStarEdgeRadius", "gStarOverallBrightness", "gCoronaGlowFallOff"})
      description.params.push_back(o3dx_test::Param(name, 7, 1, 1, 1, true));
    globals_ = LoadOne(description);
    ASSERT_NE(globals_, nullptr) << effects->LastNote();
    effect_ = LoadOne(o3dx_test::SimpleEffect("StarSurface"));
    ASSERT_NE(effect_, nullptr) << effects->LastNote();
    context_ = manager->GetRenderContext(true);
    ASSERT_NE(context_, nullptr);
  }
  void Teardown() override {
    fragments_.reset();
    bodies_.reset();
    view_.reset();
    binder_.reset();
    ViewTest::Teardown();
  }
  // A star 1000 ahead of radius 10 with every instance, a mesh and two
  // hotspots.
  void FillStar(StarRenderRecord* star, const BodyMeshRecord* model) {
    star->position = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    star->centre = star->position;
    star->radius = 10.0f;
    star->visible = 1;
    star->model = model;
    for (StarPassInstance* i : {&star->surface, &star->corona, &star->hotspot, &star->glare, &star->edge})
      i->instance = {effect_, 1};
    star->hotspotTransforms.assign(2, oMatrix44::Identity());
    star->glareSizeNear = 0.2f;
    star->glareSizeFar = 0.6f;
    star->flareScaleNear = 1.0f;
    star->flareScaleFar = 3.0f;
    star->projectedSize = 0.1f;
  }
  float Lane0(const char* name) {
    const o3dxEffectParam* p = globals_->FindParameter(name, true);
    if (p == nullptr) return -1.0f;
    return std::bit_cast<float>(globals_->ReadInt(p->handle));
  }
  void SetLane0(const char* name, float value) {
    effect_values::WriteFloat(globals_, globals_->FindParameter(name, true), value);
  }
  std::vector<StarDraw> Kinds() {
    std::vector<StarDraw> seen;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      if (d.call == sd3d::Call::DrawIndexedInstanced && d.count == 15876 && d.instances == 1) {
        seen.push_back(StarDraw::kSurface);
      } else if (d.call == sd3d::Call::DrawIndexedInstanced && d.count == 6) {
        seen.push_back(d.instances == 2 ? StarDraw::kHotspots : StarDraw::kOther);
      } else if (d.call == sd3d::Call::DrawIndexed && d.count == 6) {
        seen.push_back(StarDraw::kBillboard);
      } else if (d.call == sd3d::Call::DrawIndexed && d.count == 600) {
        seen.push_back(StarDraw::kEdge);
      } else {
        seen.push_back(StarDraw::kOther);
      }
    }
    return seen;
  }
  void DrawPasses(StarRenderRecord* star) {
    binder_->SetRenderContext(context_);
    for (uint32_t pass = 0; pass < 4; ++pass) binder_->Draw(*star, pass);
    binder_->SetRenderContext(nullptr);
  }
  void MakeBinder() {
    binder_ = std::make_unique<StarBinder>(device, globals_);
    ASSERT_TRUE(binder_->GeometryReady());
    ASSERT_TRUE(binder_->CreateEdgeRing());
  }
  void MakeView() {
    kind_ = Kind(4, 4);
    view_ = std::make_unique<RenderView>(pipeline, kind_);
    view_->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    view_->SetLayerRange(0, 4);
    pipeline->SetRoot(view_.get(), nullptr);
  }

  o3dxEffect* globals_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  RenderContext* context_ = nullptr;
  std::unique_ptr<StarBinder> binder_;
  PassKind* kind_ = nullptr;
  std::unique_ptr<RenderView> view_;
  std::unique_ptr<CelestialBodyRenderer> bodies_ = std::make_unique<CelestialBodyRenderer>();
  std::unique_ptr<CelestialBodyFragmentRenderer> fragments_;
};

TEST_F(StarBinderTest, TheEdgeRingIsOnTheDeviceAndEveryStarParameterIsLookedUp) {
  MakeBinder();
  EXPECT_TRUE(binder_->EdgeRingReady());
  EXPECT_EQ(binder_->EdgeRing().vertexCount, 153u);
  EXPECT_EQ(binder_->EdgeRing().indexCount, 600u);
  EXPECT_NE(binder_->StarHandle(StarBinder::kStarColour), nullptr);
  EXPECT_NE(binder_->StarHandle(StarBinder::kStarLensFlareScale), nullptr);
  // The test's globals lack it; the stand-in shared globals hold it.
  EXPECT_NE(binder_->StarHandle(StarBinder::kStarBurnTexture), nullptr);
}

TEST_F(StarBinderTest, AnEdgeRingBufferTheDeviceRefusesIsMadeOnTheNextTryAndOnlyThenDoesTheRendererJoinTheViews) {
  MakeView();
  // The buffers a binder makes before its edge ring's, then the ring's
  // vertex buffer refused once.
  const uint64_t before = recorder.Count(sd3d::Call::CreateBuffer);
  { StarBinder probe(device, globals_); }
  const auto made = static_cast<uint32_t>(recorder.Count(sd3d::Call::CreateBuffer) - before);
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall, made);
  fragments_ = std::make_unique<CelestialBodyFragmentRenderer>(manager.get(), bodies_.get());
  EXPECT_FALSE(fragments_->Initialise());
  ASSERT_NE(bodies_->Stars(), nullptr);
  EXPECT_FALSE(bodies_->Stars()->EdgeRingReady());
  EXPECT_EQ(bodies_->FindViewRecord(view_->scene), nullptr);
  EXPECT_TRUE(fragments_->Initialise());
  EXPECT_TRUE(bodies_->Stars()->EdgeRingReady());
  EXPECT_EQ(bodies_->Stars()->EdgeRing().indexCount, 600u);
  EXPECT_NE(bodies_->FindViewRecord(view_->scene), nullptr);
  EXPECT_EQ(bodies_->StarNodeBinder(), bodies_->Stars());
  // The maps' billboard law reaches the binder the renderer made.
  stellar_body::BillboardLaw law;
  law.sizeNear = 0.25f;
  law.lawExponent = 3.0f;
  bodies_->SetBillboardLaw(law);
  EXPECT_EQ(bodies_->Stars()->BillboardLaw().sizeNear, 0.25f);
  EXPECT_EQ(bodies_->Stars()->BillboardLaw().lawExponent, 3.0f);
}

TEST_F(StarBinderTest, PassOneDrawsTheSurfaceAndPassTwoTheCoronaHotspotsGlareAndEdgeInOrder) {
  MakeBinder();
  using K = StarDraw;
  struct Case {
    const char* name;
    void (*change)(StarRenderRecord*);
    std::vector<StarDraw> draws;
  };
  const Case cases[] = {
      {"everything", [](StarRenderRecord*) {}, {K::kSurface, K::kBillboard, K::kHotspots, K::kBillboard, K::kEdge}},
      {"no glare", [](StarRenderRecord* s) { s->noGlare = 1; }, {K::kSurface, K::kBillboard, K::kHotspots, K::kEdge}},
      {"no mesh",
       [](StarRenderRecord* s) { s->model = nullptr; },
       {K::kBillboard, K::kHotspots, K::kBillboard, K::kEdge}},
      {"no hotspots",
       [](StarRenderRecord* s) { s->hotspotTransforms.clear(); },
       {K::kSurface, K::kBillboard, K::kBillboard, K::kEdge}},
      {"no corona or edge instance",
       [](StarRenderRecord* s) {
         s->corona.instance.effect = nullptr;
         s->edge.instance.effect = nullptr;
       },
       {K::kSurface, K::kHotspots, K::kBillboard}},
      {"hidden", [](StarRenderRecord* s) { s->visible = 0; }, {}},
      {"not ready", [](StarRenderRecord* s) { s->ready = 0; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StarRenderRecord star;
    FillStar(&star, &binder_->Sphere());
    c.change(&star);
    SetLane0("gStellarBodyGlobalAlpha", -5.0f);
    D3DContext()->ClearDraws();
    DrawPasses(&star);
    EXPECT_EQ(Kinds(), c.draws);
    // A star that is not drawn leaves the sphere alpha alone.
    EXPECT_EQ(Lane0("gStellarBodyGlobalAlpha"), c.draws.empty() ? -5.0f : 1.0f);
  }
}

TEST_F(StarBinderTest, PassesZeroAndThreeOnlyWriteTheSphereAlphaAndTheMaskIsTheUnionOfTheInstances) {
  MakeBinder();
  StarRenderRecord star;
  FillStar(&star, &binder_->Sphere());
  EXPECT_EQ(binder_->PassMask(star), 0x6u);
  SetLane0("gStellarBodyGlobalAlpha", -5.0f);
  D3DContext()->ClearDraws();
  binder_->SetRenderContext(context_);
  binder_->Draw(star, 0);
  binder_->Draw(star, 3);
  EXPECT_TRUE(D3DContext()->Draws().empty());
  EXPECT_EQ(Lane0("gStellarBodyGlobalAlpha"), 1.0f);
  for (StarPassInstance* i : {&star.corona, &star.hotspot, &star.glare, &star.edge}) i->instance.effect = nullptr;
  EXPECT_EQ(binder_->PassMask(star), 0x2u);
  star.surface.instance.effect = nullptr;
  EXPECT_EQ(binder_->PassMask(star), 0u);
  // A view whose filter leaves pass 2's instances out draws only the surface.
  FillStar(&star, &binder_->Sphere());
  BodyViewState state;
  state.passFilter = 0x2;
  binder_->SetViewState(state);
  D3DContext()->ClearDraws();
  for (uint32_t pass = 0; pass < 4; ++pass) binder_->Draw(star, pass);
  EXPECT_EQ(Kinds(), (std::vector<StarDraw>{StarDraw::kSurface}));
}

TEST_F(StarBinderTest, TheGlareFadesWithTheProjectedSizeAndIsNeverFainterThanItsFloor) {
  MakeBinder();
  struct Case {
    float projected;
    float alpha;  // f2
    float size;   // glare near 0.2 .. far 0.6 by f1
    float scale;  // flare scale near 1 .. far 3 by f1
  };
  const Case cases[] = {
      {0.45f, 0.07f, 0.2f, 1.0f},   // the floor at large sizes
      {0.9f, 0.07f, 0.2f, 1.0f},    //
      {0.1f, 0.4737f, 0.2f, 1.0f},  // f1 0 from 10 % of the screen up
      {0.0001f, 1.0f, 0.6f, 3.0f},  // both at their limit
      {0.00001f, 1.0f, 0.6f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projected);
    StarRenderRecord star;
    FillStar(&star, &binder_->Sphere());
    star.projectedSize = c.projected;
    D3DContext()->ClearDraws();
    binder_->SetRenderContext(context_);
    binder_->Draw(star, 2);
    // The glare is the last billboard of the pass.
    EXPECT_NEAR(Lane0("gStellarBodyBillboardAlpha"), c.alpha, 1e-4f);
    EXPECT_NEAR(Lane0("gStellarBodyBillboardSize"), c.size, 1e-5f);
    EXPECT_NEAR(Lane0("gStarLensFlareScale"), c.scale, 1e-5f);
    EXPECT_EQ(Lane0("gStarEdgeRadius"), 10.0f);
    const std::vector<StarDraw> drawn = Kinds();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), StarDraw::kBillboard), 2);
  }
}

// The whole path: a star visual hands its record to the renderer for the
// view's scene, and the frame draws it through the renderer's star binder.
TEST_F(StarBinderTest, AStarVisualSubmittedForAViewIsDrawnThroughTheRenderersStarBinder) {
  MakeView();
  ASSERT_TRUE(bodies_->Initialise(device, globals_));
  fragments_ = std::make_unique<CelestialBodyFragmentRenderer>(manager.get(), bodies_.get());
  ASSERT_TRUE(fragments_->Initialise());
  StarAppearanceRecord appearance;
  appearance.SetFloat(35, 0.9f);  // the star colour
  appearance.SetFloat(36, 0.8f);
  appearance.SetFloat(37, 0.7f);
  appearance.SetFloat(30, 2.0f);  // the overall brightness
  appearance.SetFloat(22, 0.2f);  // glare near and far
  appearance.SetFloat(23, 0.6f);
  StarVisualSetup setup;
  setup.radius[0] = 10.0;
  StarVisual visual(appearance, setup, MakeBodyContainer(10.0));
  visual.frame.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  visual.SetBodyRenderer(bodies_.get());
  StarRenderRecord& star = visual.StarRecord();
  for (StarPassInstance* i : {&star.surface, &star.corona, &star.glare, &star.edge}) i->instance = {effect_, 1};
  BodyRenderView bodyView;
  bodyView.view = view_->scene;
  visual.SubmitToView(bodyView);
  ASSERT_EQ(star.binder, bodies_->Stars());
  // The surface is drawn with the binder's sphere on the device.
  EXPECT_EQ(star.model, &bodies_->Stars()->Sphere());
  ASSERT_EQ(bodies_->FindViewRecord(view_->scene)->nodes.size(), 1u);
  D3DContext()->ClearDraws();
  Frame();
  using K = StarDraw;
  EXPECT_EQ(Kinds(), (std::vector<StarDraw>{K::kSurface, K::kBillboard, K::kBillboard, K::kEdge}));
  EXPECT_EQ(Lane0("gStarColour"), 0.9f);
  EXPECT_EQ(Lane0("gStarOverallBrightness"), 2.0f);
  EXPECT_EQ(Lane0("gStellarBodyRadius"), 10.0f);
  // The frame's end takes the submission back: the next frame draws nothing.
  D3DContext()->ClearDraws();
  Frame();
  EXPECT_TRUE(Kinds().empty());
}

}  // namespace
