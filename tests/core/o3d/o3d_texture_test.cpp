/*
 * Checks textures, their level surfaces and the bindings that carry them to the shader stages.
 * Creating a texture only records its description; EnsureResource makes the device resource, so
 * the tests call it before they look at formats, views or memory. Surfaces come from their texture
 * and use its resource, and the views they made can stay with the texture for the next surface.
 * Call counts from the recorder show where a view or resource was reused rather than made, and the
 * device's memory counter shows that sizes are given back.
 */
#include "src/core/o3d/o3d_texture.h"

#include <cstring>

#include "o3d_device_fixture.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tools/effectwriter/shader_record_writer.h"

namespace o3d_test {
namespace {

// A failed assertion in SetUp keeps the test body from running, so the tests use the device
// without checking it.
class TextureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
  }
};

// A level count of 0 asks for the full chain: 1000 x 600 halves from 1000 through 500, 250, 125,
// 62, 31, 15, 7 and 3 to 1, which is 10 levels. The larger side decides, so 1024 x 1 has 11. Flag
// 0x20 gives a dynamic texture the CPU can write, but with 0x40 added the usage is default again.
TEST_F(TextureTest, LevelsFlagsAndFormatsMapToTheDevice) {
  struct Case {
    uint32_t w, h, levels, format;
    uint16_t flags;
    uint32_t expectLevels, usage, cpu, resourceFormat, viewFormat;
  };
  const Case cases[] = {
      {1000, 600, 0, o3dFormat_R8G8B8A8un_In8, 0, 10, sd3d::kUsageDefault, 0, 27, 28},
      {1024, 1, 0, o3dFormat_R8G8B8A8un_In8, 0, 11, sd3d::kUsageDefault, 0, 27, 28},
      {64, 64, 1, o3dFormat_R8G8B8A8un_In8, 0x20, 1, sd3d::kUsageDynamic, sd3d::kCpuAccessWrite, 27, 28},
      {64, 64, 1, o3dFormat_R8G8B8A8un_In8, 0x60, 1, sd3d::kUsageDefault, 0, 27, 28},
      {64, 64, 1, o3dFormat_D24unS8u_In32, 0x001, 1, sd3d::kUsageDefault, 0, 44, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    o3dTexture* t = device->CreateTexture(c.format, c.w, c.h, c.levels, c.flags);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Levels(), c.expectLevels);
    ASSERT_TRUE(t->EnsureResource());
    const sd3d::Resource* r = t->Gpu()->resource;
    EXPECT_EQ(r->Usage(), c.usage);
    EXPECT_EQ(r->CpuAccess(), c.cpu);
    EXPECT_EQ(r->Format(), c.resourceFormat);
    EXPECT_EQ(t->View()->Desc().format, c.viewFormat);
    // The depth texture is seen through two formats: 46 for reading in shaders, checked above, and
    // the depth-stencil format for the view made by its surface.
    if (c.flags & kO3dTextureDepthStencil) {
      o3dSurface* s = t->GetSurface(0, 0);
      ASSERT_NE(s->DepthStencilView(), nullptr);
      EXPECT_EQ(s->DepthStencilView()->Desc().format, sd3d::kFormatD24UnormS8Uint);
      s->Release();
    }
    t->Release();
  }
  EXPECT_EQ(device->GetMemory(kO3dMemoryTextures), 0u);
}

TEST_F(TextureTest, OutOfRangeTexturesAreRefused) {
  EXPECT_EQ(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 70000, 4, 1, 0), nullptr);
  EXPECT_EQ(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 64, 64, 16, 0), nullptr);
  EXPECT_EQ(device->CreateTexture(200, 64, 64, 1, 0), nullptr);
  // 16384 x 16384 x 16 bytes is exactly 2^32, which would wrap to 0 in a 32-bit size.
  EXPECT_EQ(device->CreateTexture(o3dFormat_R32G32B32A32f_In32, 16384, 16384, 1, 0), nullptr);  // 4 GiB
  EXPECT_EQ(device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 0, 4, 1, 0), nullptr);
  // "D16un_In16" has no resource format: the device refuses it.
  o3dTexture* t = device->CreateTexture(o3dFormat_D16un_In16, 4, 4, 1, 0);
  // The texture object is still made, because the format reaches the device only in
  // EnsureResource. The recorder is told to expect the violation first.
  ASSERT_NE(t, nullptr);
  recorder.ExpectViolation(sd3d::Rule::InvalidArgument);
  EXPECT_FALSE(t->EnsureResource());
  t->Release();
}

