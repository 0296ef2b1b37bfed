/*
 * Allocates and frees a userdata header and its payload as one block.
 */
#include "engine/script/script_userdata.h"

#include "engine/script/script_state.h"
#include "engine/script/script_value.h"

ScriptUserdata* ScriptUserdataNew(ScriptState* L, size_t size, ScriptTable* env) {
  // Keeps the sum passed to ScriptAllocate from wrapping round to a small size.
  if (size > static_cast<size_t>(-2) - sizeof(ScriptUserdata)) {
    ScriptRunError(L, "memory allocation error: block too big");
  }
  auto* u = static_cast<ScriptUserdata*>(ScriptAllocate(L, sizeof(ScriptUserdata) + size));
  ScriptGlobal* g = L->global;
  u->tag = kScriptTagUserdata;
  u->marked = g->currentWhite;
  u->metatable = nullptr;
  u->env = env;
  u->length = size;
  // Behind the main thread, which heads the last root list.
  ScriptState* main = g->mainThread;
  u->next = main->next;
  main->next = u;
  return u;
}

// The size is rebuilt from length, so length must stay as set at creation.
void ScriptUserdataFree(ScriptState* L, ScriptUserdata* u) { ScriptFree(L, u, sizeof(ScriptUserdata) + u->length); }
