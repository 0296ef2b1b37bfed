#include "src/core/memory/static_allocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/core/memory/fixed_allocator.h"
#include "src/core/memory/fixed_pool.h"
#include "src/core/memory/heap_registry.h"
#include "tests/core/memory/pool_test_source.h"

namespace static_allocators_test {

// Built during static construction, before the heap registry exists, so both
// allocators link themselves into the static list.
pool_test::CountingSource gStaticSource;
FixedAllocator gStaticAllocator(&gStaticSource, 16, 16 + 64 * 16);
FixedPool gStaticPool(&gStaticSource, 16, FixedPool::MemoryFor(16, 4), 8);

// Records the order in which the list clears it.
class Recorder : public StaticAllocatorLink {
 public:
  Recorder(std::string* log, char name) : log_(log), name_(name) {}
  void Clear() override { *log_ += name_; }

 private:
  std::string* log_;
  char name_;
};

int Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

// Clearing the list clears every allocator of the process, so the checks run
// in a child process and report through its exit code.
int ClearInListOrder() {
  pool_test::CountingSource runtimeSource;
  FixedAllocator runtimeAllocator(&runtimeSource, 16, 16 + 4 * 16);
  if (runtimeAllocator.staticLink != nullptr) return Fail("an allocator built after start-up was listed");
  if (runtimeAllocator.Alloc() == nullptr) return Fail("runtime alloc failed");

  if (gStaticAllocator.Alloc() == nullptr || gStaticPool.Alloc() == nullptr) return Fail("static alloc failed");
  if (gStaticSource.allocs != 2) return Fail("static allocators did not take one block each");

  std::string log;
  {
    // Listed and gone again before the list is cleared: it unlinks itself.
    Recorder gone(&log, 'x');
    RegisterStaticAllocator(&gone);
  }
  Recorder a(&log, 'a'), b(&log, 'b'), c(&log, 'c');
  RegisterStaticAllocator(&a);
  RegisterStaticAllocator(&b);
  RegisterStaticAllocator(&c);
  if (c.staticLink != &b || b.staticLink != &a) return Fail("registration does not push at the head");
  bool listed = false;
  for (StaticAllocatorLink* l = a.staticLink; l != nullptr; l = l->staticLink) listed = listed || l == &gStaticPool;
  if (!listed || gStaticPool.staticLink != &gStaticAllocator) return Fail("the static allocators are not listed");

  ClearStaticAllocators();
  if (log != "cba") return Fail(("cleared in order " + log).c_str());
  if (a.staticLink || b.staticLink || c.staticLink || gStaticPool.staticLink || gStaticAllocator.staticLink)
    return Fail("links not cleared");
  if (gStaticSource.frees != 2 || gStaticSource.Live() != 0) return Fail("static allocators not cleared");
  if (gStaticPool.BlockCount() != 0 || gStaticAllocator.BlockBytes() != 0) return Fail("static state not reset");
  if (runtimeSource.frees != 0) return Fail("an unlisted allocator was cleared");

  ClearStaticAllocators();
  if (log != "cba") return Fail("the list did not end empty");
  return 0;
}

TEST(StaticAllocatorsTest, ClearingRunsInListOrderAndEmptiesTheList) {
  ASSERT_NE(GetHeapRegistry(), nullptr);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(ClearInListOrder()), ::testing::ExitedWithCode(0), "");
}

}  // namespace static_allocators_test
