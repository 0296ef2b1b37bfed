// ScriptProto, ScriptClosure and ScriptUpval: function prototypes (code,
// constants, nested prototypes, debug information and the optional
// line-source array of one source name per instruction), closures of script
// functions and of native functions (which carry a name, "=[C]" when none is
// given; the text is not copied) and upvalues, open on a stack slot or
// closed. Used by the thread running the state; sizes beyond their limits
// raise the state's errors.
#pragma once

#include <cstdint>

#include "engine/script/script_object.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_value.h"

struct ScriptState;
struct ScriptString;
struct ScriptTable;

using ScriptCFunction = int (*)(ScriptState* L);

struct ScriptLocalVar {
  ScriptString* name;
  int startPc;  // first instruction where the variable is active
  int endPc;    // first instruction where it is dead
};

struct ScriptProto : ScriptObject {
  ScriptValue* constants;
  ScriptInstruction* code;
  ScriptProto** protos;
  int* lineInfo;
  ScriptLocalVar* locals;
  ScriptString** upvalueNames;
  ScriptString* source;
  ScriptString** lineSources;  // one per instruction, or null
  int sizeUpvalueNames;
  int sizeConstants;
  int sizeCode;
  int sizeLineInfo;
  int sizeProtos;
  int sizeLocals;
  int sizeLineSources;
  int lineDefined;
  int lastLineDefined;
  ScriptObject* grayList;
  uint8_t upvalueCount;
  uint8_t paramCount;
  uint8_t isVararg;
  uint8_t maxStackSize;
};

struct ScriptUpval : ScriptObject {
  ScriptValue* v;  // the stack slot while open, else &value
  ScriptValue value;
  ScriptUpval* prev;  // the state's doubly linked list of open upvalues
  ScriptUpval* nextOpen;
};

struct ScriptClosure : ScriptObject {
  uint8_t isC;
  uint8_t upvalueCount;
  ScriptObject* grayList;
  ScriptTable* env;
  // Native closures.
  ScriptCFunction function;
  const char* name;
  // Script closures.
  ScriptProto* proto;
  // The upvalues follow the header: ScriptValue for native closures,
  // ScriptUpval* for script closures.
  ScriptValue* CUpvalues() { return reinterpret_cast<ScriptValue*>(this + 1); }
  ScriptUpval** LuaUpvalues() { return reinterpret_cast<ScriptUpval**>(this + 1); }
};

// Name of a native closure pushed without one.
constexpr const char* kScriptNativeName = "=[C]";

ScriptProto* ScriptProtoNew(ScriptState* L);
void ScriptProtoFree(ScriptState* L, ScriptProto* p);

// Records the source name of instruction pc in the line-source array,
// creating it (earlier entries get `previous`) or growing it as needed;
// beyond 2147483645 entries raises "debug linesource data overflow".
void ScriptProtoSetLineSource(ScriptState* L, ScriptProto* p, int pc, ScriptString* source, ScriptString* previous);

ScriptClosure* ScriptClosureNewC(ScriptState* L, int upvalues, ScriptTable* env, ScriptCFunction f, const char* name);
ScriptClosure* ScriptClosureNewLua(ScriptState* L, int upvalues, ScriptTable* env, ScriptProto* p);
void ScriptClosureFree(ScriptState* L, ScriptClosure* c);

// A closed upvalue holding nil, linked into the root lists.
ScriptUpval* ScriptUpvalNew(ScriptState* L);
void ScriptUpvalFree(ScriptState* L, ScriptUpval* u);
