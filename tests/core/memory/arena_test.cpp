#include "src/core/memory/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace arena_test {

// A buffer with guard bytes after its usable part, 64-byte aligned.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes), storage_(bytes + kGuard + 64) {
    data_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage_.data()) + 63) & ~uintptr_t{63});
    std::memset(data_ + bytes_, 0xA5, kGuard);
  }
  char* data() { return data_; }
  size_t size() const { return bytes_; }
  bool GuardIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (static_cast<unsigned char>(data_[bytes_ + i]) != 0xA5) return false;
    return true;
  }

 private:
  size_t bytes_;
  std::vector<char> storage_;
  char* data_;
};

// On x86-64 the block headers hold native pointers and sizes: 24 bytes for a
// stack block {previous, next, size} (12 on the 32-bit layout) and 32 for a
// ring block {previous, next, size, 0} (16); the arena records are 56 and 48
// bytes (28 and 32). Each is rounded up to the alignment.
TEST(ArenaSizesTest, HeadersAndRecordsFollowTheNativeLayout) {
  struct Case {
    uint32_t alignment;
    size_t stackHeader, stackRecord, ringHeader, ringRecord;
  };
  for (Case c :
       {Case{1, 24, 56, 32, 48}, Case{8, 24, 56, 32, 48}, Case{16, 32, 64, 32, 48}, Case{64, 64, 64, 64, 64}}) {
    EXPECT_EQ(StackArena::HeaderBytes(c.alignment), c.stackHeader) << c.alignment;
    EXPECT_EQ(StackArena::RecordBytes(c.alignment), c.stackRecord) << c.alignment;
    EXPECT_EQ(RingArena::HeaderBytes(c.alignment), c.ringHeader) << c.alignment;
    EXPECT_EQ(RingArena::RecordBytes(c.alignment), c.ringRecord) << c.alignment;
  }
}

TEST(ArenaSizesTest, BytesNeededAddsRecordHeadersAndSlack) {
  // Stack: payload + record + header x (blocks + 1) [+ (alignment - 1) x (blocks - 1)].
  EXPECT_EQ(StackArena::BytesNeeded(100, 3, 16, false), 100u + 64 + 32 * 4);
  EXPECT_EQ(StackArena::BytesNeeded(100, 3, 16, true), 100u + 64 + 32 * 4 + 15 * 2);
  EXPECT_EQ(StackArena::BytesNeeded(0, 0, 8, true), 56u + 24) << "no blocks: no slack";
  // Ring: payload + record + header x blocks [+ slack].
  EXPECT_EQ(RingArena::BytesNeeded(100, 3, 16, false), 100u + 48 + 32 * 3);
  EXPECT_EQ(RingArena::BytesNeeded(100, 3, 16, true), 100u + 48 + 32 * 3 + 15 * 2);
}

TEST(StackArenaTest, CreateRefusesUnusableBuffers) {
  alignas(16) char buffer[256];
  EXPECT_EQ(StackArena::CreateInBuffer(nullptr, 256, 16, true), nullptr);
  EXPECT_EQ(StackArena::CreateInBuffer(buffer, 256, 12, true), nullptr) << "alignment not a power of two";
  EXPECT_EQ(StackArena::CreateInBuffer(buffer, 64 + 31, 16, true), nullptr) << "no room for the base block";
  StackArena* arena = StackArena::CreateInBuffer(buffer, 256, 16, true);
  ASSERT_EQ(static_cast<void*>(arena), static_cast<void*>(buffer));
  EXPECT_EQ(arena->MemoryBegin(), buffer + 64);
  EXPECT_EQ(arena->MemoryEnd(), buffer + 256);
  EXPECT_EQ(arena->FirstData(), buffer + 64 + 32);
  EXPECT_EQ(arena->BlockCount(), 0u);
}

TEST(StackArenaTest, PushPlacesAlignedBlocksAfterTheTop) {
  GuardedBuffer buffer(1024);
  StackArena* arena = StackArena::CreateInBuffer(buffer.data(), buffer.size(), 16, true);
  const size_t h = arena->HeaderBytes();
  char* a = static_cast<char*>(arena->Push(5));
  char* b = static_cast<char*>(arena->Push(40));
  // The first block follows the empty base block.
  EXPECT_EQ(a, arena->MemoryBegin() + 2 * h);
  EXPECT_EQ(b, a + 16 + h) << "5 bytes round up to the alignment";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(arena->BlockCount(), 2u);
  EXPECT_EQ(arena->TopData(), b);
}

