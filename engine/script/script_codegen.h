// Script code generator: what the parser (script_parser.cpp) asks of the
// generator (script_codegen.cpp) while it compiles one function: expression
// descriptors and their discharge into registers, jump lists and their
// patching, constants, register reservation, the operators with float
// constant folding, and the SETLIST of table constructors. Private to the
// script compiler; nothing outside these two files includes it. Used by the
// thread compiling a chunk, on the function state the parser opened. Limits
// exceeded raise the lexer's syntax error ("control structure too long",
// "function or expression too complex") or the state's run error with the
// limit's message ("code size overflow", "constant table overflow"); the
// descriptors must come from the parser (bad kinds fail an assertion).
#pragma once

#include <cstddef>

#include "engine/script/script_lexer.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_parser.h"
#include "engine/script/script_state.h"
#include "engine/script/script_value.h"

struct ScriptString;

namespace script_compiler {

constexpr int kNoJump = -1;
constexpr int kNoReg = kScriptMaxArgA;

enum ExpKind {
  VVOID,  // no value
  VNIL,
  VTRUE,
  VFALSE,
  VK,          // info = constant index
  VKNUM,       // nval = number
  VLOCAL,      // info = register
  VUPVAL,      // info = upvalue index
  VGLOBAL,     // info = constant index of the name
  VINDEXED,    // info = table register, aux = key (register or constant operand)
  VJMP,        // info = pc of the jump
  VRELOCABLE,  // info = pc of the instruction whose A is still to be set
  VNONRELOC,   // info = result register
  VCALL,       // info = pc of the call
  VVARARG,     // info = pc of the VARARG
};

struct ExpDesc {
  ExpKind k;
  int info;
  int aux;
  bool auxIsConstant;  // for VINDEXED: aux names a constant
  float nval;
  int t;  // jumps taken when true
  int f;  // jumps taken when false
};

inline void InitExp(ExpDesc* e, ExpKind k, int info) {
  e->k = k;
  e->info = info;
  e->aux = 0;
  e->auxIsConstant = false;
  e->nval = 0;
  e->t = kNoJump;
  e->f = kNoJump;
}

inline bool HasJumps(const ExpDesc* e) { return e->t != e->f; }
inline bool HasMultRet(ExpKind k) { return k == VCALL || k == VVARARG; }

enum BinOpr {
  OPR_ADD,
  OPR_SUB,
  OPR_MUL,
  OPR_DIV,
  OPR_MOD,
  OPR_POW,
  OPR_CONCAT,
  OPR_NE,
  OPR_EQ,
  OPR_LT,
  OPR_LE,
  OPR_GT,
  OPR_GE,
  OPR_AND,
  OPR_OR,
  OPR_NOBINOPR
};
enum UnOpr { OPR_MINUS, OPR_NOT, OPR_LEN, OPR_NOUNOPR };

[[noreturn]] inline void SyntaxError(ScriptLexer* ls, const char* message) { ScriptLexerSyntaxError(ls, message); }

// Grows an array of the prototype by doubling, with a limit and its message.
template <typename T>
void GrowVector(ScriptState* L, T** array, int used, int* size, int limit, const char* what) {
  if (used + 1 <= *size) {
    return;
  }
  int newSize;
  if (*size >= limit / 2) {
    if (*size >= limit) {
      ScriptRunError(L, "%s", what);
    }
    newSize = limit;
  } else {
    newSize = *size * 2;
    if (newSize < 4) {
      newSize = 4;
    }
  }
  *array = static_cast<T*>(
      ScriptReallocArray(L, *array, static_cast<size_t>(*size), static_cast<size_t>(newSize), sizeof(T)));
  *size = newSize;
}

// Jump lists and labels.
ScriptInstruction& GetCode(ScriptFuncState* fs, const ExpDesc* e);
int GetLabel(ScriptFuncState* fs);
void Concat(ScriptFuncState* fs, int* l1, int l2);
void PatchToHere(ScriptFuncState* fs, int list);
void PatchList(ScriptFuncState* fs, int list, int target);

// Instructions.
int CodeABC(ScriptFuncState* fs, int op, int a, int b, int c);
int CodeABx(ScriptFuncState* fs, int op, int a, int bx);
int CodeAsBx(ScriptFuncState* fs, int op, int a, int sbx);
void FixLine(ScriptFuncState* fs, int line);
int Jump(ScriptFuncState* fs);
void Ret(ScriptFuncState* fs, int first, int count);

// Registers and constants.
void CheckStack(ScriptFuncState* fs, int n);
void ReserveRegs(ScriptFuncState* fs, int n);
void FreeExp(ScriptFuncState* fs, ExpDesc* e);
int StringConstant(ScriptFuncState* fs, ScriptString* s);
int NumberConstant(ScriptFuncState* fs, float n);
int ValueConstant(ScriptFuncState* fs, const ScriptValue& v);
void LoadNil(ScriptFuncState* fs, int from, int n);

// Expressions.
void SetReturns(ScriptFuncState* fs, ExpDesc* e, int results);
void SetMultRet(ScriptFuncState* fs, ExpDesc* e);
void SetOneRet(ScriptFuncState* fs, ExpDesc* e);
void DischargeVars(ScriptFuncState* fs, ExpDesc* e);
void Exp2NextReg(ScriptFuncState* fs, ExpDesc* e);
int Exp2AnyReg(ScriptFuncState* fs, ExpDesc* e);
void Exp2Val(ScriptFuncState* fs, ExpDesc* e);
int Exp2RK(ScriptFuncState* fs, ExpDesc* e);
void StoreVar(ScriptFuncState* fs, ExpDesc* var, ExpDesc* ex);
void Self(ScriptFuncState* fs, ExpDesc* e, ExpDesc* key);
void GoIfTrue(ScriptFuncState* fs, ExpDesc* e);
void Indexed(ScriptFuncState* fs, ExpDesc* t, ExpDesc* k);

// Operators.
void Prefix(ScriptFuncState* fs, UnOpr op, ExpDesc* e);
void Infix(ScriptFuncState* fs, BinOpr op, ExpDesc* v);
void Posfix(ScriptFuncState* fs, BinOpr op, ExpDesc* e1, ExpDesc* e2);

// Table constructors: sizes in floating-byte form, and the SETLIST of the
// array items stored since the last one.
int IntToFb(unsigned x);
void SetList(ScriptFuncState* fs, int base, int elements, int toStore);

}  // namespace script_compiler
