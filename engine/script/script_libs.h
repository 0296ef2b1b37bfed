// The standard libraries of the script interpreter: base (with the coroutine
// library), table, string (without dump) and math, on float numbers. Each
// opener registers its functions in the given state; the code that creates a
// state chooses which to open. There is no io, os or debug library. Same
// threading rules as the C API; bad arguments raise script errors with the
// standard messages.
#pragma once

#include "engine/script/script_api.h"

int luaopen_base(lua_State* L);
int luaopen_table(lua_State* L);
int luaopen_string(lua_State* L);
int luaopen_math(lua_State* L);
