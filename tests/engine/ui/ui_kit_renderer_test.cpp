// A movie through the kit system's render context on the recording device:
// captured frames walked by the kit's renderer into the HAL, three frames,
// the draws, masks, blend modes and cached sprites in the device log.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_hal.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_layer_drawer.h"
#include "engine/ui/ui_mesh_cache.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_texture_manager.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_renderer2d.h"
#include "platform/uikit/sui_system.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// A 200 x 100 stage: a background rectangle, a triangle masked by a
// rectangle, a blended rectangle, a cached sprite holding a rectangle and a
// 2 x 2 image.
sui::MovieData StageMovie() {
  sui::MovieData d;
  d.width = 200;
  d.height = 100;
  auto rect = [&](float x1, float y1, float x2, float y2, uint32_t kind, uint32_t colour) {
    d.shapes.push_back(sui::ShapeRecord{static_cast<uint32_t>(d.fills.size()), 1});
    sui::FillRecord f;
    f.kind = static_cast<uint8_t>(kind);
    f.colour = colour;
    f.firstPoint = static_cast<uint32_t>(d.points.size());
    f.pointCount = 2;
    d.fills.push_back(f);
    d.points.push_back(sui::PointRecord{x1, y1});
    d.points.push_back(sui::PointRecord{x2, y2});
  };
  rect(0, 0, 200, 100, sui::kFillSolid, 0xFF202020);   // shape 0
  rect(20, 10, 120, 60, sui::kFillSolid, 0xFFFFFFFF);  // shape 1: the mask
  // Shape 2: a vertex-coloured triangle.
  d.shapes.push_back(sui::ShapeRecord{static_cast<uint32_t>(d.fills.size()), 1});
  sui::FillRecord tri;
  tri.geometry = 1;
  tri.kind = sui::kFillVColor;
  tri.colour = 0xFFFF0000;
  tri.colour2 = 0xFF0000FF;
  tri.firstPoint = static_cast<uint32_t>(d.points.size());
  tri.pointCount = 3;
  d.fills.push_back(tri);
  d.points.insert(d.points.end(), {{0, 80}, {100, 0}, {200, 80}});
  auto display = [&](const char* name, uint32_t parent, uint8_t kind, uint32_t content) {
    sui::DisplayRecord r;
    r.name = d.Intern(name);
    r.parent = parent;
    r.kind = kind;
    r.content = content;
    d.displays.push_back(r);
    return static_cast<uint32_t>(d.displays.size() - 1);
  };
  display("background", sui::kNone, 1, 0);
  const uint32_t masked = display("masked", sui::kNone, 1, 2);
  d.displays[masked].mask = display("maskShape", sui::kNone, 1, 1);
  const uint32_t blended = display("blended", sui::kNone, 1, 0);
  d.displays[blended].blend = 8;
  d.displays[blended].xscale = d.displays[blended].yscale = 25;
  const uint32_t cached = display("cached", sui::kNone, 0, sui::kNone);
  d.displays[cached].flags = 1 | 4;
  d.displays[cached].x = 150;
  d.displays[cached].y = 50;
  const uint32_t inner = display("inner", cached, 1, 0);
  d.displays[inner].xscale = d.displays[inner].yscale = 10;
  sui::ImageRecord image;
  image.name = d.Intern("Icon");
  image.width = image.height = 2;
  image.pixels.assign(16, 0xC0);
  d.images.push_back(image);
  const uint32_t icon = display("icon", sui::kNone, 3, 0);
  d.displays[icon].x = 4;
  d.displays[icon].y = 4;
  return d;
}

class UIKitRendererTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    sui::Install(&kitRecorder);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    effects = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects, nullptr);
    depth = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 800, 600, kO3dUsageDepthStencil);
    params.SetApplicationValues(0, 800, 600);
    params.device = device;
    params.effectSystem = effects;
    UIKitSystem::Initialise(params);
    ASSERT_NE(UIKitSystem::Get(), nullptr);
    ASSERT_TRUE(UIKitSystem::Get()->HasRenderContext());
  }
  void TearDown() override {
    while (UIKitSystem::InitialiseCount() > 0) UIKitSystem::Shutdown();
    o3dDeviceContext* context = device->GetImmediateContext();
    context->SetRenderTarget(0, nullptr);
    context->SetDepthStencil(nullptr);
    depth->Release();
    effects->Release();
    oSymbolTable::ReleaseGlobal();
    EXPECT_TRUE(kitRecorder.UnexpectedViolations().empty()) << sui::RuleName(kitRecorder.UnexpectedViolations()[0].rule)
                                                            << ": " << kitRecorder.UnexpectedViolations()[0].text;
    sui::Install(nullptr);
    DeviceTest::TearDown();
  }
  size_t Count(uint64_t mark, sd3d::Call call) {
    size_t n = 0;
    for (const sd3d::LogEntry& e : recorder.Entries(mark)) n += e.call == call ? 1 : 0;
    return n;
  }

  sui::Recorder kitRecorder;
  UIKitStartParams params;
  o3dxEffectSystem* effects = nullptr;
  o3dSurface* depth = nullptr;
};

TEST_F(UIKitRendererTest, ThreeFramesOfAMovieReachTheDevice) {
  UIKitSystem* kit = UIKitSystem::Get();
  auto* def = new sui::MovieDef(StageMovie(), "Stage", sui::LoaderStates{});
  std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1, 1, kit->HasRenderContext()));
  def->Release();
  ASSERT_NE(view, nullptr);
  view->SetViewport(800, 600);
  UIMovieView* views[] = {view.get()};
  struct Frame {
    uint64_t drawsIndexed;
    sui::HALStats stats;
  };
  std::vector<Frame> frames;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(view->Advance(1.0f / 60));
    view->Capture();
    ASSERT_TRUE(view->DrawingEnabled());
    const uint64_t mark = recorder.Mark();
    kit->RenderDisplays(device->GetBackBufferSurface(), depth, views, 1, nullptr);
    // Popping the sprite's target binds the display's surfaces again.
    EXPECT_EQ(device->GetImmediateContext()->GetRenderTarget(0), device->GetBackBufferSurface());
    Frame f{};
    f.drawsIndexed = Count(mark, sd3d::Call::DrawIndexed);
    kit->Hal()->GetStats(&f.stats, true);
    frames.push_back(f);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    // Background, mask, triangle, blended rectangle, the cached sprite's
    // content and its picture, the image.
    EXPECT_EQ(frames[i].drawsIndexed, 7u);
    EXPECT_EQ(frames[i].stats.primitives, 7u);
    EXPECT_EQ(frames[i].stats.masks, 1u);
    // The display's surfaces, into the sprite's target and back.
    EXPECT_EQ(frames[i].stats.renderTargets, 3u);
  }
  // The stacks balanced, nothing refused; later frames draw the cached
  // meshes again: three shapes (one drawn three times) and the unit quad
  // of the image and the sprite's picture.
  EXPECT_EQ(kit->Renderer()->MeshesBuilt(), 4u);
  EXPECT_EQ(kit->Hal()->Refusals(), 0u);
  EXPECT_EQ(kit->Hal()->MaskDepth(), 0u);
  EXPECT_EQ(kit->Hal()->RenderTargetDepth(), 1u);  // the display's own target stays
  EXPECT_EQ(kit->MeshCache()->ListCount(sui::MeshCache::kListPrevFrame), 4u);
  EXPECT_EQ(kit->TextureManager()->LiveTextures(), 2u);  // the image and the sprite's target
}

