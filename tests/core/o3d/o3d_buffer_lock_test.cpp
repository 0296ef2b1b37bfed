// Locks of vertex and index buffers: direct maps of dynamic buffers, staging
// copies of default ones (what is copied in and back), and the refusals.
#include <cstring>

#include "o3d_draw_fixture.h"
#include "platform/d3d11/sd3d_resource.h"

namespace o3d_test {
namespace {

class BufferLockTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    if (HasFatalFailure()) return;
    decl = Declaration({{o3dFormat_R32G32B32f_In32, "POSITION", 0}});  // 12 bytes
  }
  o3dVertexBuffer* Vertices(uint16_t usage, uint32_t count = 32) {
    o3dVertexBuffer* b = Keep(device->CreateVertexBuffer(decl, count, usage));
    EXPECT_TRUE(b->EnsureResource());
    return b;
  }
  static uint8_t* Bytes(o3dStreamBuffer* b) { return b->Holder()->buffer->Bytes(); }
  std::vector<std::string> Calls(uint64_t mark) {
    return recorder.Texts(
        mark, {sd3d::Call::CreateBuffer, sd3d::Call::CopyResource, sd3d::Call::CopySubresourceRegion, sd3d::Call::Map});
  }
  static std::string MapType(const std::string& text) {
    return text.substr(text.rfind(", ") + 2, text.size() - text.rfind(", ") - 3);
  }

  o3dVertexDeclaration* decl = nullptr;
};

TEST_F(BufferLockTest, DefaultBufferLocksThroughAStagingCopyOfTheRange) {
  o3dVertexBuffer* b = Vertices(0);
  // The first lock of a buffer has nothing worth reading: no copy in.
  uint64_t mark = recorder.Mark();
  ASSERT_NE(b->Lock(10, 10, 2), nullptr);
  o3dStreamBuffer::Unlock(b, 0);
  EXPECT_TRUE(recorder.Texts(mark, {sd3d::Call::CopySubresourceRegion, sd3d::Call::CopyResource}).empty());
  std::memset(Bytes(b), 0x11, 32 * 12);
  mark = recorder.Mark();
  uint8_t* p = static_cast<uint8_t*>(b->Lock(10, 10, 2));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(b->IsLocked());
  EXPECT_EQ(p[0], 0x11);  // the range was copied into the staging copy
  std::memset(p, 0x22, 10 * 12);
  o3dStreamBuffer::Unlock(b, 5);
  EXPECT_FALSE(b->IsLocked());
  const auto calls = Calls(mark);
  ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
  EXPECT_NE(calls[1].find(", 120 0 0, buffer#"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find(", 120 0 0 - 240 1 1)"), std::string::npos) << calls[1];
  EXPECT_EQ(MapType(calls[2]), "WRITE");
  EXPECT_NE(calls[3].find(", 120 0 0 - 180 1 1)"), std::string::npos) << calls[3];  // five vertices back
  const uint8_t* bytes = Bytes(b);
  EXPECT_EQ(bytes[119], 0x11);
  EXPECT_EQ(bytes[120], 0x22);
  EXPECT_EQ(bytes[179], 0x22);
  EXPECT_EQ(bytes[180], 0x11);  // written but not kept
}

TEST_F(BufferLockTest, UnlockCountsDecideWhatIsKept) {
  struct Case {
    const char* name;
    uint32_t written;
    uint8_t lastByte;  // byte 239, the end of the locked range
    uint8_t firstByte;
  };
  const Case cases[] = {
      {"all", 0xFFFFFFFFu, 0x22, 0x22},
      {"more than locked", 1000, 0x22, 0x22},
      {"nothing", 0, 0x11, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3dVertexBuffer* b = Vertices(0);
    ASSERT_NE(b->Lock(0, 1, 3), nullptr);
    o3dStreamBuffer::Unlock(b, 0);
    std::memset(Bytes(b), 0x11, 32 * 12);
    uint8_t* p = static_cast<uint8_t*>(b->Lock(10, 10, 1));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x22, 10 * 12);
    o3dStreamBuffer::Unlock(b, c.written);
    EXPECT_EQ(Bytes(b)[120], c.firstByte);
    EXPECT_EQ(Bytes(b)[239], c.lastByte);
    EXPECT_EQ(Bytes(b)[240], 0x11);
  }
}

TEST_F(BufferLockTest, DynamicBuffersDiscardOnTheFirstNoOverwriteLock) {
  o3dVertexBuffer* b = Vertices(kO3dBufferDynamic);
  const uint64_t mark = recorder.Mark();
  ASSERT_NE(b->Lock(0, 4, 4), nullptr);
  o3dStreamBuffer::Unlock(b, 4);
  ASSERT_NE(b->Lock(4, 4, 4), nullptr);
  o3dStreamBuffer::Unlock(b, 4);
  const auto calls = Calls(mark);
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);  // no staging copy
  EXPECT_EQ(MapType(calls[0]), "WRITE_DISCARD");
  EXPECT_EQ(MapType(calls[1]), "WRITE_NO_OVERWRITE");
}

