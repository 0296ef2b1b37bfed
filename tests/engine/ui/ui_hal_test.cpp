/*
 * Checks the HAL's state handling on the recording device: the frame, scene and display flags, the
 * viewport, masks, blend modes, render targets and mesh lists, and at the end the shader manager
 * by itself. The fixture's HAL has no effects or textures, so results are read from its cached
 * descriptions, from the context and from the call log. A test opens a frame, then usually a
 * display, and closes them in reverse order. Refused calls are counted by the HAL, and tests
 * compare that count after misusing a stack.
 */
#include "engine/ui/ui_hal.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/ui/ui_shader_manager.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

using Corvane::Resource::GFx4::HAL;

// A cache that holds no memory. Allocation always reports no space and leaves the caller's item
// pointer unwritten, so what remains in use is the base class's bookkeeping of lists, counts and
// bytes.
class NoMeshes final : public sui::MeshCache {
 public:
  bool SetParams(const sui::MeshCacheParams&) override { return true; }
  sui::MeshAllocResult AllocCacheItem(sui::MeshCacheItem**, uint32_t, uint32_t, const sui::VertexFormat*) override {
    return sui::kMeshAllocNoSpace;
  }
  bool LockBuffers() override { return true; }
  void UnlockBuffers() override {}
  // Evicting only takes the item off the base class's lists. The items belong to the test, so
  // nothing is freed here.
  void Evict(sui::MeshCacheItem* item) override { Forget(item); }
  void ClearCache() override {}
};

// A HAL on the recording device, drawing into the back buffer with a
// depth-stencil surface.
class UIHALTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    context = device->GetImmediateContext();
    depth = device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 800, 600, kO3dUsageDepthStencil);
    context->SetRenderTarget(0, device->GetBackBufferSurface());
    context->SetDepthStencil(depth);
    // The cache is passed by address and is a member of the fixture, so it outlives the HAL that
    // TearDown deletes.
    hal = new HAL(device, nullptr, nullptr, &meshes, nullptr, 1);
  }
  void TearDown() override {
    // The HAL is deleted while the targets are still bound. The context then drops the depth
    // surface before the last line here releases it.
    delete hal;
    context->SetRenderTarget(0, nullptr);
    context->SetDepthStencil(nullptr);
    depth->Release();
    DeviceTest::TearDown();
  }
  // The width and height feed the buffer, the viewport and the view rectangle alike. The alpha
  // composite flag is set for all displays made here, and the blend test depends on it for its
  // separate alpha factors.
  static sui::BeginDisplayData Display(uint32_t background, int32_t w = 800, int32_t h = 600) {
    sui::BeginDisplayData d;
    d.backgroundColour = background;
    d.viewport.bufferWidth = d.viewport.width = w;
    d.viewport.bufferHeight = d.viewport.height = h;
    d.viewport.flags = sui::Viewport::kAlphaComposite;
    d.viewRect = sui::RectF{0, 0, static_cast<float>(w), static_cast<float>(h)};
    return d;
  }
  // The stencil test the context has bound: {enabled, function, pass}.
  struct Stencil {
    bool enabled;
    uint32_t function, pass;
    uint8_t reference;
    uint8_t colourWrites;
  };
  // Checks the HAL's cached description against the context before reporting it. The device
  // returns the same object for the same description, so equal pointers show that the cached state
  // is really the bound one.
  Stencil Bound() {
    const o3dDepthStencilDesc& d = hal->States().DepthStencil();
    // The bound object is the device's object for the cached description.
    o3dDepthStencilState* expected = device->GetDepthStencilState(d);
    EXPECT_EQ(context->GetDepthStencilState(), expected);
    expected->Release();
    // The function and pass operation are read from the front face, and the colour writes from the
    // mask of target 0.
    return Stencil{d.stencilEnable != 0, d.front.func, d.front.passOp, context->StencilReference(),
                   hal->States().Blend().writeMask[0]};
  }
  // Counts the entries of whichever call is passed in, from the mark onwards.
  uint64_t Clears(uint64_t mark, sd3d::Call call) {
    uint64_t n = 0;
    for (const sd3d::LogEntry& e : recorder.Entries(mark)) n += e.call == call ? 1 : 0;
    return n;
  }

  NoMeshes meshes;
  o3dDeviceContext* context = nullptr;
  o3dSurface* depth = nullptr;
  HAL* hal = nullptr;
};

