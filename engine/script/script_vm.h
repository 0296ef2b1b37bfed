// ScriptVm: the interpreter loop and what it stands on: calls and returns
// (script and native functions, tail calls, varargs, the call limits),
// protected runs with the message handler, hooks, upvalues, metamethod
// events, table access through `__index` / `__newindex`, equality, ordering,
// concatenation, and the debug information behind runtime error messages.
// Used by the thread running the state; script errors raise through the
// state's protected runs.
#pragma once

#include <cstddef>

#include "engine/script/script_debug.h"
#include "engine/script/script_state.h"

// Results of starting a call.
enum ScriptPreCallResult { kPreCallLua, kPreCallNative, kPreCallYield };

// Hook events and masks.
enum { kScriptHookCall, kScriptHookRet, kScriptHookLine, kScriptHookCount, kScriptHookTailRet };
enum { kScriptMaskCall = 1, kScriptMaskRet = 2, kScriptMaskLine = 4, kScriptMaskCount = 8 };

inline ptrdiff_t ScriptSaveStack(ScriptState* L, const ScriptValue* p) {
  return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(L->stack);
}
inline ScriptValue* ScriptRestoreStack(ScriptState* L, ptrdiff_t n) {
  return reinterpret_cast<ScriptValue*>(reinterpret_cast<char*>(L->stack) + n);
}

// Calls the function at func with the arguments above it; results replace
// them (results = -1 for all).
void ScriptCall(ScriptState* L, ScriptValue* func, int results);
int ScriptPreCall(ScriptState* L, ScriptValue* func, int results);
// Moves the results of the finished call into place; returns false when the
// caller wanted all results.
bool ScriptPosCall(ScriptState* L, ScriptValue* firstResult);
void ScriptExecute(ScriptState* L, int execCalls);
// Runs f protected; on error the stack is cut back to oldTop with the error
// object there, and the call state restored. errFunc: stack offset of the
// message handler (0 = none).
int ScriptProtectedCall(ScriptState* L, void (*f)(ScriptState* L, void* ud), void* ud, ptrdiff_t oldTop,
                        ptrdiff_t errFunc);
void ScriptSetErrorObject(ScriptState* L, int status, ScriptValue* oldTop);
// Calls the message handler, if any, on the error object and raises it.
[[noreturn]] void ScriptErrorMessage(ScriptState* L);
void ScriptCallHook(ScriptState* L, int event, int line);

ScriptUpval* ScriptFindUpvalue(ScriptState* L, ScriptValue* level);
void ScriptCloseUpvalues(ScriptState* L, ScriptValue* level);

// Metatables and events.
ScriptTable* ScriptMetatableOf(ScriptState* L, const ScriptValue& o);
const ScriptValue* ScriptEventOf(ScriptState* L, const ScriptValue& o, int event);
const ScriptValue* ScriptFastEvent(ScriptState* L, ScriptTable* mt, int event);

void ScriptGetTable(ScriptState* L, const ScriptValue* t, const ScriptValue* key, ScriptValue* val);
void ScriptSetTable(ScriptState* L, const ScriptValue* t, const ScriptValue* key, const ScriptValue* val);
bool ScriptEqual(ScriptState* L, const ScriptValue* a, const ScriptValue* b);
bool ScriptLessThan(ScriptState* L, const ScriptValue* l, const ScriptValue* r);
bool ScriptLessEqual(ScriptState* L, const ScriptValue* l, const ScriptValue* r);
// Concatenates `total` values ending at base + last into base + last - total + 1.
void ScriptConcat(ScriptState* L, int total, int last);
// Converts a number in place to its string; true for strings and numbers.
bool ScriptToStringInPlace(ScriptState* L, ScriptValue* o);

// Debug information.
bool ScriptIsLua(const ScriptCallInfo* ci);
int ScriptCurrentPc(ScriptState* L, ScriptCallInfo* ci);
int ScriptCurrentLine(ScriptState* L, ScriptCallInfo* ci);
const char* ScriptObjectName(ScriptState* L, ScriptCallInfo* ci, int stackPos, const char** name);
const char* ScriptFunctionName(ScriptState* L, ScriptCallInfo* ci, const char** name);
[[noreturn]] void ScriptTypeError(ScriptState* L, const ScriptValue* o, const char* op);
[[noreturn]] void ScriptOrderError(ScriptState* L, const ScriptValue* a, const ScriptValue* b);
[[noreturn]] void ScriptConcatError(ScriptState* L, const ScriptValue* a, const ScriptValue* b);
[[noreturn]] void ScriptArithError(ScriptState* L, const ScriptValue* a, const ScriptValue* b);
