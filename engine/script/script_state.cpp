/*
 * Builds and tears down interpreter states and their threads, and supplies the memory accounting,
 * stack growth and error raising these rest on. Memory requests reach the host's allocator through
 * ScriptRealloc, which keeps the shared totalBytes in step and turns a failure into ScriptThrow.
 * That throws a ScriptException to the innermost ScriptRunProtected, found through the thread's
 * errorJmp chain, or ends the process when there is none. Threads share one ScriptGlobal but own
 * their value stack and call records, both of which can move when they grow.
 */
#include "engine/script/script_state.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

#include "engine/script/script_error.h"
#include "engine/script/script_function.h"
#include "engine/script/script_gc.h"
#include "engine/script/script_lexer.h"
#include "engine/script/script_table.h"
#include "engine/script/script_userdata.h"
#include "engine/script/script_vm.h"
#include "src/core/platform/engine_assert.h"

namespace {

// The main thread and the shared state live in one block.
struct StateBlock {
  // Must stay the first member: ScriptStateClose turns the main thread's address back into the
  // block's address.
  ScriptState thread;
  ScriptGlobal global;
};

constexpr int kInitialStringSlots = 32;

// Indexed by event number when ScriptStateNew fills eventNames, so the order here must match the
// event constants. A missing entry would leave a null pointer to be read as text.
const char* const kEventNames[kEventCount] = {
    "__index", "__newindex", "__gc",  "__mode", "__eq", "__add", "__sub",    "__mul",  "__div",
    "__mod",   "__pow",      "__unm", "__len",  "__lt", "__le",  "__concat", "__call",
};

// Fills L1, but allocates through L, so a memory error is raised in L, the thread that has a
// protected run around it.
void InitStack(ScriptState* L1, ScriptState* L) {
  L1->baseCi =
      static_cast<ScriptCallInfo*>(ScriptReallocArray(L, nullptr, 0, kScriptBasicCallInfos, sizeof(ScriptCallInfo)));
  L1->ci = L1->baseCi;
  L1->sizeCi = kScriptBasicCallInfos;
  L1->endCi = L1->baseCi + L1->sizeCi - 1;
  L1->stack = static_cast<ScriptValue*>(
      ScriptReallocArray(L, nullptr, 0, kScriptBasicStackSize + kScriptExtraStack, sizeof(ScriptValue)));
  L1->stackSize = kScriptBasicStackSize + kScriptExtraStack;
  for (int i = 0; i < L1->stackSize; ++i) {
    L1->stack[i].SetNil();
  }
  L1->top = L1->stack;
  // The extra slots stay beyond this limit. With 40 basic and 5 extra slots, say, 45 are allocated
  // and stackLast is slot 39.
  L1->stackLast = L1->stack + (L1->stackSize - kScriptExtraStack) - 1;
  // The first record stands for the host's entry: a nil "function" slot.
  L1->ci->func = L1->top;
  L1->top->SetNil();
  L1->top++;
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + kScriptMinStack;
  L1->ci->savedPc = nullptr;
  L1->ci->results = 0;
  L1->ci->tailCalls = 0;
}

void FreeStack(ScriptState* L, ScriptState* L1) {
  ScriptReallocArray(L, L1->baseCi, static_cast<size_t>(L1->sizeCi), 0, sizeof(ScriptCallInfo));
  ScriptReallocArray(L, L1->stack, static_cast<size_t>(L1->stackSize), 0, sizeof(ScriptValue));
  L1->baseCi = nullptr;
  L1->stack = nullptr;
}

void FreeEverything(ScriptState* L) {
  ScriptGlobal* g = L->global;
  g->closing = 1;
  ScriptCloseUpvalues(L, L->stack);
  // Strings hang from the hash slots, not the root lists. They go first, so the release functions
  // called for the other objects must not read a string.
  for (int i = 0; i < g->strings.size; ++i) {
    ScriptObject* o = g->strings.slots[i];
    while (o != nullptr) {
      ScriptObject* next = o->next;
      ScriptFreeObject(L, o);
      o = next;
    }
  }
  for (ScriptObject*& list : g->roots) {
    ScriptObject* o = list;
    list = nullptr;
    while (o != nullptr) {
      ScriptObject* next = o->next;
      // The main thread sits on the last root list but is part of the StateBlock, which
      // ScriptStateClose releases itself.
      if (o != L) {
        ScriptFreeObject(L, o);
      }
      o = next;
    }
  }
  // Userdata waiting for their finaliser.
  if (g->finalise != nullptr) {
    // The list is a ring and finalise points at its last element. Taking the first one and cutting
    // the link behind the last gives a plain list that ends in null.
    ScriptObject* o = g->finalise->next;
    g->finalise->next = nullptr;
    while (o != nullptr) {
      ScriptObject* next = o->next;
      ScriptFreeObject(L, o);
      o = next;
    }
    g->finalise = nullptr;
  }
  ScriptReallocArray(L, g->strings.slots, static_cast<size_t>(g->strings.size), 0, sizeof(ScriptObject*));
  g->strings.slots = nullptr;
  g->strings.size = 0;
  ScriptFree(L, g->buffer, g->bufferSize);
  g->buffer = nullptr;
  g->bufferSize = 0;
  FreeStack(L, L);
}

// "chunk:line:" of the running script function, if one runs.
ScriptString* AddPosition(ScriptState* L, ScriptString* message) {
  ScriptCallInfo* ci = L->ci;
  // The host's entry record has a nil function slot, so an error raised outside any call keeps its
  // plain message.
  if (ci->func == nullptr || !ci->func->IsFunction()) {
    return message;
  }
  auto* cl = static_cast<ScriptClosure*>(ci->func->Object());
  if (cl->isC) {
    return message;
  }
  int line = ScriptCurrentLine(L, ci);
  char id[kScriptIdSize];
  ScriptChunkId(id, cl->proto->source->Text(), sizeof id);
  return ScriptStringFormat(L, "%s:%d: %s", id, line, message->Text());
}

}  // namespace