// Six copies of one red square, three green squares of three shapes, a
// shape of a blue and a vertex-coloured fill, and a yellow square off the
// whole pixels.
sui::MovieData GroupedMovie() {
  sui::MovieData d;
  d.width = 200;
  d.height = 100;
  auto fill = [&](float x1, float y1, float x2, float y2, uint32_t kind, uint32_t colour) {
    sui::FillRecord f;
    f.kind = static_cast<uint8_t>(kind);
    f.colour = f.colour2 = colour;
    f.firstPoint = static_cast<uint32_t>(d.points.size());
    f.pointCount = 2;
    d.fills.push_back(f);
    d.points.push_back(sui::PointRecord{x1, y1});
    d.points.push_back(sui::PointRecord{x2, y2});
  };
  auto shape = [&](uint32_t fills) {
    d.shapes.push_back(sui::ShapeRecord{static_cast<uint32_t>(d.fills.size()), fills});
  };
  shape(1);
  fill(0, 0, 10, 10, sui::kFillSolid, 0xFFFF0000);  // shape 0
  for (int i = 0; i < 3; ++i) {
    shape(1);
    fill(0, 0, 10, 10, sui::kFillSolid, 0xFF00FF00);  // shapes 1 to 3
  }
  shape(2);
  fill(0, 0, 10, 10, sui::kFillSolid, 0xFF0000FF);  // shape 4
  fill(10, 0, 20, 10, sui::kFillVColor, 0xFFFFFFFF);
  shape(1);
  fill(0.5f, 0.5f, 10.5f, 10.5f, sui::kFillSolid, 0xFFFFFF00);  // shape 5
  auto display = [&](uint32_t content, float x, float y) {
    sui::DisplayRecord r;
    r.name = d.Intern("d" + std::to_string(d.displays.size()));
    r.parent = sui::kNone;
    r.kind = 1;
    r.content = content;
    r.x = x;
    r.y = y;
    d.displays.push_back(r);
  };
  for (int i = 0; i < 6; ++i) display(0, 20.0f * i, 0);
  for (uint32_t i = 0; i < 3; ++i) display(1 + i, 20.0f * i, 30);
  display(4, 0, 60);
  display(5, 100, 60);
  return d;
}

TEST_F(UIKitRendererTest, CopiesDrawAsInstancesRunsAsBatchesAndSeveralFillsAsOneMesh) {
  UIKitSystem* kit = UIKitSystem::Get();
  auto* def = new sui::MovieDef(GroupedMovie(), "Grouped", sui::LoaderStates{});
  std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1, 1, kit->HasRenderContext()));
  def->Release();
  ASSERT_NE(view, nullptr);
  view->SetViewport(800, 600);
  ASSERT_TRUE(view->Advance(1.0f / 60));
  view->Capture();
  UIMovieView* views[] = {view.get()};
  // Displays draw over what the target holds: black here.
  device->GetImmediateContext()->SetRenderTarget(0, device->GetBackBufferSurface());
  device->GetImmediateContext()->Clear(1, 0xFF000000u, 1.0f, 0);
  const uint64_t mark = recorder.Mark();
  kit->RenderDisplays(device->GetBackBufferSurface(), depth, views, 1, nullptr);
  // The six copies in one instanced draw; the three squares in one batched
  // draw; the two fills of one mesh; the yellow square.
  EXPECT_EQ(Count(mark, sd3d::Call::DrawIndexedInstanced), 1u);
  EXPECT_EQ(Count(mark, sd3d::Call::DrawIndexed), 4u);
  sui::HALStats stats;
  kit->Hal()->GetStats(&stats, true);
  EXPECT_EQ(stats.meshes, 6u + 3u + 1u + 1u + 1u);
  EXPECT_EQ(kit->Renderer()->MeshesBuilt(), 4u);
  // What the device drew (the stage at its own size from the top left).
  sd3d::Resource* target = device->GetBackBufferSurface()->Gpu()->resource;
  auto pixel = [&](uint32_t x, uint32_t y) {
    uint32_t v;
    std::memcpy(&v, target->SubresourceBytes(0) + uint64_t{y} * target->Layout(0).rowPitch + 4 * x, 4);
    return v;
  };
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pixel(20 * i + 5, 5), 0xFFFF0000u) << "copy " << i;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(pixel(20 * i + 5, 35), 0xFF00FF00u) << "batched square " << i;
  EXPECT_EQ(pixel(65, 35), 0xFF000000u);
  EXPECT_EQ(pixel(5, 65), 0xFF0000FFu);
  EXPECT_EQ(pixel(15, 65), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(106, 66), 0xFFFFFF00u);
  EXPECT_EQ(pixel(150, 5), 0xFF000000u);
}

