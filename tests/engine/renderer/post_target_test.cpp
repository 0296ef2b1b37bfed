// The post-processing target record on the recording device: what Create
// makes (with and without depth, and nothing for a size the device
// refuses), Bind and Unbind putting back the targets they found, a second
// Bind refused while bound, and a bound target released giving the context
// its old targets back.
#include "engine/renderer/post_target.h"

#include <gtest/gtest.h>

#include "renderer_fixture.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace renderer_test {
namespace {

// Runs one target through good and refused sizes in turn, so each Create also has to replace what
// the case before it left.
TEST_F(PipelineTest, PostTargetCreateMakesTheTextureItsSurfaceAndTheAskedDepth) {
  struct Case {
    uint32_t width, height, mips;
    bool depth;
    bool made;
  };
  // The refused cases follow a successful one, so they also show that a failed Create drops the
  // old texture and does not keep it. Width 70,000 is above 65,535, the largest 16-bit size.
  const Case cases[] = {
      {480, 270, 1, false, true}, {60, 34, 1, true, true},     {256, 256, 4, false, true},
      {0, 34, 1, false, false},   {70000, 16, 1, true, false},  // beyond the device's 16-bit sizes
  };
  PostTarget target;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.depth ? " with depth" : ""));
    EXPECT_EQ(target.Create(device, o3dFormat_R16G16B16A16f_In16, c.width, c.height, c.mips, c.depth), c.made);
    EXPECT_EQ(target.Exists(), c.made);
    // Create makes the surfaces but does not bind them.
    EXPECT_FALSE(target.InUse());
    if (!c.made) {
      EXPECT_EQ(target.Texture(), nullptr);
      EXPECT_EQ(target.Surface(), nullptr);
      EXPECT_EQ(target.DepthSurface(), nullptr);
      // The size goes back to 0 on failure, so no stale width from the 256 x 256 case remains.
      EXPECT_EQ(target.Width(), 0u);
      // A refused target has no surfaces, and the checks below would read through null pointers.
      continue;
    }
    ASSERT_NE(target.Texture(), nullptr);
    ASSERT_NE(target.Surface(), nullptr);
    EXPECT_EQ(target.Texture()->Format(), uint32_t{o3dFormat_R16G16B16A16f_In16});
    EXPECT_EQ(target.Texture()->Levels(), c.mips);
    EXPECT_EQ(target.Surface()->Texture(), target.Texture());
    // Even a texture with four mips is drawn to through its top level.
    EXPECT_EQ(target.Surface()->Level(), 0u);
    EXPECT_TRUE(target.Surface()->IsRenderTarget());
    EXPECT_EQ(target.Width(), c.width);
    EXPECT_EQ(target.Height(), c.height);
    if (c.depth) {
      ASSERT_NE(target.DepthSurface(), nullptr);
      EXPECT_TRUE(target.DepthSurface()->IsDepthStencil());
      // The depth surface has the same size as the colour surface it is bound with.
      EXPECT_EQ(target.DepthSurface()->Width(), c.width);
      EXPECT_EQ(target.DepthSurface()->Height(), c.height);
    } else {
      EXPECT_EQ(target.DepthSurface(), nullptr);
    }
  }
}

