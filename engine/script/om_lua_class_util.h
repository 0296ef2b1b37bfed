// omLuaClassUtil: builds script class tables for native types. Used on the
// thread that owns the state; the global `module` must exist (a script
// host's state).
#pragma once

#include "engine/script/script_api.h"

class omLuaClassUtil {
 public:
  // With the base class table (or nil) on the top, makes the class table of
  // className through `module`: its metatable is the base, __index the class
  // itself, __gc and __eq C closures of the functions (or nil), and
  // class[light userdata classKey] = true. Leaves base and class on the
  // stack.
  static void CreateClassTable(lua_State* L, const char* className, void* classKey, lua_CFunction collect,
                               lua_CFunction equal);
};
