/*
 * Runs short Lua scripts against the motion graph's script side: the modules a definition
 * requires, the curve class offered to scripts, and the evaluation of parameter values. Each case
 * gets its own script host and works on that host's Lua state. Run returns a number, so the
 * scripts themselves turn other results, such as a nil check, into 1 or 0.
 */
#include "engine/motiongraph/motion_graph_script_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

class MotionGraphScriptModulesTest : public ArenaTest {
 protected:
  void SetUp() override {
    ArenaTest::SetUp();
    host = ScriptHost::Create();
    ASSERT_NE(host, nullptr);
    L = host->State();
    // Some cases cause script errors on purpose, so the log output is swallowed; TearDown sets the
    // sink back before the host goes.
    ScriptSetLogSink(&IgnoreLog);
  }
  void TearDown() override {
    ScriptSetLogSink(nullptr);
    host->Release();
    ArenaTest::TearDown();
  }
  static void IgnoreLog(const char*) {}
  // Runs code; the result as a number (nil and errors as -1).
  float Run(const char* code) {
    EXPECT_EQ(luaL_loadstring(L, code), 0);
    // One result is asked for, so the stack holds one value after success and after failure alike.
    // Both paths pop it and leave the stack as it was.
    if (lua_pcall(L, 0, 1, 0) != 0) {
      // An error value need not be a string, and then lua_tostring gives null, which std::string
      // can't take. The text is copied before the pop, because Lua may collect the string
      // afterwards.
      lastError = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
      lua_pop(L, 1);
      return -1.0f;
    }
    // The type is checked first because lua_tonumber would also convert a string such as "7".
    const float value = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : -1.0f;
    lua_pop(L, 1);
    return value;
  }

  ScriptHost* host = nullptr;
  lua_State* L = nullptr;
  std::string lastError;
};

TEST_F(MotionGraphScriptModulesTest, EveryModuleIsRequiredIntoTheModuleTableAndAFailureIsNil) {
  // Module names are case-insensitive: preload keys are lowered.
  Run("package.preload['helpers'] = function() return { value = 7 } end "
      "package.preload['other'] = function() return { value = 9 } end return 0");
  GraphBlock block(512);
  const uint32_t graph = block.New<MotionGraphData>();
  block.At<MotionGraphData>(graph)->scriptModuleCount = 3;
  block.At<MotionGraphData>(graph)->scriptModules =
      Slot<Ptr32<const char>>(block.Table({block.Text("Helpers"), block.Text("Broken"), block.Text("Other")}));
  MotionGraphVariableSet set;
  {
    MotionGraphDefinition definition(block.At<const MotionGraphData>(graph), &set, kMotionGraphScriptEngine, host);
    MotionGraphScriptModules* modules = definition.ScriptModules();
    ASSERT_NE(modules, nullptr);
    // All three names are listed, including Broken, for which no module exists.
    EXPECT_EQ(modules->Names().Count(), 3u);
    EXPECT_TRUE(modules->ParameterTable().IsNil());
    EXPECT_TRUE(modules->Coroutine().IsNil());
    // Puts the module table into a global so that the scripts below can look into it.
    modules->ModuleTable().Push(L);
    lua_setglobal(L, "modules");
    EXPECT_EQ(Run("return modules.Helpers.value"), 7.0f) << lastError;
    // A module that can't be loaded leaves its entry nil and doesn't keep the later ones from
    // loading.
    EXPECT_EQ(Run("return modules.Broken == nil and 1 or 0"), 1.0f);
    EXPECT_EQ(Run("return modules.Other.value"), 9.0f);
    // A native-only definition requires nothing.
    MotionGraphDefinition native(block.At<const MotionGraphData>(graph), &set, kMotionGraphNativeEngine, host);
    EXPECT_EQ(native.ScriptModules(), nullptr);
  }
  // Clears the global, so that it no longer keeps the module table alive.
  lua_pushnil(L);
  lua_setglobal(L, "modules");
}

TEST_F(MotionGraphScriptModulesTest, ScriptsMakeAndEvaluateCurvesThroughThePreloadedClass) {
  InstallMotionGraphClasses(L);
  // 0.1 lies halfway between the points at 0 and 0.2, so the value is halfway between 0 and 1.
  EXPECT_EQ(Run("local C = require('MotionGraphCurve') "
                "local c = C.new({ Points = { { X = 0, Y = 0 }, { X = 0.2, Y = 1 } } }) "
                "return c:Evaluate(0.1)"),
            0.5f)
      << lastError;
  // The second point is read as (0, 0). 5 lies past both points, and the result is the last
  // point's 0, not the first one's 4.
  EXPECT_EQ(Run("local C = require('MotionGraphCurve') "
                "local c = C.new({ Points = { { X = 1, Y = 4 }, { X = 'a' } } }) return c:Evaluate(5)"),
            0.0f);  // a point whose X and Y are not numbers counts as 0
  // Only curves are taken by Evaluate.
  EXPECT_EQ(Run("local C = require('MotionGraphCurve') return C.Evaluate(io, 1)"), -1.0f);
  EXPECT_EQ(Run("local C = require('MotionGraphCurve') return C.Evaluate({}, 1)"), -1.0f);
  // The class is cached: a second lookup gives the same table.
  RequireScriptClass(L, "MotionGraphCurve");
  // Each call leaves the class table on the stack, so the two can be compared and are then popped
  // together.
  RequireScriptClass(L, "MotionGraphCurve");
  EXPECT_TRUE(lua_istable(L, -1));
  EXPECT_EQ(lua_rawequal(L, -1, -2), 1);
  lua_pop(L, 2);
  RequireScriptClass(L, "luaDecisionRandomGenerator");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
  // A full collection runs the finalisers now, while the state is still open.
  lua_gc(L, LUA_GCCOLLECT, 0);  // collected curves are destroyed
}

TEST_F(MotionGraphScriptModulesTest, ParameterValuesEvaluateByKind) {
  GraphBlock block(256);
  const uint32_t text = block.Text("1 + 2");
  const uint32_t record = block.Alloc(16);
  omLuaValue shared = EvaluateExpression(L, "{ 10, 20, 30 }");
  ASSERT_TRUE(shared.IsTable());
  struct Case {
    const char* what;
    MotionGraphParameterValue value;
    bool isNil;
    float number;
  };
  // Each value is a kind and a number. Kind 0 takes the number as the offset of an expression in
  // the block, kind 2 as an index into the shared table counted from 1, so index 2 of { 10, 20, 30
  // } gives 20. An index past the end and an unknown kind both give nil.
  const Case cases[] = {
      {"expression", {0, text}, false, 3.0f},
      {"shared index", {2, 2}, false, 20.0f},
      {"shared index past the table", {2, 9}, true, 0.0f},
      {"unknown kind", {7, 1}, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    omLuaValue result = EvaluateParameter(L, c.value, shared);
    EXPECT_EQ(result.IsNil(), c.isNil);
    if (!c.isNil) {
      EXPECT_EQ(result.ToNumber(), c.number);
    }
  }
  omLuaValue pointer = EvaluateParameter(L, {1, record}, shared);
  // Kind 1 turns the record's offset into its address in the block.
  EXPECT_EQ(pointer.ToPointer(), block.Base() + record);
  EXPECT_TRUE(EvaluateExpression(L, "").IsNil());     // returns nothing
  EXPECT_TRUE(EvaluateExpression(L, "1 +").IsNil());  // does not compile
  // An error while running gives nil as well, and doesn't reach the caller.
  EXPECT_TRUE(EvaluateExpression(L, "error('x')").IsNil());
}

}  // namespace
