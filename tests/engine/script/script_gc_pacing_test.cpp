// The collector's pacing: the debt paid off a step size at a time (1024
// bytes, above 1023 of debt), the threshold a step leaves, the budget of ten
// times the step multiplier (none for 0) and the threshold of the pause
// after a cycle, (estimate / 100) x pause.
#include <gtest/gtest.h>

#include "engine/script/script_api.h"
#include "engine/script/script_gc.h"
#include "engine/script/script_libs.h"
#include "engine/script/script_state.h"
#include "script_test_support.h"

namespace script_gc_pacing_test {

class ScriptGcPacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(&CountingAllocator::Alloc, &allocator);
    ASSERT_NE(L, nullptr);
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    // Live data for a cycle to walk: a table of tables.
    ASSERT_EQ(luaL_loadstring(L, "keep = {} for i = 1, 400 do keep[i] = {i, tostring(i)} end"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    g = L->global;
  }
  void TearDown() override {
    lua_close(L);
    EXPECT_EQ(allocator.outstanding, 0);
  }
  // One step, with a small budget, from the start of a cycle: the
  // collector is left in the middle of it.
  void StepIntoACycle() {
    ASSERT_EQ(g->phase, kScriptGcPause);
    g->stepMultiplier = 1;
    g->threshold = g->totalBytes;
    ScriptGcStep(L);
    ASSERT_NE(g->phase, kScriptGcPause);
  }

  CountingAllocator allocator;
  lua_State* L = nullptr;
  ScriptGlobal* g = nullptr;
};

TEST_F(ScriptGcPacingTest, TheDefaultsAndTheStepSize) {
  EXPECT_EQ(kScriptGcStepSize, 1024u);
  EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 200);
  EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 200);
}

TEST_F(ScriptGcPacingTest, DebtIsPaidAStepSizeAtATimeAboveTheStepSizeLessOne) {
  struct Case {
    size_t debt;
    size_t debtAfter;
    bool thresholdAtTotal;  // else total + 1024
  };
  const Case cases[] = {{0, 0, false}, {1023, 1023, false}, {1024, 0, true}, {5000, 3976, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debt);
    StepIntoACycle();
    // A step that runs below its threshold adds no debt: what it pays is
    // what it was given.
    g->debt = c.debt;
    g->threshold = g->totalBytes + (1u << 20);
    ScriptGcStep(L);
    ASSERT_NE(g->phase, kScriptGcPause);
    EXPECT_EQ(g->debt, c.debtAfter);
    EXPECT_EQ(g->threshold, c.thresholdAtTotal ? g->totalBytes : g->totalBytes + 1024);
    lua_gc(L, LUA_GCCOLLECT, 0);  // back to the pause for the next case
    g->debt = 0;
  }
}

TEST_F(ScriptGcPacingTest, TheBudgetIsTenTimesTheStepMultiplierAndZeroHasNone) {
  // Multiplier 0: one step runs the whole cycle to the pause.
  const int cycles = g->cycles;
  g->stepMultiplier = 0;
  g->threshold = g->totalBytes;
  ScriptGcStep(L);
  EXPECT_EQ(g->phase, kScriptGcPause);
  EXPECT_EQ(g->cycles, cycles + 1);
  // Multiplier 1 (a budget of 10): a cycle takes many steps; a larger
  // multiplier takes fewer.
  auto stepsForACycle = [&](int multiplier) {
    g->stepMultiplier = multiplier;
    const int before = g->cycles;
    int steps = 0;
    while (g->cycles == before && steps < 1000000) {
      g->threshold = g->totalBytes;
      ScriptGcStep(L);
      ++steps;
    }
    return steps;
  };
  const int slow = stepsForACycle(1);
  const int fast = stepsForACycle(100);
  EXPECT_GT(slow, 1);
  EXPECT_GT(slow, fast);
  EXPECT_GE(fast, 1);
}

TEST_F(ScriptGcPacingTest, ACycleEndsWithTheThresholdOfThePause) {
  for (int pause : {100, 200, 350}) {
    SCOPED_TRACE(pause);
    lua_gc(L, LUA_GCSETPAUSE, pause);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g->phase, kScriptGcPause);
    EXPECT_EQ(g->threshold, (g->estimate / 100) * static_cast<size_t>(pause));
    // A step that ends a cycle sets the same.
    g->stepMultiplier = 0;
    g->threshold = g->totalBytes;
    ScriptGcStep(L);
    EXPECT_EQ(g->threshold, (g->estimate / 100) * static_cast<size_t>(pause));
  }
}

}  // namespace script_gc_pacing_test