TEST_F(UIKitRendererTest, APolygonOfMorePointsThanIndicesCanNameDrawsNothing) {
  sui::MovieData d;
  d.width = d.height = 100;
  // Of two kinds, so that they are not batched together.
  for (uint32_t points : {300u, 65537u}) {
    d.shapes.push_back(sui::ShapeRecord{static_cast<uint32_t>(d.fills.size()), 1});
    sui::FillRecord f;
    f.geometry = 1;
    f.kind = points == 300 ? sui::kFillSolid : sui::kFillVColor;
    f.firstPoint = static_cast<uint32_t>(d.points.size());
    f.pointCount = points;
    d.fills.push_back(f);
    for (uint32_t i = 0; i < points; ++i) d.points.push_back(sui::PointRecord{static_cast<float>(i % 100), 50});
    sui::DisplayRecord r;
    r.name = d.Intern("p" + std::to_string(points));
    r.kind = 1;
    r.content = static_cast<uint32_t>(d.shapes.size() - 1);
    d.displays.push_back(r);
  }
  UIKitSystem* kit = UIKitSystem::Get();
  auto* def = new sui::MovieDef(d, "Polygons", sui::LoaderStates{});
  std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1, 1, kit->HasRenderContext()));
  def->Release();
  ASSERT_NE(view, nullptr);
  view->SetViewport(800, 600);
  ASSERT_TRUE(view->Advance(1.0f / 60));
  view->Capture();
  UIMovieView* views[] = {view.get()};
  kit->RenderDisplays(device->GetBackBufferSurface(), depth, views, 1, nullptr);
  // The small polygon is built; the one whose fan 16-bit indices cannot
  // name is not (it would wrap onto other vertices).
  EXPECT_EQ(kit->Renderer()->MeshesBuilt(), 1u);
}

TEST_F(UIKitRendererTest, TheLayerDrawerDrawsALayersViewsOrTheGivenOnes) {
  UIKitSystem* kit = UIKitSystem::Get();
  auto* def = new sui::MovieDef(GroupedMovie(), "Grouped", sui::LoaderStates{});
  std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1, 1, kit->HasRenderContext()));
  def->Release();
  ASSERT_NE(view, nullptr);
  view->SetViewport(800, 600);
  ASSERT_TRUE(view->Advance(1.0f / 60));
  view->Capture();
  ASSERT_NE(UILayerDrawer::Instance(), nullptr);  // installed with the render context
  kit->AddLayerView(3, view.get());
  kit->AddLayerView(3, view.get());  // once per set
  UIMovieView* list[] = {view.get(), nullptr};
  const float tint[3] = {0.5f, 1.0f, 1.0f};
  struct Case {
    const char* name;
    int32_t layer;
    const void* movies;
    const float* colourScale;
    bool drawn;
    uint32_t copy;  // the first red square's pixel
  };
  const Case cases[] = {
      {"the layer's set", 3, nullptr, nullptr, true, 0xFFFF0000u},
      {"a tint scales red", 3, nullptr, tint, true, 0xFF800000u},
      {"another layer draws nothing", 4, nullptr, nullptr, false, 0},
      {"a given list", 9, list, nullptr, true, 0xFFFF0000u},
  };
  o3dSurface* colour = device->GetBackBufferSurface();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t mark = recorder.Mark();
    DrawUiLayer(colour, depth, c.movies, c.layer, nullptr, 0, 0, c.colourScale);
    EXPECT_EQ(Count(mark, sd3d::Call::DrawIndexed) > 0, c.drawn);
    if (!c.drawn) {
      EXPECT_TRUE(recorder.Entries(mark).empty());  // no device call at all
      continue;
    }
    sd3d::Resource* target = colour->Gpu()->resource;
    uint32_t v;
    std::memcpy(&v, target->SubresourceBytes(0) + 5 * target->Layout(0).rowPitch + 4 * 5, 4);
    EXPECT_EQ(v, c.copy);
  }
  // The pipeline's render state reaches the HAL as the batch's stereo
  // record; the depth-stencil description is restored after the batch.
  UiRenderState state;
  state.bytes[0] = 7;
  const o3dDepthStencilDesc before = kit->Hal()->States().DepthStencil();
  DrawUiLayer(colour, depth, nullptr, 3, &state, 0, 0, nullptr);
  EXPECT_EQ(kit->Hal()->StereoRecord()[0], 7);
  EXPECT_FLOAT_EQ(kit->Hal()->StereoDepthFactor(), 0.5f);
  EXPECT_EQ(std::memcmp(&kit->Hal()->States().DepthStencil(), &before, sizeof(before)), 0);
  DrawUiLayer(colour, depth, nullptr, 3, nullptr, 0, 0, nullptr);
  EXPECT_EQ(kit->Hal()->StereoRecord()[0], 0);  // a batch without: neutral
  UIStereoParams stereo;
  stereo.depthFactor = 0.25f;
  UIMovieView* views[] = {view.get()};
  kit->RenderDisplays(colour, depth, views, 1, &stereo);
  EXPECT_FLOAT_EQ(kit->Hal()->StereoDepthFactor(), 0.25f);
  kit->RemoveLayerView(3, view.get());
  const uint64_t mark = recorder.Mark();
  DrawUiLayer(colour, depth, nullptr, 3, nullptr, 0, 0, nullptr);
  EXPECT_TRUE(recorder.Entries(mark).empty());
  view.reset();
  UIKitSystem::Shutdown();
  EXPECT_EQ(UILayerDrawer::Instance(), nullptr);
}

