// The glyph batch on the recording device: room in steps of 64, the glyph
// and row records, glyphs beyond the room dropped, a buffer that cannot
// grow, End, Clear and submission, and the draw of what was written.
#include "game/galaxymap/glyph_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/material_test_support.h"

namespace glyph_batch_test {
namespace {

// Checks a batch that collects glyph records between Begin and End and later draws them through an
// item renderer. Each test starts from the fixture's vertex declaration, opens a batch, adds
// glyphs singly or as rows, and looks at the counters or reads the buffer's bytes back from the
// recording device. Count and Mapped follow the open mapping, while Written still answers after
// End, so the order Begin, add, End, then read matters. Half turns the 16-bit floats of a record
// back into floats, so sizes and texture rectangles can be compared as plain numbers.
float Half(uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const float mantissa = static_cast<float>(h & 0x3FF);
  // Exponent 0 has no implied leading 1; otherwise the bias is 15. For example 0x4900 has exponent
  // 18 and mantissa 256, which gives 1.25 × 2^3 = 10.
  const float magnitude =
      exponent == 0 ? mantissa * std::ldexp(1.0f, -24) : std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15);
  return (h & 0x8000) != 0 ? -magnitude : magnitude;
}

// Adds the glyph vertex declaration to the material fixture, together with helpers that build a
// batch and read its records back.
class GlyphBatchTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    // The elements must match GlyphRecord field by field: 12 + 12 + 4 + 4 + 8 + 4 = 44 bytes, the
    // element size the first test expects of the buffer.
    const o3dVertexElement glyph[] = {
        {o3dFormat_R32G32B32f_In32, "position", 0},    {o3dFormat_R32G32B32f_In32, "position", 1},
        {o3dFormat_B8G8R8A8un_In32, "color", 0},       {o3dFormat_R16G16f_In16, "texcoord", 0},
        {o3dFormat_R16G16B16A16f_In16, "texcoord", 1}, {o3dFormat_R32u_In32, "texcoord", 2}};
    declaration = device->GetVertexDeclaration(glyph, 6, 0, sizeof(GlyphRecord));
    ASSERT_NE(declaration, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, so the pointer may still be null. The
    // reference is given back before the base fixture goes.
    if (declaration != nullptr) declaration->Release();
    MaterialTest::TearDown();
  }
  // A batch with the owner's declaration and 12 x 18 cells.
  std::unique_ptr<GlyphBatch> Batch(ItemFragmentRenderer* renderer = nullptr) {
    auto batch = std::make_unique<GlyphBatch>(renderer, FragmentMaterialHandle());
    batch->SetDeclaration(declaration);
    batch->SetCellSize(12.0f, 18.0f);
    return batch;
  }
  // The first glyphs of a batch's buffer as the device holds them.
  static std::vector<GlyphRecord> Read(const GlyphBatch& batch, uint32_t count) {
    std::vector<GlyphRecord> out;
    // Without a buffer the result is empty, so callers assert the size before they index. The
    // count is not checked against the buffer's room; it must not exceed Capacity.
    const o3dBufferHolder* holder = batch.Buffer() != nullptr ? batch.Buffer()->Holder() : nullptr;
    if (holder == nullptr || holder->buffer == nullptr) return out;
    const auto* p = reinterpret_cast<const GlyphRecord*>(holder->buffer->Bytes());
    out.assign(p, p + count);
    return out;
  }
  o3dVertexDeclaration* declaration = nullptr;
};

TEST_F(GlyphBatchTest, BeginMakesRoomInStepsOf64AndKeepsABufferThatIsLargeEnough) {
  struct Step {
    uint32_t glyphs;
    uint32_t capacity;
  };
  // Begin 100 makes 128; 64 then fits; 129 grows to 192; 1 keeps it.
  const Step steps[] = {{100, 128}, {64, 128}, {129, 192}, {1, 192}};
  // One batch goes through all the steps, so each capacity depends on the one before: the last
  // step asks for 1 and still finds 192.
  auto batch = Batch();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.glyphs);
    batch->Begin(device, s.glyphs);
    EXPECT_EQ(batch->Capacity(), s.capacity);
    EXPECT_TRUE(batch->Mapped());
    EXPECT_EQ(batch->Count(), 0);
    batch->End();
    // -1 means that no Begin is open, which differs from 0, an open batch without glyphs.
    EXPECT_EQ(batch->Count(), -1);
    EXPECT_FALSE(batch->Mapped());
  }
  // The first batch has already grown to 192, so the exact multiple needs one that has no buffer
  // yet.
  auto fresh = Batch();
  fresh->Begin(device, 64);
  EXPECT_EQ(fresh->Capacity(), 64u) << "64 is already a multiple";
  fresh->End();
  EXPECT_EQ(fresh->Buffer()->ElementSize(), 44u);
}