// Releases one object by its tag without unlinking it. Callers must read its next pointer first
// and drop any list link to it.
void ScriptFreeObject(ScriptState* L, ScriptObject* o) {
  switch (o->tag) {
    case kScriptTagString:
      L->global->strings.count--;
      // The extra byte is the terminator: a string of length 5 gives back the header plus 6 bytes.
      // The size must match the allocation, or totalBytes drifts.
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
    case kScriptTagThread:
      ScriptThreadFree(L, static_cast<ScriptState*>(o));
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
  L->marked = static_cast<uint8_t>(g->currentWhite | kScriptMarkMainThread | kScriptMarkFixed);
  L->next = nullptr;
  g->alloc = alloc;
  g->allocData = ud;
  g->mainThread = L;
  // The main thread is alone here at the start, because ScriptLinkObject wraps before reaching the
  // last list.
  g->roots[kScriptRootLists - 1] = L;
  g->totalBytes = sizeof(StateBlock);
  g->registry.SetNil();
  // An empty ring points at itself in both directions.
  g->openUpvals.prev = &g->openUpvals;
  g->openUpvals.nextOpen = &g->openUpvals;
  L->globals.SetNil();
  L->env.SetNil();
  // Nothing is collected while the state is built.
  g->busy = 1;
  ScriptProtectedRun run{nullptr, 0};
  L->errorJmp = &run;
  try {
    InitStack(L, L);
    // The string table needs its slots before the first string can be entered.
    ScriptStringResize(L, kInitialStringSlots);
    // Created up front, since no new string could be counted on once memory has run out.
    g->memoryMessage = ScriptStringNew(L, "not enough memory");
    g->memoryMessage->marked |= kScriptMarkFixed;
    ScriptLexerInit(L);
    for (int i = 0; i < kEventCount; ++i) {
      g->eventNames[i] = ScriptStringNew(L, kEventNames[i]);
      g->eventNames[i]->marked |= kScriptMarkFixed;
    }
    ScriptTable* globals = ScriptTableNew(L, 0, 2);
    L->globals.SetObject(globals, kScriptTagTable);
    ScriptTable* registry = ScriptTableNew(L, 0, 2);
    g->registry.SetObject(registry, kScriptTagTable);
  } catch (const ScriptException&) {
    L->errorJmp = nullptr;
    // Works on a half-built state: the null stack test there skips the finalisers if InitStack did
    // not finish.
    ScriptStateClose(L);
    return nullptr;
  }
  L->errorJmp = nullptr;
  g->busy = 0;
  // Four times what the fresh state occupies: 10,000 bytes in use give a threshold of 40,000.
  g->threshold = 4 * g->totalBytes;
  return L;
}

void ScriptStateClose(ScriptState* L) {
  // Any thread of the state may be passed; the work is done on the main one.
  L = L->global->mainThread;
  ScriptGlobal* g = L->global;
  g->busy = 1;
  // Finalisers of every userdata run first, errors ignored.
  if (L->stack != nullptr) {
    // Drops all active calls back to the host's record, so finalisers start from an empty stack.
    // Open upvalues still point at stack slots and are closed before those slots are reused.
    L->ci = L->baseCi;
    L->base = L->top = L->ci->base;
    L->nCcalls = L->baseCcalls = 0;
    ScriptCloseUpvalues(L, L->stack);
    ScriptSeparateUserdata(L, true);
    // Each pass must take an object off the list or the loop would not end. The returned status is
    // dropped, so one failing finaliser does not stop the next.
    while (g->finalise != nullptr) {
      ScriptRunProtected(
          L, [](ScriptState* L1, void*) { ScriptCallFinaliser(L1); }, nullptr);
    }
  }
  FreeEverything(L);
  // Copied out because g lies inside the block about to be destroyed.
  ScriptAlloc alloc = g->alloc;
  void* ud = g->allocData;
  auto* block = reinterpret_cast<StateBlock*>(L);
  // The count began at this size, so anything left over means a block was not released or was
  // released with the wrong size.
  ENGINE_ASSERT(g->totalBytes == sizeof(StateBlock));
  block->~StateBlock();
  alloc(L, ud, block, sizeof(StateBlock), 0);
}

ScriptState* ScriptThreadNew(ScriptState* L) {
  auto* L1 = static_cast<ScriptState*>(ScriptAllocate(L, sizeof(ScriptState)));
  new (L1) ScriptState();
  // Linked before its stack exists: if InitStack throws, the thread is already on a root list and
  // can still be found and released.
  ScriptLinkObject(L, L1, kScriptTagThread);
  L1->global = L->global;
  L1->globals = L->globals;
  L1->env.SetNil();
  L1->hookMask = L->hookMask;
  L1->baseHookCount = L->baseHookCount;
  L1->hook = L->hook;
  L1->hookCount = L1->baseHookCount;
  InitStack(L1, L);
  return L1;
}

void ScriptThreadFree(ScriptState* L, ScriptState* thread) {
  // Upvalues point into this stack and closures may outlive the thread, so they are closed before
  // the stack goes.
  ScriptCloseUpvalues(thread, thread->stack);
  FreeStack(L, thread);
  thread->~ScriptState();
  ScriptFree(L, thread, sizeof(ScriptState));
}

// Allocates for a null block, frees for a new size of 0 and resizes otherwise. On failure it
// throws before the count changes and before the caller can overwrite its old pointer.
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
  // With 1000 bytes counted, growing a block from 40 to 100 gives 1060.
  g->totalBytes = g->totalBytes - oldSize + newSize;
  return result;
}

