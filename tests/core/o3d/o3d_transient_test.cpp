// Transient geometry: the vertex ring with its spare, the index rings, the
// one-off buffer for very large requests, their map types and the bindings
// the locks leave for the next draw.
#include <cstring>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"

namespace o3d_test {
namespace {

constexpr uint32_t kMiB = 1u << 20;

class TransientTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    if (HasFatalFailure()) return;
    decl20 = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}, {o3dFormat_R32G32f_In32, "TEXCOORD", 0}});
    decl16 = Declaration({{o3dFormat_R32G32B32A32f_In32, "POSITION", 0}});
  }
  // Locks and unlocks; answers the byte offset the slot was bound at (or -1)
  // and the map type the lock used.
  struct Lock {
    int64_t offset;
    std::string map;
  };
  Lock Vertices(uint32_t slot, o3dVertexDeclaration* decl, uint32_t count) {
    const uint64_t mark = recorder.Mark();
    void* p = context->LockTransientVertices(slot, decl, count);
    if (p == nullptr) return {-1, ""};
    context->UnlockTransientVertices(slot);
    const auto maps = recorder.Texts(mark, {sd3d::Call::Map});
    return {context->GetStream(slot).byteOffset, maps.empty() ? "" : maps.back()};
  }
  static std::string MapType(const std::string& text) {
    return text.substr(text.rfind(", ") + 2, text.size() - text.rfind(", ") - 3);
  }
  std::vector<std::string> Creations(uint64_t mark) { return recorder.Texts(mark, {sd3d::Call::CreateBuffer}); }

  o3dVertexDeclaration* decl20 = nullptr;
  o3dVertexDeclaration* decl16 = nullptr;
};

TEST_F(TransientTest, FirstLockMakesTwoRingBuffersAndLaterLocksAppend) {
  ASSERT_EQ(decl20->Stride(), 20u);
  const uint64_t mark = recorder.Mark();
  const Lock first = Vertices(0, decl20, 100);
  EXPECT_EQ(first.offset, 0);
  EXPECT_EQ(MapType(first.map), "WRITE_DISCARD");
  EXPECT_EQ(Creations(mark).size(), 2u);
  EXPECT_EQ(context->VertexRingCapacity(), kMiB);
  const Lock second = Vertices(1, decl20, 100);
  EXPECT_EQ(second.offset, 2000);
  EXPECT_EQ(MapType(second.map), "WRITE_NO_OVERWRITE");
  EXPECT_EQ(context->GetStream(0).holder, context->GetStream(1).holder);
  // The slot of a 3-vertex request keeps a 16-byte-rounded reservation.
  EXPECT_EQ(Vertices(2, decl20, 3).offset, 4000);
  EXPECT_EQ(context->VertexRingPosition(), 4064u);
}

