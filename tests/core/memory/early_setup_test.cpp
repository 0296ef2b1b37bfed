#include "src/core/memory/early_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "src/core/memory/heap.h"
#include "src/core/memory/heap_registry.h"
#include "src/core/memory/static_allocators.h"

namespace {

// The test main has already run the early set-up, as the client does first.
TEST(FrameworkSetUpTest, DefaultHeapIsAGibibyteOfReservedMemory) {
  HeapRegistry* registry = GetHeapRegistry();
  ASSERT_NE(registry, nullptr);
  EngineHeap* heap = registry->DefaultHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_GE(heap->TotalBytes(), size_t{0x40000000});
#ifndef ENGINE_SYSTEM_ALLOCATOR
  int* block = new int(7);
  EXPECT_EQ(registry->FindHeap(block), heap);
  delete block;
#endif
}

TEST(FrameworkSetUpTest, SetUpAndShutDownNest) {
  HeapRegistry* registry = GetHeapRegistry();
  EngineHeap* heap = registry->DefaultHeap();
  char* block = new char[64];
  std::memset(block, 0x5A, 64);

  FrameworkEarlySetUp();
  EXPECT_EQ(GetHeapRegistry(), registry);
  EXPECT_EQ(GetHeapRegistry()->DefaultHeap(), heap) << "the default heap is created once";
  FrameworkFinalShutDown();

  // The inner shut-down was not the last: everything is still in place.
  ASSERT_EQ(GetHeapRegistry(), registry);
  EXPECT_EQ(registry->DefaultHeap(), heap);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0x5A);
  delete[] block;
}

class CountingStaticAllocator : public StaticAllocatorLink {
 public:
  void Clear() override { ++clears; }
  int clears = 0;
};

// The last shut-down clears the static allocators and destroys every heap;
// memory handed out before it must not be touched afterwards, and the global
// operators keep working on the C library.
TEST(FrameworkSetUpDeathTest, FinalShutDownReleasesTheHeapsSafely) {
  EXPECT_EXIT(
      {
        CountingStaticAllocator allocator;
        RegisterStaticAllocator(&allocator);
        char* before = new char[100];
        std::memset(before, 1, 100);
        FrameworkFinalShutDown();
        if (allocator.clears != 1) std::_Exit(2);
        if (GetHeapRegistry() != nullptr) std::_Exit(3);
        // A free into a released heap is ignored.
        delete[] before;
        // New blocks come from the C library and go back to it.
        char* after = new char[100];
        std::memset(after, 2, 100);
        delete[] after;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
