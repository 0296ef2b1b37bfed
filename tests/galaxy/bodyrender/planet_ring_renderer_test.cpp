// The ring layer on the recording device: which half each pass draws, the
// fog layer / ring plane / fog layer order and the rock batches of the near
// half, the materials each ring type and rock type draws with, and the ring
// constants written for a ring seen from above, edge-on and from below,
// with and without a ring texture, the global alpha, the render items each
// pass binds, and the ring textures' mip chains built once per GPU.
#include "galaxy/bodyrender/planet_ring_renderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_param.h"
#include "src/core/o3dx/o3dx_records.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Each material draws a different number of passes so that the draws tell
// which material made them: fog layer 2, ring plane 1, miniature ring 3,
// rocks 4 (the rocks without indices).
constexpr uint32_t kFogPasses = 2;
constexpr uint32_t kPlanePasses = 1;
constexpr uint32_t kMiniaturePasses = 3;
constexpr uint32_t kRockPasses = 4;

struct RingDraws {
  uint32_t ring = 0;   // indexed draws of the half's geometry
  uint32_t rocks = 0;  // triangle-list draws of rock batches
  bool operator==(const RingDraws&) const = default;
};

void PrintTo(const RingDraws& d, std::ostream* os) { *os << "{ring " << d.ring << ", rocks " << d.rocks << "}"; }

// An item that only carries a render layer and a lighting environment.
class RingTestItem final : public RenderItem {
 public:
  explicit RingTestItem(uint32_t layer) : RenderItem(nullptr) { layerOrdinal = layer; }
  void BeginDraw(RenderContext*) override {}
  void Draw(RenderContext*) override {}
};

class PlanetRingRendererTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("RingGlobals");
    for (const char* name : {"gPlanetCameraPosition", "gPlanetLocalCameraPosition", "gPlanetRingRight",
                             "gPlanetRingForward", "gPlanetRingUp", "gPlanetRingCentre", "gDistantRingStoredUpVector"})
      description.params.push_back(o3dx_test::Param(name, 8, 1, 4, 1, true));
    for (const char* name :
         {"gPlanetRingTypeUVOffset", "gPlanetRingInnerRadius", "gPlanetRingOuterRadius", "gPlanetIsRing",
          "gDistantRingNearFadeEnabled", "gRingDistantFogTopSide", "gStellarBodyGlobalAlpha"})
      description.params.push_back(o3dx_test::Param(name, 7, 1, 1, 1, true));
    description.params.push_back(o3dx_test::Param("gPlanetRingTexture", 10, 1, 1, 1, true));
    globals_ = LoadOne(description);
    ASSERT_NE(globals_, nullptr) << effects->LastNote();
    // Four techniques: pass k of a material draws with technique k.
    o3dx_test::EffectDescription material = o3dx_test::SimpleEffect("RingMaterial");
    for (const char* name : {"Second", "Third", "Fourth"}) {
      material.techniques.push_back(material.techniques[0]);
      material.techniques.back().name = name;
    }
    effect_ = LoadOne(material);
    ASSERT_NE(effect_, nullptr) << effects->LastNote();
    context_ = manager->GetRenderContext(true);
    ASSERT_NE(context_, nullptr);
    layer_ = std::make_unique<PlanetRingRenderer>(device, globals_);
    ASSERT_TRUE(layer_->GeometryReady());
    ring_.ringType = 1;
    ring_.innerRadius = 120.0f;
    ring_.outerRadius = 240.0f;
    rocks_ = {{&layer_->Sphere(), 1}};
  }
  void Teardown() override {
    layer_.reset();
    ViewTest::Teardown();
  }
  // Every material of the ring type and every rock material.
  void HoldType(uint32_t type, uint32_t mask = 0xFFFFFFFFu) {
    using namespace planet_ring_layer;  // NOLINT: local to the helper
    const uint32_t passes[] = {kPlanePasses, kMiniaturePasses, kFogPasses, 1};
    for (const RingMaterialKind kind : {kRingPlane, kMiniatureRing, kFogLayer, kDistantCell})
      layer_->SetMaterial(RingTypeMaterialName(type, kind).Text(), {{effect_, passes[kind]}, mask});
    for (uint32_t r = 0; r < kRockTypeCount; ++r)
      layer_->SetMaterial(RockMaterialName(r), {{effect_, kRockPasses}, mask});
  }
  // The half on the layer's quad with item_ for every pass.
  RingHalfDraw HalfDraw(RingInstanceHalf& half, bool ready = true) {
    RingHalfDraw draw{&half, &layer_->Quad(), ready};
    draw.items.fill(&item_);
    return draw;
  }
  RingDraws Draw(uint32_t kind, RingInstanceHalf& half, const oVector4& camera, bool ready = true,
                 uint32_t filter = 0xFFFFFFFFu) {
    return Draw(kind, HalfDraw(half, ready), camera, filter);
  }
  RingDraws Draw(uint32_t kind, const RingHalfDraw& draw, const oVector4& camera, uint32_t filter = 0xFFFFFFFFu) {
    D3DContext()->ClearDraws();
    layer_->DrawHalf(kind, camera, draw, rocks_, context_, filter);
    RingDraws seen;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      if (d.call == sd3d::Call::DrawIndexed && d.count == layer_->Quad().indexCount) ++seen.ring;
      if (d.call == sd3d::Call::Draw) ++seen.rocks;
    }
    return seen;
  }
  float Lane(const char* name, uint32_t lane = 0) {
    const o3dxEffectParam* p = globals_->FindParameter(name, true);
    if (p == nullptr) return -999.0f;
    return std::bit_cast<float>(globals_->ReadInt(static_cast<uint16_t>(p->handle + 4 * lane)));
  }
  o3dDeviceObject* BoundTexture() {
    const o3dxEffectParam* p = globals_->FindParameter("gPlanetRingTexture", true);
    return p != nullptr ? globals_->ReadObject(p->handle) : nullptr;
  }

  o3dxEffect* globals_ = nullptr;
  o3dxEffect* effect_ = nullptr;
  RenderContext* context_ = nullptr;
  std::unique_ptr<PlanetRingRenderer> layer_;
  RingInstance ring_;
  std::vector<RingRockBatch> rocks_;
  RingTestItem item_{1};
};

