// ScriptParser: compiles script text into a function prototype: the
// language's grammar and register-machine code generation on the engine's
// instruction word, with the vector keywords (constants, expressions and
// modifiers), the line directives ("--!!" `_LINE_` / `_LINES_`), float
// constant folding and the limits of this interpreter (120 active locals, 250
// registers, 60 upvalues, 65535 constants and nested functions, jumps of
// 32767 words, 200 syntax levels). Used by the thread running the state while
// the loader holds the collector off. Malformed or over-limit text raises a
// syntax error in the "%s:%d: %s" form; it never crashes.
#pragma once

#include <cstdint>

#include "engine/script/script_lexer.h"

struct ScriptProto;
struct ScriptTable;
struct ScriptBlock;

constexpr int kScriptMaxVars = 120;
constexpr int kScriptMaxUpvalues = 60;
constexpr int kScriptMaxStack = 250;
constexpr int kScriptMaxSyntaxLevels = 200;
constexpr int kScriptFieldsPerFlush = 50;
constexpr int kScriptMultRet = -1;

// Vararg flags of a prototype (no implicit `arg` table is ever made).
constexpr uint8_t kScriptVarargIsVararg = 2;

struct ScriptUpvalDesc {
  uint8_t kind;  // expression kind of the captured variable (local or upvalue)
  uint8_t info;
};

struct ScriptFuncState {
  ScriptProto* f = nullptr;
  ScriptTable* h = nullptr;  // constant lookup: value -> index
  ScriptFuncState* prev = nullptr;
  ScriptLexer* ls = nullptr;
  ScriptState* L = nullptr;
  ScriptBlock* bl = nullptr;
  int pc = 0;
  int lastTarget = -1;
  int jpc = -1;  // pending jumps to the next instruction
  int freeReg = 0;
  int nk = 0;
  int np = 0;
  int nLocVars = 0;
  int nActVar = 0;
  ScriptUpvalDesc upvalues[kScriptMaxUpvalues];
  uint16_t actVar[kScriptMaxVars];
};

// Compiles a whole chunk; `name` is the chunk name. Raises on bad text.
ScriptProto* ScriptParse(ScriptState* L, ScriptStream* z, const char* name);