TEST(StackArenaTest, RemovingTheTopLetsTheNextPushReuseItsSpace) {
  GuardedBuffer buffer(1024);
  StackArena* arena = StackArena::CreateInBuffer(buffer.data(), buffer.size(), 16, true);
  void* a = arena->Push(32);
  void* b = arena->Push(32);
  arena->Remove(b);
  EXPECT_EQ(arena->TopData(), a);
  EXPECT_EQ(arena->BlockCount(), 1u);
  EXPECT_EQ(arena->Push(48), b);

  // A block below the top is reused only once the blocks above it are gone.
  void* c = arena->Push(16);
  arena->Remove(b);
  void* d = arena->Push(16);
  EXPECT_GT(d, c);
  arena->Remove(d);
  arena->Remove(c);
  EXPECT_EQ(arena->TopData(), a);
  EXPECT_EQ(arena->Push(16), b);
}

TEST(StackArenaTest, ResetDropsEveryBlock) {
  GuardedBuffer buffer(1024);
  StackArena* arena = StackArena::CreateInBuffer(buffer.data(), buffer.size(), 16, true);
  void* first = arena->Push(10);
  arena->Push(100);
  arena->Push(7);
  arena->Reset();
  EXPECT_EQ(arena->BlockCount(), 0u);
  EXPECT_EQ(arena->TopData(), nullptr);
  EXPECT_EQ(arena->Push(10), first);
}

TEST(StackArenaTest, AvailableIsWhatFitsAndPushBeyondItFails) {
  for (bool slack : {false, true}) {
    // Without slack the sizes must be alignment multiples to fit the sizing.
    const size_t size = slack ? 100 : 96;
    GuardedBuffer buffer(StackArena::BytesNeeded(3 * size, 3, 16, slack));
    StackArena* arena = StackArena::CreateInBuffer(buffer.data(), buffer.size(), 16, slack);
    const size_t h = arena->HeaderBytes();
    const size_t free = arena->MemoryEnd() - arena->MemoryBegin() - h;
    EXPECT_EQ(arena->Available(1), free - h);
    EXPECT_EQ(arena->Available(3), free - 3 * h - (slack ? 2 * 15 : 0));
    EXPECT_EQ(arena->Available(1000), 0u);

    // A buffer sized with BytesNeeded holds the blocks it was sized for.
    ASSERT_NE(arena->Push(size), nullptr);
    ASSERT_NE(arena->Push(size), nullptr);
    const size_t last = arena->Available(1);
    EXPECT_GE(last, size);
    EXPECT_EQ(arena->Push(last + 1), nullptr) << "past the memory end";
    EXPECT_EQ(arena->BlockCount(), 2u);
    void* tail = arena->Push(last);
    ASSERT_NE(tail, nullptr);
    std::memset(tail, 0x11, last);
    EXPECT_TRUE(buffer.GuardIntact());
    EXPECT_EQ(arena->Available(1), 0u);
    EXPECT_EQ(arena->Push(0), nullptr) << "not even a header fits";
    EXPECT_TRUE(buffer.GuardIntact());
  }
}

TEST(StackArenaTest, SlackCoversUnalignedSizes) {
  // 3 blocks of 17 bytes each with alignment 16 need the slack.
  GuardedBuffer buffer(StackArena::BytesNeeded(3 * 17, 3, 16, true));
  StackArena* arena = StackArena::CreateInBuffer(buffer.data(), buffer.size(), 16, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(arena->Available(3 - i), static_cast<size_t>(17 * (3 - i)));
    void* p = arena->Push(17);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x22, 17);
  }
  EXPECT_TRUE(buffer.GuardIntact());
}

TEST(RingArenaTest, CreateRefusesUnusableBuffers) {
  alignas(16) char buffer[256];
  EXPECT_EQ(RingArena::CreateInBuffer(nullptr, 256, 16, false), nullptr);
  EXPECT_EQ(RingArena::CreateInBuffer(buffer, 256, 0, false), nullptr);
  EXPECT_EQ(RingArena::CreateInBuffer(buffer, 48 + 31, 16, false), nullptr);
  RingArena* arena = RingArena::CreateInBuffer(buffer, 256, 16, false);
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->MemoryBegin(), buffer + 48);
  EXPECT_EQ(arena->Available(), 256u - 48 - 32);
}

