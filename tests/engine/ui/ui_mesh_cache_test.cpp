#include "engine/ui/ui_mesh_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// Small chunks: a granularity of 0x900 gives 1280 vertex and 1024 index bytes.
sui::MeshCacheParams Small(uint32_t limit, uint32_t tail = 0x1000000) {
  sui::MeshCacheParams p;
  p.memReserve = p.memGranularity = 0x900;
  p.memLimit = limit;
  p.lruTailSize = tail;
  return p;
}

class UIMeshCacheTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
  }
  void TearDown() override {
    delete cache;
    cache = nullptr;
    DeviceTest::TearDown();
  }
  void Make(const sui::MeshCacheParams& p) {
    delete cache;
    cache = new UIMeshCache(device, p);
  }
  UIMeshItem* Alloc(uint32_t vertexBytes, uint32_t indices) {
    sui::MeshCacheItem* item = nullptr;
    EXPECT_EQ(cache->AllocCacheItem(&item, vertexBytes, indices, nullptr), sui::kMeshAllocSuccess);
    return static_cast<UIMeshItem*>(item);
  }
  size_t Maps(uint64_t mark, const char* type) {
    size_t n = 0;
    for (const sd3d::LogEntry& e : recorder.Entries(mark))
      n += e.call == sd3d::Call::Map && e.text.find(type) != std::string::npos ? 1 : 0;
    return n;
  }

  UIMeshCache* cache = nullptr;
};

TEST_F(UIMeshCacheTest, MeshesFillTheBuffersInOrderAndReachTheDevice) {
  Make(sui::MeshCacheParams{});
  EXPECT_EQ(cache->AllocatedVertexBytes(), 1747616u);  // 5/9 of the 0x300000 reserve
  EXPECT_EQ(cache->AllocatedIndexBytes(), 1398112u);

  uint64_t mark = recorder.Mark();
  UIMeshItem* a = Alloc(256, 16);
  UIMeshItem* b = Alloc(128, 8);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_TRUE(cache->Locked());
  EXPECT_EQ(a->vertexBuffer, b->vertexBuffer);
  EXPECT_EQ(b->vertexOffset, 256u);
  EXPECT_EQ(b->indexOffset, 16u);
  EXPECT_EQ(b->bytes, 128u + 16u);
  EXPECT_EQ(b->list, sui::MeshCache::kListNew);
  EXPECT_EQ(Maps(mark, "WRITE_DISCARD"), 2u);  // one lock per buffer, reused by the second mesh
  for (uint32_t i = 0; i < 128; ++i) b->vertexData[i] = static_cast<uint8_t>(i ^ 0x5A);
  b->indexData[7] = 0xBEEF;
  cache->UnlockBuffers();

  auto bytes = [](UIMeshBuffer* m) { return static_cast<sd3d::Resource*>(m->buffer->Holder()->buffer)->Bytes(); };
  const uint8_t* v = bytes(b->vertexBuffer) + 256;
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(v[i], static_cast<uint8_t>(i ^ 0x5A)) << i;
  uint16_t last;
  std::memcpy(&last, bytes(b->indexBuffer) + 2 * (16 + 7), 2);
  EXPECT_EQ(last, 0xBEEF);

  // The next frame appends without overwriting what the GPU may still read.
  mark = recorder.Mark();
  UIMeshItem* c = Alloc(64, 4);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->vertexOffset, 384u);
  EXPECT_EQ(Maps(mark, "WRITE_NO_OVERWRITE"), 2u);
  EXPECT_EQ(Maps(mark, "WRITE_DISCARD"), 0u);
  cache->UnlockBuffers();
}

TEST_F(UIMeshCacheTest, EmptiedBuffersStayForReuseOnlyWithinTheLimit) {
  struct Case {
    const char* name;
    uint32_t limit;
    bool evictInitial;
    size_t buffersAfter;
    uint64_t vertexBytesAfter;
  };
  // Two vertex buffers (1280 initial + 1280 chunk) and the 1024 index bytes
  // make 3584 bytes.
  const Case cases[] = {
      {"below the limit the chunk stays", 0x2400, false, 2, 2560},
      {"at the limit the chunk goes", 3584, false, 1, 1280},
      {"the initial buffer stays at the limit", 3584, true, 2, 2560},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(Small(c.limit));
    UIMeshItem* first = Alloc(1280, 0);
    UIMeshItem* second = Alloc(1280, 0);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_NE(first->vertexBuffer, second->vertexBuffer);
    ASSERT_EQ(cache->AllocatedVertexBytes(), 2560u);
    UIMeshBuffer* emptied = c.evictInitial ? first->vertexBuffer : second->vertexBuffer;
    cache->Evict(c.evictInitial ? first : second);
    EXPECT_EQ(cache->Buffers(false).size(), c.buffersAfter);
    EXPECT_EQ(cache->AllocatedVertexBytes(), c.vertexBytesAfter);
    EXPECT_EQ(cache->EvictedBytes(), 1280u);
    if (c.buffersAfter == 2) {
      // A kept buffer starts over and takes the next mesh.
      UIMeshItem* again = Alloc(1280, 0);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->vertexBuffer, emptied);
      EXPECT_EQ(again->vertexOffset, 0u);
      EXPECT_EQ(cache->Buffers(false).size(), 2u);
    }
    cache->UnlockBuffers();
  }
}

