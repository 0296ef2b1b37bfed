// ScriptUserdata: a full userdata block: header (list link, tag, mark bits,
// metatable, environment, length) followed by the payload. New userdata are
// linked directly behind the main thread in the last root list, so the
// collector meets them together. Used by the thread running the state; a
// size beyond the range raises "memory allocation error: block too big".
#pragma once

#include <cstddef>

#include "engine/script/script_object.h"

struct ScriptState;
struct ScriptTable;

struct alignas(16) ScriptUserdata : ScriptObject {
  ScriptTable* metatable;
  ScriptTable* env;
  size_t length;
  void* Payload() { return this + 1; }
};

ScriptUserdata* ScriptUserdataNew(ScriptState* L, size_t size, ScriptTable* env);
void ScriptUserdataFree(ScriptState* L, ScriptUserdata* u);