TEST_F(GlyphBatchTest, GlyphsAndRowsAreWrittenWithTheirColourSizeAndTextureRectangle) {
  auto batch = Batch();
  batch->Begin(device, 4);
  batch->AddGlyph(oVector4(1, 2, 3, 1), oVector4(-1, 0, 0.5f, 0), oVector4(1, 0, -1, 2), 8.0f, 16.0f, 0.5f, 77);
  // The row adds three records, so together with the single glyph the count is 4.
  batch->AddGlyphRow(oVector4(4, 5, 6, 1), oVector4(0, 0, 0, 0), oVector4(0.5f, 0.5f, 0.5f, 1), 3, 20.0f, 10, 2, 1, 99);
  EXPECT_EQ(batch->Count(), 4);
  batch->End();
  // End sets Count back to -1; Written keeps the number for the draw.
  EXPECT_EQ(batch->Written(), 4u);
  const std::vector<GlyphRecord> g = Read(*batch, 4);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].position[2], 3.0f);
  EXPECT_EQ(g[0].offset[0], -1.0f);
  // B, G, R, A: round(min(c, 1) × 127 + 127).
  EXPECT_EQ(g[0].colour[0], 0) << "blue -1";
  EXPECT_EQ(g[0].colour[1], 127) << "green 0";
  EXPECT_EQ(g[0].colour[2], 254) << "red 1";
  EXPECT_EQ(g[0].colour[3], 254) << "alpha 2 is taken as 1";
  EXPECT_EQ(Half(g[0].size[0]), 8.0f);
  EXPECT_EQ(Half(g[0].size[1]), 16.0f);
  // Halves hold these small whole numbers exactly, so the comparison needs no tolerance.
  const float glyphRect[4] = {1.0f, 12.0f, 0.0f, 6.0f};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Half(g[0].textureRect[k]), glyphRect[k]) << k;
  EXPECT_EQ(g[0].value, 77u);
  // The three glyphs of the row share one rectangle; they are told apart by the second size
  // component, which runs 10, 11, 12.
  const float rowRect[4] = {8.0f, 12.0f, 30.0f, 27.0f};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const GlyphRecord& r = g[1 + k];
    EXPECT_EQ(r.position[0], 4.0f);
    // The half matters: cutting off the fraction would give 190.
    EXPECT_EQ(r.colour[2], 191) << "0.5 × 127 + 127 = 190.5, rounded";
    EXPECT_EQ(Half(r.size[0]), 20.0f);
    EXPECT_EQ(Half(r.size[1]), 10.0f + k) << "first index + k";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Half(r.textureRect[c]), rowRect[c]) << c;
    EXPECT_EQ(r.value, 99u);
  }
}

TEST_F(GlyphBatchTest, GlyphsBeyondTheRoomOfTheLastBeginAreDropped) {
  auto batch = Batch();
  batch->Begin(device, 60);
  ASSERT_EQ(batch->Capacity(), 64u);
  // The limit is the capacity, not the request: glyphs 60 to 63 go beyond the 60 asked for and are
  // still taken, while 64 to 69 are dropped.
  for (uint32_t i = 0; i < 70; ++i) {
    batch->AddGlyph(oVector4(static_cast<float>(i), 0, 0, 1), oVector4::Zero(), oVector4(1, 1, 1, 1), 1, 1, 1, i);
  }
  EXPECT_EQ(batch->Count(), 64) << "the buffer's room, not past it";
  batch->AddGlyphRow(oVector4::Zero(), oVector4::Zero(), oVector4(1, 1, 1, 1), 5, 1.0f, 0, 0, 0, 1000);
  EXPECT_EQ(batch->Count(), 64) << "a row past the room is dropped too";
  batch->End();
  const std::vector<GlyphRecord> g = Read(*batch, 64);
  ASSERT_EQ(g.size(), 64u);
  // Each glyph's value is its index, so a later write over the last slot would show here.
  EXPECT_EQ(g[63].value, 63u) << "the last glyph that fitted is intact";

  // A row that starts inside the room keeps the glyphs that fit.
  batch->Begin(device, 64);
  for (uint32_t i = 0; i < 62; ++i) batch->AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, i);
  // With 62 of 64 slots taken, two of the row's five glyphs fit and three are dropped.
  batch->AddGlyphRow(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 5, 1.0f, 0, 0, 0, 500);
  EXPECT_EQ(batch->Count(), 64);
  batch->End();
}

