/*
 * Creates and frees the collected objects behind functions: prototypes, closures and upvalues.
 * Each constructor fills every field before ScriptLinkObject hands the object to the collector, so
 * a later mark finds only null, nil or real contents. The free functions return exact byte counts
 * to the allocator, computed from the sizes stored in the object, so those sizes must match what
 * was allocated.
 */
#include "engine/script/script_function.h"

#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_value.h"

namespace {

// Growth jumps straight to this limit from half of it upward, so doubling never overflows an int.
constexpr int kMaxLineSources = 2147483645;

// count must be the allocated length, not the number of entries in use; parts never filled arrive
// as null with 0.
template <typename T>
void FreeArray(ScriptState* L, T* block, int count) {
  ScriptReallocArray(L, block, static_cast<size_t>(count), 0, sizeof(T));
}

}  // namespace

ScriptProto* ScriptProtoNew(ScriptState* L) {
  auto* p = static_cast<ScriptProto*>(ScriptAllocate(L, sizeof(ScriptProto)));
  p->constants = nullptr;
  p->code = nullptr;
  p->protos = nullptr;
  p->lineInfo = nullptr;
  p->locals = nullptr;
  p->upvalueNames = nullptr;
  p->source = nullptr;
  p->lineSources = nullptr;
  // Zero sizes beside null arrays let the collector traverse, or ScriptProtoFree release, a
  // prototype that is still being built.
  p->sizeUpvalueNames = 0;
  p->sizeConstants = 0;
  p->sizeCode = 0;
  p->sizeLineInfo = 0;
  p->sizeProtos = 0;
  p->sizeLocals = 0;
  p->sizeLineSources = 0;
  p->lineDefined = 0;
  p->lastLineDefined = 0;
  p->grayList = nullptr;
  p->upvalueCount = 0;
  p->paramCount = 0;
  p->isVararg = 0;
  p->maxStackSize = 0;
  ScriptLinkObject(L, p, kScriptTagProto);
  return p;
}

// Releases just the arrays. The strings and nested prototypes they point to are collected objects
// with lifetimes of their own.
void ScriptProtoFree(ScriptState* L, ScriptProto* p) {
  FreeArray(L, p->code, p->sizeCode);
  FreeArray(L, p->protos, p->sizeProtos);
  FreeArray(L, p->constants, p->sizeConstants);
  FreeArray(L, p->lineInfo, p->sizeLineInfo);
  FreeArray(L, p->locals, p->sizeLocals);
  FreeArray(L, p->upvalueNames, p->sizeUpvalueNames);
  FreeArray(L, p->lineSources, p->sizeLineSources);
  ScriptFree(L, p, sizeof(ScriptProto));
}

void ScriptProtoSetLineSource(ScriptState* L, ScriptProto* p, int pc, ScriptString* source, ScriptString* previous) {
  bool existed = p->lineSources != nullptr;
  if (pc >= p->sizeLineSources) {
    if (pc >= kMaxLineSources) {
      ScriptRunError(L, "debug linesource data overflow");
    }
    int oldSize = p->sizeLineSources;
    // A first call with pc 5 starts at 4 and doubles to 8; entries 0 to 4 then get previous, entry
    // 5 gets source, and 6 and 7 stay null.
    int newSize = oldSize < 4 ? 4 : (oldSize >= kMaxLineSources / 2 ? kMaxLineSources : oldSize * 2);
    while (newSize <= pc) {
      newSize = newSize >= kMaxLineSources / 2 ? kMaxLineSources : newSize * 2;
    }
    p->lineSources = static_cast<ScriptString**>(ScriptReallocArray(
        L, p->lineSources, static_cast<size_t>(oldSize), static_cast<size_t>(newSize), sizeof(ScriptString*)));
    // The collector walks the whole allocated size, so the new tail must hold null before the size
    // is raised.
    for (int i = oldSize; i < newSize; ++i) {
      p->lineSources[i] = nullptr;
    }
    p->sizeLineSources = newSize;
  }
  if (!existed) {
    for (int i = 0; i < pc; ++i) {
      p->lineSources[i] = previous;
    }
  }
  p->lineSources[pc] = source;
}

// Header and upvalues share one block. The count is kept in a byte and used again to compute the
// size on freeing, so it must not exceed 255.
ScriptClosure* ScriptClosureNewC(ScriptState* L, int upvalues, ScriptTable* env, ScriptCFunction f, const char* name) {
  auto* c = static_cast<ScriptClosure*>(
      ScriptAllocate(L, sizeof(ScriptClosure) + sizeof(ScriptValue) * static_cast<size_t>(upvalues)));
  c->isC = 1;
  c->upvalueCount = static_cast<uint8_t>(upvalues);
  c->grayList = nullptr;
  c->env = env;
  c->function = f;
  c->name = name != nullptr ? name : kScriptNativeName;
  c->proto = nullptr;
  for (int i = 0; i < upvalues; ++i) {
    c->CUpvalues()[i].SetNil();
  }
  ScriptLinkObject(L, c, kScriptTagFunction);
  return c;
}

ScriptClosure* ScriptClosureNewLua(ScriptState* L, int upvalues, ScriptTable* env, ScriptProto* p) {
  auto* c = static_cast<ScriptClosure*>(
      ScriptAllocate(L, sizeof(ScriptClosure) + sizeof(ScriptUpval*) * static_cast<size_t>(upvalues)));
  c->isC = 0;
  c->upvalueCount = static_cast<uint8_t>(upvalues);
  c->grayList = nullptr;
  c->env = env;
  c->function = nullptr;
  c->name = nullptr;
  c->proto = p;
  // The creator fills these in later; until then the collector's null check skips them.
  for (int i = 0; i < upvalues; ++i) {
    c->LuaUpvalues()[i] = nullptr;
  }
  ScriptLinkObject(L, c, kScriptTagFunction);
  return c;
}

// The block size is worked out from isC and upvalueCount, so neither may change after creation.
// The upvalue objects themselves are not freed here.
void ScriptClosureFree(ScriptState* L, ScriptClosure* c) {
  size_t each = c->isC ? sizeof(ScriptValue) : sizeof(ScriptUpval*);
  ScriptFree(L, c, sizeof(ScriptClosure) + each * c->upvalueCount);
}

ScriptUpval* ScriptUpvalNew(ScriptState* L) {
  auto* u = static_cast<ScriptUpval*>(ScriptAllocate(L, sizeof(ScriptUpval)));
  u->value.SetNil();
  // Pointing v at its own value is what marks an upvalue as closed.
  u->v = &u->value;
  u->prev = nullptr;
  u->nextOpen = nullptr;
  ScriptLinkObject(L, u, kScriptTagUpval);
  return u;
}

void ScriptUpvalFree(ScriptState* L, ScriptUpval* u) {
  // The open list is circular around a sentinel in the global state, so both neighbours exist and
  // no end checks are needed.
  if (u->v != &u->value) {
    // Still open: leave the list of open upvalues.
    u->nextOpen->prev = u->prev;
    u->prev->nextOpen = u->nextOpen;
  }
  ScriptFree(L, u, sizeof(ScriptUpval));
}
