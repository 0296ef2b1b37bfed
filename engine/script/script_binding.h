// ScriptBinding: what native code needs around script values: argument type
// names and the argument error, call-or-resume of functions and coroutines,
// the coroutine maker, require through a script host, native functions set
// into tables, the native object inside an instance table, thread status and
// memory through the state's allocation function. Used on the thread that
// owns the state; errors raised here are script errors for the caller's
// protected call, except where a function says it catches them.
#pragma once

#include <cstddef>

#include "engine/script/om_lua_value.h"
#include "engine/script/script_api.h"

class ScriptHost;

// Where failed resumes and failed requires are reported (one line each);
// standard error by default. Null restores the default.
using ScriptLogSink = void (*)(const char* line);
void ScriptSetLogSink(ScriptLogSink sink);
// Writes one line to the script log sink.
void ScriptLogLine(const char* line);

// "nil", "boolean", "userdata", "number", "vector2", "vector3", "string",
// "table", "cfunction", "function", "thread", "none" or "unidentified type".
const char* ScriptArgTypeName(lua_State* L, int index);
// Raises "Argument error: Expected argument of type %s, received %s.".
[[noreturn]] void ScriptArgumentError(lua_State* L, int index, const char* expected);

// Calls the value below the n arguments with r results (-1: all). A
// coroutine is resumed with the arguments instead and its values come back
// as the results (trimmed or padded with nils to r); false when that resume
// failed (its error value is then among the results, and it is logged).
bool ScriptCallOrResume(lua_State* L, int n, int r);
// Call-or-resume with all results; the number of results.
int ScriptCallAllResults(lua_State* L, int n);

// The module through the global "require", run protected: a nil handle and
// a log line when it fails.
omLuaValue ScriptRequire(ScriptHost* host, const char* name);

// A new coroutine running the function (a C function gets a small script
// function around it); null for a null handle.
omLuaValue ScriptMakeCoroutine(lua_State* L, omLuaValue function);

// table[name] = a C closure of fn without upvalues (nil for null).
void ScriptSetNativeFunction(lua_State* L, const char* name, lua_CFunction fn, int tableIndex);

// The key of the full userdata inside an instance table, and the native
// object of the instance table at index (null when it has none).
void* ScriptHeavyUserdataKey();
void* ScriptHeavyUserdata(lua_State* L, int index);

// 0 when the thread is ok, 1 suspended in a yield, 2 otherwise.
int ScriptThreadStatus(lua_State* L);

// Memory that lives with the state, through its allocation function.
void* ScriptStateAlloc(lua_State* L, size_t bytes);
void ScriptStateFree(lua_State* L, void* block);