TEST_F(UIHALTest, ViewMatrixShiftsByHalfAPixel) {
  // For a rectangle 100 x 50 the scales are 2 / 100 = 0.02 and -2 / 50 = -0.04, y being flipped.
  // Half a pixel moves the offsets from -1 to -1.01 and from 1 to 1.02. In the second row the size
  // is the same, and the origin (20, 10) takes off another 20 * 0.02 = 0.4 and adds 10 * 0.04 =
  // 0.4.
  const struct {
    sui::Rect rect;
    float dx, dy;
    float sx, sy, tx, ty;
  } cases[] = {
      {{0, 0, 100, 50}, 0, 0, 0.02f, -0.04f, -1.01f, 1.02f},
      {{20, 10, 120, 60}, 20, 10, 0.02f, -0.04f, -1.41f, 1.42f},
  };
  for (const auto& c : cases) {
    sui::Matrix2x4 m;
    hal->CalcViewMatrix(&m, c.rect, c.dx, c.dy);
    EXPECT_NEAR(m.m[0][0], c.sx, 1e-7f);
    EXPECT_NEAR(m.m[1][1], c.sy, 1e-7f);
    EXPECT_NEAR(m.m[0][3], c.tx, 1e-6f);
    EXPECT_NEAR(m.m[1][3], c.ty, 1e-6f);
  }
}

TEST_F(UIHALTest, DisplaysOpenAndCloseTheirOwnScenesOnly) {
  EXPECT_FALSE(hal->BeginScene());  // outside a frame
  ASSERT_TRUE(hal->BeginFrame());
  hal->beginDisplay(Display(0));
  // No scene was open, so beginDisplay opened one and flagged it as belonging to the display. That
  // is why endDisplay closes it again.
  EXPECT_EQ(hal->GetHALState() & (HAL::kInScene | HAL::kSceneInDisplay | HAL::kInDisplay),
            HAL::kInScene | HAL::kSceneInDisplay | HAL::kInDisplay);
  hal->endDisplay();
  EXPECT_EQ(hal->GetHALState() & (HAL::kInScene | HAL::kInDisplay), 0u);
  // Now the caller opens the scene first, so the display has to leave it alone and EndScene must
  // still succeed afterwards.
  ASSERT_TRUE(hal->BeginScene());
  hal->beginDisplay(Display(0));
  hal->endDisplay();
  EXPECT_EQ(hal->GetHALState() & HAL::kInScene, HAL::kInScene);  // the caller's scene stays open
  EXPECT_TRUE(hal->EndScene());
  hal->EndFrame();
}

TEST_F(UIHALTest, BackgroundsClearOnlyWhenOpaque) {
  ASSERT_TRUE(hal->BeginFrame());
  const struct {
    uint32_t colour;
    uint64_t clears;
  } cases[] = {{0xFF102030u, 1}, {0x80102030u, 0}, {0x00102030u, 0}};
  for (const auto& c : cases) {
    // The clear is issued by beginDisplay, so the mark has to come before it.
    const uint64_t mark = recorder.Mark();
    hal->beginDisplay(Display(c.colour));
    hal->endDisplay();
    EXPECT_EQ(Clears(mark, sd3d::Call::ClearRenderTargetView), c.clears) << std::hex << c.colour;
  }
  hal->EndFrame();
}

