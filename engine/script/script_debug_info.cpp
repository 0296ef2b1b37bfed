/*
 * Turns a call record and a stack slot into the variable names and line numbers that run-time
 * error messages quote. The type, concatenation and arithmetic errors ask ScriptObjectName where a
 * bad value came from: it tries the active locals first, then searches the bytecode for the
 * instruction that last wrote the register. Both searches start from ScriptCurrentPc, so the
 * state's saved pc must be current when an error is raised. Values in native frames have no
 * bytecode to search and are reported by type alone.
 */
#include "engine/script/script_vm.h"

#include <cstring>

#include "engine/script/script_arith.h"
#include "engine/script/script_function.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_string.h"

namespace {

// The closure in a call record's function slot.
ScriptClosure* FunctionOf(const ScriptValue* func) { return static_cast<ScriptClosure*>(func->Object()); }

// ---------------------------------------------------------------------------
// Debug information for messages.

int FindSetRegister(const ScriptProto* p, int lastPc, int reg, int* setPc) {
  // Scans forward from the start instead of back from lastPc, because only a forward scan knows
  // which writes a jump may have skipped. The result is -1 when no single instruction is certain
  // to have set reg.
  int found = -1;
  int jumpTarget = 0;
  for (int pc = 0; pc < lastPc; pc++) {
    ScriptInstruction i = p->code[pc];
    int op = ScriptGetOpcode(i);
    if (op >= kScriptOpcodeCount) {
      continue;
    }
    int a = ScriptGetA(i);
    bool changes = false;
    switch (op) {
      case kOpLoadNil:
        changes = a <= reg && reg <= ScriptGetB(i);
        break;
      case kOpTForLoop:
        changes = reg >= a + 2;
        break;
      case kOpCall:
      case kOpTailCall:
        // Results and the callee's frame overlay everything from a upward, so all those registers
        // count as overwritten.
        changes = reg >= a;
        break;
      case kOpJmp: {
        int dest = pc + 1 + ScriptGetSBx(i);
        // Only forward jumps landing at or before lastPc matter; one that goes past lastPc was not
        // taken on the way there.
        if (pc < dest && dest <= lastPc && dest > jumpTarget) {
          jumpTarget = dest;
        }
        break;
      }
      case kOpV3RotateAround:
      case kOpV3Set:
        if (pc + 1 < lastPc) {
          pc++;  // the second word names the result
          changes = ScriptGetA(p->code[pc]) == reg;
        }
        break;
      default:
        changes = ScriptOpSetsA(op) && reg == a;
        break;
    }
    if (changes) {
      // A write inside a jumped-over stretch may not have run. With a jump at pc 5 to 9, a write
      // at 7 gives -1 and also cancels one found at 3; a write at 9 or later is certain again.
      found = pc < jumpTarget ? -1 : pc;
    }
  }
  *setPc = found;
  return found;
}

// Gives "?" when the key is in a register or is a constant other than a string, as in t[1].
const char* ConstantName(const ScriptProto* p, int c) {
  if (ScriptIsConstant(c) && p->constants[ScriptConstantIndex(c)].IsString()) {
    return static_cast<ScriptString*>(p->constants[ScriptConstantIndex(c)].Object())->Text();
  }
  return "?";
}

// localNumber counts from 1 among the variables alive at pc, and the early stop needs locals
// sorted by startPc. With a [0,10), b [2,5) and c [6,10), number 2 at pc 7 is c, since b has
// ended.
const char* LocalName(const ScriptProto* f, int localNumber, int pc) {
  for (int i = 0; i < f->sizeLocals && f->locals[i].startPc <= pc; i++) {
    if (pc < f->locals[i].endPc) {
      localNumber--;
      if (localNumber == 0) {
        return f->locals[i].name->Text();
      }
    }
  }
  return nullptr;
}

// Compares slot by slot because o may point outside the stack, where ordering pointers has no
// defined meaning.
bool IsInStack(ScriptCallInfo* ci, const ScriptValue* o) {
  for (ScriptValue* p = ci->base; p < ci->top; p++) {
    if (o == p) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Debug information.

bool ScriptIsLua(const ScriptCallInfo* ci) {
  return ci->func != nullptr && ci->func->IsFunction() && !FunctionOf(ci->func)->isC;
}

int ScriptCurrentPc(ScriptState* L, ScriptCallInfo* ci) {
  if (!ScriptIsLua(ci)) {
    return -1;
  }
  // The running call's pc lives in the state, so its record is refreshed before use. The saved pc
  // points at the next instruction, hence the final -1: code + 6 means instruction 5.
  if (ci == L->ci) {
    ci->savedPc = L->savedPc;
  }
  return static_cast<int>(ci->savedPc - FunctionOf(ci->func)->proto->code) - 1;
}

// Gives -1 for a native function and 0 when the prototype has no line for the instruction.
int ScriptCurrentLine(ScriptState* L, ScriptCallInfo* ci) {
  int pc = ScriptCurrentPc(L, ci);
  if (pc < 0) {
    return -1;
  }
  const ScriptProto* p = FunctionOf(ci->func)->proto;
  return (p->lineInfo != nullptr && pc < p->sizeLineInfo) ? p->lineInfo[pc] : 0;
}

const char* ScriptObjectName(ScriptState* L, ScriptCallInfo* ci, int stackPos, const char** name) {
  if (!ScriptIsLua(ci)) {
    return nullptr;
  }
  const ScriptProto* p = FunctionOf(ci->func)->proto;
  int pc = ScriptCurrentPc(L, ci);
  *name = LocalName(p, stackPos + 1, pc);
  if (*name != nullptr) {
    return "local";
  }
  int setPc;
  FindSetRegister(p, pc, stackPos, &setPc);
  if (setPc < 0) {
    return nullptr;
  }
  ScriptInstruction i = p->code[setPc];
  switch (ScriptGetOpcode(i)) {
    case kOpGetGlobal:
      *name = static_cast<ScriptString*>(p->constants[ScriptGetBx(i)].Object())->Text();
      return "global";
    case kOpMove: {
      int a = ScriptGetA(i);
      int b = ScriptGetB(i);
      // A copy from a lower register is usually a local moved into a temporary, so the source is
      // named instead. The register falls with each recursion, which guarantees an end.
      if (b < a) {
        return ScriptObjectName(L, ci, b, name);
      }
      break;
    }
    case kOpGetTable:
      *name = ConstantName(p, ScriptGetC(i));
      return "field";
    case kOpGetUpval: {
      int u = ScriptGetB(i);
      *name = (p->upvalueNames != nullptr && u < p->sizeUpvalueNames) ? p->upvalueNames[u]->Text() : "?";
      return "upvalue";
    }
    case kOpSelf:
      *name = ConstantName(p, ScriptGetC(i));
      return "method";
    default:
      break;
  }
  return nullptr;
}

const char* ScriptFunctionName(ScriptState* L, ScriptCallInfo* ci, const char** name) {
  // After a tail call the record below is no longer the real caller, and a native caller has no
  // call instruction to inspect.
  if ((ScriptIsLua(ci) && ci->tailCalls > 0) || !ScriptIsLua(ci - 1)) {
    return nullptr;
  }
  ci--;
  const ScriptProto* p = FunctionOf(ci->func)->proto;
  ScriptInstruction i = p->code[ScriptCurrentPc(L, ci)];
  int op = ScriptGetOpcode(i);
  if (op == kOpCall || op == kOpTailCall || op == kOpTForLoop) {
    return ScriptObjectName(L, ci, ScriptGetA(i), name);
  }
  return nullptr;
}

void ScriptTypeError(ScriptState* L, const ScriptValue* o, const char* op) {
  const char* name = nullptr;
  const char* type = ScriptTypeName(o->tag);
  // Only slots of the current frame can be named; for other values the message gives just the
  // type.
  const char* kind = IsInStack(L->ci, o) ? ScriptObjectName(L, L->ci, static_cast<int>(o - L->base), &name) : nullptr;
  if (kind != nullptr) {
    ScriptRunError(L, "attempt to %s %s '%s' (a %s value)", op, kind, name, type);
  }
  ScriptRunError(L, "attempt to %s a %s value", op, type);
}

void ScriptOrderError(ScriptState* L, const ScriptValue* a, const ScriptValue* b) {
  const char* t1 = ScriptTypeName(a->tag);
  const char* t2 = ScriptTypeName(b->tag);
  // Two tables give "attempt to compare two table values"; a number and nil give "attempt to
  // compare number with nil".
  if (std::strcmp(t1, t2) == 0) {
    ScriptRunError(L, "attempt to compare two %s values", t1);
  }
  ScriptRunError(L, "attempt to compare %s with %s", t1, t2);
}

void ScriptConcatError(ScriptState* L, const ScriptValue* a, const ScriptValue* b) {
  // Strings and numbers can be concatenated, so a valid left operand means the right one is to
  // blame.
  if (a->IsString() || a->IsNumber()) {
    a = b;
  }
  ScriptTypeError(L, a, "concatenate");
}

void ScriptArithError(ScriptState* L, const ScriptValue* a, const ScriptValue* b) {
  ScriptValue temp;
  // For 5 + nil the left side converts, so b is reported; temp only receives the conversion.
  if (!ScriptToNumber(*a, &temp)) {
    b = a;  // the first operand that is not a number
  }
  ScriptTypeError(L, b, "perform arithmetic on");
}