const oVector4 kAbove(0.0f, 50.0f, 400.0f, 1.0f);
const oVector4 kEdgeOn(0.0f, 0.0f, 400.0f, 1.0f);
const oVector4 kBelow(0.0f, -50.0f, 400.0f, 1.0f);

TEST_F(PlanetRingRendererTest, EachPassDrawsItsHalfAsFogRingFogAndTheNearHalfAddsTheRocks) {
  HoldType(1);
  constexpr uint32_t kFull = kFogPasses + kPlanePasses + kFogPasses;
  struct Case {
    const char* name;
    uint32_t kind;
    bool nearHalf;
    bool miniature;
    oVector4 camera;
    bool ready;
    RingDraws draws;
  };
  const Case cases[] = {
      {"near half, kind 3, above", 3, true, false, kAbove, true, {kFull, kRockPasses}},
      {"far half, kind 0: no rocks", 0, false, false, kAbove, true, {kFull, 0}},
      {"far half in kind 3", 3, false, false, kAbove, true, {}},
      {"near half in kind 0", 0, true, false, kAbove, true, {}},
      {"another kind", 1, true, false, kAbove, true, {}},
      {"not ready", 3, true, false, kAbove, false, {}},
      {"full ring from below is drawn flipped", 3, true, false, kBelow, true, {kFull, kRockPasses}},
      {"full ring edge-on", 3, true, false, kEdgeOn, true, {kFull, kRockPasses}},
      {"miniature from above: the ring only", 3, true, true, kAbove, true, {kMiniaturePasses, 0}},
      {"miniature from below", 3, true, true, kBelow, true, {}},
      {"miniature edge-on", 3, true, true, kEdgeOn, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ring_.miniature = c.miniature ? 1 : 0;
    RingInstanceHalf& half = c.nearHalf ? ring_.Near() : ring_.Far();
    EXPECT_EQ(Draw(c.kind, half, c.camera, c.ready), c.draws);
  }
  // Every ring draw is stencilled with the layer's state.
  ASSERT_NE(layer_->DepthState(), nullptr);
}

TEST_F(PlanetRingRendererTest, TheRingTypeAndTheRockTypeChooseTheMaterialsByName) {
  // Only the metal-rich materials and the ice rocks are held.
  HoldType(2);
  for (uint32_t r : {0u, 2u, 3u}) layer_->SetMaterial(planet_ring_layer::RockMaterialName(r), {});
  rocks_ = {{&layer_->Sphere(), 0}, {&layer_->Sphere(), 1}};
  ring_.ringType = 2;
  EXPECT_EQ(Draw(3, ring_.Near(), kAbove), (RingDraws{5, kRockPasses}));  // type 0 -> "MicroRocks_Ice"
  EXPECT_EQ(Lane("gPlanetRingTypeUVOffset"), 2.0f);
  ring_.ringType = 0;
  EXPECT_EQ(Draw(3, ring_.Near(), kAbove), (RingDraws{0, kRockPasses}));
  EXPECT_EQ(Lane("gPlanetRingTypeUVOffset"), 0.0f);
  // A type outside 0-3 is not drawn and writes nothing.
  ring_.ringType = 7;
  EXPECT_EQ(Draw(3, ring_.Near(), kAbove), RingDraws{});
  EXPECT_EQ(Lane("gPlanetRingTypeUVOffset"), 0.0f);
  EXPECT_EQ(layer_->PassMask(ring_, 3), 0u);
}

TEST_F(PlanetRingRendererTest, AMaterialWhosePassesMissTheFilterIsSkippedAndThePassMaskJoinsThem) {
  HoldType(1, 0x2);
  layer_->SetMaterial("PlanetRingDistantFogLayer_Rocky", {{effect_, kFogPasses}, 0x4});
  layer_->SetMaterial("MicroRocks_Ice", {{effect_, kRockPasses}, 0x10});
  EXPECT_EQ(layer_->PassMask(ring_, 3), 0x16u);
  EXPECT_EQ(Draw(3, ring_.Near(), kAbove, true, 0x2), (RingDraws{kPlanePasses, kRockPasses}));
  EXPECT_EQ(Draw(3, ring_.Near(), kAbove, true, 0x4), (RingDraws{2 * kFogPasses, 0}));
  // Without materials nothing is drawn.
  PlanetRingRenderer bare(device, globals_);
  D3DContext()->ClearDraws();
  RingHalfDraw draw = HalfDraw(ring_.Near());
  draw.geometry = &bare.Quad();
  bare.DrawHalf(3, kAbove, draw, rocks_, context_, 0xFFFFFFFFu);
  EXPECT_TRUE(D3DContext()->Draws().empty());
}

TEST_F(PlanetRingRendererTest, TheRingConstantsAreInTheRingsOwnAxes) {
  HoldType(1);
  // The ring turned a quarter about y (right = -z, forward = x) and moved.
  oMatrix44 frame = oMatrix44::Identity();
  frame.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  frame.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  frame.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  frame.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  ring_.SetFrame(frame);
  ring_.nearFade = 1;
  struct Case {
    const char* name;
    oVector4 camera;
    float localUp;
  };
  for (const Case& c : {Case{"above", oVector4(110.0f, 70.0f, 0.0f, 1.0f), 50.0f},
                        Case{"edge-on", oVector4(110.0f, 20.0f, 0.0f, 1.0f), 0.0f},
                        Case{"below", oVector4(110.0f, -30.0f, 0.0f, 1.0f), -50.0f}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Draw(3, ring_.Near(), c.camera), (RingDraws{5, kRockPasses}));
    // camera - centre = (100, up, -30): right . = 30, forward . = 100.
    EXPECT_FLOAT_EQ(Lane("gPlanetLocalCameraPosition", 0), 30.0f);
    EXPECT_FLOAT_EQ(Lane("gPlanetLocalCameraPosition", 1), c.localUp);
    EXPECT_FLOAT_EQ(Lane("gPlanetLocalCameraPosition", 2), 100.0f);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Lane("gPlanetCameraPosition", i), c.camera.Lane(i));
    EXPECT_EQ(Lane("gPlanetRingRight", 2), -1.0f);
    EXPECT_EQ(Lane("gPlanetRingForward", 0), 1.0f);
    EXPECT_EQ(Lane("gPlanetRingUp", 1), 1.0f);
    EXPECT_EQ(Lane("gPlanetRingCentre", 0), 10.0f);
    EXPECT_EQ(Lane("gPlanetRingCentre", 2), 30.0f);
    EXPECT_EQ(Lane("gPlanetRingInnerRadius"), 120.0f);
    EXPECT_EQ(Lane("gPlanetRingOuterRadius"), 240.0f);
    EXPECT_EQ(Lane("gPlanetIsRing"), 1.0f);
    EXPECT_EQ(Lane("gDistantRingNearFadeEnabled"), 1.0f);
    // The last fog layer is the top side's.
    EXPECT_EQ(Lane("gRingDistantFogTopSide"), 1.0f);
    EXPECT_EQ(context_->DeviceContext()->GetDepthStencilState(), layer_->DepthState());
  }
}