TEST_F(UIHALTest, ScissorOutsideTheViewportInvalidatesTheView) {
  ASSERT_TRUE(hal->BeginFrame());
  sui::BeginDisplayData d = Display(0, 400, 300);
  d.viewport.left = 100;
  d.viewport.top = 50;
  hal->beginDisplay(d);
  EXPECT_EQ(hal->GetHALState() & HAL::kViewValid, HAL::kViewValid);
  EXPECT_EQ(context->Viewport().x, 100u);
  EXPECT_EQ(context->Viewport().width, 400u);
  // The rectangle holds edges, not sizes: 100 + 400 = 500 and 50 + 300 = 350.
  EXPECT_EQ(hal->Matrices().viewportRect, (sui::Rect{100, 50, 500, 350}));
  hal->endDisplay();
  d.viewport.flags |= sui::Viewport::kUseScissor;
  // The viewport's right edge is at 500 and this scissor starts at 600, so the two share no pixel.
  d.viewport.scissorLeft = 600;
  d.viewport.scissorTop = 0;
  d.viewport.scissorWidth = 50;
  d.viewport.scissorHeight = 50;
  hal->beginDisplay(d);
  EXPECT_EQ(hal->GetHALState() & HAL::kViewValid, 0u);
  // The view is flagged invalid, yet the context still receives a viewport with a width of 1
  // instead of 0.
  EXPECT_EQ(context->Viewport().width, 1u);  // at least one pixel
  hal->endDisplay();
  hal->EndFrame();
}

TEST_F(UIHALTest, NestedMasksRaiseTheStencilLevel) {
  ASSERT_TRUE(hal->BeginFrame());
  hal->beginDisplay(Display(0));
  sui::MaskPrimitive outer, inner;
  // This mark is kept for the whole test, so the clear count is a running total. It must still be
  // 1 after the second push.
  const uint64_t mark = recorder.Mark();
  hal->PushMask_BeginSubmit(&outer);
  EXPECT_EQ(Clears(mark, sd3d::Call::ClearDepthStencilView), 1u);  // the first level clears the stencil
  Stencil s = Bound();
  EXPECT_TRUE(s.enabled);
  // While a mask is being submitted, pixels whose stencil equals the current depth are raised by
  // one. Colour writes are off, so the mask's shape does not show in the picture.
  EXPECT_EQ(s.function, HAL::kCompareEqual);
  EXPECT_EQ(s.pass, HAL::kStencilIncrement);
  EXPECT_EQ(s.reference, 0);
  EXPECT_EQ(s.colourWrites, 0);
  hal->EndMaskSubmit();
  s = Bound();
  // The reference is the left side of the comparison. With reference 1, content passes where 1 <=
  // stencil, which is inside the outer mask and also inside anything nested in it.
  EXPECT_EQ(s.function, HAL::kCompareLessEqual);
  EXPECT_EQ(s.pass, HAL::kStencilKeep);
  EXPECT_EQ(s.reference, 1);
  EXPECT_EQ(s.colourWrites, 15);
  hal->PushMask_BeginSubmit(&inner);
  EXPECT_EQ(Clears(mark, sd3d::Call::ClearDepthStencilView), 1u);  // deeper levels do not clear
  // The inner mask tests for equality with 1, so it can raise pixels to 2 only where the outer
  // mask already drew.
  EXPECT_EQ(Bound().reference, 1);
  hal->EndMaskSubmit();
  EXPECT_EQ(Bound().reference, 2);  // drawn where the stencil is at least 2
  hal->PopMask();
  s = Bound();
  EXPECT_TRUE(s.enabled);
  // Popping the inner mask returns to the outer level with the test still on. Only the last pop
  // turns it off.
  EXPECT_EQ(s.reference, 1);
  hal->PopMask();
  EXPECT_FALSE(Bound().enabled);
  EXPECT_EQ(hal->MaskDepth(), 0u);
  // A third pop is refused.
  hal->PopMask();
  EXPECT_EQ(hal->Refusals(), 1u);
  hal->endDisplay();
  hal->EndFrame();
  sui::HALStats stats;
  hal->GetStats(&stats, true);
  // The counter covers the two pushed masks. The refused pop does not change it.
  EXPECT_EQ(stats.masks, 2u);
}

