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

#include "engine/script/script_object.h"
#include "engine/script/script_string.h"
#include "engine/script/script_value.h"

struct ScriptState;
struct ScriptTable;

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

  ScriptValue registry;
  ScriptTable* metatables[kScriptBasicTypeCount] = {};
  ScriptString* memoryMessage = nullptr;  // "not enough memory", fixed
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
  ScriptValue globals;
  ScriptObject* grayList = nullptr;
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
// Array (re)allocation of count elements of elementSize bytes, checked for
// overflow ("memory allocation error: block too big").
void* ScriptReallocArray(ScriptState* L, void* block, size_t oldCount, size_t newCount, size_t elementSize);

// Links a new object into the next root list (lists 0 to 6 in turn) with
// the current white.
void ScriptLinkObject(ScriptState* L, ScriptObject* o, uint8_t tag);

// Makes room for n more slots above the top.
void ScriptCheckStack(ScriptState* L, int n);
void ScriptGrowStack(ScriptState* L, int n);

// Pushes a value (the caller made room).
inline void ScriptPush(ScriptState* L, const ScriptValue& v) { *L->top++ = v; }
void ScriptPushString(ScriptState* L, ScriptString* s);

// Raises an error with the value on top of the stack as error object.
[[noreturn]] void ScriptThrow(ScriptState* L, int status);
// Raises a runtime error whose message is formatted as ScriptStringFormat.
[[noreturn]] void ScriptRunError(ScriptState* L, const char* format, ...);

// The registry and globals tables.
ScriptTable* ScriptRegistry(ScriptState* L);
ScriptTable* ScriptGlobals(ScriptState* L);