// Level 2 of 256 x 128 is 256 >> 2 by 128 >> 2, so 64 x 32.
TEST_F(TextureTest, LevelSurfacesAreSharedAndSized) {
  o3dTexture* t = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 256, 128, 0, kO3dTextureRenderTarget);
  o3dSurface* s = t->GetSurface(0, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Width(), 64u);
  EXPECT_EQ(s->Height(), 32u);
  EXPECT_EQ(t->GetSurface(0, 2), s);
  // Both calls gave the same object, and each added a reference. The two are given back
  // separately, one before and one after the texture goes.
  EXPECT_EQ(s->RefCount(), 2);
  EXPECT_EQ(t->GetSurface(1, 0), nullptr);  // a 2D texture has one face
  EXPECT_EQ(t->GetSurface(0, 9), nullptr);  // and 9 levels (0-8)
  // The surface's resource is its texture's.
  ASSERT_TRUE(s->EnsureResource());
  EXPECT_TRUE(t->HasResource());
  EXPECT_EQ(s->RenderTargetView()->Desc().mipSlice, 2u);
  s->Release();
  // A level surface outlives its texture without a device.
  t->Release();
  // The surface does not keep its texture alive: the texture cuts the link as it goes, and what is
  // left is an empty surface that can still be released.
  EXPECT_EQ(s->Texture(), nullptr);
  EXPECT_FALSE(s->HasResource());
  s->Release();
  // Cube faces and volume levels.
  o3dTexture* cube = device->CreateCubeTexture(o3dFormat_R8G8B8A8un_In8, 32, 1, kO3dTextureRenderTarget);
  o3dSurface* face = cube->GetSurface(5, 0);
  ASSERT_TRUE(face->EnsureResource());
  EXPECT_EQ(face->RenderTargetView()->Desc().firstSlice, 5u);
  face->Release();
  cube->Release();
  o3dTexture* volume = device->CreateVolumeTexture(o3dFormat_R8un_In8, 16, 16, 8, 0, 0);
  EXPECT_EQ(volume->Levels(), 5u);
  // One byte per texel: 16 x 16 x 8, 8 x 8 x 4, 4 x 4 x 2, 2 x 2 x 1 and 1 x 1 x 1. The depth
  // stops at 1 while the other sides go on halving.
  EXPECT_EQ(volume->GetGpuSize(), 2048u + 256u + 32u + 4u + 1u);
  o3dVolume* level = volume->GetVolume(1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Depth(), 4u);
  // Unlike a 2D level surface, a volume level holds a reference to its texture, so the texture
  // still works after this release.
  volume->Release();  // the level keeps it
  EXPECT_TRUE(volume->EnsureResource());
  level->Release();
}

// A node that asks for its target's surface each frame and lets it go
// again must not make the target's views anew each time.
TEST_F(TextureTest, ASurfaceAskedForAgainTakesTheViewsItsPredecessorLeft) {
  o3dTexture* cube = device->CreateCubeTexture(o3dFormat_R8G8B8A8un_In8, 32, 2, kO3dTextureRenderTarget);
  ASSERT_TRUE(cube->EnsureResource());
  // Borrowed pointers, good for comparing only while the cube keeps the views. They are not used
  // after ReleaseResource below.
  sd3d::RenderTargetView* views[2] = {};
  for (uint32_t face = 2; face < 4; ++face) {
    o3dSurface* s = cube->GetSurface(face, 1);
    ASSERT_NE(s, nullptr);
    views[face - 2] = s->RenderTargetView();
    s->Release();
  }
  // Both surfaces are gone, and the cube now holds one entry for each face and level they had.
  EXPECT_EQ(cube->KeptSurfaceViewCount(), 2u);
  const uint64_t made = recorder.Count(sd3d::Call::CreateRenderTargetView);
  for (int frame = 0; frame < 3; ++frame) {
    // Faces are asked for in the opposite order to the first pass, so a kept view must be found by
    // its face and level and not by its place in the list.
    for (uint32_t face : {3u, 2u}) {
      o3dSurface* s = cube->GetSurface(face, 1);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->RenderTargetView(), views[face - 2]) << face;
      EXPECT_EQ(s->RenderTargetView()->Desc().firstSlice, face);
      EXPECT_EQ(s->RenderTargetView()->Desc().mipSlice, 1u);
      s->Release();
    }
  }
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateRenderTargetView), made);
  // Another level of a kept face has views of its own.
  o3dSurface* top = cube->GetSurface(2, 0);
  EXPECT_EQ(top->RenderTargetView()->Desc().mipSlice, 0u);
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateRenderTargetView), made + 1);
  top->Release();
  // A dropped resource takes the kept views with it: the next surface has
  // views of the new resource.
  cube->ReleaseResource();
  EXPECT_EQ(cube->KeptSurfaceViewCount(), 0u);
  ASSERT_TRUE(cube->EnsureResource());
  o3dSurface* again = cube->GetSurface(2, 1);
  ASSERT_NE(again->RenderTargetView(), nullptr);
  EXPECT_EQ(again->Gpu()->resource, cube->Gpu()->resource);
  // Two more than at the mark: one for level 0 of face 2, and one for level 1 made anew on the new
  // resource.
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateRenderTargetView), made + 2);
  again->Release();
  // A depth target keeps its depth view the same way.
  o3dTexture* depth = device->CreateTexture(o3dFormat_D24unS8u_In32, 16, 16, 1, kO3dTextureDepthStencil);
  ASSERT_TRUE(depth->EnsureResource());
  o3dSurface* d = depth->GetSurface(0, 0);
  sd3d::DepthStencilView* depthView = d->DepthStencilView();
  d->Release();
  const uint64_t depthViews = recorder.Count(sd3d::Call::CreateDepthStencilView);
  d = depth->GetSurface(0, 0);
  EXPECT_EQ(d->DepthStencilView(), depthView);
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateDepthStencilView), depthViews);
  d->Release();
  depth->Release();
  cube->Release();
}