TEST_F(UIHALTest, ClippedMasksNarrowTheViewAndPopsRestoreIt) {
  ASSERT_TRUE(hal->BeginFrame());
  hal->beginDisplay(Display(0));
  sui::MaskPrimitive clipped;
  // A clipped mask also cuts the view down to its bounds, besides raising the stencil level.
  clipped.clipped = true;
  clipped.bounds = sui::RectF{100, 100, 300, 200};
  hal->PushMask_BeginSubmit(&clipped);
  EXPECT_EQ(hal->ViewRect(), (sui::Rect{100, 100, 300, 200}));
  EXPECT_EQ(context->Viewport().width, 200u);
  hal->EndMaskSubmit();
  sui::MaskPrimitive outside;
  outside.clipped = true;
  // This mask starts at x = 700 while the current view ends at 300, so their intersection is empty
  // and the view becomes invalid.
  outside.bounds = sui::RectF{700, 500, 790, 590};
  hal->PushMask_BeginSubmit(&outside);
  EXPECT_TRUE(hal->ViewRect().IsEmpty());
  EXPECT_EQ(hal->GetHALState() & HAL::kViewValid, 0u);
  hal->EndMaskSubmit();
  // The pop brings back the rectangle saved by the push. It could not be worked out again from the
  // empty one.
  hal->PopMask();
  EXPECT_EQ(hal->ViewRect(), (sui::Rect{100, 100, 300, 200}));
  EXPECT_EQ(hal->GetHALState() & HAL::kViewValid, HAL::kViewValid);
  hal->PopMask();
  EXPECT_EQ(hal->ViewRect(), (sui::Rect{0, 0, 800, 600}));
  EXPECT_EQ(context->Viewport().width, 800u);
  hal->endDisplay();
  hal->EndFrame();
}

TEST_F(UIHALTest, BlendModesFollowTheTable) {
  ASSERT_TRUE(hal->BeginFrame());
  hal->beginDisplay(Display(0));  // alpha composition: alpha factors from their own columns
  // The columns are the blend operation, the colour factors and the alpha factors. The row for
  // mode 9 shows that the alpha pair is separate: its source factor is zero where the colour's is
  // source alpha.
  const struct {
    uint32_t mode;
    uint32_t op, src, dst, srcA, dstA;
  } cases[] = {
      {3, 0, o3dBlend_DestColour, o3dBlend_InvSrcAlpha, o3dBlend_SrcAlpha, o3dBlend_InvSrcAlpha},
      {5, 4, o3dBlend_SrcAlpha, o3dBlend_One, o3dBlend_SrcAlpha, o3dBlend_One},
      {6, 3, o3dBlend_SrcAlpha, o3dBlend_One, o3dBlend_SrcAlpha, o3dBlend_One},
      {9, 2, o3dBlend_SrcAlpha, o3dBlend_One, o3dBlend_Zero, o3dBlend_One},
      {16, 0, o3dBlend_One, o3dBlend_Zero, o3dBlend_One, o3dBlend_Zero},
  };
  for (const auto& c : cases) {
    sui::BlendPrimitive blend{c.mode};
    hal->PushBlendMode(&blend);
    const o3dBlendDesc& d = hal->States().Blend();
    EXPECT_EQ(d.blendOp, c.op) << c.mode;
    EXPECT_EQ(d.srcBlend, c.src) << c.mode;
    EXPECT_EQ(d.destBlend, c.dst) << c.mode;
    EXPECT_EQ(d.srcBlendAlpha, c.srcA) << c.mode;
    EXPECT_EQ(d.destBlendAlpha, c.dstA) << c.mode;
    // Popping in each round leaves the stack empty after the loop, which the refused pop below
    // relies on.
    hal->PopBlendMode();
  }
  // Premultiplied: a source-alpha source factor becomes one.
  hal->applyBlendMode(1, true, false);
  EXPECT_EQ(hal->States().Blend().srcBlend, static_cast<uint32_t>(o3dBlend_One));
  // Codes above 17 and pops of the empty stack are refused.
  sui::BlendPrimitive bad{18};
  hal->PushBlendMode(&bad);
  hal->PopBlendMode();
  // One refusal is for the code 18. The other is for the pop, which finds an empty stack because
  // the refused push added nothing.
  EXPECT_EQ(hal->Refusals(), 2u);
  hal->endDisplay();
  hal->EndFrame();
}

