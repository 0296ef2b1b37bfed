#include "engine/script/script_state.h"

#include <cstdarg>
#include <new>

#include "engine/script/script_error.h"
#include "engine/script/script_function.h"
#include "engine/script/script_lexer.h"
#include "engine/script/script_table.h"
#include "engine/script/script_userdata.h"
#include "src/core/platform/engine_assert.h"

namespace {

// The main thread and the shared state live in one block.
struct StateBlock {
  ScriptState thread;
  ScriptGlobal global;
};

constexpr int kInitialStringSlots = 32;

void FreeObject(ScriptState* L, ScriptObject* o) {
  switch (o->tag) {
    case kScriptTagString:
      ScriptFree(L, o, sizeof(ScriptString) + static_cast<ScriptString*>(o)->length + 1);
      break;
    case kScriptTagTable:
      ScriptTableFree(L, static_cast<ScriptTable*>(o));
      break;
    case kScriptTagFunction:
      ScriptClosureFree(L, static_cast<ScriptClosure*>(o));
      break;
    case kScriptTagUserdata:
      ScriptUserdataFree(L, static_cast<ScriptUserdata*>(o));
      break;
    case kScriptTagProto:
      ScriptProtoFree(L, static_cast<ScriptProto*>(o));
      break;
    case kScriptTagUpval:
      ScriptUpvalFree(L, static_cast<ScriptUpval*>(o));
      break;
    default:
      ENGINE_ASSERT(!"object kind without a release rule");
  }
}

void FreeEverything(ScriptState* L) {
  ScriptGlobal* g = L->global;
  for (int i = 0; i < g->strings.size; ++i) {
    ScriptObject* o = g->strings.slots[i];
    while (o != nullptr) {
      ScriptObject* next = o->next;
      FreeObject(L, o);
      o = next;
    }
  }
  for (ScriptObject*& list : g->roots) {
    ScriptObject* o = list;
    list = nullptr;
    while (o != nullptr) {
      ScriptObject* next = o->next;
      if (o != L) {
        FreeObject(L, o);
      }
      o = next;
    }
  }
  ScriptReallocArray(L, g->strings.slots, static_cast<size_t>(g->strings.size), 0, sizeof(ScriptObject*));
  g->strings.slots = nullptr;
  g->strings.size = 0;
  ScriptFree(L, g->buffer, g->bufferSize);
  g->buffer = nullptr;
  g->bufferSize = 0;
  ScriptReallocArray(L, L->stack, static_cast<size_t>(L->stackSize), 0, sizeof(ScriptValue));
  L->stack = nullptr;
}

}  // namespace

ScriptState* ScriptStateNew(ScriptAlloc alloc, void* ud) {
  void* memory = alloc(nullptr, ud, nullptr, 0, sizeof(StateBlock));
  if (memory == nullptr) {
    return nullptr;
  }
  auto* block = new (memory) StateBlock();
  ScriptState* L = &block->thread;
  ScriptGlobal* g = &block->global;
  L->global = g;
  L->tag = kScriptTagThread;
  L->marked = static_cast<uint8_t>(g->currentWhite | kScriptMarkMainThread);
  L->next = nullptr;
  g->alloc = alloc;
  g->allocData = ud;
  g->mainThread = L;
  g->roots[kScriptRootLists - 1] = L;
  g->totalBytes = sizeof(StateBlock);
  g->registry.SetNil();
  L->globals.SetNil();
  try {
    L->stack = static_cast<ScriptValue*>(
        ScriptReallocArray(L, nullptr, 0, kScriptBasicStackSize + kScriptExtraStack, sizeof(ScriptValue)));
    L->stackSize = kScriptBasicStackSize + kScriptExtraStack;
    for (int i = 0; i < L->stackSize; ++i) {
      L->stack[i].SetNil();
    }
    L->top = L->stack;
    L->base = L->stack;
    L->stackLast = L->stack + (L->stackSize - kScriptExtraStack) - 1;
    ScriptStringResize(L, kInitialStringSlots);
    g->memoryMessage = ScriptStringNew(L, "not enough memory");
    g->memoryMessage->marked |= kScriptMarkFixed;
    ScriptLexerInit(L);
    ScriptTable* registry = ScriptTableNew(L, 0, 2);
    g->registry.SetObject(registry, kScriptTagTable);
    ScriptTable* globals = ScriptTableNew(L, 0, 2);
    L->globals.SetObject(globals, kScriptTagTable);
  } catch (const ScriptException&) {
    ScriptStateClose(L);
    return nullptr;
  }
  g->threshold = 4 * g->totalBytes;
  return L;
}