// A ring of 512 bytes of memory with 32-byte headers.
struct RingFixture : ::testing::Test {
  GuardedBuffer buffer{48 + 512};
  RingArena* arena = RingArena::CreateInBuffer(buffer.data(), buffer.size(), 16, false);
  char* base = arena->MemoryBegin();
};

TEST_F(RingFixture, BlocksFollowTheNewestAndWrapWhenTheTailIsTooSmall) {
  char* a = static_cast<char*>(arena->Alloc(100));  // [0, 132) -> next at 144
  char* b = static_cast<char*>(arena->Alloc(100));  // [144, 276) -> next at 288
  char* c = static_cast<char*>(arena->Alloc(100));  // [288, 420) -> next at 432
  EXPECT_EQ(a, base + 32);
  EXPECT_EQ(b, base + 144 + 32);
  EXPECT_EQ(c, base + 288 + 32);
  EXPECT_EQ(arena->BlockCount(), 3u);

  // 512 - 432 - 32 = 48 bytes are left at the tail; the space before the
  // oldest block is what counts once it is freed.
  EXPECT_EQ(arena->Available(), 48u);
  arena->Free(a);
  EXPECT_EQ(arena->Available(), 144u - 32);
  char* d = static_cast<char*>(arena->Alloc(64));  // wraps: [0, 96)
  EXPECT_EQ(d, base + 32);
  // Wrapped: the next blocks go after the newest while they stay below the
  // oldest (b at 144).
  EXPECT_EQ(arena->Available(), 144u - 96 - 32);
  char* e = static_cast<char*>(arena->Alloc(16));  // [96, 144)
  EXPECT_EQ(e, base + 96 + 32);
  EXPECT_EQ(arena->Available(), 0u);
  EXPECT_EQ(arena->Alloc(1), nullptr) << "would run into the oldest block";
  EXPECT_EQ(arena->BlockCount(), 4u);

  // Freeing in age order unwinds the ring.
  arena->Free(b);
  arena->Free(c);
  EXPECT_EQ(arena->Available(), 512u - 144 - 32) << "the tail after the newest block";
  arena->Free(d);
  arena->Free(e);
  EXPECT_EQ(arena->BlockCount(), 0u);
  EXPECT_EQ(arena->Alloc(8), base + 32) << "an empty ring starts at its base";
  EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(RingFixture, AllocThatFitsNowhereFailsWithoutWriting) {
  EXPECT_EQ(arena->Alloc(512 - 32 + 1), nullptr);
  char* a = static_cast<char*>(arena->Alloc(512 - 32));
  ASSERT_EQ(a, base + 32);
  std::memset(a, 0x33, 512 - 32);
  EXPECT_EQ(arena->Available(), 0u);
  EXPECT_EQ(arena->Alloc(0), nullptr);
  EXPECT_TRUE(buffer.GuardIntact());

  // The oldest block at the base: wrapping there would overlap it.
  arena->Free(a);
  char* x = static_cast<char*>(arena->Alloc(200));  // [0, 232) -> 240
  ASSERT_EQ(x, base + 32);
  ASSERT_NE(arena->Alloc(200), nullptr);  // [240, 472) -> 480
  EXPECT_EQ(arena->Available(), 0u);
  EXPECT_EQ(arena->Alloc(1), nullptr);
  EXPECT_EQ(arena->BlockCount(), 2u);
  EXPECT_TRUE(buffer.GuardIntact());
}

TEST_F(RingFixture, AvailableAlwaysFits) {
  std::vector<void*> live;
  for (int round = 0; round < 200; ++round) {
    const size_t want = 8 + (round * 37) % 120;
    const size_t room = arena->Available();
    void* p = arena->Alloc(want);
    EXPECT_EQ(p != nullptr, want <= room) << "round " << round;
    if (p != nullptr) {
      std::memset(p, round & 0xFF, want);
      live.push_back(p);
    }
    if (live.size() > 3 || p == nullptr) {
      arena->Free(live.front());
      live.erase(live.begin());
    }
  }
  EXPECT_TRUE(buffer.GuardIntact());
}

}  // namespace arena_test