// Other passes bind their own states between UI frames; a display binds the
// UI's again though the cache's descriptions have not changed.
TEST_F(UIHALTest, ADisplayRebindsItsStatesOverThoseOfOtherPasses) {
  ASSERT_TRUE(hal->BeginFrame());
  hal->beginDisplay(Display(0));
  hal->endDisplay();
  o3dBlendDesc plainBlend{};
  for (uint8_t& mask : plainBlend.writeMask) mask = 15;
  // The foreign states start from copies of the UI's own descriptions. Changing a few fields makes
  // them differ from what the HAL has cached.
  o3dDepthStencilDesc stencilled = hal->States().DepthStencil();
  stencilled.stencilEnable = 1;
  stencilled.front = stencilled.back = o3dStencilFace{0, 0, 0, o3dCompare_Never};
  o3dRasterizerDesc culled = hal->States().Rasterizer();
  culled.cullMode = 2;
  o3dBlendState* blend = device->GetBlendState(plainBlend);
  o3dDepthStencilState* depthStencil = device->GetDepthStencilState(stencilled);
  o3dRasterizerState* rasterizer = device->GetRasterizerState(culled);
  context->SetBlendState(blend);
  context->SetDepthStencilState(depthStencil);
  context->SetRasterizerState(rasterizer);
  // The cached descriptions are the same as in the first display, so a HAL that bound only on
  // change would leave the foreign states in place.
  hal->beginDisplay(Display(0));
  o3dBlendState* uiBlend = device->GetBlendState(hal->States().Blend());
  o3dDepthStencilState* uiDepthStencil = device->GetDepthStencilState(hal->States().DepthStencil());
  o3dRasterizerState* uiRasterizer = device->GetRasterizerState(hal->States().Rasterizer());
  // Guards the checks below: if both descriptions gave one object, the comparison with the context
  // would prove nothing.
  EXPECT_NE(uiBlend, blend);
  EXPECT_EQ(context->GetBlendState(), uiBlend);
  EXPECT_EQ(context->GetDepthStencilState(), uiDepthStencil);
  EXPECT_EQ(context->GetRasterizerState(), uiRasterizer);
  hal->endDisplay();
  hal->EndFrame();
  // Each of the six lookups returned a reference of its own, so all six are released, through
  // their common base type.
  for (o3dDeviceObject* o : std::initializer_list<o3dDeviceObject*>{blend, depthStencil, rasterizer, uiBlend,
                                                                    uiDepthStencil, uiRasterizer}) {
    o->Release();
  }
}

TEST_F(UIHALTest, RenderTargetsRestoreWhatTheyReplaced) {
  ASSERT_TRUE(hal->BeginFrame());
  sui::BeginDisplayData d = Display(0);
  // An offset viewport differs from a default one, so the comparison after the pop can tell a
  // restored viewport from a reset one.
  d.viewport.left = 10;
  hal->beginDisplay(d);
  const sui::Viewport before = hal->CurrentViewport();
  const sui::Rect viewBefore = hal->ViewRect();
  const sui::Rect matrixRectBefore = hal->Matrices().viewportRect;
  o3dSurface* colour = device->CreateSurface(o3dFormat_B8G8R8A8un_In8, 1, 256, 128, kO3dUsageRenderTarget);
  auto* target = new sui::RenderTarget(nullptr, sui::Size{256, 128}, sui::kRTUser);
  UIRenderTargetData::Attach(target, colour, nullptr);
  const uint64_t mark = recorder.Mark();
  // Pushing binds the target's colour surface, clears it and switches the viewport to its size.
  hal->PushRenderTarget(sui::RectF{0, 0, 256, 128}, target);
  EXPECT_EQ(context->GetRenderTarget(0), colour);
  EXPECT_EQ(Clears(mark, sd3d::Call::ClearRenderTargetView), 1u);
  EXPECT_EQ(hal->CurrentViewport().width, 256);
  EXPECT_EQ(hal->GetHALState() & HAL::kDrawingRT, HAL::kDrawingRT);
  hal->PopRenderTarget();
  EXPECT_TRUE(hal->CurrentViewport() == before);
  EXPECT_EQ(hal->ViewRect(), viewBefore);
  EXPECT_EQ(hal->Matrices().viewportRect, matrixRectBefore);
  EXPECT_EQ(hal->GetHALState() & HAL::kDrawingRT, 0u);
  // The push and the pop each count as a change.
  EXPECT_EQ(hal->RenderTargetChanges(), 2u);
  hal->PopRenderTarget();  // the stack is empty: refused
  EXPECT_EQ(hal->Refusals(), 1u);
  EXPECT_FALSE(hal->SetRenderTarget(target, true));  // inside a display
  hal->endDisplay();
  hal->EndFrame();
  // The target and the surface are released only after the frame, when the HAL has gone back to
  // the back buffer.
  target->Release();
  colour->Release();
}

