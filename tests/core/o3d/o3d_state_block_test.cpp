// State blocks: what a snapshot keeps, what applying it raises, and the
// references it holds on the captured objects.
#include "src/core/o3d/o3d_state_block.h"
#include "o3d_draw_fixture.h"
#include "src/core/o3d/o3d_state_objects.h"

namespace o3d_test {
namespace {

class StateBlockTest : public DrawTest {
 protected:
  // The block's references have to go before DrawTest releases the objects behind them.
  void TearDown() override {
    if (block != nullptr) block->Release();
    block = nullptr;
    DrawTest::TearDown();
  }
  // Asks the device again on each call; tests rely on getting the same context back, applying a
  // block through one call and reading the state through the next.
  o3dDeviceContext* Deferred() { return device->GetDeferredContext(0, true); }
  o3dStateBlock* block = nullptr;
};

TEST_F(StateBlockTest, BlendFactorKeepsEightBitsPerChannel) {
  struct Case {
    uint32_t argb;  // set on the source context, captured back unchanged
    float expected[4];
  };
  o3dDeviceContext* source = Deferred();
  ASSERT_NE(source, nullptr);
  // The word is ARGB while the floats run red, green, blue, alpha: 0x80FF4000 has alpha 0x80,
  // which lands last as 128/255, and green 0x40, which lands second as 64/255.
  const Case cases[] = {
      {0xFFFFFFFFu, {1.0f, 1.0f, 1.0f, 1.0f}},
      {0x00000000u, {0.0f, 0.0f, 0.0f, 0.0f}},
      {0x80FF4000u, {1.0f, 64.0f / 255.0f, 0.0f, 128.0f / 255.0f}},
  };
  for (const Case& c : cases) {
    source->SetBlendFactor(c.argb);
    block = o3dStateBlock::Capture(*source);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->BlendFactor(), c.argb);
    o3dStateBlock::Apply(*context, block);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(context->BlendFactor()[i], c.expected[i]) << i;
    block->Release();
    block = nullptr;
  }
}

TEST_F(StateBlockTest, HalfAndQuarterComeBackAs127And63) {
  // The context's float factor as the effect layer writes it (0.5, 0.25, 1, 1).
  const float factor[4] = {0.5f, 0.25f, 1.0f, 1.0f};
  // Written straight into the context's array, because SetBlendFactor takes eight bits per channel
  // and cannot express 0.5.
  std::copy(factor, factor + 4, const_cast<float*>(context->BlendFactor()));
  block = o3dStateBlock::Capture(*context);
  o3dStateBlock::Apply(*Deferred(), block);
  const float* f = Deferred()->BlendFactor();
  // Capture cuts off instead of rounding: 0.5 * 255 = 127.5 becomes 127, and 0.25 * 255 = 63.75
  // becomes 63. Rounding would give 128 and 64.
  EXPECT_FLOAT_EQ(f[0], 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(f[1], 63.0f / 255.0f);
  EXPECT_FLOAT_EQ(f[2], 1.0f);
  EXPECT_FLOAT_EQ(f[3], 1.0f);
}

TEST_F(StateBlockTest, ApplyCopiesStateAndRaisesFlagsOnlyForChanges) {
  BindSimplePipeline();
  FakeBinding binding;
  context->SetTexture(1, 2, &binding);
  o3dSurface* depth = Keep(device->CreateSurface(o3dFormat_D24unS8u_In32, 1, 800, 600, kO3dUsageDepthStencil));
  context->SetDepthStencil(depth);
  const uint32_t scissor[4] = {10, 20, 300, 400};
  context->SetScissorForTesting(scissor, 1);
  const o3dViewport view{5, 6, 200, 100, 0.25f, 0.75f};
  context->SetViewport(&view);
  // Set again after the viewport, so the capture sees this scissor switched on whatever
  // SetViewport did to it.
  context->SetScissorForTesting(scissor, 1);
  context->SetDepthStencilVariant(9);
  block = o3dStateBlock::Capture(*context);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(binding.refs, 2);  // the block holds the binding

  // On the same context nothing differs: no state-object flag goes up.
  context->DrawPrimitive(4, 1, 0);
  // The draw has used up the pending flags, so flags seen after Apply were raised by Apply.
  ASSERT_EQ(context->StateFlags(), 0u);
  o3dStateBlock::Apply(*context, block);
  EXPECT_EQ(context->StateFlags() &
                (o3dDeviceContext::kRasterizer | o3dDeviceContext::kBlend | o3dDeviceContext::kDepthStencil |
                 o3dDeviceContext::kVertexInput | o3dDeviceContext::kPixelShader),
            0u);

  // On a fresh deferred context everything arrives, scissor still on.
  o3dDeviceContext* target = Deferred();
  o3dStateBlock::Apply(*target, block);
  EXPECT_EQ(target->GetRenderTarget(0), device->GetBackBufferSurface());
  EXPECT_EQ(target->GetTextureBinding(1, 2), &binding);
  EXPECT_EQ(target->Viewport().x, 5u);
  EXPECT_EQ(target->Viewport().height, 100u);
  EXPECT_FLOAT_EQ(target->Viewport().minZ, 0.25f);
  EXPECT_EQ(target->ScissorEnabled(), 1u);
  EXPECT_EQ(target->Scissor()[2], 300u);
  // A context that has not sent this state yet needs the flags as well as the values, or its next
  // draw would leave the device unchanged.
  EXPECT_NE(target->TargetFlags() & o3dDeviceContext::kScissor, 0u);
  EXPECT_NE(target->StateFlags() & o3dDeviceContext::kDepthStencil, 0u);

  // A null block changes nothing.
  const uint32_t before = target->StateFlags(), targetsBefore = target->TargetFlags();
  o3dStateBlock::Apply(*target, nullptr);
  EXPECT_EQ(target->StateFlags(), before);
  EXPECT_EQ(target->TargetFlags(), targetsBefore);
  EXPECT_EQ(target->ScissorEnabled(), 1u);

  block->Release();
  block = nullptr;
  // Back to 1 although both contexts still have the texture bound: bindings on a context are not
  // counted, only the block's is.
  EXPECT_EQ(binding.refs, 1);
  // The binding lives on this function's stack, so both contexts must let go of it before the test
  // returns.
  target->SetTexture(1, 2, nullptr);
  context->SetTexture(1, 2, nullptr);
  context->SetDepthStencil(nullptr);
  target->SetDepthStencil(nullptr);
}

TEST_F(StateBlockTest, AViewportLargerThanTheTargetIsClippedOnApply) {
  block = o3dStateBlock::Capture(*context);  // 800 x 600 back buffer, full viewport
  // ResizeBackBuffer takes its size from the window, so this has to change first.
  windows.sizes[Window()] = {400, 300};
  ASSERT_TRUE(device->ResizeBackBuffer());
  ASSERT_EQ(device->GetBackBufferSurface()->Width(), 400u);
  o3dDeviceContext* target = Deferred();
  o3dStateBlock::Apply(*target, block);
  // The block still carries 800 x 600; Apply cuts it to the smaller of block and target, 400 x
  // 300, so the viewport does not run past the new back buffer.
  EXPECT_EQ(target->Viewport().width, 400u);
  EXPECT_EQ(target->Viewport().height, 300u);
}

}  // namespace
}  // namespace o3d_test
