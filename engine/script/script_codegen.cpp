#include "engine/script/script_codegen.h"

#include <climits>

#include "engine/script/script_arith.h"
#include "engine/script/script_function.h"
#include "engine/script/script_string.h"
#include "engine/script/script_table.h"
#include "src/core/platform/engine_assert.h"

// The generator's steps, in the order they build on each other; those the
// parser takes are declared in script_codegen.h.
namespace script_compiler {

namespace {

constexpr int kMaxConstants = kScriptMaxArgBx;

}  // namespace

// ---------------------------------------------------------------------------
// Code generation.

ScriptInstruction& GetCode(ScriptFuncState* fs, const ExpDesc* e) { return fs->f->code[e->info]; }

int GetJump(ScriptFuncState* fs, int pc) {
  int offset = ScriptGetSBx(fs->f->code[pc]);
  return offset == kNoJump ? kNoJump : pc + 1 + offset;
}

void FixJump(ScriptFuncState* fs, int pc, int dest) {
  int offset = dest - (pc + 1);
  if (offset > kScriptMaxArgSBx || offset < -kScriptMaxArgSBx) {
    SyntaxError(fs->ls, "control structure too long");
  }
  ScriptSetSBx(&fs->f->code[pc], offset);
}

int GetLabel(ScriptFuncState* fs) {
  fs->lastTarget = fs->pc;
  return fs->pc;
}

ScriptInstruction* GetJumpControl(ScriptFuncState* fs, int pc) {
  ScriptInstruction* i = &fs->f->code[pc];
  if (pc >= 1 && ScriptOpIsTest(ScriptGetOpcode(*(i - 1)))) {
    return i - 1;
  }
  return i;
}

bool NeedValue(ScriptFuncState* fs, int list) {
  for (; list != kNoJump; list = GetJump(fs, list)) {
    if (ScriptGetOpcode(*GetJumpControl(fs, list)) != kOpTestSet) {
      return true;
    }
  }
  return false;
}

bool PatchTestReg(ScriptFuncState* fs, int node, int reg) {
  ScriptInstruction* i = GetJumpControl(fs, node);
  if (ScriptGetOpcode(*i) != kOpTestSet) {
    return false;
  }
  if (reg != kNoReg && reg != ScriptGetB(*i)) {
    ScriptSetA(i, reg);
  } else {
    *i = ScriptCreateABC(kOpTest, ScriptGetB(*i), 0, ScriptGetC(*i));
  }
  return true;
}

void RemoveValues(ScriptFuncState* fs, int list) {
  for (; list != kNoJump; list = GetJump(fs, list)) {
    PatchTestReg(fs, list, kNoReg);
  }
}

void PatchListAux(ScriptFuncState* fs, int list, int valueTarget, int reg, int defaultTarget) {
  while (list != kNoJump) {
    int next = GetJump(fs, list);
    if (PatchTestReg(fs, list, reg)) {
      FixJump(fs, list, valueTarget);
    } else {
      FixJump(fs, list, defaultTarget);
    }
    list = next;
  }
}

void DischargeJpc(ScriptFuncState* fs) {
  PatchListAux(fs, fs->jpc, fs->pc, kNoReg, fs->pc);
  fs->jpc = kNoJump;
}

void Concat(ScriptFuncState* fs, int* l1, int l2) {
  if (l2 == kNoJump) {
    return;
  }
  if (*l1 == kNoJump) {
    *l1 = l2;
    return;
  }
  int list = *l1;
  int next;
  while ((next = GetJump(fs, list)) != kNoJump) {
    list = next;
  }
  FixJump(fs, list, l2);
}

void PatchToHere(ScriptFuncState* fs, int list) {
  GetLabel(fs);
  Concat(fs, &fs->jpc, list);
}

void PatchList(ScriptFuncState* fs, int list, int target) {
  if (target == fs->pc) {
    PatchToHere(fs, list);
  } else {
    ENGINE_ASSERT(target < fs->pc);
    PatchListAux(fs, list, target, kNoReg, target);
  }
}

int Code(ScriptFuncState* fs, ScriptInstruction i, int line) {
  ScriptProto* f = fs->f;
  DischargeJpc(fs);
  GrowVector(fs->L, &f->code, fs->pc, &f->sizeCode, INT_MAX - 2, "code size overflow");
  f->code[fs->pc] = i;
  GrowVector(fs->L, &f->lineInfo, fs->pc, &f->sizeLineInfo, INT_MAX - 2, "code size overflow");
  f->lineInfo[fs->pc] = line;
  if (f->lineSources != nullptr) {
    ScriptProtoSetLineSource(fs->L, f, fs->pc, f->source, f->source);
  }
  return fs->pc++;
}

int CodeABC(ScriptFuncState* fs, int op, int a, int b, int c) {
  return Code(fs, ScriptCreateABC(op, a, b, c), fs->ls->lastLine);
}

int CodeABx(ScriptFuncState* fs, int op, int a, int bx) {
  return Code(fs, ScriptCreateABx(op, a, bx), fs->ls->lastLine);
}

int CodeAsBx(ScriptFuncState* fs, int op, int a, int sbx) { return CodeABx(fs, op, a, sbx + kScriptMaxArgSBx); }

void FixLine(ScriptFuncState* fs, int line) { fs->f->lineInfo[fs->pc - 1] = line; }

int Jump(ScriptFuncState* fs) {
  int jpc = fs->jpc;
  fs->jpc = kNoJump;
  int j = CodeAsBx(fs, kOpJmp, 0, kNoJump);
  Concat(fs, &j, jpc);
  return j;
}

void Ret(ScriptFuncState* fs, int first, int count) { CodeABC(fs, kOpReturn, first, count + 1, 0); }

int CondJump(ScriptFuncState* fs, int op, int a, int b, int c) {
  CodeABC(fs, op, a, b, c);
  return Jump(fs);
}

void CheckStack(ScriptFuncState* fs, int n) {
  int newStack = fs->freeReg + n;
  if (newStack > fs->f->maxStackSize) {
    if (newStack >= kScriptMaxStack) {
      SyntaxError(fs->ls, "function or expression too complex");
    }
    fs->f->maxStackSize = static_cast<uint8_t>(newStack);
  }
}

void ReserveRegs(ScriptFuncState* fs, int n) {
  CheckStack(fs, n);
  fs->freeReg += n;
}

void FreeReg(ScriptFuncState* fs, int reg) {
  if (reg >= fs->nActVar) {
    fs->freeReg--;
    ENGINE_ASSERT(reg == fs->freeReg);
  }
}

void FreeExp(ScriptFuncState* fs, ExpDesc* e) {
  if (e->k == VNONRELOC) {
    FreeReg(fs, e->info);
  }
}

// Frees two expressions, the higher register first.
void FreeExps(ScriptFuncState* fs, ExpDesc* e1, ExpDesc* e2) {
  bool r1 = e1->k == VNONRELOC;
  bool r2 = e2->k == VNONRELOC;
  if (r1 && r2 && e1->info > e2->info) {
    FreeExp(fs, e1);
    FreeExp(fs, e2);
  } else {
    FreeExp(fs, e2);
    FreeExp(fs, e1);
  }
}

int AddConstant(ScriptFuncState* fs, const ScriptValue& key, const ScriptValue& value) {
  ScriptState* L = fs->L;
  const ScriptValue* found = ScriptTableGet(fs->h, key);
  if (found->IsNumber()) {
    return static_cast<int>(found->Number());
  }
  ScriptProto* f = fs->f;
  int oldSize = f->sizeConstants;
  GrowVector(L, &f->constants, fs->nk, &f->sizeConstants, kMaxConstants, "constant table overflow");
  for (int i = oldSize; i < f->sizeConstants; ++i) {
    f->constants[i].SetNil();
  }
  ScriptValue index;
  index.SetNumber(static_cast<float>(fs->nk));
  *ScriptTableSet(L, fs->h, key) = index;
  f->constants[fs->nk] = value;
  return fs->nk++;
}

int StringConstant(ScriptFuncState* fs, ScriptString* s) {
  ScriptValue v;
  v.SetObject(s, kScriptTagString);
  return AddConstant(fs, v, v);
}

int NumberConstant(ScriptFuncState* fs, float n) {
  ScriptValue v;
  v.SetNumber(n);
  return AddConstant(fs, v, v);
}

int BoolConstant(ScriptFuncState* fs, bool b) {
  ScriptValue v;
  v.SetBoolean(b);
  return AddConstant(fs, v, v);
}

int NilConstant(ScriptFuncState* fs) {
  ScriptValue key;
  key.SetObject(fs->h, kScriptTagTable);  // nil cannot be a key: the table stands for it
  ScriptValue v;
  v.SetNil();
  return AddConstant(fs, key, v);
}

int ValueConstant(ScriptFuncState* fs, const ScriptValue& v) { return AddConstant(fs, v, v); }

void LoadNil(ScriptFuncState* fs, int from, int n) {
  if (fs->pc > fs->lastTarget) {  // no jumps to the current position
    if (fs->pc == 0) {
      if (from >= fs->nActVar) {
        return;  // registers are already nil at function start
      }
    } else {
      ScriptInstruction* previous = &fs->f->code[fs->pc - 1];
      if (ScriptGetOpcode(*previous) == kOpLoadNil) {
        int pfrom = ScriptGetA(*previous);
        int pto = ScriptGetB(*previous);
        if (pfrom <= from && from <= pto + 1) {
          if (from + n - 1 > pto) {
            ScriptSetB(previous, from + n - 1);
          }
          return;
        }
      }
    }
  }
  CodeABC(fs, kOpLoadNil, from, from + n - 1, 0);
}

void SetReturns(ScriptFuncState* fs, ExpDesc* e, int results) {
  if (e->k == VCALL) {
    ScriptSetC(&GetCode(fs, e), results + 1);
  } else if (e->k == VVARARG) {
    ScriptSetB(&GetCode(fs, e), results + 1);
    ScriptSetA(&GetCode(fs, e), fs->freeReg);
    ReserveRegs(fs, 1);
  }
}

void SetMultRet(ScriptFuncState* fs, ExpDesc* e) { SetReturns(fs, e, kScriptMultRet); }

void SetOneRet(ScriptFuncState* fs, ExpDesc* e) {
  if (e->k == VCALL) {
    e->k = VNONRELOC;
    e->info = ScriptGetA(GetCode(fs, e));
  } else if (e->k == VVARARG) {
    ScriptSetB(&GetCode(fs, e), 2);
    e->k = VRELOCABLE;
  }
}

void DischargeVars(ScriptFuncState* fs, ExpDesc* e) {
  switch (e->k) {
    case VLOCAL:
      e->k = VNONRELOC;
      break;
    case VUPVAL:
      e->info = CodeABC(fs, kOpGetUpval, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->info = CodeABx(fs, kOpGetGlobal, 0, e->info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      if (!e->auxIsConstant) {
        FreeReg(fs, e->aux);
      }
      FreeReg(fs, e->info);
      e->info = CodeABC(fs, kOpGetTable, 0, e->info, e->aux);
      e->k = VRELOCABLE;
      break;
    case VVARARG:
    case VCALL:
      SetOneRet(fs, e);
      break;
    default:
      break;
  }
}

int CodeLabel(ScriptFuncState* fs, int a, int b, int jump) {
  GetLabel(fs);
  return CodeABC(fs, kOpLoadBool, a, b, jump);
}

void Discharge2Reg(ScriptFuncState* fs, ExpDesc* e, int reg) {
  DischargeVars(fs, e);
  switch (e->k) {
    case VNIL:
      LoadNil(fs, reg, 1);
      break;
    case VFALSE:
    case VTRUE:
      CodeABC(fs, kOpLoadBool, reg, e->k == VTRUE, 0);
      break;
    case VK:
      CodeABx(fs, kOpLoadK, reg, e->info);
      break;
    case VKNUM:
      CodeABx(fs, kOpLoadK, reg, NumberConstant(fs, e->nval));
      break;
    case VRELOCABLE:
      ScriptSetA(&GetCode(fs, e), reg);
      break;
    case VNONRELOC:
      if (reg != e->info) {
        CodeABC(fs, kOpMove, reg, e->info, 0);
      }
      break;
    default:
      ENGINE_ASSERT(e->k == VVOID || e->k == VJMP);
      return;
  }
  e->info = reg;
  e->k = VNONRELOC;
}

void Discharge2AnyReg(ScriptFuncState* fs, ExpDesc* e) {
  if (e->k != VNONRELOC) {
    ReserveRegs(fs, 1);
    Discharge2Reg(fs, e, fs->freeReg - 1);
  }
}

void Exp2Reg(ScriptFuncState* fs, ExpDesc* e, int reg) {
  Discharge2Reg(fs, e, reg);
  if (e->k == VJMP) {
    Concat(fs, &e->t, e->info);
  }
  if (HasJumps(e)) {
    int loadFalse = kNoJump;
    int loadTrue = kNoJump;
    if (NeedValue(fs, e->t) || NeedValue(fs, e->f)) {
      int fj = e->k == VJMP ? kNoJump : Jump(fs);
      loadFalse = CodeLabel(fs, reg, 0, 1);
      loadTrue = CodeLabel(fs, reg, 1, 0);
      PatchToHere(fs, fj);
    }
    int final = GetLabel(fs);
    PatchListAux(fs, e->f, final, reg, loadFalse);
    PatchListAux(fs, e->t, final, reg, loadTrue);
  }
  e->f = e->t = kNoJump;
  e->info = reg;
  e->k = VNONRELOC;
}

void Exp2NextReg(ScriptFuncState* fs, ExpDesc* e) {
  DischargeVars(fs, e);
  FreeExp(fs, e);
  ReserveRegs(fs, 1);
  Exp2Reg(fs, e, fs->freeReg - 1);
}

int Exp2AnyReg(ScriptFuncState* fs, ExpDesc* e) {
  DischargeVars(fs, e);
  if (e->k == VNONRELOC) {
    if (!HasJumps(e)) {
      return e->info;
    }
    if (e->info >= fs->nActVar) {
      Exp2Reg(fs, e, e->info);
      return e->info;
    }
  }
  Exp2NextReg(fs, e);
  return e->info;
}

void Exp2Val(ScriptFuncState* fs, ExpDesc* e) {
  if (HasJumps(e)) {
    Exp2AnyReg(fs, e);
  } else {
    DischargeVars(fs, e);
  }
}

// A constant-or-register operand: constants 0 to 127 directly, anything else
// in a register, which must be below 128.
int Exp2RK(ScriptFuncState* fs, ExpDesc* e) {
  Exp2Val(fs, e);
  switch (e->k) {
    case VKNUM:
    case VTRUE:
    case VFALSE:
    case VNIL:
      if (fs->nk <= kScriptMaxIndexRK) {
        e->info = e->k == VNIL    ? NilConstant(fs)
                  : e->k == VKNUM ? NumberConstant(fs, e->nval)
                                  : BoolConstant(fs, e->k == VTRUE);
        e->k = VK;
        return ScriptConstantOperand(e->info);
      }
      break;
    case VK:
      if (e->info <= kScriptMaxIndexRK) {
        return ScriptConstantOperand(e->info);
      }
      break;
    default:
      break;
  }
  int reg = Exp2AnyReg(fs, e);
  if (reg > kScriptMaxIndexRK) {
    SyntaxError(fs->ls, "function or expression too complex");
  }
  return reg;
}

void StoreVar(ScriptFuncState* fs, ExpDesc* var, ExpDesc* ex) {
  switch (var->k) {
    case VLOCAL:
      FreeExp(fs, ex);
      Exp2Reg(fs, ex, var->info);
      return;
    case VUPVAL: {
      int e = Exp2AnyReg(fs, ex);
      CodeABC(fs, kOpSetUpval, e, var->info, 0);
      break;
    }
    case VGLOBAL: {
      int e = Exp2AnyReg(fs, ex);
      CodeABx(fs, kOpSetGlobal, e, var->info);
      break;
    }
    case VINDEXED: {
      int e = Exp2RK(fs, ex);
      CodeABC(fs, kOpSetTable, var->info, var->aux, e);
      break;
    }
    default:
      ENGINE_ASSERT(!"invalid variable kind to store");
  }
  FreeExp(fs, ex);
}

void Self(ScriptFuncState* fs, ExpDesc* e, ExpDesc* key) {
  Exp2AnyReg(fs, e);
  FreeExp(fs, e);
  int func = fs->freeReg;
  ReserveRegs(fs, 2);
  CodeABC(fs, kOpSelf, func, e->info, Exp2RK(fs, key));
  FreeExp(fs, key);
  e->info = func;
  e->k = VNONRELOC;
}

void InvertJump(ScriptFuncState* fs, ExpDesc* e) {
  ScriptInstruction* pc = GetJumpControl(fs, e->info);
  ScriptSetA(pc, !ScriptGetA(*pc));
}

int JumpOnCond(ScriptFuncState* fs, ExpDesc* e, int cond) {
  if (e->k == VRELOCABLE) {
    ScriptInstruction ie = GetCode(fs, e);
    if (ScriptGetOpcode(ie) == kOpNot) {
      fs->pc--;  // drop the NOT and test its operand instead
      return CondJump(fs, kOpTest, ScriptGetB(ie), 0, !cond);
    }
  }
  Discharge2AnyReg(fs, e);
  FreeExp(fs, e);
  return CondJump(fs, kOpTestSet, kNoReg, e->info, cond);
}

void GoIfTrue(ScriptFuncState* fs, ExpDesc* e) {
  int pc;
  DischargeVars(fs, e);
  switch (e->k) {
    case VK:
    case VKNUM:
    case VTRUE:
      pc = kNoJump;
      break;
    case VFALSE:
      pc = Jump(fs);
      break;
    case VJMP:
      InvertJump(fs, e);
      pc = e->info;
      break;
    default:
      pc = JumpOnCond(fs, e, 0);
      break;
  }
  Concat(fs, &e->f, pc);
  PatchToHere(fs, e->t);
  e->t = kNoJump;
}

void GoIfFalse(ScriptFuncState* fs, ExpDesc* e) {
  int pc;
  DischargeVars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      pc = kNoJump;
      break;
    case VTRUE:
      pc = Jump(fs);
      break;
    case VJMP:
      pc = e->info;
      break;
    default:
      pc = JumpOnCond(fs, e, 1);
      break;
  }
  Concat(fs, &e->t, pc);
  PatchToHere(fs, e->f);
  e->f = kNoJump;
}

void CodeNot(ScriptFuncState* fs, ExpDesc* e) {
  DischargeVars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      e->k = VTRUE;
      break;
    case VK:
    case VKNUM:
    case VTRUE:
      e->k = VFALSE;
      break;
    case VJMP:
      InvertJump(fs, e);
      break;
    case VRELOCABLE:
    case VNONRELOC:
      Discharge2AnyReg(fs, e);
      FreeExp(fs, e);
      e->info = CodeABC(fs, kOpNot, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    default:
      ENGINE_ASSERT(!"cannot happen");
  }
  int temp = e->f;
  e->f = e->t;
  e->t = temp;
  RemoveValues(fs, e->f);
  RemoveValues(fs, e->t);
}

void Indexed(ScriptFuncState* fs, ExpDesc* t, ExpDesc* k) {
  int rk = Exp2RK(fs, k);
  t->aux = rk;
  t->auxIsConstant = k->k == VK;
  t->k = VINDEXED;
}

bool IsNumeral(const ExpDesc* e) { return e->k == VKNUM && e->t == kNoJump && e->f == kNoJump; }

bool ConstFolding(int op, ExpDesc* e1, ExpDesc* e2) {
  if (!IsNumeral(e1) || !IsNumeral(e2)) {
    return false;
  }
  float v2 = e2->nval;
  if ((op == kOpDiv || op == kOpMod) && v2 == 0.0f) {
    return false;
  }
  if (op == kOpLen) {
    return false;
  }
  ScriptValue a;
  ScriptValue b;
  ScriptValue r;
  a.SetNumber(e1->nval);
  b.SetNumber(v2);
  ScriptArith(op, a, b, &r);
  if (r.v[0] != r.v[0]) {
    return false;
  }
  e1->nval = r.v[0];
  return true;
}

void CodeArith(ScriptFuncState* fs, int op, ExpDesc* e1, ExpDesc* e2) {
  if (ConstFolding(op, e1, e2)) {
    return;
  }
  int o2 = (op != kOpUnm && op != kOpLen) ? Exp2RK(fs, e2) : 0;
  int o1 = Exp2RK(fs, e1);
  FreeExps(fs, e1, e2);
  e1->info = CodeABC(fs, op, 0, o1, o2);
  e1->k = VRELOCABLE;
}

void CodeComp(ScriptFuncState* fs, int op, int cond, ExpDesc* e1, ExpDesc* e2) {
  int o1 = Exp2RK(fs, e1);
  int o2 = Exp2RK(fs, e2);
  FreeExps(fs, e1, e2);
  if (cond == 0 && op != kOpEq) {
    int temp = o1;
    o1 = o2;
    o2 = temp;
    cond = 1;
  }
  e1->info = CondJump(fs, op, cond, o1, o2);
  e1->k = VJMP;
}

void Prefix(ScriptFuncState* fs, UnOpr op, ExpDesc* e) {
  ExpDesc e2;
  InitExp(&e2, VKNUM, 0);
  switch (op) {
    case OPR_MINUS:
      if (!IsNumeral(e)) {
        Exp2AnyReg(fs, e);
      }
      CodeArith(fs, kOpUnm, e, &e2);
      break;
    case OPR_NOT:
      CodeNot(fs, e);
      break;
    case OPR_LEN:
      Exp2AnyReg(fs, e);
      CodeArith(fs, kOpLen, e, &e2);
      break;
    default:
      ENGINE_ASSERT(!"unknown unary operator");
  }
}

void Infix(ScriptFuncState* fs, BinOpr op, ExpDesc* v) {
  switch (op) {
    case OPR_AND:
      GoIfTrue(fs, v);
      break;
    case OPR_OR:
      GoIfFalse(fs, v);
      break;
    case OPR_CONCAT:
      Exp2NextReg(fs, v);  // operands must be on consecutive registers
      break;
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV:
    case OPR_MOD:
    case OPR_POW:
      if (!IsNumeral(v)) {
        Exp2RK(fs, v);
      }
      break;
    default:
      Exp2RK(fs, v);
      break;
  }
}

void Posfix(ScriptFuncState* fs, BinOpr op, ExpDesc* e1, ExpDesc* e2) {
  switch (op) {
    case OPR_AND:
      ENGINE_ASSERT(e1->t == kNoJump);
      DischargeVars(fs, e2);
      Concat(fs, &e2->f, e1->f);
      *e1 = *e2;
      break;
    case OPR_OR:
      ENGINE_ASSERT(e1->f == kNoJump);
      DischargeVars(fs, e2);
      Concat(fs, &e2->t, e1->t);
      *e1 = *e2;
      break;
    case OPR_CONCAT:
      Exp2Val(fs, e2);
      if (e2->k == VRELOCABLE && ScriptGetOpcode(GetCode(fs, e2)) == kOpConcat) {
        ENGINE_ASSERT(e1->info == ScriptGetB(GetCode(fs, e2)) - 1);
        FreeExp(fs, e1);
        ScriptSetB(&GetCode(fs, e2), e1->info);
        e1->k = VRELOCABLE;
        e1->info = e2->info;
      } else {
        Exp2NextReg(fs, e2);
        CodeArith(fs, kOpConcat, e1, e2);
      }
      break;
    case OPR_ADD:
      CodeArith(fs, kOpAdd, e1, e2);
      break;
    case OPR_SUB:
      CodeArith(fs, kOpSub, e1, e2);
      break;
    case OPR_MUL:
      CodeArith(fs, kOpMul, e1, e2);
      break;
    case OPR_DIV:
      CodeArith(fs, kOpDiv, e1, e2);
      break;
    case OPR_MOD:
      CodeArith(fs, kOpMod, e1, e2);
      break;
    case OPR_POW:
      CodeArith(fs, kOpPow, e1, e2);
      break;
    case OPR_EQ:
      CodeComp(fs, kOpEq, 1, e1, e2);
      break;
    case OPR_NE:
      CodeComp(fs, kOpEq, 0, e1, e2);
      break;
    case OPR_LT:
      CodeComp(fs, kOpLt, 1, e1, e2);
      break;
    case OPR_LE:
      CodeComp(fs, kOpLe, 1, e1, e2);
      break;
    case OPR_GT:
      CodeComp(fs, kOpLt, 0, e1, e2);
      break;
    case OPR_GE:
      CodeComp(fs, kOpLe, 0, e1, e2);
      break;
    default:
      ENGINE_ASSERT(!"unknown binary operator");
  }
}

// Floating-byte form of table sizes: eeeeexxx, (1xxx) * 2^(eeeee - 1).
int IntToFb(unsigned x) {
  int e = 0;
  while (x >= 16) {
    x = (x + 1) >> 1;
    e++;
  }
  if (x < 8) {
    return static_cast<int>(x);
  }
  return ((e + 1) << 3) | (static_cast<int>(x) - 8);
}

void SetList(ScriptFuncState* fs, int base, int elements, int toStore) {
  int c = (elements - 1) / kScriptFieldsPerFlush + 1;
  int b = toStore == kScriptMultRet ? 0 : toStore;
  if (c <= kScriptMaxArgC) {
    CodeABC(fs, kOpSetList, base, b, c);
  } else {
    CodeABC(fs, kOpSetList, base, b, 0);
    Code(fs, static_cast<ScriptInstruction>(c), fs->ls->lastLine);
  }
  fs->freeReg = base + 1;
}

}  // namespace script_compiler