TEST_F(PlanetRingRendererTest, TheRingTextureIsBoundAndANewOneReplacesIt) {
  HoldType(1);
  // No texture: nothing bound.
  Draw(0, ring_.Far(), kAbove);
  EXPECT_EQ(BoundTexture(), nullptr);
  o3dTexture* texture = device->CreateTexture(o3dFormat_B8G8R8A8un_In8, 4, 1, 1, 0);
  ASSERT_NE(texture, nullptr);
  ring_.SetTexture(texture);
  Draw(0, ring_.Far(), kAbove);
  EXPECT_EQ(BoundTexture(), static_cast<o3dDeviceObject*>(texture));
  ring_.SetTexture(nullptr);
  Draw(0, ring_.Far(), kAbove);
  EXPECT_EQ(BoundTexture(), nullptr);
  texture->Release();
}

TEST_F(PlanetRingRendererTest, OfTwentySevenDistantCellsTheFirstThreeUseTheirNearModelsAndOnlyTheRingsOwnAreDrawn) {
  HoldType(1);
  rocks_.clear();
  // Near models indexed, far models as plain triangles: the draws tell them
  // apart.
  BodyMeshRecord farModel = layer_->Sphere();
  farModel.indices = nullptr;
  RingInstance other;
  RingDrawList list;
  std::vector<RingDistantCell>& cells = list.cells;
  cells.resize(27);
  for (uint32_t i = 0; i < cells.size(); ++i) {
    cells[i].nearModel = &layer_->Sphere();
    cells[i].farModel = &farModel;
    cells[i].ring = i < 25 ? &ring_ : &other;
    cells[i].innerRadius = 5.0f;
    cells[i].outerRadius = 6.0f;
  }
  RingView view;
  view.index = 3;
  view.camera = kAbove;
  auto draw = [&](uint32_t kind, RingInstanceHalf& half) {
    D3DContext()->ClearDraws();
    layer_->DrawHalf(kind, view, HalfDraw(half), list, context_, 0xFFFFFFFFu);
    uint32_t nearDraws = 0, farDraws = 0;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      if (d.call == sd3d::Call::DrawIndexed && d.count == layer_->Sphere().indexCount) ++nearDraws;
      if (d.call == sd3d::Call::Draw) ++farDraws;
    }
    return std::pair(nearDraws, farDraws);
  };
  EXPECT_EQ(draw(0, ring_.Far()), std::pair(0u, 0u));
  EXPECT_EQ(draw(3, ring_.Near()), std::pair(3u, 22u));
  // The view's up vector, square to the camera, is copied into the ring's
  // cells only.
  const oVector4 up = layer_->StoredUp(3);
  EXPECT_NEAR(Dot3f(up, up), 1.0f, 1e-5f);
  EXPECT_NEAR(Dot3f(up, kAbove), 0.0f, 1e-3f);
  EXPECT_EQ(cells[0].storedUp.y(), up.y());
  EXPECT_EQ(cells[26].storedUp.y(), 0.0f);
  EXPECT_EQ(layer_->StoredUp(4).y(), 1.0f);
  // The ring plane after the cells is drawn with the ring's radii.
  EXPECT_EQ(Lane("gPlanetRingInnerRadius"), 120.0f);
  EXPECT_EQ(Lane("gPlanetRingOuterRadius"), 240.0f);
  // Cells wholly outside the view are skipped; a model without a bounding
  // radius is never culled. One plane: x <= 0 inside.
  FrustumPlanes frustum;
  frustum.SetCounts(1, 0);
  frustum.planes[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  for (uint32_t i : {1u, 10u, 20u}) cells[i].position = oVector4(1000.0f, 0.0f, 0.0f, 1.0f);
  cells[1].nearRadius = 1.0f;
  cells[10].farRadius = 1.0f;
  view.frustum = &frustum;
  EXPECT_EQ(draw(3, ring_.Near()), std::pair(2u, 21u));
  // Without the ring plane material no cell is drawn.
  layer_->SetMaterial("PlanetRing3_Rocky", {});
  ring_.miniature = 0;
  EXPECT_EQ(draw(3, ring_.Near()), std::pair(0u, 0u));
}

