// A small native test class for the script tests, built with the class-table
// builder: "new" makes a curve and "Evaluate" reads it.
#pragma once

#include "engine/script/om_lua_class_util.h"
#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"

// A small native class: a curve of two points, made by "new" and read by
// "Evaluate" (linear between the points, clamped).
struct TestCurve {
  float t0, v0, t1, v1;
};
inline const char kTestCurveKey = 0;

inline int TestCurveNew(lua_State* L) {
  auto* curve = static_cast<TestCurve*>(lua_newuserdata(L, sizeof(TestCurve)));
  *curve = {static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
            static_cast<float>(luaL_checknumber(L, 3)), static_cast<float>(luaL_checknumber(L, 4))};
  lua_getfield(L, LUA_REGISTRYINDEX, "TestCurve");
  lua_setmetatable(L, -2);
  return 1;
}

inline int TestCurveEvaluate(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) {
    ScriptArgumentError(L, 1, "TestCurve");
  }
  if (lua_type(L, 2) != LUA_TNUMBER) {
    ScriptArgumentError(L, 2, "number");
  }
  const auto* c = static_cast<const TestCurve*>(lua_touserdata(L, 1));
  float t = static_cast<float>(lua_tonumber(L, 2));
  float u = t <= c->t0 ? 0.0f : (t >= c->t1 ? 1.0f : (t - c->t0) / (c->t1 - c->t0));
  lua_pushnumber(L, c->v0 + (c->v1 - c->v0) * u);
  return 1;
}

// The class's module opener, as native code puts it into package.preload.
inline int OpenTestCurve(lua_State* L) {
  lua_pushnil(L);
  omLuaClassUtil::CreateClassTable(L, "TestCurve", const_cast<char*>(&kTestCurveKey), nullptr, nullptr);
  ScriptSetNativeFunction(L, "new", &TestCurveNew, -1);
  ScriptSetNativeFunction(L, "Evaluate", &TestCurveEvaluate, -1);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, "TestCurve");
  return 1;
}