TEST_F(TransientTest, RingGrowsForLargeRequestsAndHugeOnesGoAlone) {
  struct Case {
    const char* name;
    uint32_t bytes;
    uint32_t ringAfter;
    uint32_t oneOffBytes;  // 0: the request lands in the ring
  };
  const Case cases[] = {
      {"300 KiB regrows a 1 MiB ring", 300 * 1024, 2 * kMiB, 0},
      {"just under 4 MiB stays in the ring", 4 * kMiB - 16, 16 * kMiB, 0},
      {"exactly 4 MiB is a one-off", 4 * kMiB, 0, 4 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context->ReleaseTransientBuffers();
    ASSERT_NE(Vertices(0, decl16, 1).offset, -1);  // makes the first rings if needed
    const uint32_t before = context->VertexRingCapacity();
    const uint64_t mark = recorder.Mark();
    const Lock l = Vertices(1, decl16, c.bytes / 16);
    ASSERT_NE(l.offset, -1);
    EXPECT_EQ(MapType(l.map), "WRITE_DISCARD");
    EXPECT_EQ(l.offset, 0);
    const auto made = Creations(mark);
    if (c.oneOffBytes != 0) {
      ASSERT_EQ(made.size(), 1u);
      EXPECT_NE(made[0].find(std::to_string(c.oneOffBytes)), std::string::npos) << made[0];
      EXPECT_EQ(context->VertexRingCapacity(), before);
      EXPECT_NE(context->GetStream(1).holder, context->GetStream(0).holder);
    } else {
      EXPECT_EQ(made.size(), 2u);
      EXPECT_EQ(context->VertexRingCapacity(), std::max(before, c.ringAfter));
    }
  }
}

TEST_F(TransientTest, WrappingSwapsToTheSpareUnlessASlotStillHoldsIt) {
  const uint32_t quarter = kMiB / 4 / 16;             // 256 KiB of 16-byte vertices
  ASSERT_EQ(Vertices(0, decl16, quarter).offset, 0);  // slot 0 keeps buffer A
  o3dBufferHolder* a = context->GetStream(0).holder;
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Vertices(1, decl16, quarter).offset, i * 256 * 1024);
  // The ring is full: the spare B is free, so it becomes current.
  const Lock wrapped = Vertices(1, decl16, quarter);
  EXPECT_EQ(wrapped.offset, 0);
  EXPECT_EQ(MapType(wrapped.map), "WRITE_DISCARD");
  EXPECT_NE(context->GetStream(1).holder, a);
  EXPECT_EQ(context->VertexRingCapacity(), kMiB);
  for (int i = 1; i < 4; ++i) Vertices(1, decl16, quarter);
  // Full again, and slot 0 still reads A: the ring grows instead of swapping.
  const uint64_t mark = recorder.Mark();
  const Lock grown = Vertices(1, decl16, quarter);
  EXPECT_EQ(grown.offset, 0);
  EXPECT_EQ(context->VertexRingCapacity(), 2 * kMiB);
  EXPECT_EQ(Creations(mark).size(), 2u);
  EXPECT_EQ(context->GetStream(0).holder, a);  // still alive for its slot
  EXPECT_EQ(a->refs, 1);
}