// A released resource goes to the device's recycling list, and a texture of the same description
// takes it from there. Memory held by the list is not counted: the total falls to 0 on release and
// returns to 512 x 512 x 4 bytes on reuse.
TEST_F(TextureTest, RecyclingReusesAResourceWithoutACreation) {
  o3dTexture* a = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 512, 512, 1, kO3dTextureRecyclable);
  ASSERT_TRUE(a->EnsureResource());
  const uint32_t total = device->GetMemory(kO3dMemoryTextures);
  EXPECT_EQ(total, 512u * 512u * 4u);
  a->ReleaseResource();
  EXPECT_EQ(device->GetMemory(kO3dMemoryTextures), 0u);
  EXPECT_EQ(device->RecycledTextureCount(false), 1u);
  o3dTexture* b = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 512, 512, 1, kO3dTextureRecyclable);
  // Counted after CreateTexture, as a creation could only come from EnsureResource.
  const uint64_t creations = recorder.Count(sd3d::Call::CreateTexture2D);
  ASSERT_TRUE(b->EnsureResource());
  EXPECT_EQ(recorder.Count(sd3d::Call::CreateTexture2D), creations);
  EXPECT_EQ(device->GetMemory(kO3dMemoryTextures), total);
  // Destroying a typeless-family texture keeps its entry for reuse.
  b->Release();
  EXPECT_EQ(device->RecycledTextureCount(false), 1u);
  // A format whose resource format is its view format releases the entry.
  o3dTexture* c = device->CreateTexture(o3dFormat_B5G6R5un_In16, 8, 8, 1, kO3dTextureRecyclable);
  ASSERT_TRUE(c->EnsureResource());
  c->Release();
  // The count is still 1, the entry left by the 512 x 512 texture; the 8 x 8 one added nothing.
  EXPECT_EQ(device->RecycledTextureCount(false), 1u);
  a->Release();
}

// The sides of the 7 levels are 64, 32, 16, 8, 4, 2 and 1. Dropping 3 leaves 4 levels from 8 down.
// Dropping 5 would put 2 x 2 on top, smaller than a compressed block, so only 4 go and 3 levels
// stay.
TEST_F(TextureTest, DroppingTopLevelsKeepsTheSmallerLevels) {
  struct Case {
    uint32_t count;
    uint32_t levels, top;
  };
  const Case cases[] = {{3, 4, 8}, {5, 3, 4}};  // 5 is reduced to 4: a 4 x 4 top is one block
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    o3dTexture* t = device->CreateTexture(o3dFormat_BC_DXT1, 64, 64, 7, 0);
    ASSERT_EQ(t->Levels(), 7u);
    ASSERT_TRUE(t->EnsureResource());
    // Mark the level that becomes the new top.
    const uint32_t newTop = 7 - c.levels;
    // A compressed block covers 4 x 4 texels in 8 bytes: a top of 8 has 2 x 2 blocks or 32 bytes,
    // a top of 4 has one block or 8 bytes. The pattern runs from 1 to 218 at most, so no byte is
    // zero or repeated.
    std::vector<uint8_t> blocks(uint64_t{c.top / 4} * (c.top / 4) * 8);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 7 + 1);
    D3DContext()->UpdateSubresource(t->Gpu()->resource, newTop, nullptr, blocks.data(), (c.top / 4) * 8, 0);
    ASSERT_TRUE(t->DropTopLevels(c.count));
    EXPECT_EQ(t->Levels(), c.levels);
    EXPECT_EQ(t->Width(), c.top);
    EXPECT_EQ(t->Flags(), 0u);
    sd3d::Resource* r = t->Gpu()->resource;
    const sd3d::SubresourceLayout& l = r->Layout(0);
    EXPECT_EQ(l.width, c.top);
    // Only the first row of blocks is compared, 16 of the 32 bytes for a top of 8, so the check
    // does not depend on the row pitch of the new resource.
    EXPECT_EQ(std::memcmp(r->SubresourceBytes(0), blocks.data(), std::min<size_t>(blocks.size(), (c.top / 4) * 8)), 0);
    t->Release();
  }
  // Without a resource the copy stops: the texture stays as it was.
  o3dTexture* t = device->CreateTexture(o3dFormat_BC_DXT1, 64, 64, 7, 0);
  EXPECT_FALSE(t->DropTopLevels(3));
  EXPECT_EQ(t->Levels(), 7u);
  EXPECT_EQ(t->Width(), 64u);
  t->Release();
  // The replaced resources and the new ones have all been taken off the count.
  EXPECT_EQ(device->GetMemory(kO3dMemoryTextures), 0u);
}