void ScriptBlockTooBig(ScriptState* L) { ScriptRunError(L, "memory allocation error: block too big"); }

void ScriptLinkObject(ScriptState* L, ScriptObject* o, uint8_t tag) {
  ScriptGlobal* g = L->global;
  o->tag = tag;
  o->marked = g->currentWhite;
  o->next = g->roots[g->nextRoot];
  g->roots[g->nextRoot] = o;
  // Deals new objects round the lists in turn, skipping the last. With 4 lists, say, the order is
  // 0, 1, 2, 0.
  g->nextRoot = g->nextRoot == kScriptRootLists - 2 ? 0 : g->nextRoot + 1;
}

// Here newSize is the offset of stackLast, not the slot count. With 5 extra slots, say, 90
// allocates 96. Pointers into the stack held by callers are stale afterwards.
void ScriptReallocStack(ScriptState* L, int newSize) {
  ScriptValue* old = L->stack;
  int realSize = newSize + 1 + kScriptExtraStack;
  auto* stack = static_cast<ScriptValue*>(ScriptReallocArray(L, old, static_cast<size_t>(L->stackSize),
                                                             static_cast<size_t>(realSize), sizeof(ScriptValue)));
  for (int i = L->stackSize; i < realSize; ++i) {
    stack[i].SetNil();
  }
  L->stack = stack;
  L->stackSize = realSize;
  L->stackLast = stack + newSize;
  // Every pointer into the old stack moves by the same amount.
  L->top = stack + (L->top - old);
  for (ScriptObject* up = L->openUpval; up != nullptr; up = up->next) {
    auto* u = static_cast<ScriptUpval*>(up);
    u->v = stack + (u->v - old);
  }
  // Records above the current one are not in use, so their pointers are left alone.
  for (ScriptCallInfo* ci = L->baseCi; ci <= L->ci; ci++) {
    ci->top = stack + (ci->top - old);
    ci->base = stack + (ci->base - old);
    ci->func = stack + (ci->func - old);
  }
  L->base = stack + (L->base - old);
}

