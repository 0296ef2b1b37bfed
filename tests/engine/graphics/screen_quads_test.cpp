/*
 * Checks the vertex buffers and layouts for unit quads, sprite fields and instanced quads, and the
 * binding of render targets, on the device and context the DrawTest fixture supplies. A Create
 * function fills a struct owned by the caller with resources and with charges that count their
 * memory. Calling it again on a filled struct has to release the old set first, which the tests
 * observe through an extra reference on the old buffer and through unchanged charge amounts.
 * Failed calls return false.
 */
#include "engine/graphics/screen_quads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/render_target_holder.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

class ScreenQuadsTest : public o3d_test::DrawTest {};

TEST_F(ScreenQuadsTest, UnitQuadHoldsTheMirroredQuadAndIsMadeOnceAtATime) {
  UnitQuadBuffers quad;
  ASSERT_TRUE(CreateUnitQuadBuffers(&quad, device));
  ASSERT_NE(quad.layout, nullptr);
  // Three position floats and two texture coordinate floats: 12 + 8 = 20 bytes.
  EXPECT_EQ(quad.layout->Stride(), 20u);
  EXPECT_EQ(quad.layout->Stream(), 1u);
  ASSERT_EQ(quad.layout->ElementCount(), 2u);
  EXPECT_EQ(quad.layout->GetElement(0).format, uint32_t{o3dFormat_R32G32B32f_In32});
  EXPECT_STREQ(quad.layout->GetElement(0).semantic, "POSITION");
  EXPECT_EQ(quad.layout->GetElement(1).format, uint32_t{o3dFormat_R32G32f_In32});
  EXPECT_STREQ(quad.layout->GetElement(1).semantic, "TEXCOORD");
  ASSERT_NE(quad.vertices, nullptr);
  ASSERT_NE(quad.indices, nullptr);
  EXPECT_EQ(quad.vertices->Count(), 4u);
  EXPECT_EQ(quad.indices->Count(), 6u);
  EXPECT_EQ(quad.indices->Format(), uint32_t{o3dFormat_R16u_In16});
  // Kept for comparison after the second creation; a set that was not released would show up as a
  // larger sum.
  const uint64_t charged = quad.vertexCharge.Amount() + quad.indexCharge.Amount();
  EXPECT_GT(charged, 0u);

  // The uploaded indices and the first vertex, read back.
  void* indices = quad.indices->Lock(0, 6, 0);
  ASSERT_NE(indices, nullptr);
  uint16_t got[6];
  // Copied before Unlock, since the locked pointer may not be read afterwards.
  std::memcpy(got, indices, sizeof(got));
  o3dStreamBuffer::Unlock(quad.indices, 0);
  // Two triangles, 0-1-3 and 3-1-2, that share the edge between vertices 1 and 3.
  const uint16_t expected[6] = {0, 1, 3, 3, 1, 2};
  EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0);
  EXPECT_EQ(kUnitQuadVertices[0].position[0], 1.0f);
  EXPECT_EQ(kUnitQuadVertices[0].uv[1], 1.0f);
  EXPECT_EQ(kUnitQuadVertices[2].uv[0], 1.0f);

  // Made again: the first set is released before the second (no double charge).
  o3dVertexBuffer* first = quad.vertices;
  // The test's own reference keeps the old buffer alive so its count can be read after the struct
  // has let go; a count of 1 then means only this reference is left.
  first->AddRef();
  ASSERT_TRUE(CreateUnitQuadBuffers(&quad, device));
  EXPECT_EQ(first->RefCount(), 1);
  first->Release();
  EXPECT_EQ(quad.vertexCharge.Amount() + quad.indexCharge.Amount(), charged);

  quad.Release();
  EXPECT_EQ(quad.vertices, nullptr);
  EXPECT_EQ(quad.vertexCharge.Amount(), 0u);
  EXPECT_FALSE(CreateUnitQuadBuffers(&quad, nullptr));
}

