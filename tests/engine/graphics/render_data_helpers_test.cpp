// The small helpers that move render data each frame: attachment matrices
// into their slots, the packing of orientations, and instance uploads
// within a buffer's capacity.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/attachment_matrices.h"
#include "engine/graphics/instance_quad_record.h"
#include "engine/graphics/text_mesh_bounds.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace render_data_helpers_test {
namespace {

// An anchor with two fixed transforms. The own one moves only along x and the parent one only
// along y, so a combined matrix shows at a glance whether both took part.
class Source final : public TextMeshAnchor {
 public:
  Source(float ownX, float parentY) {
    own_.translation = oVector4(ownX, 0, 0, 1);
    parent_.translation = oVector4(0, parentY, 0, 1);
  }
  oMatrix44 OwnTransform() const override { return own_; }
  oMatrix44 ParentTransform() const override { return parent_; }

 private:
  oMatrix44 own_ = oMatrix44::Identity();
  oMatrix44 parent_ = oMatrix44::Identity();
};

TEST(AttachmentMatricesTest, ASlotCodeOutsideTheTablesWritesNothing) {
  oMatrix44 own[2], first[3 * 2], second[1];
  AttachmentMatrices matrices;
  // Each table is a pointer, a number of entries and the matrices per entry; the last two are the
  // bounds a slot code is checked against.
  matrices.tables[AttachmentMatrices::kOwnTable] = {own, 2, 1};
  matrices.tables[AttachmentMatrices::kFirstItemTable] = {first, 3, 2};
  matrices.tables[AttachmentMatrices::kSecondItemTable] = {second, 1, 1};
  struct Case {
    const char* what;
    uint32_t code;
    bool written;
    oMatrix44* at;
  };
  // Code takes table, entry and matrix. With two matrices per entry, entry 2 and matrix 1 land on
  // 2 * 2 + 1 = 5, the last element of first. The own table ignores the matrix part, so even 9 is
  // accepted there.
  const Case cases[] = {
      {"own table, entry 1", AttachmentMatrices::Code(0, 1, 0), true, &own[1]},
      {"own table reads no matrix index", AttachmentMatrices::Code(0, 0, 9), true, &own[0]},
      {"first item table, entry 2, matrix 1", AttachmentMatrices::Code(1, 2, 1), true, &first[5]},
      {"second item table", AttachmentMatrices::Code(2, 0, 0), true, &second[0]},
      {"table 3", AttachmentMatrices::Code(3, 0, 0), false, nullptr},
      {"an entry past the table", AttachmentMatrices::Code(1, 3, 0), false, nullptr},
      {"a matrix past the entry", AttachmentMatrices::Code(1, 0, 2), false, nullptr},
      {"an own entry past the table", AttachmentMatrices::Code(0, 2, 0), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (oMatrix44& m : own) m = oMatrix44::Identity();
    for (oMatrix44& m : first) m = oMatrix44::Identity();
    second[0] = oMatrix44::Identity();
    oMatrix44 marked = oMatrix44::Identity();
    // Identity matrices have a translation x of 0, so a 5 marks the slot that was written.
    marked.translation = oVector4(5, 6, 7, 1);
    EXPECT_EQ(matrices.WriteSlot(c.code, marked), c.written);
    int changed = 0;
    // Walks the storage of all three tables, so a write to a wrong slot is caught as well as a
    // missing one.
    for (oMatrix44* m :
         {&own[0], &own[1], &first[0], &first[1], &first[2], &first[3], &first[4], &first[5], &second[0]}) {
      if (m->translation.x() == 5.0f) {
        ++changed;
        EXPECT_EQ(m, c.at);
      }
    }
    EXPECT_EQ(changed, c.written ? 1 : 0);
  }

  // Update: the source carried by its parent.
  const Source source(2, 3);
  // Only the first pair can be written: the second names a table that does not exist and the third
  // has no source. Update skips both and returns the number written, here 1.
  const AttachmentMatrices::Pair pairs[] = {{&source, AttachmentMatrices::Code(2, 0, 0)},
                                            {&source, AttachmentMatrices::Code(7, 0, 0)},
                                            {nullptr, AttachmentMatrices::Code(0, 0, 0)}};
  EXPECT_EQ(matrices.Update(pairs, 3), 1u);
  EXPECT_EQ(second[0].translation.x(), 2.0f);
  EXPECT_EQ(second[0].translation.y(), 3.0f);
}

TEST(InstanceQuadRecordTest, OrientationComponentsPackToNearestSaturatedSixteenBitValues) {
  struct Case {
    float c;
    int16_t packed;
  };
  // Values are limited to -1..1, scaled by 32767 and rounded: 0.5 gives 16383.5, which becomes
  // 16384, and -0.5 mirrors it. The lowest result is -32767, not -32768, so both signs have the
  // same range.
  const Case cases[] = {{-1.2f, -32767}, {-1.0f, -32767}, {1.0f, 32767},  {1.5f, 32767},
                        {0.0f, 0},       {0.5f, 16384},   {-0.5f, -16384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(PackUnitComponent(c.c), c.packed);
  }
  int16_t q[4];
  PackQuaternion(oQuaternion::Identity(), q);
  EXPECT_EQ(std::vector<int16_t>(q, q + 4), (std::vector<int16_t>{0, 0, 0, 32767}));
}

class InstanceBufferTest : public o3d_test::DrawTest {};

TEST_F(InstanceBufferTest, AnUploadCopiesAtMostTheBuffersCapacity) {
  // The declared elements take 16 + 8 + 16 = 40 bytes. The stride has to equal the size of the
  // record, since Upload copies whole records into the buffer.
  o3dVertexDeclaration* layout = Declaration({{o3dFormat_R32G32B32A32f_In32, "POSITIONSCALE", 0},
                                              {o3dFormat_R16G16B16A16sn_In16, "PACKEDROTATION", 0},
                                              {o3dFormat_R32G32B32A32f_In32, "TEXSCALEOFFSET", 0}},
                                             2);
  ASSERT_EQ(layout->Stride(), sizeof(InstanceQuadRecord));
  o3dVertexBuffer* buffer = Keep(device->CreateVertexBuffer(layout, 4, 0));
  std::vector<InstanceQuadRecord> records(6);
  // Each record carries its index as its size, so reading 3 back from the fourth place proves that
  // the right record arrived there.
  for (size_t i = 0; i < records.size(); ++i) records[i].size = static_cast<float>(i);
  InstanceBuffer holder(buffer);
  // Six records into room for four still counts as success; the surplus is dropped and DrawCount
  // reports what fits.
  EXPECT_TRUE(holder.Upload(records.data(), 6));
  EXPECT_TRUE(holder.HasData());
  EXPECT_EQ(holder.DrawCount(), 4u) << "the buffer holds four";
  const auto* written = static_cast<const InstanceQuadRecord*>(buffer->Lock(0, 4, 0));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written[3].size, 3.0f);
  o3dStreamBuffer::Unlock(buffer, 0);
  // A smaller upload replaces the count rather than adding to it, so the two older records left
  // behind are not drawn.
  EXPECT_TRUE(holder.Upload(records.data(), 2));
  EXPECT_EQ(holder.DrawCount(), 2u);

  InstanceBuffer none(nullptr);
  EXPECT_FALSE(none.Upload(records.data(), 2));
  EXPECT_EQ(none.DrawCount(), 0u);
}

}  // namespace
}  // namespace render_data_helpers_test