TEST_F(UIHALTest, DrawnMeshesJoinThisFramesList) {
  sui::MeshCacheItem a, b;
  a.bytes = 64;
  b.bytes = 32;
  // Item a starts on the older list with its 64 bytes, so drawing it has to move it and take those
  // bytes off that list.
  meshes.MoveToList(&a, sui::MeshCache::kListOlder);
  sui::Primitive primitive;
  primitive.batches.resize(3);
  // Batch 1 is left without a mesh and must be passed over, giving two listed items from three
  // batches.
  primitive.batches[0].mesh = &a;
  primitive.batches[2].mesh = &b;
  ASSERT_TRUE(hal->BeginFrame());
  hal->DrawProcessedPrimitive(&primitive, nullptr, nullptr);
  EXPECT_EQ(meshes.ListCount(sui::MeshCache::kListThisFrame), 2u);
  EXPECT_EQ(meshes.ListBytes(sui::MeshCache::kListOlder), 0u);
  hal->EndFrame();
  // Ending the frame turns this frame's list into the previous frame's.
  EXPECT_EQ(meshes.ListCount(sui::MeshCache::kListPrevFrame), 2u);
  // The items live on this test's stack but the cache belongs to the fixture, so they must leave
  // its lists before they go out of scope.
  meshes.Forget(&a);
  meshes.Forget(&b);
}

TEST_F(UIHALTest, ShaderSetFindsEveryTechniqueAndSwitch) {
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(device, 65536);
  ASSERT_NE(effects, nullptr);
  {
    // The inner scope destroys the manager before the effect system it was built on is released.
    UIShaderManager shaders(effects);
    EXPECT_EQ(shaders.MissingNames(), 0u);
    for (uint32_t e = 0; e < UIShaderManager::kEffectCount; ++e) {
      ASSERT_TRUE(shaders.EffectLoaded(e));
      for (uint32_t t = 0; t < kUITechniqueCount; ++t) EXPECT_GE(shaders.TechniqueHandle(e, t), 0) << e << "/" << t;
      for (uint32_t s = 0; s < kUISwitchCount; ++s) EXPECT_TRUE(shaders.HasSwitch(e, s)) << e << "/" << s;
    }
    // A YUV texture with an edge anti-aliased kind cannot draw.
    EXPECT_FALSE(shaders.Select(6, 200, kUIBatchSingle, 0, false));
    ASSERT_TRUE(shaders.Select(12, 9, kUIBatchInstanced, 0, true));
    EXPECT_EQ(shaders.CurrentTechnique(), 16u);
    // Select only records the wanted switches, and Apply writes them and clears the flag. Choosing
    // the same ones again therefore leaves nothing to write.
    EXPECT_TRUE(shaders.SwitchesChanged());
    EXPECT_TRUE(shaders.Apply(0));
    EXPECT_FALSE(shaders.SwitchesChanged());
    // The same switches again need no write; another position type does.
    ASSERT_TRUE(shaders.Select(12, 9, kUIBatchInstanced, 0, true));
    EXPECT_FALSE(shaders.SwitchesChanged());
    EXPECT_TRUE(shaders.Apply(1));
    // Applications count successful Apply calls, so the second is counted although no switch had
    // changed.
    EXPECT_EQ(shaders.Applications(), 2u);
  }
  effects->Release();
}

TEST_F(UIHALTest, WithoutEffectsEveryDrawIsSkipped) {
  UIShaderManager shaders(nullptr);
  // With no effect system, every technique and switch counts as missing, once for each of the two
  // effects.
  EXPECT_EQ(shaders.MissingNames(), 2 * (kUITechniqueCount + kUISwitchCount));
  // Selecting succeeds without any effect loaded. It is Apply that returns false, which tells the
  // caller to skip the draw.
  ASSERT_TRUE(shaders.Select(2, 0, kUIBatchSingle, 0, false));
  EXPECT_FALSE(shaders.Apply(0));
  EXPECT_EQ(shaders.Applications(), 0u);
}

}  // namespace
