/*
 * Checks a list head that pairs a pointer with a change counter, and an allocator that cuts source
 * blocks into equal elements. The list tests run push, pop, store, exchange and swap on one thread
 * and follow the counter through each change. The allocator tests use a counting source, so they
 * can tell an element taken from the free list from one that needed a new block. The last test has
 * many threads share one allocator and then drains it to look for duplicates.
 */
#include "src/core/memory/fixed_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "src/core/memory/tagged_ptr.h"
#include "tests/core/memory/pool_test_source.h"

namespace fixed_allocator_test {

using pool_test::CountingSource;

// ---- TaggedPtr ----

struct Item {
  // Must stay the first member: Push and Pop without an offset use the first word of the item as
  // its link.
  void* link = nullptr;
  int value = 0;
};

TEST(TaggedPtrTest, EveryChangeRaisesTheTagByOne) {
  TaggedPtr head;
  Item a, b, c;
  EXPECT_EQ(head.Tag(), 0u);
  head.Push(&a);
  EXPECT_EQ(head.Tag(), 1u);
  EXPECT_EQ(a.link, nullptr);
  head.Push(&b);
  EXPECT_EQ(head.Tag(), 2u);
  EXPECT_EQ(b.link, &a);
  head.Store(&c);
  EXPECT_EQ(head.Tag(), 3u);
  EXPECT_EQ(head.Pointer(), &c);
  // Store replaces the head without touching any link, so b still points to a and storing it
  // brings both back. This is change 4, and the pop below is change 5.
  head.Store(&b);
  EXPECT_EQ(head.Pop(), &b);
  EXPECT_EQ(head.Tag(), 5u);
  EXPECT_EQ(b.link, nullptr) << "a popped item's link word is cleared";
  EXPECT_EQ(head.Pointer(), &a);
  EXPECT_EQ(head.Pop(), &a);
  EXPECT_EQ(head.Pop(), nullptr);
  EXPECT_EQ(head.Tag(), 6u) << "popping an empty list changes nothing";
}

TEST(TaggedPtrTest, PushChainLinksTheLastItemToTheOldHead) {
  TaggedPtr head;
  Item old, first, middle, last;
  head.Push(&old);
  first.link = &middle;
  middle.link = &last;
  // The caller has linked the inner items already; the push writes only the link of the last one.
  // It counts as one change however long the chain is, so the tag goes from 1 to 2.
  head.PushChain(&first, &last);
  EXPECT_EQ(head.Tag(), 2u);
  EXPECT_EQ(last.link, &old);
  std::vector<void*> order;
  while (void* p = head.Pop()) order.push_back(p);
  EXPECT_EQ(order, (std::vector<void*>{&first, &middle, &last, &old}));
}

TEST(TaggedPtrTest, ListsLinkThroughTheGivenWord) {
  struct Block {
    int64_t header[3];
    Block* next;
  };
  TaggedPtr head;
  Block x{}, y{};
  // The link sits behind 24 bytes of header here, so push and pop must be given the same offset;
  // the default would use the first header word.
  head.Push(&x, offsetof(Block, next));
  head.Push(&y, offsetof(Block, next));
  EXPECT_EQ(y.next, &x);
  EXPECT_EQ(head.Pop(offsetof(Block, next)), &y);
  EXPECT_EQ(y.next, nullptr);
}

TEST(TaggedPtrTest, ExchangeSetsBothWordsAndAnswersTheOldValue) {
  TaggedPtr head;
  Item a;
  head.Push(&a);
  // Exchange takes the new tag as given instead of raising the old one: 1 becomes 40, not 2.
  TaggedPtr::Value old = AtomicExchange64(head, nullptr, 40);
  EXPECT_EQ(old.pointer, &a);
  EXPECT_EQ(old.tag, 1u);
  EXPECT_EQ(head.Pointer(), nullptr);
  EXPECT_EQ(head.Tag(), 40u);
}

TEST(TaggedPtrTest, SwapWithAStaleTagFails) {
  // The ABA case: the head was popped and pushed back between the read and
  // the swap; the pointer matches but the tag does not.
  TaggedPtr head;
  Item a, b;
  head.Push(&b);
  head.Push(&a);
  TaggedPtr::Value seen = head.Read();
  ASSERT_EQ(head.Pop(), &a);
  head.Push(&a);
  ASSERT_EQ(head.Pointer(), seen.pointer);
  TaggedPtr::Value expected = seen;
  // The tag was 2 when read, and the pop and push made it 4. The failed swap leaves the head alone
  // and loads its current value into expected, ready for a retry.
  EXPECT_FALSE(head.CompareAndSwap(expected, TaggedPtr::Value{&b, seen.tag + 1}));
  EXPECT_EQ(expected.tag, seen.tag + 2);
  EXPECT_EQ(head.Pointer(), &a);
}

// ---- FixedAllocator ----

TEST(FixedAllocatorTest, ElementSizeIsRoundedToFourAndHoldsALink) {
  // A free element keeps the list link in its first word, so on x86-64 the
  // smallest element is 8 bytes (the 32-bit layout's minimum was 4).
  ASSERT_EQ(sizeof(void*), 8u);
  struct Case {
    uint32_t requested;
    uint32_t stored;
  };
  for (Case c :
       {Case{1, 8}, Case{4, 8}, Case{8, 8}, Case{9, 12}, Case{10, 12}, Case{12, 12}, Case{13, 16}, Case{100, 100}}) {
    CountingSource source;
    FixedAllocator allocator(&source, c.requested, 0);
    // The size is first rounded up to a multiple of 4, then raised to at least 8: 9 gives 12,
    // while 1 gives 4 and then 8.
    EXPECT_EQ(allocator.ElementSize(), c.stored) << "requested " << c.requested;
  }
}

TEST(FixedAllocatorTest, GrowsByOneBlockOfTheGrowthSizeWithElementsInAddressOrder) {
  CountingSource source;
  // A block starts with 16 bytes of header, so 256 bytes hold exactly ten elements of 24 and the
  // eleventh Alloc needs a second block.
  const uint32_t growth = 16 + 10 * 24;
  FixedAllocator allocator(&source, 24, growth);
  std::vector<char*> got;
  for (int i = 0; i < 10; ++i) got.push_back(static_cast<char*>(allocator.Alloc()));
  EXPECT_EQ(source.allocs, 1);
  EXPECT_EQ(source.lastSize, growth);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(got[i], got[0] + 24 * i);
  EXPECT_EQ(allocator.BlockBytes(), growth);

  char* next = static_cast<char*>(allocator.Alloc());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(source.allocs, 2);
  EXPECT_EQ(allocator.BlockBytes(), 2 * growth);

  // Contains covers exactly the element areas.
  EXPECT_TRUE(allocator.Contains(got[0]));
  // Any address inside an element counts, not just its start: this is the last byte of the tenth
  // element.
  EXPECT_TRUE(allocator.Contains(got[9] + 23));
  EXPECT_FALSE(allocator.Contains(got[0] - 1)) << "block header";
  EXPECT_FALSE(allocator.Contains(got[9] + 24)) << "past the last element";
  int onStack = 0;
  EXPECT_FALSE(allocator.Contains(&onStack));
}

TEST(FixedAllocatorTest, FreedElementsComeBackFirst) {
  CountingSource source;
  FixedAllocator allocator(&source, 16, 16 + 4 * 16);
  void* a = allocator.Alloc();
  void* b = allocator.Alloc();
  allocator.Free(a);
  allocator.Free(b);
  EXPECT_EQ(allocator.Alloc(), b);
  EXPECT_EQ(allocator.Alloc(), a);

  // A pre-linked chain goes on in one push.
  void* x = allocator.Alloc();
  // a, b, x and y are now all four elements of the block and the free list is empty. Only the
  // pushed chain can serve the next two calls without a second block.
  void* y = allocator.Alloc();
  *static_cast<void**>(x) = y;
  allocator.PushChain(x, y);
  EXPECT_EQ(allocator.Alloc(), x);
  EXPECT_EQ(allocator.Alloc(), y);
  EXPECT_EQ(source.allocs, 1);
}

TEST(FixedAllocatorTest, WithoutGrowthAnEmptyAllocatorFailsWithoutTouchingTheSource) {
  CountingSource source;
  FixedAllocator allocator(&source, 32, 0);
  EXPECT_EQ(allocator.Alloc(), nullptr);
  EXPECT_EQ(source.allocs, 0);
  // A request the source refuses is counted here, so zero in both counters shows it was not asked
  // at all.
  EXPECT_EQ(source.failed, 0);
  EXPECT_FALSE(allocator.Reserve(1));
  EXPECT_EQ(source.allocs, 0);
}

TEST(FixedAllocatorTest, GrowthSizeThatHoldsNoElementFailsInsteadOfGrowingForEver) {
  CountingSource source;
  // After the 16-byte header 63 bytes remain, one short of an element. A block like this would add
  // nothing to the free list, so trying again could not help.
  FixedAllocator allocator(&source, 64, 16 + 63);
  EXPECT_EQ(allocator.Alloc(), nullptr);
  EXPECT_FALSE(allocator.Reserve(1));
  EXPECT_EQ(source.allocs, 0);
}

TEST(FixedAllocatorTest, FailsWhenTheSourceFails) {
  CountingSource source;
  source.FailAfter(0);
  FixedAllocator allocator(&source, 16, 16 + 64 * 16);
  EXPECT_EQ(allocator.Alloc(), nullptr);
  // Exactly one refusal: Alloc gives up after the first failed request instead of asking again.
  EXPECT_EQ(source.failed, 1);
}

TEST(FixedAllocatorTest, GrowAddsAtLeastOneElement) {
  CountingSource source;
  FixedAllocator allocator(&source, 40, 0);
  // An explicit Grow works even with a growth size of 0, which only stops Alloc and Reserve from
  // adding blocks themselves.
  ASSERT_TRUE(allocator.Grow(1));
  EXPECT_EQ(source.lastSize, 16u + 40u) << "the block is max(bytes, element size + 16)";
  EXPECT_EQ(allocator.BlockBytes(), 56u);
  void* only = allocator.Alloc();
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(allocator.Alloc(), nullptr);

  // Owners grow once to a wanted total.
  ASSERT_TRUE(allocator.Grow(16 + 5 * 40));
  // The size passed to Grow includes the header: 216 - 16 = 200 bytes, which is five elements of
  // 40.
  EXPECT_EQ(allocator.BlockBytes(), 56u + 216u);
  for (int i = 0; i < 5; ++i) EXPECT_NE(allocator.Alloc(), nullptr);
  EXPECT_EQ(allocator.Alloc(), nullptr);
  EXPECT_EQ(source.allocs, 2);
}

TEST(FixedAllocatorTest, ReserveAddsGrowthBlocksUntilEnoughAreFree) {
  CountingSource source;
  FixedAllocator allocator(&source, 16, 16 + 8 * 16);
  EXPECT_TRUE(allocator.Reserve(0));
  EXPECT_EQ(source.allocs, 0);
  EXPECT_TRUE(allocator.Reserve(20));
  EXPECT_EQ(source.allocs, 3) << "8 elements per block";
  // Reserve asks for a total of free elements, not for extra ones: three blocks of 8 already give
  // 24.
  EXPECT_TRUE(allocator.Reserve(24)) << "already free";
  EXPECT_EQ(source.allocs, 3);
  for (int i = 0; i < 24; ++i) ASSERT_NE(allocator.Alloc(), nullptr);
  EXPECT_EQ(source.allocs, 3);

  // A failed block leaves the blocks added before it.
  source.FailAfter(1);
  // Nothing is free, so 16 elements need two blocks. The source grants one more request and
  // refuses the next, which makes the fourth block stay although the call fails.
  EXPECT_FALSE(allocator.Reserve(16));
  EXPECT_EQ(source.allocs, 4);
  EXPECT_EQ(allocator.BlockBytes(), 4u * (16 + 8 * 16));
}

TEST(FixedAllocatorTest, ClearGivesEveryBlockBackAndAllocationStartsAgain) {
  CountingSource source;
  {
    FixedAllocator allocator(&source, 16, 16 + 4 * 16);
    // Four elements fit in a block, so nine take three blocks. They are still handed out when
    // Clear runs, and their addresses must not be used after it.
    for (int i = 0; i < 9; ++i) allocator.Alloc();
    EXPECT_EQ(source.allocs, 3);
    allocator.Clear();
    EXPECT_EQ(source.frees, 3);
    EXPECT_EQ(source.Live(), 0);
    EXPECT_EQ(allocator.BlockBytes(), 0u);
    EXPECT_NE(allocator.Alloc(), nullptr);
    EXPECT_EQ(source.allocs, 4);
  }
  EXPECT_EQ(source.frees, 4) << "the destructor clears too";
}

TEST(FixedAllocatorTest, OwnedAllocatorGrowsBySixtyFourElements) {
  OwnedFixedAllocator allocator(24);
  EXPECT_EQ(allocator.GrowthBlockBytes(), 16u + 64u * 24u);
  std::vector<void*> got;
  // One element more than a block of 64 holds, so the second block is started too.
  for (int i = 0; i < 65; ++i) got.push_back(allocator.Alloc());
  EXPECT_EQ(std::count(got.begin(), got.end(), nullptr), 0);
  EXPECT_EQ(allocator.BlockBytes(), 2u * (16u + 64u * 24u));
  for (void* p : got) EXPECT_TRUE(allocator.Contains(p));
  for (void* p : got) allocator.Free(p);
}

// Many threads allocate and free at once; each writes its id over every
// element it holds and checks it before giving it back, so an element handed
// out twice shows up as a foreign id.
TEST(FixedAllocatorTest, ConcurrentAllocAndFreeNeverHandOutAnElementTwice) {
  for (uint32_t elementSize : {16u, 64u}) {
    CountingSource source;
    // Blocks of only 32 elements make the threads run the list dry often, so growth is exercised
    // along with push and pop.
    FixedAllocator allocator(&source, elementSize, 16 + 32 * elementSize);
    // hardware_concurrency may return 0 when the count is unknown; the lower bound still gives
    // eight threads.
    const int kThreads = std::max(8u, std::thread::hardware_concurrency());
    std::atomic<int> bad{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while the threads already run; the rest
      // is shared by reference and outlives them through the join.
      threads.emplace_back([&, t] {
        const uint32_t words = elementSize / 4;
        std::vector<uint32_t*> held;
        for (int round = 0; round < 3000; ++round) {
          const int take = 1 + (round * 7 + t) % 12;
          for (int i = 0; i < take; ++i) {
            auto* e = static_cast<uint32_t*>(allocator.Alloc());
            if (e == nullptr) {
              failed.fetch_add(1);
              continue;
            }
            // Fills the whole element, including the first word that holds the link while it is
            // free. Ids start at 1 so that zeroed memory cannot pass for thread 0.
            for (uint32_t w = 0; w < words; ++w) e[w] = static_cast<uint32_t>(t + 1);
            held.push_back(e);
          }
          // Every third round gives everything back; the others keep up to six elements, so
          // elements stay held across rounds while other threads allocate.
          while (!held.empty() && (held.size() > 6 || round % 3 == 0)) {
            uint32_t* e = held.back();
            held.pop_back();
            for (uint32_t w = 0; w < words; ++w)
              if (e[w] != static_cast<uint32_t>(t + 1)) bad.fetch_add(1);
            allocator.Free(e);
          }
        }
        // Leftovers go back before the join, so the drain below starts with no element held by a
        // thread.
        for (uint32_t* e : held) allocator.Free(e);
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, 0) << "element size " << elementSize;
    EXPECT_EQ(failed, 0);
    // Every element is back on the list exactly once.
    const uint32_t perBlock = 32;
    // Bytes divided by the block size give the blocks: with 16-byte elements a block is 528 bytes,
    // so 1584 bytes are 3 blocks and 96 elements.
    const uint32_t total = allocator.BlockBytes() / (16 + 32 * elementSize) * perBlock;
    std::vector<void*> all;
    while (void* e = allocator.Alloc()) {
      all.push_back(e);
      // Alloc grows when the list is empty, so the loop would not end by itself; it stops at the
      // first element beyond the total.
      if (all.size() > total) break;
    }
    EXPECT_EQ(all.size(), total + 1) << "one more block was added once the list ran dry";
    std::sort(all.begin(), all.end());
    // Sorting puts equal addresses next to each other, so an element that came off the list twice
    // shows up as an adjacent pair.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  }
}

}  // namespace fixed_allocator_test
