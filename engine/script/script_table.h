// ScriptTable: the script table, an array part of values for the keys 1 to n
// and a hash part of 2^k nodes (k at most 26) chained by main position, with
// a free-node pointer moving down from the end. Keys are any value but nil
// and NaN; vector keys are found by value. Resizing works in place on the
// node vector. Used by the thread running the owning state. Bad keys raise
// "table index is nil" / "table index is NaN"; too large a hash part raises
// "table overflow"; an unknown key given to next raises "invalid key to 'next'".
#pragma once

#include <cstdint>

#include "engine/script/script_object.h"
#include "engine/script/script_value.h"

struct ScriptState;
struct ScriptString;

struct ScriptNode {
  ScriptValue value;
  ScriptValue key;
  ScriptNode* next;  // next node of the same chain
};

struct ScriptTable : ScriptObject {
  uint8_t flags;    // cached absence of metamethods (bit per event)
  uint8_t logSize;  // log2 of the node count
  ScriptTable* metatable;
  ScriptValue* array;
  ScriptNode* node;
  ScriptNode* lastFree;  // every node at or above it is in use
  ScriptObject* grayList;
  int arraySize;

  int NodeCount() const { return 1 << logSize; }
};

// Largest power of two for the array part and the node vector.
constexpr int kScriptTableMaxBits = 26;

// The shared, read-only empty hash part.
ScriptNode* ScriptTableEmptyNode();
inline bool ScriptTableHasEmptyNode(const ScriptTable* t) { return t->node == ScriptTableEmptyNode(); }

ScriptTable* ScriptTableNew(ScriptState* L, int arraySize, int hashSize);
void ScriptTableFree(ScriptState* L, ScriptTable* t);

// Lookups return the shared nil value when the key is absent.
const ScriptValue* ScriptTableGet(ScriptTable* t, const ScriptValue& key);
const ScriptValue* ScriptTableGetInt(ScriptTable* t, int key);
const ScriptValue* ScriptTableGetString(ScriptTable* t, ScriptString* key);

// The slot for the key, created when absent (may resize the table). Raises
// the key errors above. The caller stores the value (and runs the barrier).
ScriptValue* ScriptTableSet(ScriptState* L, ScriptTable* t, const ScriptValue& key);
ScriptValue* ScriptTableSetInt(ScriptState* L, ScriptTable* t, int key);
ScriptValue* ScriptTableSetString(ScriptState* L, ScriptTable* t, ScriptString* key);

// Resizes to the array and hash sizes (the hash size is rounded up to a
// power of two); keys whose values are nil disappear.
void ScriptTableResize(ScriptState* L, ScriptTable* t, int arraySize, int hashSize);
void ScriptTableResizeArray(ScriptState* L, ScriptTable* t, int arraySize);

// Traversal: with `key` at the stack position, writes the next key and value
// into key[0] and key[1]; returns false at the end.
bool ScriptTableNext(ScriptState* L, ScriptTable* t, ScriptValue* key);

// A border of the table (the length operator).
int ScriptTableLength(ScriptTable* t);

// Main position of a key in the table's hash part.
ScriptNode* ScriptTableMainPosition(const ScriptTable* t, const ScriptValue& key);

// The array index of a number: its nearest integer when the number is
// integral, else 0 (never an index).
int ScriptArrayIndex(float n);