void ScriptStateClose(ScriptState* L) {
  L = L->global->mainThread;
  ScriptGlobal* g = L->global;
  FreeEverything(L);
  ScriptAlloc alloc = g->alloc;
  void* ud = g->allocData;
  auto* block = reinterpret_cast<StateBlock*>(L);
  ENGINE_ASSERT(g->totalBytes == sizeof(StateBlock));
  block->~StateBlock();
  alloc(L, ud, block, sizeof(StateBlock), 0);
}

void* ScriptRealloc(ScriptState* L, void* block, size_t oldSize, size_t newSize) {
  ScriptGlobal* g = L->global;
  if (block == nullptr) {
    oldSize = 0;
  }
  if (block == nullptr && newSize == 0) {
    return nullptr;
  }
  void* result = g->alloc(L, g->allocData, block, oldSize, newSize);
  if (result == nullptr && newSize > 0) {
    ScriptThrow(L, kScriptErrMem);
  }
  g->totalBytes = g->totalBytes - oldSize + newSize;
  return result;
}

void* ScriptReallocArray(ScriptState* L, void* block, size_t oldCount, size_t newCount, size_t elementSize) {
  if (newCount + 1 > static_cast<size_t>(-2) / elementSize) {
    ScriptRunError(L, "memory allocation error: block too big");
  }
  return ScriptRealloc(L, block, oldCount * elementSize, newCount * elementSize);
}

void ScriptLinkObject(ScriptState* L, ScriptObject* o, uint8_t tag) {
  ScriptGlobal* g = L->global;
  o->tag = tag;
  o->marked = g->currentWhite;
  o->next = g->roots[g->nextRoot];
  g->roots[g->nextRoot] = o;
  g->nextRoot = g->nextRoot == kScriptRootLists - 2 ? 0 : g->nextRoot + 1;
}

void ScriptGrowStack(ScriptState* L, int n) {
  int newSize = n <= L->stackSize ? 2 * L->stackSize : L->stackSize + n;
  ScriptValue* old = L->stack;
  auto* stack = static_cast<ScriptValue*>(
      ScriptReallocArray(L, old, static_cast<size_t>(L->stackSize), static_cast<size_t>(newSize), sizeof(ScriptValue)));
  for (int i = L->stackSize; i < newSize; ++i) {
    stack[i].SetNil();
  }
  L->top = stack + (L->top - old);
  L->base = stack + (L->base - old);
  L->stack = stack;
  L->stackSize = newSize;
  L->stackLast = stack + (newSize - kScriptExtraStack) - 1;
}

void ScriptCheckStack(ScriptState* L, int n) {
  if (L->stackLast - L->top <= n) {
    ScriptGrowStack(L, n);
  }
}

void ScriptPushString(ScriptState* L, ScriptString* s) {
  ScriptValue v;
  v.SetObject(s, kScriptTagString);
  ScriptPush(L, v);
}

void ScriptThrow(ScriptState* /*L*/, int status) { throw ScriptException{status}; }

void ScriptRunError(ScriptState* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptString* message = ScriptStringFormatV(L, format, args);
  va_end(args);
  ScriptCheckStack(L, 1);
  ScriptPushString(L, message);
  ScriptThrow(L, kScriptErrRun);
}

ScriptTable* ScriptRegistry(ScriptState* L) { return static_cast<ScriptTable*>(L->global->registry.Object()); }
ScriptTable* ScriptGlobals(ScriptState* L) { return static_cast<ScriptTable*>(L->globals.Object()); }
