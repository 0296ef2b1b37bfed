// ScriptState: one script thread (its value stack) and, through `global`,
// the state all threads of an interpreter share (allocator, string table,
// object lists, registry, basic-type metatables, collector settings). A state
// is used by one thread at a time. Allocation goes through the host's
// allocation function, which receives the state it allocates for; a failed
// allocation raises the memory error, a request beyond the size range
// "memory allocation error: block too big".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/script_function.h"
#include "engine/script/script_object.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_string.h"
#include "engine/script/script_value.h"

struct ScriptState;
struct ScriptTable;
struct lua_Debug;
struct ScriptProtectedRun;

using ScriptHook = void (*)(ScriptState* L, lua_Debug* ar);
using ScriptPanic = int (*)(ScriptState* L);

// Allocation function: (state, user data, block, old size, new size).
// New size 0 frees and returns null; otherwise returns the block or null.
using ScriptAlloc = void* (*)(ScriptState* L, void* ud, void* block, size_t oldSize, size_t newSize);

// Status codes of protected calls, loads and resumes.
enum ScriptStatus : int {
  kScriptOk = 0,
  kScriptYield = 1,
  kScriptErrRun = 2,
  kScriptErrSyntax = 3,
  kScriptErrMem = 4,
  kScriptErrErr = 5,
};

// Collector phases.
enum : uint8_t {
  kScriptGcPause = 0,
  kScriptGcPropagate = 1,
  kScriptGcSweepStrings = 2,
  kScriptGcSweepObjects = 3,
  kScriptGcFinalise = 4,
};

constexpr int kScriptRootLists = 8;
constexpr int kScriptGrayLists = 8;
// Slots every stack keeps beyond its nominal end, and the minimum a C
// function may use.
constexpr int kScriptExtraStack = 5;
constexpr int kScriptMinStack = 20;
constexpr int kScriptBasicStackSize = 2 * kScriptMinStack;
constexpr int kScriptBasicCallInfos = 8;
constexpr int kScriptMaxCalls = 20000;  // nested calls
constexpr int kScriptMaxCCalls = 200;   // nested native calls and parser levels
constexpr int kScriptMaxCStack = 8000;  // slots a native function may ask for

// Metamethod events, in the order the per-table absence cache uses.
enum ScriptEvent : int {
  kEventIndex,
  kEventNewIndex,
  kEventGc,
  kEventMode,
  kEventEq,
  kEventAdd,
  kEventSub,
  kEventMul,
  kEventDiv,
  kEventMod,
  kEventPow,
  kEventUnm,
  kEventLen,
  kEventLt,
  kEventLe,
  kEventConcat,
  kEventCall,
  kEventCount
};

// One call record: the function's slot, its frame and where it stands.
struct ScriptCallInfo {
  ScriptValue* base;  // first slot of the frame
  ScriptValue* func;  // the function's slot
  ScriptValue* top;   // top of the frame
  const ScriptInstruction* savedPc;
  int results;    // results wanted, -1 for all
  int tailCalls;  // tail calls lost below this record
};

struct ScriptGlobal {
  ScriptAlloc alloc = nullptr;
  void* allocData = nullptr;
  ScriptStringTable strings;
  ScriptState* mainThread = nullptr;

  // Collector state.
  uint8_t currentWhite = kScriptMarkWhite0;
  uint8_t phase = kScriptGcPause;
  uint8_t busy = 0;  // bit 0: a step runs, or the C API stopped the collector
  int stringSweep = 0;
  ScriptObject* roots[kScriptRootLists] = {};
  int nextRoot = 0;
  ScriptObject** sweepCursors[kScriptRootLists] = {};
  int activeCursors = 0;
  ScriptObject* gray[kScriptGrayLists] = {};
  int nextGray = 0;
  ScriptObject* grayAgain = nullptr;
  ScriptObject* weak = nullptr;
  ScriptObject* finalise = nullptr;
  size_t threshold = 0;
  size_t totalBytes = 0;
  size_t estimate = 0;
  size_t debt = 0;
  int pause = 200;
  int stepMultiplier = 200;
  int cycles = 0;
  size_t memoryLimit = 0;  // bytes, 0 = none; read by the host's allocator

  uint8_t running = 0;     // a step or full collection runs (re-entrancy guard)
  uint8_t closing = 0;     // the state is being closed: nothing survives
  ScriptUpval openUpvals;  // head of the list of every thread's open upvalues