TEST_F(UIMeshCacheTest, PastTheLockEvictLimitVertexSpaceSparesRecentFrames) {
  // One vertex buffer of 0x50000 and one index buffer of 0x40000 bytes, no
  // room to grow. F fills the index buffer, A and B the vertex buffer; all
  // three were drawn last frame, F first.
  struct Case {
    const char* name;
    bool evictFirst;  // more than 0x40000 bytes evicted since the lock
    sui::MeshAllocResult vertexResult;
    uint32_t prevFrameAfter;
  };
  const Case cases[] = {
      {"within the limit last frame's meshes make room", false, sui::kMeshAllocSuccess, 0},
      {"past the limit vertex space fails", true, sui::kMeshAllocNoSpace, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sui::MeshCacheParams p;
    p.memReserve = p.memGranularity = p.memLimit = 0x90000;
    p.lockEvictSizeLimit = 0x10000;  // raised to 0x40000
    Make(p);
    ASSERT_EQ(cache->Params().lockEvictSizeLimit, 0x40000u);
    ASSERT_TRUE(cache->LockBuffers());
    if (c.evictFirst) {
      cache->Evict(Alloc(0, 0x20000));
      cache->Evict(Alloc(16, 0));
      ASSERT_EQ(cache->EvictedBytes(), 0x40010u);
    }
    UIMeshItem* f = Alloc(0, 0x20000);
    UIMeshItem* a = Alloc(0x28000, 0);
    UIMeshItem* b = Alloc(0x28000, 0);
    ASSERT_TRUE(f != nullptr && a != nullptr && b != nullptr);
    cache->MoveToList(f, sui::MeshCache::kListPrevFrame);
    cache->MoveToList(a, sui::MeshCache::kListPrevFrame);
    cache->MoveToList(b, sui::MeshCache::kListPrevFrame);

    sui::MeshCacheItem* out = nullptr;
    EXPECT_EQ(cache->AllocCacheItem(&out, 0x100, 0, nullptr), c.vertexResult);
    EXPECT_EQ(cache->ListCount(sui::MeshCache::kListPrevFrame), c.prevFrameAfter);
    if (c.evictFirst) {
      // Index space still evicts last frame's meshes (F, the oldest, is enough).
      EXPECT_EQ(cache->AllocCacheItem(&out, 0, 8, nullptr), sui::kMeshAllocSuccess);
      EXPECT_EQ(cache->ListCount(sui::MeshCache::kListPrevFrame), 2u);
      EXPECT_EQ(cache->Oldest(sui::MeshCache::kListPrevFrame), a);
    }
    cache->UnlockBuffers();
  }
}

TEST_F(UIMeshCacheTest, TrimTakesOlderMeshesFromTheNewestEndAllocationFromTheOldest) {
  // Four vertex buffers (the initial one and three chunks) full with one
  // mesh each: 6144 bytes with the index buffer, exactly the limit.
  Make(Small(6144, 2048));
  UIMeshItem* m[4];
  for (UIMeshItem*& item : m) {
    item = Alloc(1280, 0);
    ASSERT_NE(item, nullptr);
  }
  ASSERT_EQ(cache->AllocatedVertexBytes() + cache->AllocatedIndexBytes(), 6144u);
  cache->UnlockBuffers();
  for (UIMeshItem* item : m) cache->MoveToList(item, sui::MeshCache::kListOlder);

  // Kept: min(5120, 2048) + a quarter = 2560; 6144 - 2560 exceeds the
  // granularity until the newest mesh's chunk is released.
  cache->EndFrame();
  EXPECT_EQ(cache->ListCount(sui::MeshCache::kListOlder), 3u);
  EXPECT_EQ(cache->Newest(sui::MeshCache::kListOlder), m[2]);
  EXPECT_EQ(cache->AllocatedVertexBytes(), 3840u);

  // No room to grow: allocation evicts the oldest (the initial buffer's).
  sui::MeshCacheParams p = Small(4864, 2048);
  ASSERT_TRUE(cache->SetParams(p));
  UIMeshItem* fresh = Alloc(1280, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(cache->Oldest(sui::MeshCache::kListOlder), m[1]);
  EXPECT_EQ(cache->ListCount(sui::MeshCache::kListOlder), 2u);
  EXPECT_EQ(cache->AllocatedVertexBytes(), 3840u);
  cache->UnlockBuffers();
}

TEST_F(UIMeshCacheTest, FailuresAreResultCodes) {
  Make(Small(0x2400));
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kErrorInvalidCall);
  sui::MeshCacheItem* out = nullptr;
  EXPECT_EQ(cache->AllocCacheItem(&out, 64, 4, nullptr), sui::kMeshAllocBufferLockFailed);
  EXPECT_EQ(out, nullptr);
  // Larger than a chunk and than every buffer: no space, nothing evicted.
  UIMeshItem* kept = Alloc(64, 4);
  ASSERT_NE(kept, nullptr);
  cache->MoveToList(kept, sui::MeshCache::kListOlder);
  EXPECT_EQ(cache->AllocCacheItem(&out, 0x10000, 4, nullptr), sui::kMeshAllocNoSpace);
  EXPECT_EQ(cache->ListCount(sui::MeshCache::kListOlder), 1u);
  cache->UnlockBuffers();

  UIMeshCache headless(nullptr, sui::MeshCacheParams{});
  EXPECT_EQ(headless.AllocCacheItem(&out, 64, 4, nullptr), sui::kMeshAllocStateFailed);
  EXPECT_EQ(headless.AllocatedVertexBytes(), 0u);
}

}  // namespace
