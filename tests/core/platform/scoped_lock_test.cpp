#include "src/core/platform/scoped_lock.h"

#include <gtest/gtest.h>

#include "src/core/platform/engine_assert.h"
#include "src/core/platform/locks.h"

namespace {

// Leaves through the early return or the end; the guard must give the lock
// back on both ways out.
int32_t DepthAfter(oCriticalSection& section, bool early) {
  oScopedLock guard(section);
  if (early) return section.Depth();
  return section.Depth() + 100;
}

TEST(ScopedLockTest, EveryWayOutOfAScopeGivesTheLockBack) {
  oCriticalSection section;
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early);
    EXPECT_EQ(DepthAfter(section, early), early ? 1 : 101);
    EXPECT_EQ(section.Depth(), 0);
    EXPECT_EQ(section.Owner(), -1);
  }
  oSpinLock spin;
  {
    oScopedLock guard(spin);
    EXPECT_EQ(spin.word.load(), 1);
  }
  EXPECT_EQ(spin.word.load(), 0);
}

TEST(ScopedLockTest, SharedAndExclusiveGuardsPairTheirSides) {
  oRWLock lock;
  {
    oSharedGuard reading(lock);
    EXPECT_EQ(lock.ReaderTotal(), 1);
    {
      oSharedGuard again(lock);  // re-entrant on the shared side
      EXPECT_EQ(lock.ReaderTotal(), 2);
    }
    EXPECT_EQ(lock.ReaderTotal(), 1);
  }
  EXPECT_EQ(lock.ReaderTotal(), 0);
  {
    oExclusiveGuard writing(lock);
    EXPECT_EQ(lock.WriterDepth(), 1);
  }
  EXPECT_EQ(lock.WriterDepth(), 0);
  EXPECT_EQ(lock.Owner(), -1);
}

TEST(EngineAssertDeathTest, AFalseConditionNamesItselfAndAborts) {
  const int count = 3;
  EXPECT_DEATH(ENGINE_ASSERT(count < 2), "assertion failed: count < 2");
  ENGINE_ASSERT(count == 3);  // a true condition does nothing
}

}  // namespace