  ScriptValue registry;
  ScriptTable* metatables[kScriptBasicTypeCount] = {};
  ScriptString* eventNames[kEventCount] = {};
  ScriptString* memoryMessage = nullptr;  // "not enough memory", fixed
  ScriptPanic panic = nullptr;
  // Work buffer for building strings (concatenation, formatting).
  char* buffer = nullptr;
  size_t bufferSize = 0;
};

struct ScriptState : ScriptObject {
  uint8_t status = kScriptOk;
  ScriptGlobal* global = nullptr;
  ScriptValue* stack = nullptr;
  ScriptValue* stackLast = nullptr;  // last usable slot (before the extra ones)
  ScriptValue* top = nullptr;        // first free slot
  ScriptValue* base = nullptr;       // first slot of the running function
  int stackSize = 0;
  ScriptCallInfo* ci = nullptr;  // running call
  ScriptCallInfo* baseCi = nullptr;
  ScriptCallInfo* endCi = nullptr;
  int sizeCi = 0;
  const ScriptInstruction* savedPc = nullptr;
  uint16_t nCcalls = 0;
  uint16_t baseCcalls = 0;
  uint8_t hookMask = 0;
  uint8_t allowHook = 1;
  int baseHookCount = 0;
  int hookCount = 0;
  ScriptHook hook = nullptr;
  ScriptValue globals;
  ScriptValue env;                    // scratch slot for native function environments
  ScriptObject* openUpval = nullptr;  // open upvalues, highest slot first
  ScriptObject* grayList = nullptr;
  ScriptProtectedRun* errorJmp = nullptr;  // innermost protected run
  ptrdiff_t errFunc = 0;                   // stack offset of the message handler, 0 = none
};

// A protected run in progress on a thread (its status when it failed).
struct ScriptProtectedRun {
  ScriptProtectedRun* previous;
  volatile int status;
};

// Creates a state with an empty registry, globals table, string table and
// the fixed memory message; null when the first allocations fail.
ScriptState* ScriptStateNew(ScriptAlloc alloc, void* ud);
// Frees every object of the state and the state itself.
void ScriptStateClose(ScriptState* L);

// Raw allocation with accounting; raises the memory error on failure.
void* ScriptRealloc(ScriptState* L, void* block, size_t oldSize, size_t newSize);
inline void* ScriptAllocate(ScriptState* L, size_t size) { return ScriptRealloc(L, nullptr, 0, size); }
inline void ScriptFree(ScriptState* L, void* block, size_t size) { ScriptRealloc(L, block, size, 0); }
[[noreturn]] void ScriptBlockTooBig(ScriptState* L);
// Array (re)allocation of count elements of elementSize bytes, checked for
// overflow ("memory allocation error: block too big").
inline void* ScriptReallocArray(ScriptState* L, void* block, size_t oldCount, size_t newCount, size_t elementSize) {
  if (newCount + 1 > static_cast<size_t>(-2) / elementSize) {
    ScriptBlockTooBig(L);
  }
  return ScriptRealloc(L, block, oldCount * elementSize, newCount * elementSize);
}

// Links a new object into the next root list (lists 0 to 6 in turn) with
// the current white.
void ScriptLinkObject(ScriptState* L, ScriptObject* o, uint8_t tag);

// Makes room for n more slots above the top.
void ScriptCheckStack(ScriptState* L, int n);
void ScriptGrowStack(ScriptState* L, int n);
void ScriptReallocStack(ScriptState* L, int newSize);
void ScriptReallocCallInfo(ScriptState* L, int newSize);

// A new thread sharing the state's globals; freed by the collector.
ScriptState* ScriptThreadNew(ScriptState* L);
void ScriptThreadFree(ScriptState* L, ScriptState* thread);
// Frees any object by its tag.
void ScriptFreeObject(ScriptState* L, ScriptObject* o);

// Pushes a value (the caller made room).
inline void ScriptPush(ScriptState* L, const ScriptValue& v) { *L->top++ = v; }
void ScriptPushString(ScriptState* L, ScriptString* s);

// Raises an error with the value on top of the stack as error object; with
// no protected run active, calls the panic function and ends the process.
[[noreturn]] void ScriptThrow(ScriptState* L, int status);
// Raises a runtime error whose message is formatted as ScriptStringFormat,
// prefixed with "chunk:line:" when a script function is running.
[[noreturn]] void ScriptRunError(ScriptState* L, const char* format, ...);
// Runs f(L, ud) protected: returns its status (0 when it returned).
int ScriptRunProtected(ScriptState* L, void (*f)(ScriptState* L, void* ud), void* ud);

// The registry and globals tables.
ScriptTable* ScriptRegistry(ScriptState* L);
ScriptTable* ScriptGlobals(ScriptState* L);