TEST_F(TransientTest, IndexRingsAdvanceByWhatWasWrittenRoundedToEight) {
  const uint64_t mark = recorder.Mark();
  uint16_t* p = static_cast<uint16_t*>(context->LockTransientIndices(o3dFormat_R16u_In16, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(context->IndexRingCapacity(0), 1048576u);
  EXPECT_EQ(context->IndexBase(), 0u);
  ASSERT_EQ(Creations(mark).size(), 1u);
  EXPECT_NE(Creations(mark)[0].find(std::to_string(1048576 * 2)), std::string::npos) << Creations(mark)[0];
  context->UnlockTransientIndices(10);
  EXPECT_EQ(context->IndexRingPosition(0), 16u);
  // A lock without unlock does not advance: the next lock gets the same space.
  ASSERT_NE(context->LockTransientIndices(o3dFormat_R16u_In16, 3), nullptr);
  EXPECT_EQ(context->IndexBase(), 16u);
  context->UnlockTransientIndices(0);
  ASSERT_NE(context->LockTransientIndices(o3dFormat_R16u_In16, 3), nullptr);
  EXPECT_EQ(context->IndexBase(), 16u);
  // More written than locked advances by the locked count only.
  context->UnlockTransientIndices(1000);
  EXPECT_EQ(context->IndexRingPosition(0), 24u);
  // The 32-bit ring is separate.
  ASSERT_NE(context->LockTransientIndices(o3dFormat_R32u_In32, 5), nullptr);
  EXPECT_EQ(context->IndexBase(), 0u);
  context->UnlockTransientIndices(5);
  EXPECT_EQ(context->IndexRingPosition(1), 8u);
  EXPECT_EQ(context->IndexRingPosition(0), 24u);
  const auto maps = recorder.Texts(mark, {sd3d::Call::Map});
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_EQ(MapType(maps[0]), "WRITE_DISCARD");
  EXPECT_EQ(MapType(maps[1]), "WRITE_NO_OVERWRITE");
  EXPECT_EQ(MapType(maps[3]), "WRITE_DISCARD");
  // The end of the frame lets go of the transient index binding.
  context->ReleaseTransientBuffers();
  EXPECT_EQ(context->IndexHolder(), nullptr);
}

TEST_F(TransientTest, OversizedAndFailedRequestsLeaveNothingBound) {
  // Sizes far beyond the rings are refused before anything is made.
  const uint64_t mark = recorder.Mark();
  EXPECT_EQ(context->LockTransientVertices(0, decl20, 200000000u), nullptr);  // 4 GB
  EXPECT_EQ(context->LockTransientIndices(o3dFormat_R32u_In32, 0x80000000u), nullptr);
  EXPECT_EQ(context->LockTransientIndices(o3dFormat_R16u_In16, 0x40000000u), nullptr);  // its ring would be 8 GiB
  EXPECT_EQ(context->LockTransientVertices(16, decl20, 1), nullptr);
  EXPECT_TRUE(Creations(mark).empty());
  EXPECT_EQ(context->GetStream(0).holder, nullptr);
  EXPECT_EQ(context->IndexHolder(), nullptr);

  struct Fault {
    const char* name;
    sd3d::Call call;
    uint32_t skip;
  };
  const Fault faults[] = {{"first ring buffer", sd3d::Call::CreateBuffer, 0},
                          {"second ring buffer", sd3d::Call::CreateBuffer, 1},
                          {"map", sd3d::Call::Map, 0}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    Reports().clear();
    recorder.FailNext(f.call, 1, sd3d::kErrorInvalidCall, f.skip);
    EXPECT_EQ(context->LockTransientVertices(0, decl20, 10), nullptr);
    EXPECT_EQ(context->GetStream(0).holder, nullptr);
    EXPECT_EQ(context->GetStream(0).declaration, nullptr);
    EXPECT_EQ(context->VertexRingCapacity(), 0u);
    EXPECT_FALSE(Reports().empty());
  }
  // After the faults the ring works again.
  EXPECT_EQ(Vertices(0, decl20, 10).offset, 0);
}

TEST_F(TransientTest, TransientVerticesAndIndicesFeedTheNextDraw) {
  o3dShader* vs = Shader(1, 0, {{"POSITION0", 1, 0, 3}});
  context->SetVertexShader(vs);
  context->SetPixelShader(Shader(2, 1, {}));
  Vertices(0, decl20, 7);  // something ahead in the ring
  float* v = static_cast<float*>(context->LockTransientVertices(0, decl20, 3));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 15; ++i) v[i] = static_cast<float>(i);
  context->UnlockTransientVertices(0);
  uint32_t* idx = static_cast<uint32_t*>(context->LockTransientIndices(o3dFormat_R32u_In32, 3));
  ASSERT_NE(idx, nullptr);
  idx[0] = 0, idx[1] = 1, idx[2] = 2;
  context->UnlockTransientIndices(3);
  context->DrawIndexedPrimitive(4, 1, 0, 3, 0, 0);
  const sd3d::PipelineBindings& b = D3DContext()->Bindings();
  ASSERT_NE(b.vertexBuffers[0], nullptr);
  EXPECT_EQ(b.offsets[0], 144u);  // 7 x 20 rounded to 16
  EXPECT_EQ(b.strides[0], 20u);
  float first[15];
  std::memcpy(first, b.vertexBuffers[0]->Bytes() + 144, sizeof(first));
  EXPECT_EQ(first[14], 14.0f);
  ASSERT_NE(b.indexBuffer, nullptr);
  uint32_t written[3];
  std::memcpy(written, b.indexBuffer->Bytes(), sizeof(written));
  EXPECT_EQ(written[2], 2u);
  const auto draws = recorder.Texts(0, {sd3d::Call::DrawIndexed});
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back(), "DrawIndexed(3, 0, 0)");
}

}  // namespace
}  // namespace o3d_test