// Treats the targets as a stack: each Bind saves what it finds on the context, and Unbind puts
// that back. Nested targets therefore have to be unbound in the reverse order of their binding.
TEST_F(PipelineTest, PostTargetBindAndUnbindPutBackWhatWasBound) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  ASSERT_NE(context, nullptr);
  PostTarget outer, inner, plain;
  ASSERT_TRUE(outer.Create(device, o3dFormat_R16G16B16A16f_In16, 64, 32, 1, true));
  ASSERT_TRUE(inner.Create(device, o3dFormat_R16G16B16A16f_In16, 16, 8, 1, true));
  ASSERT_TRUE(plain.Create(device, o3dFormat_R16G16B16A16f_In16, 16, 8, 1, false));
  // Clears slot 0 and the depth-stencil so that the state to be put back at the end is known to be
  // null.
  context->SetRenderTarget(0, nullptr);
  context->SetDepthStencil(nullptr);

  ASSERT_TRUE(outer.Bind(context, 0));
  EXPECT_TRUE(outer.InUse());
  EXPECT_EQ(context->GetRenderTarget(0), outer.Surface());
  EXPECT_EQ(context->GetDepthStencil(), outer.DepthSurface());
  // A second save would replace the null targets saved first with outer's own surfaces, and the
  // last Unbind would then leave outer on the context.
  EXPECT_FALSE(outer.Bind(context, 0)) << "bound already: the saved targets stay";

  // What inner saves here are outer's surfaces, not the null ones from the start.
  ASSERT_TRUE(inner.Bind(context, 0));
  EXPECT_EQ(context->GetRenderTarget(0), inner.Surface());
  EXPECT_EQ(context->GetDepthStencil(), inner.DepthSurface());
  // A target without depth leaves the depth-stencil as it finds it.
  ASSERT_TRUE(plain.Bind(context, 1));
  EXPECT_EQ(context->GetRenderTarget(1), plain.Surface());
  EXPECT_EQ(context->GetDepthStencil(), inner.DepthSurface());
  // Unbind acts for the slot the target was bound on and does nothing for another one, so the
  // caller has to pass the same slot to both calls.
  plain.Unbind(context, 0);
  EXPECT_TRUE(plain.InUse()) << "bound on slot 1, not 0";
  plain.Unbind(context, 1);
  EXPECT_EQ(context->GetRenderTarget(1), nullptr);
  // plain had no depth of its own to bind, so its Unbind leaves inner's depth-stencil in place as
  // well.
  EXPECT_EQ(context->GetDepthStencil(), inner.DepthSurface());

  // With inner gone the context is back on outer, colour and depth together.
  inner.Unbind(context, 0);
  EXPECT_FALSE(inner.InUse());
  EXPECT_EQ(context->GetRenderTarget(0), outer.Surface());
  EXPECT_EQ(context->GetDepthStencil(), outer.DepthSurface());
  outer.Unbind(context, 0);
  EXPECT_EQ(context->GetRenderTarget(0), nullptr);
  EXPECT_EQ(context->GetDepthStencil(), nullptr);
  outer.Unbind(context, 0);  // not bound: nothing
  EXPECT_EQ(context->GetRenderTarget(0), nullptr);

  // Bind reports false for a target that was never created, and also for a null context even when
  // the target exists.
  PostTarget empty;
  EXPECT_FALSE(empty.Bind(context, 0));
  EXPECT_FALSE(outer.Bind(nullptr, 0));
}

// Covers the two ways a target can lose its surfaces while bound: its destructor, and a second
// Create.
TEST_F(PipelineTest, PostTargetReleasedWhileBoundGivesTheContextItsTargetsBack) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  ASSERT_NE(context, nullptr);
  PostTarget scene;
  ASSERT_TRUE(scene.Create(device, o3dFormat_R16G16B16A16f_In16, 64, 32, 1, true));
  context->SetRenderTarget(0, nullptr);
  context->SetDepthStencil(nullptr);
  ASSERT_TRUE(scene.Bind(context, 0));
  {
    // Destroyed at the end of this block without an Unbind. Its destructor has to put scene's
    // surfaces back, or the context would keep pointing at surfaces that are gone.
    PostTarget level;
    ASSERT_TRUE(level.Create(device, o3dFormat_R16G16B16A16f_In16, 16, 8, 1, true));
    ASSERT_TRUE(level.Bind(context, 0));
  }
  EXPECT_EQ(context->GetRenderTarget(0), scene.Surface());
  EXPECT_EQ(context->GetDepthStencil(), scene.DepthSurface());
  // Made again while bound: the old surfaces are unbound before they go.
  ASSERT_TRUE(scene.Create(device, o3dFormat_R16G16B16A16f_In16, 32, 16, 1, false));
  // The new surfaces are not bound in place of the old ones, so the caller has to call Bind again
  // to draw to them.
  EXPECT_FALSE(scene.InUse());
  // Null is what scene found when it was bound, so that is what the second Create puts back.
  EXPECT_EQ(context->GetRenderTarget(0), nullptr);
  EXPECT_EQ(context->GetDepthStencil(), nullptr);
  EXPECT_EQ(scene.Width(), 32u);
}

}  // namespace
}  // namespace renderer_test