// A binding pairs a texture with a sampler. It is set by sampler index, and the draw looks up in
// the pixel shader's record which resource register the texture goes to.
TEST_F(TextureTest, BindingsFeedTheShaderStagesAtDraws) {
  o3dTexture* t = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 16, 16, 1, 0);
  o3dSamplerDesc sd{7, 0, 0, 0, 0, 9, 0, 0.0f, 0, 0, 0};
  o3dSamplerState* sampler = device->GetSamplerState(sd);
  o3dTextureBindingObject* binding = device->GetTextureBinding(t, sampler);
  // The same pair gives the same binding with one more reference, which is released at once; the
  // first is kept until the end.
  EXPECT_EQ(device->GetTextureBinding(t, sampler), binding);
  binding->Release();
  // A pixel shader using sampler 2, mapped to resource register 5.
  effectwriter::ShaderRecordDesc ps;
  ps.key[0] = 40;
  ps.kind = 1;
  ps.samplerMask = 1u << 2;
  ps.samplerRegisters[2] = 5;
  // The byte code is built from the record, so the fields above must be filled in first.
  ps.byteCode = effectwriter::MatchingByteCode(ps);
  const auto psRecord = effectwriter::WriteShaderRecord(ps);
  effectwriter::ShaderRecordDesc vs;
  vs.key[0] = 41;
  vs.inputs = {{"POSITION0", 1, 0, 3}};
  vs.byteCode = effectwriter::MatchingByteCode(vs);
  const auto vsRecord = effectwriter::WriteShaderRecord(vs);
  o3dShader* pixel = device->CreateShader(psRecord.data(), psRecord.size());
  o3dShader* vertex = device->CreateShader(vsRecord.data(), vsRecord.size());
  o3dVertexElement e{o3dFormat_R32G32B32f_In32, "POSITION", 0};
  o3dVertexDeclaration* decl = device->GetVertexDeclaration(&e, 1, 1, -1);
  o3dVertexBuffer* vb = device->CreateVertexBuffer(decl, 3, 0);
  ASSERT_TRUE(vb->EnsureResource());
  ASSERT_TRUE(t->EnsureResource());
  o3dDeviceContext* context = device->GetImmediateContext();
  context->SetVertexShader(vertex);
  context->SetPixelShader(pixel);
  context->SetStreamSource(0, vb, 0, nullptr);
  context->DrawPrimitive(4, 1, 0);  // targets and shaders bound first
  context->SetTexture(1, 2, binding);
  const uint64_t mark = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  const auto binds = recorder.Texts(mark, {sd3d::Call::PSSetSamplers, sd3d::Call::PSSetShaderResources});
  // The earlier draw has already sent the other state, so this one sends just one sampler call and
  // one resource call.
  ASSERT_EQ(binds.size(), 2u);
  // The sampler keeps its index 2 as its slot, while the texture's view goes to register 5 from
  // samplerRegisters[2].
  EXPECT_NE(binds[0].find("2=" + LabelOf(sampler->GetD3D())), std::string::npos);
  EXPECT_NE(binds[1].find("5=" + LabelOf(t->View())), std::string::npos);
  // Replacing the texture's resource marks the slot changed.
  context->OnTextureReplaced(t);
  const uint64_t again = recorder.Mark();
  context->DrawPrimitive(4, 1, 0);
  EXPECT_TRUE(recorder.Texts(again, {sd3d::Call::PSSetShaderResources}).empty());  // same view: nothing to send
  // The slot is emptied before the binding, sampler and texture are released, so the context no
  // longer refers to them.
  context->SetTexture(1, 2, nullptr);
  binding->Release();
  sampler->Release();
  vb->Release();
  decl->Release();
  pixel->Release();
  vertex->Release();
  t->Release();
}

}  // namespace
}  // namespace o3d_test
