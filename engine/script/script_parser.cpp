#include "engine/script/script_parser.h"

#include <climits>
#include <cstring>

#include "engine/script/script_codegen.h"
#include "engine/script/script_function.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_table.h"
#include "src/core/platform/engine_assert.h"

struct ScriptBlock {
  ScriptBlock* previous;
  int breakList;
  int nActVar;
  bool upval;        // some variable of the block is an upvalue
  bool isBreakable;  // a loop
};

namespace script_compiler {

namespace {

constexpr int kMaxLocVarRecords = SHRT_MAX;

// ---------------------------------------------------------------------------
// Errors and token helpers.

[[noreturn]] void ErrorExpected(ScriptLexer* ls, int token) {
  char scratch[16];
  ScriptString* message = ScriptStringFormat(ls->L, "'%s' expected", ScriptTokenText(ls, token, scratch));
  SyntaxError(ls, message->Text());
}

[[noreturn]] void ErrorLimit(ScriptFuncState* fs, int limit, const char* what) {
  ScriptString* message =
      fs->f->lineDefined == 0
          ? ScriptStringFormat(fs->L, "main function has more than %d %s", limit, what)
          : ScriptStringFormat(fs->L, "function at line %d has more than %d %s", fs->f->lineDefined, limit, what);
  ScriptLexerError(fs->ls, message->Text(), 0);
}

void CheckLimit(ScriptFuncState* fs, int value, int limit, const char* what) {
  if (value > limit) {
    ErrorLimit(fs, limit, what);
  }
}

bool TestNext(ScriptLexer* ls, int c) {
  if (ls->token.type == c) {
    ScriptLexerNext(ls);
    return true;
  }
  return false;
}

void Check(ScriptLexer* ls, int c) {
  if (ls->token.type != c) {
    ErrorExpected(ls, c);
  }
}

void CheckNext(ScriptLexer* ls, int c) {
  Check(ls, c);
  ScriptLexerNext(ls);
}

void CheckCondition(ScriptLexer* ls, bool condition, const char* message) {
  if (!condition) {
    SyntaxError(ls, message);
  }
}

void CheckMatch(ScriptLexer* ls, int what, int who, int where) {
  if (!TestNext(ls, what)) {
    if (where == ls->line) {
      ErrorExpected(ls, what);
    }
    char a[16];
    char b[16];
    ScriptString* message = ScriptStringFormat(ls->L, "'%s' expected (to close '%s' at line %d)",
                                               ScriptTokenText(ls, what, a), ScriptTokenText(ls, who, b), where);
    SyntaxError(ls, message->Text());
  }
}

ScriptString* CheckName(ScriptLexer* ls) {
  Check(ls, kTokName);
  ScriptString* s = ls->token.string;
  ScriptLexerNext(ls);
  return s;
}

template <typename T>
void ShrinkVector(ScriptState* L, T** array, int* size, int used) {
  *array =
      static_cast<T*>(ScriptReallocArray(L, *array, static_cast<size_t>(*size), static_cast<size_t>(used), sizeof(T)));
  *size = used;
}

// ---------------------------------------------------------------------------
// Variables and functions.

ScriptLocalVar& GetLocVar(ScriptFuncState* fs, int i) { return fs->f->locals[fs->actVar[i]]; }

int RegisterLocalVar(ScriptLexer* ls, ScriptString* name) {
  ScriptFuncState* fs = ls->fs;
  ScriptProto* f = fs->f;
  int oldSize = f->sizeLocals;
  GrowVector(ls->L, &f->locals, fs->nLocVars, &f->sizeLocals, kMaxLocVarRecords, "too many local variables");
  for (int i = oldSize; i < f->sizeLocals; ++i) {
    f->locals[i].name = nullptr;
  }
  f->locals[fs->nLocVars].name = name;
  return fs->nLocVars++;
}

void NewLocalVar(ScriptLexer* ls, ScriptString* name, int n) {
  ScriptFuncState* fs = ls->fs;
  CheckLimit(fs, fs->nActVar + n + 1, kScriptMaxVars, "local variables");
  fs->actVar[fs->nActVar + n] = static_cast<uint16_t>(RegisterLocalVar(ls, name));
}

void NewLocalVarLiteral(ScriptLexer* ls, const char* name, int n) { NewLocalVar(ls, ScriptStringNew(ls->L, name), n); }

void AdjustLocalVars(ScriptLexer* ls, int nvars) {
  ScriptFuncState* fs = ls->fs;
  fs->nActVar += nvars;
  for (; nvars != 0; nvars--) {
    GetLocVar(fs, fs->nActVar - nvars).startPc = fs->pc;
  }
}

void RemoveVars(ScriptLexer* ls, int toLevel) {
  ScriptFuncState* fs = ls->fs;
  while (fs->nActVar > toLevel) {
    GetLocVar(fs, --fs->nActVar).endPc = fs->pc;
  }
}

int IndexUpvalue(ScriptFuncState* fs, ScriptString* name, ExpDesc* v) {
  ScriptProto* f = fs->f;
  for (int i = 0; i < f->upvalueCount; ++i) {
    if (fs->upvalues[i].kind == v->k && fs->upvalues[i].info == v->info) {
      ENGINE_ASSERT(f->upvalueNames[i] == name);
      return i;
    }
  }
  CheckLimit(fs, f->upvalueCount + 1, kScriptMaxUpvalues, "upvalues");
  int oldSize = f->sizeUpvalueNames;
  GrowVector(fs->L, &f->upvalueNames, f->upvalueCount, &f->sizeUpvalueNames, INT_MAX - 2, "too many upvalues");
  for (int i = oldSize; i < f->sizeUpvalueNames; ++i) {
    f->upvalueNames[i] = nullptr;
  }
  f->upvalueNames[f->upvalueCount] = name;
  fs->upvalues[f->upvalueCount].kind = static_cast<uint8_t>(v->k);
  fs->upvalues[f->upvalueCount].info = static_cast<uint8_t>(v->info);
  return f->upvalueCount++;
}

int SearchVar(ScriptFuncState* fs, ScriptString* name) {
  for (int i = fs->nActVar - 1; i >= 0; i--) {
    if (name == GetLocVar(fs, i).name) {
      return i;
    }
  }
  return -1;
}

void MarkUpval(ScriptFuncState* fs, int level) {
  ScriptBlock* bl = fs->bl;
  while (bl != nullptr && bl->nActVar > level) {
    bl = bl->previous;
  }
  if (bl != nullptr) {
    bl->upval = true;
  }
}

ExpKind SingleVarAux(ScriptFuncState* fs, ScriptString* name, ExpDesc* var, bool base) {
  if (fs == nullptr) {
    InitExp(var, VGLOBAL, kNoReg);
    return VGLOBAL;
  }
  int v = SearchVar(fs, name);
  if (v >= 0) {
    InitExp(var, VLOCAL, v);
    if (!base) {
      MarkUpval(fs, v);
    }
    return VLOCAL;
  }
  if (SingleVarAux(fs->prev, name, var, false) == VGLOBAL) {
    return VGLOBAL;
  }
  var->info = IndexUpvalue(fs, name, var);
  var->k = VUPVAL;
  return VUPVAL;
}

void SingleVar(ScriptLexer* ls, ExpDesc* var) {
  ScriptString* name = CheckName(ls);
  ScriptFuncState* fs = ls->fs;
  if (SingleVarAux(fs, name, var, true) == VGLOBAL) {
    var->info = StringConstant(fs, name);
  }
}

void AdjustAssign(ScriptLexer* ls, int nvars, int nexps, ExpDesc* e) {
  ScriptFuncState* fs = ls->fs;
  int extra = nvars - nexps;
  if (HasMultRet(e->k)) {
    extra++;
    if (extra < 0) {
      extra = 0;
    }
    SetReturns(fs, e, extra);
    if (extra > 1) {
      ReserveRegs(fs, extra - 1);
    }
  } else {
    if (e->k != VVOID) {
      Exp2NextReg(fs, e);
    }
    if (extra > 0) {
      int reg = fs->freeReg;
      ReserveRegs(fs, extra);
      LoadNil(fs, reg, extra);
    }
  }
}

struct ParserState {
  int level = 0;  // syntax nesting
};

ParserState& Parser(ScriptLexer* ls) { return *static_cast<ParserState*>(ls->parser); }

void EnterLevel(ScriptLexer* ls) {
  if (++Parser(ls).level > kScriptMaxSyntaxLevels) {
    ScriptLexerError(ls, "chunk has too many syntax levels", 0);
  }
}

void LeaveLevel(ScriptLexer* ls) { Parser(ls).level--; }

void EnterBlock(ScriptFuncState* fs, ScriptBlock* bl, bool isBreakable) {
  bl->breakList = kNoJump;
  bl->isBreakable = isBreakable;
  bl->nActVar = fs->nActVar;
  bl->upval = false;
  bl->previous = fs->bl;
  fs->bl = bl;
  ENGINE_ASSERT(fs->freeReg == fs->nActVar);
}

void LeaveBlock(ScriptFuncState* fs) {
  ScriptBlock* bl = fs->bl;
  fs->bl = bl->previous;
  RemoveVars(fs->ls, bl->nActVar);
  if (bl->upval) {
    CodeABC(fs, kOpClose, bl->nActVar, 0, 0);
  }
  ENGINE_ASSERT(!bl->isBreakable || !bl->upval);
  ENGINE_ASSERT(bl->nActVar == fs->nActVar);
  fs->freeReg = fs->nActVar;
  PatchToHere(fs, bl->breakList);
}

void PushClosure(ScriptLexer* ls, ScriptFuncState* func, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  ScriptProto* f = fs->f;
  int oldSize = f->sizeProtos;
  GrowVector(ls->L, &f->protos, fs->np, &f->sizeProtos, kScriptMaxArgBx, "constant table overflow");
  for (int i = oldSize; i < f->sizeProtos; ++i) {
    f->protos[i] = nullptr;
  }
  f->protos[fs->np++] = func->f;
  InitExp(v, VRELOCABLE, CodeABx(fs, kOpClosure, 0, fs->np - 1));
  for (int i = 0; i < func->f->upvalueCount; ++i) {
    int op = func->upvalues[i].kind == VLOCAL ? kOpMove : kOpGetUpval;
    CodeABC(fs, op, 0, func->upvalues[i].info, 0);
  }
}

void OpenFunc(ScriptLexer* ls, ScriptFuncState* fs) {
  ScriptState* L = ls->L;
  ScriptProto* f = ScriptProtoNew(L);
  fs->f = f;
  fs->prev = ls->fs;
  fs->ls = ls;
  fs->L = L;
  ls->fs = fs;
  fs->pc = 0;
  fs->lastTarget = -1;
  fs->jpc = kNoJump;
  fs->freeReg = 0;
  fs->nk = 0;
  fs->np = 0;
  fs->nLocVars = 0;
  fs->nActVar = 0;
  fs->bl = nullptr;
  f->source = ls->source;
  f->maxStackSize = 2;
  fs->h = ScriptTableNew(L, 0, 0);
}

void CloseFunc(ScriptLexer* ls) {
  ScriptState* L = ls->L;
  ScriptFuncState* fs = ls->fs;
  ScriptProto* f = fs->f;
  RemoveVars(ls, 0);
  Ret(fs, 0, 0);
  ShrinkVector(L, &f->code, &f->sizeCode, fs->pc);
  ShrinkVector(L, &f->lineInfo, &f->sizeLineInfo, fs->pc);
  if (f->lineSources != nullptr) {
    ShrinkVector(L, &f->lineSources, &f->sizeLineSources, fs->pc);
  }
  ShrinkVector(L, &f->constants, &f->sizeConstants, fs->nk);
  ShrinkVector(L, &f->protos, &f->sizeProtos, fs->np);
  ShrinkVector(L, &f->locals, &f->sizeLocals, fs->nLocVars);
  ShrinkVector(L, &f->upvalueNames, &f->sizeUpvalueNames, f->upvalueCount);
  ls->fs = fs->prev;
}

// ---------------------------------------------------------------------------
// Grammar.

void Expr(ScriptLexer* ls, ExpDesc* v);
void Chunk(ScriptLexer* ls);
bool PrimaryExp(ScriptLexer* ls, ExpDesc* v);

void Field(ScriptLexer* ls, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  ExpDesc key;
  Exp2AnyReg(fs, v);
  ScriptLexerNext(ls);  // '.' or ':'
  InitExp(&key, VK, StringConstant(fs, CheckName(ls)));
  Indexed(fs, v, &key);
}

void YIndex(ScriptLexer* ls, ExpDesc* v) {
  ScriptLexerNext(ls);  // '['
  Expr(ls, v);
  Exp2Val(ls->fs, v);
  CheckNext(ls, ']');
}

struct ConsControl {
  ExpDesc v;    // last list item read
  ExpDesc* t;   // the table
  int nh;       // hash items
  int na;       // array items
  int toStore;  // items waiting for a SETLIST
};

void RecField(ScriptLexer* ls, ConsControl* cc) {
  ScriptFuncState* fs = ls->fs;
  int reg = fs->freeReg;
  ExpDesc key;
  ExpDesc val;
  if (ls->token.type == kTokName) {
    CheckLimit(fs, cc->nh, INT_MAX - 2, "items in a constructor");
    InitExp(&key, VK, StringConstant(fs, CheckName(ls)));
  } else {
    YIndex(ls, &key);
  }
  cc->nh++;
  CheckNext(ls, '=');
  int rkKey = Exp2RK(fs, &key);
  Expr(ls, &val);
  CodeABC(fs, kOpSetTable, cc->t->info, rkKey, Exp2RK(fs, &val));
  fs->freeReg = reg;
}

void CloseListField(ScriptFuncState* fs, ConsControl* cc) {
  if (cc->v.k == VVOID) {
    return;
  }
  Exp2NextReg(fs, &cc->v);
  cc->v.k = VVOID;
  if (cc->toStore == kScriptFieldsPerFlush) {
    SetList(fs, cc->t->info, cc->na, cc->toStore);
    cc->toStore = 0;
  }
}

void LastListField(ScriptFuncState* fs, ConsControl* cc) {
  if (cc->toStore == 0) {
    return;
  }
  if (HasMultRet(cc->v.k)) {
    SetMultRet(fs, &cc->v);
    SetList(fs, cc->t->info, cc->na, kScriptMultRet);
    cc->na--;
  } else {
    if (cc->v.k != VVOID) {
      Exp2NextReg(fs, &cc->v);
    }
    SetList(fs, cc->t->info, cc->na, cc->toStore);
  }
}

void ListField(ScriptLexer* ls, ConsControl* cc) {
  Expr(ls, &cc->v);
  CheckLimit(ls->fs, cc->na, INT_MAX - 2, "items in a constructor");
  cc->na++;
  cc->toStore++;
}

void Constructor(ScriptLexer* ls, ExpDesc* t) {
  ScriptFuncState* fs = ls->fs;
  int line = ls->line;
  int pc = CodeABC(fs, kOpNewTable, 0, 0, 0);
  ConsControl cc;
  cc.na = cc.nh = cc.toStore = 0;
  cc.t = t;
  InitExp(t, VRELOCABLE, pc);
  InitExp(&cc.v, VVOID, 0);
  Exp2NextReg(fs, t);
  CheckNext(ls, '{');
  do {
    ENGINE_ASSERT(cc.v.k == VVOID || cc.toStore > 0);
    if (ls->token.type == '}') {
      break;
    }
    CloseListField(fs, &cc);
    switch (ls->token.type) {
      case kTokName:
        ScriptLexerLookahead(ls);
        if (ls->lookahead.type != '=') {
          ListField(ls, &cc);
        } else {
          RecField(ls, &cc);
        }
        break;
      case '[':
        RecField(ls, &cc);
        break;
      default:
        ListField(ls, &cc);
        break;
    }
  } while (TestNext(ls, ',') || TestNext(ls, ';'));
  CheckMatch(ls, '}', '{', line);
  LastListField(fs, &cc);
  ScriptSetB(&fs->f->code[pc], IntToFb(static_cast<unsigned>(cc.na)));
  ScriptSetC(&fs->f->code[pc], IntToFb(static_cast<unsigned>(cc.nh)));
}

void ParList(ScriptLexer* ls) {
  ScriptFuncState* fs = ls->fs;
  ScriptProto* f = fs->f;
  int nparams = 0;
  f->isVararg = 0;
  if (ls->token.type != ')') {
    do {
      switch (ls->token.type) {
        case kTokName:
          NewLocalVar(ls, CheckName(ls), nparams++);
          break;
        case kTokDots:
          ScriptLexerNext(ls);
          f->isVararg = kScriptVarargIsVararg;
          break;
        default:
          SyntaxError(ls, "<name> or '...' expected");
      }
    } while (f->isVararg == 0 && TestNext(ls, ','));
  }
  AdjustLocalVars(ls, nparams);
  f->paramCount = static_cast<uint8_t>(fs->nActVar);
  ReserveRegs(fs, fs->nActVar);
}

void Body(ScriptLexer* ls, ExpDesc* e, bool needSelf, int line) {
  ScriptFuncState newFs;
  OpenFunc(ls, &newFs);
  newFs.f->lineDefined = line;
  CheckNext(ls, '(');
  if (needSelf) {
    NewLocalVarLiteral(ls, "self", 0);
    AdjustLocalVars(ls, 1);
  }
  ParList(ls);
  CheckNext(ls, ')');
  Chunk(ls);
  newFs.f->lastLineDefined = ls->line;
  CheckMatch(ls, kTokEnd, kTokFunction, line);
  CloseFunc(ls);
  PushClosure(ls, &newFs, e);
}

int ExpList1(ScriptLexer* ls, ExpDesc* v) {
  int n = 1;
  Expr(ls, v);
  while (TestNext(ls, ',')) {
    Exp2NextReg(ls->fs, v);
    Expr(ls, v);
    n++;
  }
  return n;
}

void FuncArgs(ScriptLexer* ls, ExpDesc* f) {
  ScriptFuncState* fs = ls->fs;
  ExpDesc args;
  int line = ls->line;
  switch (ls->token.type) {
    case '(':
      if (line != ls->lastLine) {
        SyntaxError(ls, "ambiguous syntax (function call x new statement)");
      }
      ScriptLexerNext(ls);
      if (ls->token.type == ')') {
        args.k = VVOID;
      } else {
        ExpList1(ls, &args);
        SetMultRet(fs, &args);
      }
      CheckMatch(ls, ')', '(', line);
      break;
    case '{':
      Constructor(ls, &args);
      break;
    case kTokString:
      InitExp(&args, VK, StringConstant(fs, ls->token.string));
      ScriptLexerNext(ls);
      break;
    default:
      SyntaxError(ls, "function arguments expected");
  }
  ENGINE_ASSERT(f->k == VNONRELOC);
  int base = f->info;
  int nparams;
  if (HasMultRet(args.k)) {
    nparams = kScriptMultRet;
  } else {
    if (args.k != VVOID) {
      Exp2NextReg(fs, &args);
    }
    nparams = fs->freeReg - (base + 1);
  }
  InitExp(f, VCALL, CodeABC(fs, kOpCall, base, nparams + 1, 2));
  FixLine(fs, line);
  fs->freeReg = base + 1;
}

// ---------------------------------------------------------------------------
// Vector keywords.

enum KeywordForm : uint8_t { kConstant, kExpression, kModifier };

struct VectorKeyword {
  KeywordForm form;
  uint8_t args;  // arguments (constants: components)
  uint8_t op;
  uint8_t component;  // fixed component number, 255 when none
};

constexpr uint8_t kNone = 255;

// By token number from fv3_const (281) to fv2_setfromvector3 (341).
const VectorKeyword kVectorKeywords[] = {
    {kConstant, 3, 0, kNone},                             // fv3_const
    {kExpression, 3, kOpV3Set, kNone},                    // fv3
    {kExpression, 2, kOpV3Dot, kNone},                    // fv3_dot
    {kExpression, 2, kOpV3Cross, kNone},                  // fv3_cross
    {kExpression, 3, kOpV3RotateAround, kNone},           // fv3_rotatearound
    {kExpression, 1, kOpV3Rot90CwAboutX, kNone},          // fv3_rot90cwaboutx
    {kExpression, 1, kOpV3Rot90CwAboutY, kNone},          // fv3_rot90cwabouty
    {kExpression, 1, kOpV3Rot90CwAboutZ, kNone},          // fv3_rot90cwaboutz
    {kExpression, 1, kOpV3Rot90AcwAboutX, kNone},         // fv3_rot90acwaboutx
    {kExpression, 1, kOpV3Rot90AcwAboutY, kNone},         // fv3_rot90acwabouty
    {kExpression, 1, kOpV3Rot90AcwAboutZ, kNone},         // fv3_rot90acwaboutz
    {kExpression, 1, kOpV3Mag, kNone},                    // fv3_length
    {kExpression, 1, kOpV3MagSquared, kNone},             // fv3_lengthsquared
    {kExpression, 1, kOpV3Normalise, kNone},              // fv3_normalise
    {kModifier, 2, kOpV3SetLength, kNone},                // fv3_setlength
    {kExpression, 1, kOpV3Index, 0},                      // fv3_getx
    {kExpression, 1, kOpV3Index, 1},                      // fv3_gety
    {kExpression, 1, kOpV3Index, 2},                      // fv3_getz
    {kModifier, 2, kOpV3SetIndex, 0},                     // fv3_setx
    {kModifier, 2, kOpV3SetIndex, 1},                     // fv3_sety
    {kModifier, 2, kOpV3SetIndex, 2},                     // fv3_setz
    {kExpression, 1, kOpV3IsVector3, kNone},              // fv3_isvector3
    {kExpression, 1, kOpV3ToVector2, kNone},              // fv3_tovector2
    {kExpression, 2, kOpV3Resize, kNone},                 // fv3_resize
    {kModifier, 1, kOpV3SetNormalise, kNone},             // fv3_setnormalise
    {kModifier, 2, kOpV3SetCross, kNone},                 // fv3_setcross
    {kModifier, 3, kOpV3SetRotateAround, kNone},          // fv3_setrotatearound
    {kModifier, 1, kOpV3SetRot90CwAboutX, kNone},         // fv3_setrot90cwaboutx
    {kModifier, 1, kOpV3SetRot90CwAboutY, kNone},         // fv3_setrot90cwabouty
    {kModifier, 1, kOpV3SetRot90CwAboutZ, kNone},         // fv3_setrot90cwaboutz
    {kModifier, 1, kOpV3SetRot90AcwAboutX, kNone},        // fv3_setrot90acwaboutx
    {kModifier, 1, kOpV3SetRot90AcwAboutY, kNone},        // fv3_setrot90acwabouty
    {kModifier, 1, kOpV3SetRot90AcwAboutZ, kNone},        // fv3_setrot90acwaboutz
    {kModifier, 3, kOpV3SetFromVector2, kNone},           // fv3_setfromvector2
    {kConstant, 2, 0, kNone},                             // fv2_const
    {kExpression, 2, kOpV2Set, kNone},                    // fv2
    {kExpression, 1, kOpV2Index, 0},                      // fv2_getx
    {kExpression, 1, kOpV2Index, 1},                      // fv2_gety
    {kExpression, 1, kOpV2Mag, kNone},                    // fv2_length
    {kExpression, 1, kOpV2MagSquared, kNone},             // fv2_lengthsquared
    {kExpression, 1, kOpV2Normalise, kNone},              // fv2_normalise
    {kExpression, 2, kOpV2ScalarProd, kNone},             // fv2_scalarproduct
    {kExpression, 2, kOpV2RotateAroundOrigin, kNone},     // fv2_rotatearoundorigin
    {kExpression, 2, kOpV2CrossProductSignedMag, kNone},  // fv2_crossproductsignedmag
    {kExpression, 2, kOpV2GetClockwiseAngleTo, kNone},    // fv2_getclockwiseangleto
    {kExpression, 2, kOpV2ToVector3, kNone},              // fv2_tovector3
    {kExpression, 1, kOpV2GetRightVector, kNone},         // fv2_getrightvector
    {kExpression, 1, kOpV2IsVector2, kNone},              // fv2_isvector2
    {kExpression, 1, kOpV2ToString, kNone},               // fv2_tostring
    {kExpression, 1, kOpV2ToSimpleString, kNone},         // fv2_tosimplestring
    {kExpression, 1, kOpV2IsZero, kNone},                 // fv2_iszero
    {kModifier, 2, kOpV2SetLength, kNone},                // fv2_setlength
    {kModifier, 2, kOpV2SetIndex, 0},                     // fv2_setx
    {kModifier, 2, kOpV2SetIndex, 1},                     // fv2_sety
    {kExpression, 2, kOpV2Rotate, kNone},                 // fv2_rotate
    {kExpression, 2, kOpV2Resize, kNone},                 // fv2_resize
    {kModifier, 1, kOpV2SetNormalise, kNone},             // fv2_setnormalise
    {kModifier, 2, kOpV2SetRotateAroundOrigin, kNone},    // fv2_setrotatearoundorigin
    {kModifier, 1, kOpV2SetRightVector, kNone},           // fv2_setrightvector
    {kModifier, 2, kOpV2SetRotate, kNone},                // fv2_setrotate
    {kModifier, 2, kOpV2SetFromVector3, kNone},           // fv2_setfromvector3
};
static_assert(sizeof(kVectorKeywords) / sizeof(kVectorKeywords[0]) == kTokLastVector2 - kTokFirstVector3 + 1);

bool IsVectorKeyword(int token) { return token >= kTokFirstVector3 && token <= kTokLastVector2; }
const VectorKeyword& KeywordOf(int token) { return kVectorKeywords[token - kTokFirstVector3]; }

// An argument in a register: a local in its own, anything else in the next.
int ArgumentRegister(ScriptFuncState* fs, ExpDesc* e) {
  if (e->k == VLOCAL) {
    return e->info;
  }
  Exp2NextReg(fs, e);
  return e->info;
}

void VectorConstant(ScriptLexer* ls, const VectorKeyword& kw, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  float c[3] = {0, 0, 0};
  CheckNext(ls, '(');
  if (ls->token.type != ')') {
    for (int i = 0; i < kw.args; ++i) {
      if (i > 0) {
        CheckNext(ls, ',');
      }
      bool negative = TestNext(ls, '-');
      Check(ls, kTokNumber);
      float n = ls->token.number;
      if (negative) {
        uint32_t bits;
        std::memcpy(&bits, &n, sizeof bits);
        bits ^= 0x80000000u;
        std::memcpy(&n, &bits, sizeof bits);
      }
      c[i] = n;
      ScriptLexerNext(ls);
    }
  }
  CheckNext(ls, ')');
  ScriptValue value;
  if (kw.args == 2) {
    value.SetVector2(c[0], c[1]);
  } else {
    value.SetVector3(c[0], c[1], c[2]);
  }
  InitExp(v, VK, ValueConstant(fs, value));
}

void VectorExpression(ScriptLexer* ls, const VectorKeyword& kw, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  CheckNext(ls, '(');
  int result = fs->freeReg;
  ReserveRegs(fs, 1);
  ExpDesc args[3];
  int regs[3] = {0, 0, 0};
  for (int i = 0; i < kw.args; ++i) {
    if (i > 0) {
      CheckNext(ls, ',');
    }
    Expr(ls, &args[i]);
    regs[i] = ArgumentRegister(fs, &args[i]);
  }
  CheckNext(ls, ')');
  switch (kw.args) {
    case 1:
      CodeABC(fs, kw.op, regs[0], kw.component != kNone ? kw.component : 0, result);
      break;
    case 2:
      CodeABC(fs, kw.op, regs[0], regs[1], result);
      break;
    default:
      CodeABC(fs, kw.op, regs[0], regs[1], regs[2]);
      CodeABC(fs, kOpMove, result, 0, 0);
      break;
  }
  for (int i = kw.args - 1; i >= 0; --i) {
    FreeExp(fs, &args[i]);
  }
  InitExp(v, VNONRELOC, result);
}

void VectorModifier(ScriptLexer* ls, const VectorKeyword& kw, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  CheckNext(ls, '(');
  ExpDesc var;
  Expr(ls, &var);
  if (var.k == VINDEXED) {
    SyntaxError(ls, "cannot assign to a vector table member");
  }
  if ((var.k != VLOCAL && var.k != VUPVAL && var.k != VGLOBAL) || HasJumps(&var)) {
    SyntaxError(ls, "cannot modify a non-vector using vector functions");
  }
  ExpDesc target = var;
  int reg;
  if (var.k == VLOCAL) {
    reg = var.info;
  } else {
    Exp2NextReg(fs, &var);
    reg = var.info;
  }
  ExpDesc args[2];
  int regs[2] = {0, 0};
  for (int i = 0; i + 1 < kw.args; ++i) {
    CheckNext(ls, ',');
    Expr(ls, &args[i]);
    regs[i] = ArgumentRegister(fs, &args[i]);
  }
  CheckNext(ls, ')');
  int b = kw.args >= 2 ? regs[0] : 0;
  int c = kw.args == 3 ? regs[1] : (kw.component != kNone ? kw.component : 0);
  CodeABC(fs, kw.op, reg, b, c);
  for (int i = kw.args - 2; i >= 0; --i) {
    FreeExp(fs, &args[i]);
  }
  // An upvalue or global gets its changed vector back.
  if (target.k == VUPVAL) {
    CodeABC(fs, kOpSetUpval, reg, target.info, 0);
  } else if (target.k == VGLOBAL) {
    CodeABx(fs, kOpSetGlobal, reg, target.info);
  }
  if (target.k == VLOCAL) {
    InitExp(v, VNONRELOC, reg);
  } else {
    *v = var;
  }
}

// Returns true when the expression is a vector modifier (takes no suffix).
bool PrefixExp(ScriptLexer* ls, ExpDesc* v) {
  int token = ls->token.type;
  if (IsVectorKeyword(token) && KeywordOf(token).form == kModifier) {
    ScriptLexerNext(ls);
    VectorModifier(ls, KeywordOf(token), v);
    return true;
  }
  switch (token) {
    case '(': {
      int line = ls->line;
      ScriptLexerNext(ls);
      Expr(ls, v);
      CheckMatch(ls, ')', '(', line);
      DischargeVars(ls->fs, v);
      return false;
    }
    case kTokName:
      SingleVar(ls, v);
      return false;
    default:
      SyntaxError(ls, "unexpected symbol");
  }
}

bool PrimaryExp(ScriptLexer* ls, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  if (PrefixExp(ls, v)) {
    return true;
  }
  for (;;) {
    switch (ls->token.type) {
      case '.':
        Field(ls, v);
        break;
      case '[': {
        ExpDesc key;
        Exp2AnyReg(fs, v);
        YIndex(ls, &key);
        Indexed(fs, v, &key);
        break;
      }
      case ':': {
        ExpDesc key;
        ScriptLexerNext(ls);
        InitExp(&key, VK, StringConstant(fs, CheckName(ls)));
        Self(fs, v, &key);
        FuncArgs(ls, v);
        break;
      }
      case '(':
      case kTokString:
      case '{':
        Exp2NextReg(fs, v);
        FuncArgs(ls, v);
        break;
      default:
        return false;
    }
  }
}

void SimpleExp(ScriptLexer* ls, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  int token = ls->token.type;
  if (IsVectorKeyword(token) && KeywordOf(token).form != kModifier) {
    ScriptLexerNext(ls);
    if (KeywordOf(token).form == kConstant) {
      VectorConstant(ls, KeywordOf(token), v);
    } else {
      VectorExpression(ls, KeywordOf(token), v);
    }
    return;
  }
  switch (token) {
    case kTokNumber:
      InitExp(v, VKNUM, 0);
      v->nval = ls->token.number;
      break;
    case kTokString:
      InitExp(v, VK, StringConstant(fs, ls->token.string));
      break;
    case kTokNil:
      InitExp(v, VNIL, 0);
      break;
    case kTokTrue:
      InitExp(v, VTRUE, 0);
      break;
    case kTokFalse:
      InitExp(v, VFALSE, 0);
      break;
    case kTokDots:
      CheckCondition(ls, fs->f->isVararg != 0, "cannot use '...' outside a vararg function");
      InitExp(v, VVARARG, CodeABC(fs, kOpVararg, 0, 1, 0));
      break;
    case '{':
      Constructor(ls, v);
      return;
    case kTokFunction:
      ScriptLexerNext(ls);
      Body(ls, v, false, ls->line);
      return;
    default:
      PrimaryExp(ls, v);
      return;
  }
  ScriptLexerNext(ls);
}

UnOpr GetUnOpr(int op) {
  switch (op) {
    case kTokNot:
      return OPR_NOT;
    case '-':
      return OPR_MINUS;
    case '#':
      return OPR_LEN;
    default:
      return OPR_NOUNOPR;
  }
}

BinOpr GetBinOpr(int op) {
  switch (op) {
    case '+':
      return OPR_ADD;
    case '-':
      return OPR_SUB;
    case '*':
      return OPR_MUL;
    case '/':
      return OPR_DIV;
    case '%':
      return OPR_MOD;
    case '^':
      return OPR_POW;
    case kTokConcat:
      return OPR_CONCAT;
    case kTokNe:
      return OPR_NE;
    case kTokEq:
      return OPR_EQ;
    case '<':
      return OPR_LT;
    case kTokLe:
      return OPR_LE;
    case '>':
      return OPR_GT;
    case kTokGe:
      return OPR_GE;
    case kTokAnd:
      return OPR_AND;
    case kTokOr:
      return OPR_OR;
    default:
      return OPR_NOBINOPR;
  }
}

const struct {
  uint8_t left;
  uint8_t right;
} kPriority[] = {
    {6, 6},  {6, 6}, {7, 7}, {7, 7}, {7, 7},  // + - * / %
    {10, 9}, {5, 4},                          // ^ .. (right associative)
    {3, 3},  {3, 3},                          // ~= ==
    {3, 3},  {3, 3}, {3, 3}, {3, 3},          // < <= > >=
    {2, 2},  {1, 1},                          // and or
};
constexpr int kUnaryPriority = 8;

BinOpr SubExpr(ScriptLexer* ls, ExpDesc* v, int limit) {
  EnterLevel(ls);
  UnOpr uop = GetUnOpr(ls->token.type);
  if (uop != OPR_NOUNOPR) {
    ScriptLexerNext(ls);
    SubExpr(ls, v, kUnaryPriority);
    Prefix(ls->fs, uop, v);
  } else {
    SimpleExp(ls, v);
  }
  BinOpr op = GetBinOpr(ls->token.type);
  while (op != OPR_NOBINOPR && kPriority[op].left > limit) {
    ExpDesc v2;
    ScriptLexerNext(ls);
    Infix(ls->fs, op, v);
    BinOpr next = SubExpr(ls, &v2, kPriority[op].right);
    Posfix(ls->fs, op, v, &v2);
    op = next;
  }
  LeaveLevel(ls);
  return op;
}

void Expr(ScriptLexer* ls, ExpDesc* v) { SubExpr(ls, v, 0); }

bool BlockFollow(int token) {
  switch (token) {
    case kTokElse:
    case kTokElseif:
    case kTokEnd:
    case kTokUntil:
    case kTokEos:
      return true;
    default:
      return false;
  }
}

void Block(ScriptLexer* ls) {
  ScriptFuncState* fs = ls->fs;
  ScriptBlock bl;
  EnterBlock(fs, &bl, false);
  Chunk(ls);
  ENGINE_ASSERT(bl.breakList == kNoJump);
  LeaveBlock(fs);
}

struct LhsAssign {
  LhsAssign* prev;
  ExpDesc v;
};

// A local assigned in a multiple assignment may be the table or key of an
// earlier indexed target: that one then uses a copy.
void CheckConflict(ScriptLexer* ls, LhsAssign* lh, ExpDesc* v) {
  ScriptFuncState* fs = ls->fs;
  int extra = fs->freeReg;
  bool conflict = false;
  for (; lh != nullptr; lh = lh->prev) {
    if (lh->v.k == VINDEXED) {
      if (lh->v.info == v->info) {
        conflict = true;
        lh->v.info = extra;
      }
      if (!lh->v.auxIsConstant && lh->v.aux == v->info) {
        conflict = true;
        lh->v.aux = extra;
      }
    }
  }
  if (conflict) {
    CodeABC(fs, kOpMove, fs->freeReg, v->info, 0);
    ReserveRegs(fs, 1);
  }
}

void Assignment(ScriptLexer* ls, LhsAssign* lh, int nvars) {
  ExpDesc e;
  CheckCondition(ls, lh->v.k >= VLOCAL && lh->v.k <= VINDEXED, "syntax error");
  if (TestNext(ls, ',')) {
    LhsAssign nv;
    nv.prev = lh;
    if (PrimaryExp(ls, &nv.v)) {
      SyntaxError(ls, "syntax error");
    }
    if (nv.v.k == VLOCAL) {
      CheckConflict(ls, lh, &nv.v);
    }
    CheckLimit(ls->fs, nvars, kScriptMaxSyntaxLevels - Parser(ls).level, "variables in assignment");
    Assignment(ls, &nv, nvars + 1);
  } else {
    CheckNext(ls, '=');
    int nexps = ExpList1(ls, &e);
    if (nexps != nvars) {
      AdjustAssign(ls, nvars, nexps, &e);
      if (nexps > nvars) {
        ls->fs->freeReg -= nexps - nvars;
      }
    } else {
      SetOneRet(ls->fs, &e);
      StoreVar(ls->fs, &lh->v, &e);
      return;
    }
  }
  InitExp(&e, VNONRELOC, ls->fs->freeReg - 1);
  StoreVar(ls->fs, &lh->v, &e);
}

int Cond(ScriptLexer* ls) {
  ExpDesc v;
  Expr(ls, &v);
  if (v.k == VNIL) {
    v.k = VFALSE;
  }
  GoIfTrue(ls->fs, &v);
  return v.f;
}

void BreakStat(ScriptLexer* ls) {
  ScriptFuncState* fs = ls->fs;
  ScriptBlock* bl = fs->bl;
  bool upval = false;
  while (bl != nullptr && !bl->isBreakable) {
    upval = upval || bl->upval;
    bl = bl->previous;
  }
  if (bl == nullptr) {
    SyntaxError(ls, "no loop to break");
  }
  if (upval) {
    CodeABC(fs, kOpClose, bl->nActVar, 0, 0);
  }
  Concat(fs, &bl->breakList, Jump(fs));
}

void WhileStat(ScriptLexer* ls, int line) {
  ScriptFuncState* fs = ls->fs;
  ScriptBlock bl;
  ScriptLexerNext(ls);
  int whileInit = GetLabel(fs);
  int condExit = Cond(ls);
  EnterBlock(fs, &bl, true);
  CheckNext(ls, kTokDo);
  Block(ls);
  PatchList(fs, Jump(fs), whileInit);
  CheckMatch(ls, kTokEnd, kTokWhile, line);
  LeaveBlock(fs);
  PatchToHere(fs, condExit);
}

void RepeatStat(ScriptLexer* ls, int line) {
  ScriptFuncState* fs = ls->fs;
  int repeatInit = GetLabel(fs);
  ScriptBlock bl1;
  ScriptBlock bl2;
  EnterBlock(fs, &bl1, true);
  EnterBlock(fs, &bl2, false);
  ScriptLexerNext(ls);
  Chunk(ls);
  CheckMatch(ls, kTokUntil, kTokRepeat, line);
  int condExit = Cond(ls);
  if (!bl2.upval) {
    LeaveBlock(fs);
    PatchList(fs, condExit, repeatInit);
  } else {
    BreakStat(ls);
    PatchToHere(fs, condExit);
    LeaveBlock(fs);
    PatchList(fs, Jump(fs), repeatInit);
  }
  LeaveBlock(fs);
}

void Exp1(ScriptLexer* ls) {
  ExpDesc e;
  Expr(ls, &e);
  Exp2NextReg(ls->fs, &e);
}

void ForBody(ScriptLexer* ls, int base, int line, int nvars, bool isNumeric) {
  ScriptBlock bl;
  ScriptFuncState* fs = ls->fs;
  AdjustLocalVars(ls, 3);  // control variables
  CheckNext(ls, kTokDo);
  int prep = isNumeric ? CodeAsBx(fs, kOpForPrep, base, kNoJump) : Jump(fs);
  EnterBlock(fs, &bl, false);
  AdjustLocalVars(ls, nvars);
  ReserveRegs(fs, nvars);
  Block(ls);
  LeaveBlock(fs);
  PatchToHere(fs, prep);
  int endFor = isNumeric ? CodeAsBx(fs, kOpForLoop, base, kNoJump) : CodeABC(fs, kOpTForLoop, base, 0, nvars);
  FixLine(fs, line);
  PatchList(fs, isNumeric ? endFor : Jump(fs), prep + 1);
}

void ForNum(ScriptLexer* ls, ScriptString* varName, int line) {
  ScriptFuncState* fs = ls->fs;
  int base = fs->freeReg;
  NewLocalVarLiteral(ls, "(for index)", 0);
  NewLocalVarLiteral(ls, "(for limit)", 1);
  NewLocalVarLiteral(ls, "(for step)", 2);
  NewLocalVar(ls, varName, 3);
  CheckNext(ls, '=');
  Exp1(ls);
  CheckNext(ls, ',');
  Exp1(ls);
  if (TestNext(ls, ',')) {
    Exp1(ls);
  } else {
    CodeABx(fs, kOpLoadK, fs->freeReg, NumberConstant(fs, 1));
    ReserveRegs(fs, 1);
  }
  ForBody(ls, base, line, 1, true);
}

void ForList(ScriptLexer* ls, ScriptString* indexName) {
  ScriptFuncState* fs = ls->fs;
  ExpDesc e;
  int nvars = 0;
  int base = fs->freeReg;
  NewLocalVarLiteral(ls, "(for generator)", nvars++);
  NewLocalVarLiteral(ls, "(for state)", nvars++);
  NewLocalVarLiteral(ls, "(for control)", nvars++);
  NewLocalVar(ls, indexName, nvars++);
  while (TestNext(ls, ',')) {
    NewLocalVar(ls, CheckName(ls), nvars++);
  }
  CheckNext(ls, kTokIn);
  int line = ls->line;
  AdjustAssign(ls, 3, ExpList1(ls, &e), &e);
  CheckStack(fs, 3);  // room to call the generator
  ForBody(ls, base, line, nvars - 3, false);
}

void ForStat(ScriptLexer* ls, int line) {
  ScriptFuncState* fs = ls->fs;
  ScriptBlock bl;
  EnterBlock(fs, &bl, true);
  ScriptLexerNext(ls);
  ScriptString* varName = CheckName(ls);
  switch (ls->token.type) {
    case '=':
      ForNum(ls, varName, line);
      break;
    case ',':
    case kTokIn:
      ForList(ls, varName);
      break;
    default:
      SyntaxError(ls, "'=' or 'in' expected");
  }
  CheckMatch(ls, kTokEnd, kTokFor, line);
  LeaveBlock(fs);
}

int TestThenBlock(ScriptLexer* ls) {
  ScriptLexerNext(ls);
  int condExit = Cond(ls);
  CheckNext(ls, kTokThen);
  Block(ls);
  return condExit;
}

void IfStat(ScriptLexer* ls, int line) {
  ScriptFuncState* fs = ls->fs;
  int escapeList = kNoJump;
  int flist = TestThenBlock(ls);
  while (ls->token.type == kTokElseif) {
    Concat(fs, &escapeList, Jump(fs));
    PatchToHere(fs, flist);
    flist = TestThenBlock(ls);
  }
  if (ls->token.type == kTokElse) {
    Concat(fs, &escapeList, Jump(fs));
    PatchToHere(fs, flist);
    ScriptLexerNext(ls);
    Block(ls);
  } else {
    Concat(fs, &escapeList, flist);
  }
  PatchToHere(fs, escapeList);
  CheckMatch(ls, kTokEnd, kTokIf, line);
}

void LocalFunc(ScriptLexer* ls) {
  ExpDesc v;
  ExpDesc b;
  ScriptFuncState* fs = ls->fs;
  NewLocalVar(ls, CheckName(ls), 0);
  InitExp(&v, VLOCAL, fs->freeReg);
  ReserveRegs(fs, 1);
  AdjustLocalVars(ls, 1);
  Body(ls, &b, false, ls->line);
  StoreVar(fs, &v, &b);
  GetLocVar(fs, fs->nActVar - 1).startPc = fs->pc;  // debug information only sees it after this point
}

void LocalStat(ScriptLexer* ls) {
  int nvars = 0;
  int nexps;
  ExpDesc e;
  do {
    NewLocalVar(ls, CheckName(ls), nvars++);
  } while (TestNext(ls, ','));
  if (TestNext(ls, '=')) {
    nexps = ExpList1(ls, &e);
  } else {
    e.k = VVOID;
    nexps = 0;
  }
  AdjustAssign(ls, nvars, nexps, &e);
  AdjustLocalVars(ls, nvars);
}

bool FuncName(ScriptLexer* ls, ExpDesc* v) {
  bool needSelf = false;
  SingleVar(ls, v);
  while (ls->token.type == '.') {
    Field(ls, v);
  }
  if (ls->token.type == ':') {
    needSelf = true;
    Field(ls, v);
  }
  return needSelf;
}

void FuncStat(ScriptLexer* ls, int line) {
  ExpDesc v;
  ExpDesc b;
  ScriptLexerNext(ls);
  bool needSelf = FuncName(ls, &v);
  Body(ls, &b, needSelf, line);
  StoreVar(ls->fs, &v, &b);
  FixLine(ls->fs, line);
}

void ExprStat(ScriptLexer* ls) {
  ScriptFuncState* fs = ls->fs;
  LhsAssign v;
  if (PrimaryExp(ls, &v.v)) {
    return;  // a vector modifier is a whole statement
  }
  if (v.v.k == VCALL) {
    ScriptSetC(&GetCode(fs, &v.v), 1);  // a call statement uses no results
  } else {
    v.prev = nullptr;
    Assignment(ls, &v, 1);
  }
}

void RetStat(ScriptLexer* ls) {
  ScriptFuncState* fs = ls->fs;
  ExpDesc e;
  int first;
  int nret;
  ScriptLexerNext(ls);
  if (BlockFollow(ls->token.type) || ls->token.type == ';') {
    first = nret = 0;
  } else {
    nret = ExpList1(ls, &e);
    if (HasMultRet(e.k)) {
      SetMultRet(fs, &e);
      if (e.k == VCALL && nret == 1) {
        ScriptInstruction& i = GetCode(fs, &e);
        i = (i & ~0x7Fu) | kOpTailCall;
        ENGINE_ASSERT(ScriptGetA(i) == fs->nActVar);
      }
      first = fs->nActVar;
      nret = kScriptMultRet;
    } else if (nret == 1) {
      first = Exp2AnyReg(fs, &e);
    } else {
      Exp2NextReg(fs, &e);
      first = fs->nActVar;
      ENGINE_ASSERT(nret == fs->freeReg - first);
    }
  }
  Ret(fs, first, nret);
}

// "--!!" _LINE_ / _LINES_ numeral [string]
void DirectiveStat(ScriptLexer* ls) {
  static const char kBadFormat[] = "Invalid directive format (comment starting with --!! treated as directive)";
  static const char kBadLine[] =
      "Invalid line number in LINE directive (comment starting with --!! treated as directive)";
  ScriptFuncState* fs = ls->fs;
  ScriptLexerNext(ls);
  int kind = ls->token.type;
  if (kind != kTokLine && kind != kTokLines) {
    ScriptLexerError(ls, kBadFormat, 0);
  }
  ls->lineOverride = 0;
  ScriptLexerNext(ls);
  Check(ls, kTokNumber);
  float numeral = ls->token.number;
  // Truncated toward zero; anything below 1 or beyond the integer range fails.
  if (!(numeral >= 1.0f && numeral < 2147483648.0f)) {
    ScriptLexerError(ls, kBadLine, kTokLine);
  }
  ls->line = static_cast<int>(numeral) - 1;
  ScriptLexerNext(ls);
  if (ls->token.type == kTokString) {
    ScriptString* source = ls->token.string;
    ScriptProto* f = fs->f;
    ScriptProtoSetLineSource(ls->L, f, fs->pc, source, f->source);
    f->source = source;
    ls->source = source;
    ScriptLexerNext(ls);
  }
  if (kind == kTokLines) {
    ls->lineOverride = ls->line;
  }
}

bool Statement(ScriptLexer* ls) {
  int line = ls->line;
  switch (ls->token.type) {
    case kTokIf:
      IfStat(ls, line);
      return false;
    case kTokWhile:
      WhileStat(ls, line);
      return false;
    case kTokDo:
      ScriptLexerNext(ls);
      Block(ls);
      CheckMatch(ls, kTokEnd, kTokDo, line);
      return false;
    case kTokFor:
      ForStat(ls, line);
      return false;
    case kTokRepeat:
      RepeatStat(ls, line);
      return false;
    case kTokFunction:
      FuncStat(ls, line);
      return false;
    case kTokLocal:
      ScriptLexerNext(ls);
      if (TestNext(ls, kTokFunction)) {
        LocalFunc(ls);
      } else {
        LocalStat(ls);
      }
      return false;
    case kTokReturn:
      RetStat(ls);
      return true;
    case kTokBreak:
      ScriptLexerNext(ls);
      BreakStat(ls);
      return true;
    case kTokDirective:
      DirectiveStat(ls);
      return false;
    default:
      ExprStat(ls);
      return false;
  }
}

void Chunk(ScriptLexer* ls) {
  bool isLast = false;
  EnterLevel(ls);
  while (!isLast && !BlockFollow(ls->token.type)) {
    isLast = Statement(ls);
    TestNext(ls, ';');
    ScriptFuncState* fs = ls->fs;
    ENGINE_ASSERT(fs->f->maxStackSize >= fs->freeReg && fs->freeReg >= fs->nActVar);
    fs->freeReg = fs->nActVar;
  }
  LeaveLevel(ls);
}

}  // namespace

}  // namespace script_compiler

ScriptProto* ScriptParse(ScriptState* L, ScriptStream* z, const char* name) {
  ScriptLexer ls;
  script_compiler::ParserState parser;
  ls.parser = &parser;
  ScriptFuncState fs;
  ScriptProto* result = nullptr;
  try {
    ScriptLexerSetInput(L, &ls, z, ScriptStringNew(L, name));
    script_compiler::OpenFunc(&ls, &fs);
    fs.f->isVararg = kScriptVarargIsVararg;
    ScriptLexerNext(&ls);
    script_compiler::Chunk(&ls);
    script_compiler::Check(&ls, kTokEos);
    script_compiler::CloseFunc(&ls);
    result = fs.f;
  } catch (...) {
    ScriptLexerFree(&ls);
    throw;
  }
  ScriptLexerFree(&ls);
  return result;
}