TEST_F(GlyphBatchTest, WithoutAMappingNothingIsWrittenAndABufferThatCannotGrowIsKept) {
  auto batch = Batch();
  batch->AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, 1);
  EXPECT_EQ(batch->Count(), -1) << "before any Begin";
  batch->Begin(device, 10);
  batch->End();
  batch->AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, 1);
  EXPECT_EQ(batch->Count(), -1) << "after End";
  // Held to compare identity after the failed growth, since an equal capacity alone would not
  // prove that the buffer is the same one.
  o3dVertexBuffer* kept = batch->Buffer();

  // Growing needs a device buffer that cannot be made: the old one stays,
  // mapped, and takes what fits.
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  batch->Begin(device, 200);
  EXPECT_EQ(batch->Buffer(), kept);
  EXPECT_EQ(batch->Capacity(), 64u);
  // The request is recorded although the room stayed at 64, so the two numbers can differ and
  // writing must go by the capacity.
  EXPECT_EQ(batch->Requested(), 200u);
  for (int i = 0; i < 100; ++i) batch->AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, 1);
  EXPECT_EQ(batch->Count(), 64);
  batch->End();

  // No declaration from the owner: no buffer, nothing written.
  GlyphBatch bare(nullptr, FragmentMaterialHandle());
  bare.Begin(device, 8);
  EXPECT_EQ(bare.Buffer(), nullptr);
  bare.AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, 1);
  // Begin sets the count to 0 even without a buffer; it stays there because AddGlyph has nowhere
  // to write.
  EXPECT_EQ(bare.Count(), 0);
  bare.End();
}

TEST_F(GlyphBatchTest, ItIsSubmittedWhileTheLastBeginAskedForGlyphsAndDrawsWhatWasWritten) {
  ItemFragmentRenderer renderer(manager.get(), device);
  manager->AttachRendererToViews(&renderer);
  {
    // This block ends the batch, scene and camera before the renderer is detached and destroyed.
    RenderCamera camera;
    FragmentScene scene(manager.get(), nullptr, &camera);
    // Counts and then empties the node, so each check sees just the submissions since the last
    // one. 99 stands for a missing node and cannot pass for an expected 0 or 1.
    auto submitted = [&] {
      auto* node = static_cast<ItemFragmentRenderer::SceneNode*>(scene.RendererNode(renderer.slot));
      const uint32_t n = node != nullptr ? node->items.Count() : 99u;
      if (node != nullptr) node->items.Clear();
      return n;
    };
    auto batch = Batch(&renderer);
    batch->Submit(&scene);
    EXPECT_EQ(submitted(), 0u) << "no Begin yet";
    batch->Begin(device, 3);
    for (int i = 0; i < 3; ++i) batch->AddGlyph(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), 1, 1, 1, 1);
    batch->End();
    batch->Submit(&scene);
    // The batch goes in as one item, however many glyphs it holds.
    EXPECT_EQ(submitted(), 1u);
    EXPECT_EQ(batch->sortKey, 0xFFFFFFFFu);

    RenderContext drawing(manager.get(), device, true, 0);
    // The mark limits the search to calls recorded from here on.
    const uint64_t mark = recorder.Mark();
    batch->BeginDraw(&drawing);
    batch->Draw(&drawing);
    batch->EndDraw(&drawing);
    const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::Draw});
    ASSERT_EQ(draws.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // other arguments open.
    EXPECT_EQ(draws[0].rfind("Draw(3, ", 0), 0u) << draws[0] << ": one vertex per glyph";

    batch->Clear();
    batch->Submit(&scene);
    EXPECT_EQ(submitted(), 0u) << "cleared";
    batch->Begin(device, 0);
    batch->End();
    batch->Submit(&scene);
    EXPECT_EQ(submitted(), 0u) << "a Begin for no glyphs";
  }
  manager->DetachRendererFromViews(&renderer);
}

}  // namespace
}  // namespace glyph_batch_test
