#include "engine/script/script_binding.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "engine/script/script_aux.h"
#include "engine/script/script_host.h"
#include "engine/script/script_state.h"
#include "src/core/platform/console.h"

namespace {

const char kHeavyUserdataKey = 0;

void StderrSink(const char* line) {
  std::string text = std::string(line) + "\n";
  WriteStderr(text.c_str());
}

std::atomic<ScriptLogSink> gLogSink{&StderrSink};

void Log(const std::string& line) { gLogSink.load(std::memory_order_acquire)(line.c_str()); }

// The wrapper that lets a C function run as a coroutine's body.
constexpr const char kCFunctionWrapper[] = "local cfunc = ...; return function(...) return cfunc(...) end";

}  // namespace

void ScriptSetLogSink(ScriptLogSink sink) {
  gLogSink.store(sink != nullptr ? sink : &StderrSink, std::memory_order_release);
}

void ScriptLogLine(const char* line) { Log(line); }

const char* ScriptArgTypeName(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
      return "none";
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return "boolean";
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
      return "userdata";
    case LUA_TNUMBER:
      return "number";
    case LUA_TVECTOR2:
      return "vector2";
    case LUA_TVECTOR3:
      return "vector3";
    case LUA_TSTRING:
      return "string";
    case LUA_TTABLE:
      return "table";
    case LUA_TFUNCTION:
      return lua_iscfunction(L, index) ? "cfunction" : "function";
    case LUA_TTHREAD:
      return "thread";
    default:
      return "unidentified type";
  }
}

void ScriptArgumentError(lua_State* L, int index, const char* expected) {
  lua_pushfstring(L, "Argument error: Expected argument of type %s, received %s.", expected,
                  ScriptArgTypeName(L, index));
  lua_error(L);
  std::abort();  // lua_error does not return
}

bool ScriptCallOrResume(lua_State* L, int n, int r) {
  int callee = lua_gettop(L) - n;
  if (lua_type(L, callee) != LUA_TTHREAD) {
    lua_call(L, n, r);
    return true;
  }
  lua_State* co = lua_tothread(L, callee);
  lua_xmove(L, co, n);
  int status = lua_resume(co, n);
  lua_pop(L, 1);  // the thread
  int count = lua_gettop(co);
  if (r >= 0 && count > r) {
    lua_settop(co, r);  // keep the lowest r
    count = r;
  }
  bool failed = status != 0 && status != LUA_YIELD;
  if (failed) {
    const char* message = count > 0 ? lua_tostring(co, -1) : nullptr;
    Log(std::string("Script coroutine failed: ") + (message != nullptr ? message : "(no message)"));
  }
  lua_checkstack(L, std::max(count, r) + 1);
  lua_xmove(co, L, count);
  for (; r >= 0 && count < r; ++count) {
    lua_pushnil(L);
  }
  return !failed;
}

int ScriptCallAllResults(lua_State* L, int n) {
  int before = lua_gettop(L);
  ScriptCallOrResume(L, n, -1);
  return lua_gettop(L) - before + n + 1;
}

omLuaValue ScriptRequire(ScriptHost* host, const char* name) {
  lua_State* L = host->State();
  int top = lua_gettop(L);
  lua_checkstack(L, 2);
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    Log(std::string("Script require of ") + name + " failed: " + (message != nullptr ? message : "(no message)"));
    lua_settop(L, top);
    return omLuaValue();
  }
  omLuaValue module = omLuaValue::FromStack(L, -1);
  lua_settop(L, top);
  return module;
}

omLuaValue ScriptMakeCoroutine(lua_State* L, omLuaValue function) {
  if (function.Impl() == nullptr) {
    return omLuaValue();
  }
  lua_checkstack(L, 4);
  lua_getglobal(L, "coroutine");
  lua_getfield(L, -1, "create");
  lua_CFunction create = lua_tocfunction(L, -1);
  lua_pop(L, 2);
  lua_pushcclosure(L, create, 0, "luaB_cocreate");
  function.Push(L);
  if (lua_iscfunction(L, -1)) {
    if (luaL_loadstring(L, kCFunctionWrapper) != 0) {
      lua_error(L);
    }
    lua_insert(L, -2);
    lua_call(L, 1, 1);
  }
  lua_call(L, 1, 1);
  omLuaValue coroutine = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return coroutine;
}

void ScriptSetNativeFunction(lua_State* L, const char* name, lua_CFunction fn, int tableIndex) {
  if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) {
    tableIndex = lua_gettop(L) + tableIndex + 1;
  }
  if (fn != nullptr) {
    lua_pushcfunction(L, fn);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, tableIndex, name);
}

void* ScriptHeavyUserdataKey() { return const_cast<char*>(&kHeavyUserdataKey); }

void* ScriptHeavyUserdata(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) {
    index = lua_gettop(L) + index + 1;
  }
  lua_pushlightuserdata(L, ScriptHeavyUserdataKey());
  lua_gettable(L, index);
  void* object = nullptr;
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    object = *static_cast<void**>(lua_touserdata(L, -1));
  }
  lua_pop(L, 1);
  return object;
}

int ScriptThreadStatus(lua_State* L) {
  int status = lua_status(L);
  return status == 0 ? 0 : (status == LUA_YIELD ? 1 : 2);
}

void* ScriptStateAlloc(lua_State* L, size_t bytes) {
  void* ud = nullptr;
  lua_Alloc alloc = lua_getallocf(L, &ud);
  return alloc(L, ud, nullptr, 0, bytes);
}

void ScriptStateFree(lua_State* L, void* block) {
  void* ud = nullptr;
  lua_Alloc alloc = lua_getallocf(L, &ud);
  alloc(L, ud, block, 1, 0);
}