void ScriptReallocCallInfo(ScriptState* L, int newSize) {
  ScriptCallInfo* old = L->baseCi;
  L->baseCi = static_cast<ScriptCallInfo*>(
      ScriptReallocArray(L, old, static_cast<size_t>(L->sizeCi), static_cast<size_t>(newSize), sizeof(ScriptCallInfo)));
  L->sizeCi = newSize;
  // Kept by index, since the array may have moved. When shrinking, newSize must still cover the
  // current record.
  L->ci = L->baseCi + (L->ci - old);
  L->endCi = L->baseCi + L->sizeCi - 1;
}

// Doubles, or adds n when doubling might not be enough: from 45 slots, n = 10 asks for 90 and n =
// 100 asks for 145.
void ScriptGrowStack(ScriptState* L, int n) {
  if (n <= L->stackSize) {
    ScriptReallocStack(L, 2 * L->stackSize);
  } else {
    ScriptReallocStack(L, L->stackSize + n);
  }
}

void ScriptCheckStack(ScriptState* L, int n) {
  // Grows even when exactly n slots are left, so one stays spare. Callers must reload saved stack
  // pointers after this.
  if (L->stackLast - L->top <= n) {
    ScriptGrowStack(L, n);
  }
}

void ScriptPushString(ScriptState* L, ScriptString* s) {
  ScriptValue v;
  v.SetObject(s, kScriptTagString);
  ScriptPush(L, v);
}

// Does not return. The exception carries only the status; a message, if there is one, waits on the
// stack, where ScriptRunError put it.
void ScriptThrow(ScriptState* L, int status) {
  if (L->errorJmp != nullptr) {
    L->errorJmp->status = status;
    throw ScriptException{status};
  }
  // No protected run: the host's panic function, then the end.
  L->status = static_cast<uint8_t>(status);
  if (L->global->panic != nullptr) {
    L->global->panic(L);
  }
  // Reached when there is no panic function or when it returns.
  std::exit(EXIT_FAILURE);
}

void ScriptRunError(ScriptState* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptString* message = ScriptStringFormatV(L, format, args);
  va_end(args);
  message = AddPosition(L, message);
  ScriptCheckStack(L, 1);
  ScriptPushString(L, message);
  ScriptErrorMessage(L);
}

// Returns 0 or the error status. Runs nest through the previous pointer. Only errorJmp is restored
// here; the call record, base and top stay where the error left them, for the caller to reset.
int ScriptRunProtected(ScriptState* L, void (*f)(ScriptState* L, void* ud), void* ud) {
  ScriptProtectedRun run{L->errorJmp, 0};
  L->errorJmp = &run;
  try {
    f(L, ud);
  } catch (const ScriptException& e) {
    run.status = e.status;
  } catch (const std::bad_alloc&) {
    // A failed C++ allocation inside f is reported like one from the host's allocator.
    run.status = kScriptErrMem;
  }
  L->errorJmp = run.previous;
  return run.status;
}

ScriptTable* ScriptRegistry(ScriptState* L) { return static_cast<ScriptTable*>(L->global->registry.Object()); }
// Reads the thread's own globals value, which ScriptThreadNew copies from the creating thread, so
// both start with the same table. The cast is unchecked: the value must hold a table.
ScriptTable* ScriptGlobals(ScriptState* L) { return static_cast<ScriptTable*>(L->globals.Object()); }