// A half float (no infinities, no denormals) as a float.
float HalfValue(uint16_t h) {
  // Five exponent bits with a bias of 15 sit above ten mantissa bits. For 0x63D0 the exponent is
  // 24 and the mantissa 976 / 1024 = 0.953125, so the value is 1.953125 * 2^9 = 1000.
  const int exponent = (h >> 10) & 31;
  const float mantissa = static_cast<float>(h & 1023) / 1024.0f;
  const float magnitude = exponent == 0 ? 0.0f : std::ldexp(1.0f + mantissa, exponent - 15);
  return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

TEST_F(ScreenQuadsTest, ASpriteFieldHoldsSixCornersOfEachRandomlyPlacedSprite) {
  // A fixed seed makes the random placement repeatable, so the spread check at the end does not
  // depend on luck.
  SimdRandom::SetSeed(77);
  SpriteField field;
  constexpr uint32_t kSprites = 40;
  ASSERT_TRUE(CreateSpriteField(&field, device, kSprites));
  EXPECT_TRUE(field.ready);
  // Sprites are drawn without indices, so each takes two full triangles: 40 * 6 = 240 vertices.
  EXPECT_EQ(field.vertexCount, kSprites * 6);
  ASSERT_NE(field.layout, nullptr);
  // Four half floats, three floats and four floats: 8 + 12 + 16 = 36 bytes.
  EXPECT_EQ(field.layout->Stride(), 36u);
  ASSERT_EQ(field.layout->ElementCount(), 3u);
  EXPECT_EQ(field.layout->GetElement(0).format, uint32_t{o3dFormat_R16G16B16A16f_In16});
  EXPECT_EQ(field.layout->GetElement(1).format, uint32_t{o3dFormat_R32G32B32f_In32});
  EXPECT_EQ(field.layout->GetElement(2).format, uint32_t{o3dFormat_R32G32B32A32f_In32});
  ASSERT_NE(field.vertices, nullptr);
  EXPECT_EQ(field.vertices->Count(), kSprites * 6);
  const uint64_t charged = field.vertexCharge.Amount();
  EXPECT_GT(charged, 0u);

  // The vertices as the field fills them.
  std::vector<SpriteVertex> vertices(kSprites * 6);
  EXPECT_EQ(FillSpriteVertices(vertices.data(), kSprites), kSprites * 6);
  // Both bounds start far outside the cube, so the first sprite replaces them.
  float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
  for (uint32_t s = 0; s < kSprites; ++s) {
    SCOPED_TRACE(s);
    for (uint32_t c = 0; c < 6; ++c) {
      const SpriteVertex& v = vertices[s * 6 + c];
      // Compared bit for bit with the sprite's first corner, which lets the range check below read
      // the centre from that corner alone.
      EXPECT_EQ(std::memcmp(v.centre, vertices[s * 6].centre, sizeof(v.centre)), 0) << "one centre a sprite";
      EXPECT_EQ(v.up[0], 0.0f);
      EXPECT_EQ(v.up[1], 1.0f);
      EXPECT_EQ(v.up[2], 0.0f);
      EXPECT_EQ(std::memcmp(v.corner, SpriteField::kCorners[c], sizeof(v.corner)), 0);
    }
    for (int i = 0; i < 3; ++i) {
      const float x = HalfValue(vertices[s * 6].centre[i]);
      EXPECT_GE(x, -1000.0f);
      EXPECT_LE(x, 1000.0f);
      low[i] = std::min(low[i], x);
      high[i] = std::max(high[i], x);
    }
  }
  // The cube is 2000 wide on each axis, so 40 sprites have to cover more than a quarter of it;
  // centres bunched around one point would fail.
  for (int i = 0; i < 3; ++i) EXPECT_GT(high[i] - low[i], 500.0f) << "spread through the cube, axis " << i;

  // Made again: the first buffer goes first (no double charge); no sprites
  // or no device: nothing, not ready.
  o3dVertexBuffer* first = field.vertices;
  first->AddRef();
  ASSERT_TRUE(CreateSpriteField(&field, device, kSprites));
  EXPECT_EQ(first->RefCount(), 1);
  first->Release();
  EXPECT_EQ(field.vertexCharge.Amount(), charged);
  // A failed creation still drops what the field held before: the buffer pointer is null and the
  // charge is back to 0.
  EXPECT_FALSE(CreateSpriteField(&field, device, 0));
  EXPECT_FALSE(field.ready);
  EXPECT_EQ(field.vertices, nullptr);
  EXPECT_EQ(field.vertexCharge.Amount(), 0u);
  EXPECT_FALSE(CreateSpriteField(&field, nullptr, kSprites));
}

TEST_F(ScreenQuadsTest, InstanceLayoutHasThreeElementsOnStreamTwo) {
  InstanceQuadLayout layout;
  ASSERT_TRUE(CreateInstanceQuadLayout(&layout, device));
  ASSERT_EQ(layout.layout->ElementCount(), 3u);
  // The unit quad's layout uses stream 1, so the two layouts do not compete for a stream.
  EXPECT_EQ(layout.layout->Stream(), 2u);
  const char* names[] = {"POSITIONSCALE", "PACKEDROTATION", "TEXSCALEOFFSET"};
  const uint32_t formats[] = {o3dFormat_R32G32B32A32f_In32, o3dFormat_R16G16B16A16sn_In16,
                              o3dFormat_R32G32B32A32f_In32};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(layout.layout->GetElement(i).semantic, names[i]);
    EXPECT_EQ(layout.layout->GetElement(i).format, formats[i]);
    EXPECT_EQ(layout.layout->GetElement(i).semanticIndex, 0u);
  }
  EXPECT_GT(layout.perItemCharge.Amount(), 0u);
}