TEST_F(BufferLockTest, DiscardOfADefaultBufferCopiesNothingIn) {
  o3dIndexBuffer* b = Keep(device->CreateIndexBuffer(o3dFormat_R16u_In16, 64, 0));
  const uint64_t mark = recorder.Mark();
  ASSERT_NE(b->Lock(0, 64, 3), nullptr);  // creates the buffer on the way
  o3dStreamBuffer::Unlock(b, 64);
  const auto calls = Calls(mark);
  ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("CreateBuffer", 0), 0u);  // the index buffer
  EXPECT_EQ(calls[1].rfind("CreateBuffer", 0), 0u);  // its staging copy
  EXPECT_EQ(MapType(calls[2]), "WRITE");
  EXPECT_EQ(calls[3].rfind("CopyResource", 0), 0u);  // the whole buffer back
}

TEST_F(BufferLockTest, RefusedLocksLeaveNothingBehind) {
  o3dVertexBuffer* b = Vertices(0);
  o3dVertexBuffer* dynamic = Vertices(kO3dBufferDynamic);
  struct Case {
    const char* name;
    o3dVertexBuffer* buffer;
    uint32_t first, count, mode;
  };
  const Case cases[] = {
      {"past the end", b, 30, 3, 2}, {"count overflowing", b, 1, 0xFFFFFFFFu, 2},    {"empty", b, 0, 0, 2},
      {"unknown mode", b, 0, 1, 5},  {"reading a dynamic buffer", dynamic, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t mark = recorder.Mark();
    EXPECT_EQ(c.buffer->Lock(c.first, c.count, c.mode), nullptr);
    EXPECT_FALSE(c.buffer->IsLocked());
    EXPECT_TRUE(Calls(mark).empty());
  }
  // A locked buffer is not locked again (its staging copy is not lost).
  ASSERT_NE(b->Lock(0, 4, 2), nullptr);
  const uint32_t live = recorder.LiveObjects();
  EXPECT_EQ(b->Lock(0, 4, 2), nullptr);
  EXPECT_EQ(recorder.LiveObjects(), live);
  o3dStreamBuffer::Unlock(b, 0);
  EXPECT_EQ(recorder.LiveObjects(), live - 1);  // the staging copy went
  // Failed staging creation and failed map: null, nothing kept.
  recorder.FailNext(sd3d::Call::CreateBuffer, 1, sd3d::kErrorInvalidCall);
  EXPECT_EQ(b->Lock(0, 4, 2), nullptr);
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kErrorInvalidCall);
  EXPECT_EQ(b->Lock(0, 4, 2), nullptr);
  EXPECT_FALSE(b->IsLocked());
  EXPECT_EQ(recorder.LiveObjects(), live - 1);
  // A buffer destroyed while locked lets its staging copy go.
  o3dVertexBuffer* doomed = device->CreateVertexBuffer(decl, 4, 0);
  ASSERT_NE(doomed->Lock(0, 4, 2), nullptr);
  doomed->Release();
}

}  // namespace
}  // namespace o3d_test
