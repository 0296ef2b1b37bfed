// The package library: `require` (lower-cased module names, the module
// reference count "_REFCOUNT" on the global path table, the loaders in
// `package.loaders`: preload, then module resources through the state's
// script host) and `module`, with `package.loaded` (registry "_LOADED"),
// `package.preload` and `package.seeall`. Opened on a state whose
// allocation user data is a ScriptHost. Same threading rules as the C API;
// bad names and failed loads raise script errors.
#pragma once

#include "engine/script/script_api.h"

int luaopen_package(lua_State* L);

// Counts one require of name (already lower case) on the global table at
// its dotted path, creating the path; true when it was the first.
bool ScriptCountModuleRequire(lua_State* L, const char* name);