TEST_F(ScreenQuadsTest, TargetHolderBindsAndUnbindsItsSurfaces) {
  RenderTargetHolder holder;
  // The last argument asks for a depth surface; the second holder below passes false and has none.
  ASSERT_TRUE(holder.Create(device, o3dFormat_R8G8B8A8un_In8, 64, 32, 1, true));
  ASSERT_NE(holder.Texture(), nullptr);
  EXPECT_EQ(holder.Texture()->Width(), 64u);
  ASSERT_NE(holder.Depth(), nullptr);
  EXPECT_EQ(holder.Depth()->Format(), 87u);
  EXPECT_GT(holder.TextureCharge().Amount(), 0u);
  EXPECT_GT(holder.DepthCharge().Amount(), 0u);

  EXPECT_EQ(holder.Bind(context, 0), holder.Surface());
  EXPECT_TRUE(holder.IsBound());
  EXPECT_EQ(context->GetRenderTarget(0), holder.Surface());
  // For slot 0 Unbind clears only the holder's own flag and leaves the context alone. Any caller
  // that wants the slot empty must clear it, as this test does further down; slot 2, in contrast,
  // is emptied by Unbind.
  holder.Unbind(context, 0);  // slot 0 stays bound
  EXPECT_FALSE(holder.IsBound());
  EXPECT_EQ(context->GetRenderTarget(0), holder.Surface());

  RenderTargetHolder second;
  ASSERT_TRUE(second.Create(device, o3dFormat_R8G8B8A8un_In8, 8, 8, 1, false));
  EXPECT_EQ(second.Depth(), nullptr);
  second.Bind(context, 2);
  EXPECT_EQ(context->GetRenderTarget(2), second.Surface());
  second.Unbind(context, 2);
  EXPECT_EQ(context->GetRenderTarget(2), nullptr);
  // Slot 0 still refers to the first holder's surface, so the context is cleared before that
  // holder releases it.
  context->SetRenderTarget(0, nullptr);
  context->SetDepthStencil(nullptr);

  holder.Release();
  EXPECT_EQ(holder.Texture(), nullptr);
  EXPECT_EQ(holder.Surface(), nullptr);
  EXPECT_EQ(holder.Depth(), nullptr);
}

}  // namespace