TEST_F(PlanetRingRendererTest, TheGlobalAlphaFadesWithTheApparentSizeOnlyForAHalfThatFades) {
  HoldType(1);
  // Size 100 x 0.35 = 35: the fade runs from 30.625 (alpha 0) to 35 (1).
  struct Case {
    const char* name;
    uint8_t sizeFade;
    float apparentSize;
    float slot;
    float alpha;
  };
  const Case cases[] = {
      {"no size fade", 0, 100.0f, 0.0f, 1.0f},    {"no apparent size", 1, 0.0f, 0.0f, 1.0f},
      {"below the fade", 1, 100.0f, 20.0f, 0.0f}, {"halfway: 1 - 0.5^3", 1, 100.0f, 32.8125f, 0.875f},
      {"at its top", 1, 100.0f, 35.0f, 1.0f},     {"above it", 1, 100.0f, 50.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ring_.SetSizeFade(c.sizeFade);
    ring_.SetHalfVector(oVector4(c.slot, 0.0f, 0.0f, 0.0f));
    RingHalfDraw draw = HalfDraw(ring_.Far());
    draw.apparentSize = c.apparentSize;
    EXPECT_EQ(Draw(0, draw, kAbove), (RingDraws{5, 0}));
    EXPECT_FLOAT_EQ(Lane("gStellarBodyGlobalAlpha"), c.alpha);
  }
}

TEST_F(PlanetRingRendererTest, EachPassBindsTheHalfsItemForItsIndexAndAPassWithoutOneDrawsOnlyRocks) {
  HoldType(1);
  // The near half's item lights pass 3 with its own ambient colour.
  PassKind* kind = Kind(1, 1);
  auto* slot = new FramedLightingSlot(kind);
  const float ambient[3] = {0.1f, 0.2f, 0.3f};
  slot->frame->parameters[LightingFrame::kAmbientColour] = ambient;
  auto* lighting = new LightingEnvironment(nullptr);
  lighting->SetPassSlot(3, slot);
  slot->Release();
  RingTestItem farItem(11), nearItem(13);
  nearItem.SetLightingEnvironment(lighting);
  lighting->Release();
  RingHalfDraw far{&ring_.Far(), &layer_->Quad(), true};
  far.items[0] = &farItem;
  far.items[3] = &nearItem;  // another half's pass: not used by the far half
  RingHalfDraw near{&ring_.Near(), &layer_->Quad(), true};
  near.items[3] = &nearItem;

  EXPECT_EQ(Draw(0, far, kAbove), (RingDraws{5, 0}));
  EXPECT_EQ(context_->renderLayer, 11u);
  EXPECT_EQ(Draw(3, near, kAbove), (RingDraws{5, kRockPasses}));
  EXPECT_EQ(context_->renderLayer, 13u);
  const o3dxEffectParam* p = context_->globalEffect->FindParameter("gAmbientColour");
  ASSERT_NE(p, nullptr);
  float bound[3];
  std::memcpy(bound, effects->GlobalStorage() + HandleOffset(p->handle), sizeof(bound));
  EXPECT_EQ(bound[0], 0.1f);
  EXPECT_EQ(bound[2], 0.3f);
  // No item for the pass: neither the ring nor its fog layers are drawn.
  near.items[3] = nullptr;
  near.items[0] = &farItem;
  EXPECT_EQ(Draw(3, near, kAbove), (RingDraws{0, kRockPasses}));
  EXPECT_EQ(Draw(0, near, kAbove), RingDraws{});  // the near half is not drawn in pass 0
}

TEST_F(PlanetRingRendererTest, CellsWithTheirOwnItemAreDrawnWhenTheHalfHasNoneForThePass) {
  HoldType(1);
  BodyMeshRecord farModel = layer_->Sphere();
  farModel.indices = nullptr;
  RingTestItem cellItem(21), otherPass(22);
  RingDrawList list;
  list.cells.resize(20);  // near models up to index 2
  for (uint32_t i = 0; i < list.cells.size(); ++i) {
    RingDistantCell& cell = list.cells[i];
    cell.nearModel = &layer_->Sphere();
    cell.farModel = &farModel;
    cell.ring = &ring_;
    cell.centre = oVector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    if (i == 1 || i == 5 || i == 6) cell.items[3] = &cellItem;
    if (i == 7) cell.items[0] = &otherPass;  // an item of another pass index
  }
  RingView view;
  view.camera = kAbove;
  auto draw = [&](RingHalfDraw half) {
    D3DContext()->ClearDraws();
    layer_->DrawHalf(3, view, half, list, context_, 0xFFFFFFFFu);
    uint32_t nearDraws = 0, farDraws = 0, ring = 0;
    for (const sd3d::DrawRecord& d : D3DContext()->Draws()) {
      if (d.call == sd3d::Call::DrawIndexed && d.count == layer_->Sphere().indexCount) ++nearDraws;
      if (d.call == sd3d::Call::DrawIndexed && d.count == layer_->Quad().indexCount) ++ring;
      if (d.call == sd3d::Call::Draw) ++farDraws;
    }
    return std::tuple(nearDraws, farDraws, ring);
  };
  RingHalfDraw bare{&ring_.Near(), &layer_->Quad(), true};
  EXPECT_EQ(draw(bare), std::tuple(1u, 2u, 0u));
  EXPECT_EQ(context_->renderLayer, 21u);
  // With the half's item every cell is drawn, and the ring after them.
  EXPECT_EQ(draw(HalfDraw(ring_.Near())), std::tuple(3u, 17u, 5u));
  EXPECT_EQ(context_->renderLayer, item_.layerOrdinal);
  EXPECT_EQ(Lane("gPlanetRingCentre", 0), 0.0f);  // the ring's own centre again
}

TEST_F(PlanetRingRendererTest, RingTexturesGetTheirMipChainOncePerGpuAndAgainAfterAReset) {
  HoldType(1);
  auto makeTexture = [&] { return RingTexture::Create({{1.0f, 0.5f, 0xFF00FF00u}}, device, false, nullptr); };
  auto levelTexel = [](o3dTexture* texture, uint32_t level, uint32_t x) {
    o3dSurface* surface = texture->GetSurface(0, level);
    uint32_t texel = 0;
    if (surface == nullptr) return texel;
    const o3dLockedRect locked = surface->Lock(nullptr, 0);
    if (locked.bits != nullptr) {
      std::memcpy(&texel, static_cast<const uint8_t*>(locked.bits) + 4 * x, 4);
      surface->Unlock();
    }
    surface->Release();
    return texel;
  };
  auto clearLevel = [](o3dTexture* texture, uint32_t level) {
    o3dSurface* surface = texture->GetSurface(0, level);
    if (surface == nullptr) return;
    const o3dLockedRect locked = surface->Lock(nullptr, 3);  // written back on unlock
    if (locked.bits != nullptr) {
      std::memset(locked.bits, 0, 4 * surface->Width());
      surface->Unlock();
    }
    surface->Release();
  };
  o3dTexture* texture = makeTexture();
  ASSERT_NE(texture, nullptr);
  TextureSlot slot;
  TextureSlot waiting;
  RingDrawList list;
  list.textures = {{texture, &slot, RingTexture::kLevels}, {nullptr, &waiting, RingTexture::kLevels}};
  RingView view;
  view.camera = kAbove;
  struct Frame {
    uint32_t gpu;
    uint32_t reset;
    bool builds;
    uint32_t mask;
  };
  const Frame frames[] = {
      {0, 0, true, 0x1},   // GPU 0 builds its chain
      {1, 0, true, 0x3},   // then GPU 1
      {0, 0, false, 0x3},  // every GPU done: nothing more
      {1, 1, true, 0x3},   // GPU 1 was reset: again
  };
  int n = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(n++);
    clearLevel(texture, 1);
    clearLevel(texture, 11);
    list.gpuFrame = {f.gpu, 2, f.reset};
    layer_->DrawHalf(0, view, HalfDraw(ring_.Far()), list, context_, 0xFFFFFFFFu);
    EXPECT_EQ((levelTexel(texture, 1, 1024) & 0x0000FF00u) != 0, f.builds);
    EXPECT_EQ(levelTexel(texture, 11, 0) != 0, f.builds);
    EXPECT_EQ(slot.doneMask, f.mask);
    EXPECT_EQ(slot.gpuIndex, f.gpu);
  }
  // A slot whose texture has not come is left alone.
  EXPECT_EQ(waiting.mode, 0u);
  EXPECT_EQ(waiting.doneMask, 0u);
  texture->Release();
}

}  // namespace