TEST_F(UIKitRendererTest, TheRendererTakesTheGlyphCacheAndTolerancesOfTheStartParameters) {
  const sui::GlyphCacheParams& g = UIKitSystem::Get()->Renderer()->GetGlyphCacheParams();
  EXPECT_EQ(g.textureWidth, 1024u);
  EXPECT_EQ(g.textureHeight, 1024u);
  EXPECT_EQ(g.maxSlotHeight, 96u);
  EXPECT_EQ(g.slotPadding, 2u);
  EXPECT_EQ(g.updateWidth, 256u);
  EXPECT_EQ(g.updateHeight, 512u);
  EXPECT_FLOAT_EQ(g.maxRasterScale, 1.25f);
  EXPECT_EQ(g.vectorCacheSize, 500u);
  EXPECT_FLOAT_EQ(g.fauxItalicAngle, 0.25f);
  EXPECT_FLOAT_EQ(g.fauxBoldRatio, 0.045f);
  EXPECT_FLOAT_EQ(g.outlineRatio, 0.01f);
  EXPECT_TRUE(g.autoFit);  // no vector fallback
  EXPECT_TRUE(g.switches[0] && g.switches[1]);
  const float expected[16] = {0.001f, 2.0f,  2.0f,   0.001f, 0.7071f, 1.4142f, 0.5f,  2.0f,
                              0.99f,  1.01f, 0.999f, 1.001f, 0.995f,  1.005f,  0.99f, 0.0001f};
  const sui::ToleranceParams& t = UIKitSystem::Get()->Renderer()->GetToleranceParams();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(t.values[i], expected[i]) << i;
}

TEST_F(UIKitRendererTest, StageMatrixFollowsTheScaleModeAndAlignment) {
  struct Case {
    uint32_t scaleMode, alignment;
    float sx, sy, dx, dy;
  };
  // A 200 x 100 stage in a 400 x 400 viewport.
  const Case cases[] = {
      {sui::kScaleExactFit, sui::kAlignCenter, 2, 4, 0, 0},   {sui::kScaleShowAll, sui::kAlignCenter, 2, 2, 0, 100},
      {sui::kScaleShowAll, sui::kAlignTopCenter, 2, 2, 0, 0}, {sui::kScaleNoBorder, sui::kAlignCenter, 4, 4, -200, 0},
      {sui::kScaleNoScale, sui::kAlignTopLeft, 1, 1, 0, 0},   {sui::kScaleNoScale, sui::kAlignCenter, 1, 1, 100, 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scaleMode * 10 + k.alignment);
    sui::CapturedFrame frame;
    frame.width = 200;
    frame.height = 100;
    frame.viewport.width = frame.viewport.height = 400;
    frame.scaleMode = k.scaleMode;
    frame.alignment = k.alignment;
    const sui::Matrix2x4 m = sui::Renderer2D::StageMatrix(frame);
    EXPECT_FLOAT_EQ(m.m[0][0], k.sx);
    EXPECT_FLOAT_EQ(m.m[1][1], k.sy);
    EXPECT_FLOAT_EQ(m.m[0][3], k.dx);
    EXPECT_FLOAT_EQ(m.m[1][3], k.dy);
  }
}

}  // namespace
