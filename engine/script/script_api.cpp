#include "engine/script/script_api.h"

#include <cstring>

#include "engine/script/script_arith.h"
#include "engine/script/script_function.h"
#include "engine/script/script_gc.h"
#include "engine/script/script_lexer.h"
#include "engine/script/script_number.h"
#include "engine/script/script_parser.h"
#include "engine/script/script_state.h"
#include "engine/script/script_string.h"
#include "engine/script/script_table.h"
#include "engine/script/script_undump.h"
#include "engine/script/script_userdata.h"
#include "engine/script/script_vm.h"
#include "src/core/platform/engine_assert.h"

namespace {

const ScriptValue kNoValue{};

ScriptValue* IndexToAddress(lua_State* L, int idx) {
  if (idx > 0) {
    ScriptValue* o = L->base + (idx - 1);
    ENGINE_ASSERT(idx <= L->ci->top - L->base);
    return o >= L->top ? const_cast<ScriptValue*>(&kNoValue) : o;
  }
  if (idx > LUA_REGISTRYINDEX) {
    ENGINE_ASSERT(idx != 0 && -idx <= L->top - L->base);
    return L->top + idx;
  }
  switch (idx) {
    case LUA_REGISTRYINDEX:
      return &L->global->registry;
    case LUA_ENVIRONINDEX: {
      auto* func = static_cast<ScriptClosure*>(L->ci->func->Object());
      L->env.SetObject(func->env, kScriptTagTable);
      return &L->env;
    }
    case LUA_GLOBALSINDEX:
      return &L->globals;
    default: {
      auto* func = static_cast<ScriptClosure*>(L->ci->func->Object());
      idx = LUA_GLOBALSINDEX - idx;
      return idx <= func->upvalueCount ? &func->CUpvalues()[idx - 1] : const_cast<ScriptValue*>(&kNoValue);
    }
  }
}

bool IsValid(const ScriptValue* o) { return o != &kNoValue; }

ScriptTable* CurrentEnv(lua_State* L) {
  if (L->ci == L->baseCi) {
    return static_cast<ScriptTable*>(L->globals.Object());
  }
  return static_cast<ScriptClosure*>(L->ci->func->Object())->env;
}

// Library functions may push a value or two past their frame after a call
// that returned all its results (as the reference libraries do): the stack
// grows for them rather than being written out of bounds.
void IncrementTop(lua_State* L) {
  if (L->top >= L->ci->top) {
    ScriptCheckStack(L, 1);
    L->ci->top = L->top + 1;
  }
  L->top++;
}

void AdjustResults(lua_State* L, int results) {
  if (results == LUA_MULTRET && L->top >= L->ci->top) {
    L->ci->top = L->top;
  }
}

void CheckElements(lua_State* L, int n) { ENGINE_ASSERT(n <= L->top - L->base); }

}  // namespace

// ---------------------------------------------------------------------------
// State manipulation.

lua_State* lua_newstate(lua_Alloc f, void* ud) { return ScriptStateNew(f, ud); }

void lua_close(lua_State* L) { ScriptStateClose(L); }

lua_State* lua_newthread(lua_State* L) {
  ScriptCheckGc(L);
  ScriptState* L1 = ScriptThreadNew(L);
  L->top->SetObject(L1, kScriptTagThread);
  IncrementTop(L);
  return L1;
}

lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = L->global->panic;
  L->global->panic = panicf;
  return old;
}

// ---------------------------------------------------------------------------
// Stack.

int lua_gettop(lua_State* L) { return static_cast<int>(L->top - L->base); }

void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    ENGINE_ASSERT(idx <= L->stackLast - L->base);
    while (L->top < L->base + idx) {
      L->top->SetNil();
      L->top++;
    }
    L->top = L->base + idx;
  } else {
    ENGINE_ASSERT(-(idx + 1) <= (L->top - L->base));
    L->top += idx + 1;
  }
}

void lua_pushvalue(lua_State* L, int idx) {
  *L->top = *IndexToAddress(L, idx);
  IncrementTop(L);
}

void lua_remove(lua_State* L, int idx) {
  ScriptValue* p = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(p));
  while (++p < L->top) {
    p[-1] = p[0];
  }
  L->top--;
}

void lua_insert(lua_State* L, int idx) {
  ScriptValue* p = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(p));
  for (ScriptValue* q = L->top; q > p; q--) {
    q[0] = q[-1];
  }
  *p = *L->top;
}

void lua_replace(lua_State* L, int idx) {
  if (idx == LUA_ENVIRONINDEX && L->ci == L->baseCi) {
    ScriptRunError(L, "no calling environment");
  }
  CheckElements(L, 1);
  ScriptValue* o = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(o));
  if (idx == LUA_ENVIRONINDEX) {
    auto* func = static_cast<ScriptClosure*>(L->ci->func->Object());
    ENGINE_ASSERT(L->top[-1].IsTable());
    func->env = static_cast<ScriptTable*>(L->top[-1].Object());
    ScriptBarrier(L, func, L->top[-1]);
  } else {
    *o = L->top[-1];
    if (idx < LUA_GLOBALSINDEX) {  // a native function's upvalue
      ScriptBarrier(L, static_cast<ScriptClosure*>(L->ci->func->Object()), L->top[-1]);
    }
  }
  L->top--;
}

int lua_checkstack(lua_State* L, int size) {
  if (size > kScriptMaxCStack || (L->top - L->base + size) > kScriptMaxCStack) {
    return 0;
  }
  if (size > 0) {
    ScriptCheckStack(L, size);
    if (L->ci->top < L->top + size) {
      L->ci->top = L->top + size;
    }
  }
  return 1;
}

void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to) {
    return;
  }
  CheckElements(from, n);
  ENGINE_ASSERT(from->global == to->global);
  ENGINE_ASSERT(to->ci->top - to->top >= n);
  from->top -= n;
  for (int i = 0; i < n; i++) {
    *to->top++ = from->top[i];
  }
}

// ---------------------------------------------------------------------------
// Access.

int lua_type(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  return IsValid(o) ? o->tag : LUA_TNONE;
}

const char* lua_typename(lua_State*, int t) { return t == LUA_TNONE ? "no value" : ScriptTypeName(t); }

int lua_iscfunction(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  return o->IsFunction() && static_cast<ScriptClosure*>(o->Object())->isC;
}

int lua_isnumber(lua_State* L, int idx) {
  ScriptValue n;
  return ScriptToNumber(*IndexToAddress(L, idx), &n);
}

int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

int lua_isuserdata(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  return o->tag == kScriptTagUserdata || o->tag == kScriptTagLightUserdata;
}

int lua_rawequal(lua_State* L, int index1, int index2) {
  ScriptValue* o1 = IndexToAddress(L, index1);
  ScriptValue* o2 = IndexToAddress(L, index2);
  return (!IsValid(o1) || !IsValid(o2)) ? 0 : ScriptRawEqual(*o1, *o2);
}

int lua_equal(lua_State* L, int index1, int index2) {
  ScriptValue* o1 = IndexToAddress(L, index1);
  ScriptValue* o2 = IndexToAddress(L, index2);
  return (!IsValid(o1) || !IsValid(o2)) ? 0 : ScriptEqual(L, o1, o2);
}

int lua_lessthan(lua_State* L, int index1, int index2) {
  ScriptValue* o1 = IndexToAddress(L, index1);
  ScriptValue* o2 = IndexToAddress(L, index2);
  return (!IsValid(o1) || !IsValid(o2)) ? 0 : ScriptLessThan(L, o1, o2);
}

lua_Number lua_tonumber(lua_State* L, int idx) {
  ScriptValue n;
  return ScriptToNumber(*IndexToAddress(L, idx), &n) ? n.Number() : 0;
}

lua_Integer lua_tointeger(lua_State* L, int idx) {
  ScriptValue n;
  return ScriptToNumber(*IndexToAddress(L, idx), &n) ? ScriptNumberToInt(n.Number()) : 0;
}

int lua_toboolean(lua_State* L, int idx) { return !IndexToAddress(L, idx)->IsFalse(); }

const char* lua_tolstring(lua_State* L, int idx, size_t* len) {
  ScriptValue* o = IndexToAddress(L, idx);
  if (!o->IsString()) {
    if (!o->IsNumber()) {
      if (len != nullptr) {
        *len = 0;
      }
      return nullptr;
    }
    ScriptToStringInPlace(L, o);
    ScriptCheckGc(L);
    o = IndexToAddress(L, idx);  // the collector may have moved the stack
  }
  auto* s = static_cast<ScriptString*>(o->Object());
  if (len != nullptr) {
    *len = s->length;
  }
  return s->Text();
}

size_t lua_objlen(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  switch (o->tag) {
    case kScriptTagString:
      return static_cast<ScriptString*>(o->Object())->length;
    case kScriptTagUserdata:
      return static_cast<ScriptUserdata*>(o->Object())->length;
    case kScriptTagTable:
      return static_cast<size_t>(ScriptTableLength(static_cast<ScriptTable*>(o->Object())));
    case kScriptTagNumber:
      return ScriptToStringInPlace(L, o) ? static_cast<ScriptString*>(o->Object())->length : 0;
    default:
      return 0;
  }
}

lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  if (!lua_iscfunction(L, idx)) {
    return nullptr;
  }
  return static_cast<ScriptClosure*>(o->Object())->function;
}

void* lua_touserdata(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  switch (o->tag) {
    case kScriptTagUserdata:
      return static_cast<ScriptUserdata*>(o->Object())->Payload();
    case kScriptTagLightUserdata:
      return o->Pointer();
    case kScriptTagVector2:
    case kScriptTagVector3:
      return o->v;  // the components inside the slot
    default:
      return nullptr;
  }
}

lua_State* lua_tothread(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  return o->tag == kScriptTagThread ? static_cast<lua_State*>(o->Object()) : nullptr;
}

const void* lua_topointer(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  switch (o->tag) {
    case kScriptTagTable:
    case kScriptTagFunction:
    case kScriptTagThread:
      return o->Object();
    case kScriptTagUserdata:
    case kScriptTagLightUserdata:
    case kScriptTagVector2:
    case kScriptTagVector3:
      return lua_touserdata(L, idx);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Push.

void lua_pushnil(lua_State* L) {
  L->top->SetNil();
  IncrementTop(L);
}

void lua_pushnumber(lua_State* L, lua_Number n) {
  L->top->SetNumber(n);
  IncrementTop(L);
}

void lua_pushinteger(lua_State* L, lua_Integer n) {
  L->top->SetNumber(static_cast<float>(n));
  IncrementTop(L);
}

void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  ScriptCheckGc(L);
  L->top->SetObject(ScriptStringNew(L, s, len), kScriptTagString);
  IncrementTop(L);
}

void lua_pushstring(lua_State* L, const char* s) {
  if (s == nullptr) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, s, std::strlen(s));
  }
}

const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  ScriptCheckGc(L);
  ScriptString* s = ScriptStringFormatV(L, fmt, argp);
  L->top->SetObject(s, kScriptTagString);
  IncrementTop(L);
  return s->Text();
}

const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* result = lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  return result;
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n, const char* name) {
  ScriptCheckGc(L);
  CheckElements(L, n);
  ScriptClosure* cl = ScriptClosureNewC(L, n, CurrentEnv(L), fn, name);
  L->top -= n;
  while (n-- != 0) {
    cl->CUpvalues()[n] = L->top[n];
  }
  L->top->SetObject(cl, kScriptTagFunction);
  IncrementTop(L);
}

void lua_pushboolean(lua_State* L, int b) {
  L->top->SetBoolean(b != 0);
  IncrementTop(L);
}

void lua_pushlightuserdata(lua_State* L, void* p) {
  L->top->SetLightUserdata(p);
  IncrementTop(L);
}

int lua_pushthread(lua_State* L) {
  L->top->SetObject(L, kScriptTagThread);
  IncrementTop(L);
  return L->global->mainThread == L;
}

// ---------------------------------------------------------------------------
// Get.

void lua_gettable(lua_State* L, int idx) {
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(t));
  ScriptGetTable(L, t, L->top - 1, L->top - 1);
}

void lua_getfield(lua_State* L, int idx, const char* k) {
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(t));
  ScriptValue key;
  key.SetObject(ScriptStringNew(L, k), kScriptTagString);
  ScriptValue table = *t;
  ScriptGetTable(L, &table, &key, L->top);
  IncrementTop(L);
}

void lua_rawget(lua_State* L, int idx) {
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(t->IsTable());
  L->top[-1] = *ScriptTableGet(static_cast<ScriptTable*>(t->Object()), L->top[-1]);
}

void lua_rawgeti(lua_State* L, int idx, int n) {
  ScriptValue* o = IndexToAddress(L, idx);
  ENGINE_ASSERT(o->IsTable());
  *L->top = *ScriptTableGetInt(static_cast<ScriptTable*>(o->Object()), n);
  IncrementTop(L);
}

void lua_createtable(lua_State* L, int narray, int nrec) {
  ScriptCheckGc(L);
  L->top->SetObject(ScriptTableNew(L, narray, nrec), kScriptTagTable);
  IncrementTop(L);
}

void* lua_newuserdata(lua_State* L, size_t size) {
  ScriptCheckGc(L);
  ScriptUserdata* u = ScriptUserdataNew(L, size, CurrentEnv(L));
  L->top->SetObject(u, kScriptTagUserdata);
  IncrementTop(L);
  return u->Payload();
}

int lua_getmetatable(lua_State* L, int objindex) {
  ScriptValue* obj = IndexToAddress(L, objindex);
  ScriptTable* mt = IsValid(obj) ? ScriptMetatableOf(L, *obj) : nullptr;
  if (mt == nullptr) {
    return 0;
  }
  L->top->SetObject(mt, kScriptTagTable);
  IncrementTop(L);
  return 1;
}

void lua_getfenv(lua_State* L, int idx) {
  ScriptValue* o = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(o));
  switch (o->tag) {
    case kScriptTagFunction:
      L->top->SetObject(static_cast<ScriptClosure*>(o->Object())->env, kScriptTagTable);
      break;
    case kScriptTagUserdata:
      L->top->SetObject(static_cast<ScriptUserdata*>(o->Object())->env, kScriptTagTable);
      break;
    case kScriptTagThread:
      *L->top = static_cast<ScriptState*>(o->Object())->globals;
      break;
    default:
      L->top->SetNil();
      break;
  }
  IncrementTop(L);
}

// ---------------------------------------------------------------------------
// Set.

void lua_settable(lua_State* L, int idx) {
  CheckElements(L, 2);
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(t));
  ScriptSetTable(L, t, L->top - 2, L->top - 1);
  L->top -= 2;
}

void lua_setfield(lua_State* L, int idx, const char* k) {
  CheckElements(L, 1);
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(t));
  ScriptValue key;
  key.SetObject(ScriptStringNew(L, k), kScriptTagString);
  ScriptValue table = *t;
  ScriptSetTable(L, &table, &key, L->top - 1);
  L->top--;
}

void lua_rawset(lua_State* L, int idx) {
  CheckElements(L, 2);
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(t->IsTable());
  auto* h = static_cast<ScriptTable*>(t->Object());
  *ScriptTableSet(L, h, L->top[-2]) = L->top[-1];
  ScriptBarrierTable(L, h, L->top[-1]);
  L->top -= 2;
}

void lua_rawseti(lua_State* L, int idx, int n) {
  CheckElements(L, 1);
  ScriptValue* o = IndexToAddress(L, idx);
  ENGINE_ASSERT(o->IsTable());
  auto* h = static_cast<ScriptTable*>(o->Object());
  *ScriptTableSetInt(L, h, n) = L->top[-1];
  ScriptBarrierTable(L, h, L->top[-1]);
  L->top--;
}

int lua_setmetatable(lua_State* L, int objindex) {
  CheckElements(L, 1);
  ScriptValue* obj = IndexToAddress(L, objindex);
  ENGINE_ASSERT(IsValid(obj));
  ScriptTable* mt = nullptr;
  if (!L->top[-1].IsNil()) {
    ENGINE_ASSERT(L->top[-1].IsTable());
    mt = static_cast<ScriptTable*>(L->top[-1].Object());
  }
  switch (obj->tag) {
    case kScriptTagTable: {
      auto* h = static_cast<ScriptTable*>(obj->Object());
      h->metatable = mt;
      if (mt != nullptr) {
        ScriptObjectBarrierTable(L, h, mt);
      }
      break;
    }
    case kScriptTagUserdata: {
      auto* u = static_cast<ScriptUserdata*>(obj->Object());
      u->metatable = mt;
      if (mt != nullptr) {
        ScriptObjectBarrier(L, u, mt);
      }
      break;
    }
    default:
      if (obj->tag >= 0 && obj->tag < kScriptBasicTypeCount) {
        L->global->metatables[obj->tag] = mt;
      }
      break;
  }
  L->top--;
  return 1;
}

int lua_setfenv(lua_State* L, int idx) {
  CheckElements(L, 1);
  ScriptValue* o = IndexToAddress(L, idx);
  ENGINE_ASSERT(IsValid(o));
  ENGINE_ASSERT(L->top[-1].IsTable());
  auto* env = static_cast<ScriptTable*>(L->top[-1].Object());
  int res = 1;
  switch (o->tag) {
    case kScriptTagFunction:
      static_cast<ScriptClosure*>(o->Object())->env = env;
      break;
    case kScriptTagUserdata:
      static_cast<ScriptUserdata*>(o->Object())->env = env;
      break;
    case kScriptTagThread:
      static_cast<ScriptState*>(o->Object())->globals = L->top[-1];
      break;
    default:
      res = 0;
      break;
  }
  if (res != 0) {
    ScriptObjectBarrier(L, o->Object(), env);
  }
  L->top--;
  return res;
}

// ---------------------------------------------------------------------------
// Calls and loads.

void lua_call(lua_State* L, int nargs, int nresults) {
  CheckElements(L, nargs + 1);
  ScriptValue* func = L->top - (nargs + 1);
  ScriptCall(L, func, nresults);
  AdjustResults(L, nresults);
}

namespace {

struct CallArgs {
  ScriptValue* func;
  int results;
};

void RunCall(ScriptState* L, void* ud) {
  auto* c = static_cast<CallArgs*>(ud);
  ScriptCall(L, c->func, c->results);
}

struct CCallArgs {
  lua_CFunction func;
  void* ud;
};

void RunCCall(ScriptState* L, void* ud) {
  auto* c = static_cast<CCallArgs*>(ud);
  ScriptClosure* cl = ScriptClosureNewC(L, 0, CurrentEnv(L), c->func, nullptr);
  L->top->SetObject(cl, kScriptTagFunction);
  IncrementTop(L);
  L->top->SetLightUserdata(c->ud);
  IncrementTop(L);
  ScriptCall(L, L->top - 2, 0);
}

struct LoadArgs {
  ScriptStream* stream;
  const char* name;
};

void RunLoad(ScriptState* L, void* ud) {
  auto* args = static_cast<LoadArgs*>(ud);
  ScriptStream* z = args->stream;
  // A chunk whose first byte is 27 is precompiled.
  if (z->n == 0 && z->reader != nullptr) {
    size_t size = 0;
    const char* piece = z->reader(L, z->data, &size);
    if (piece == nullptr || size == 0) {
      z->reader = nullptr;
    } else {
      z->p = piece;
      z->n = size;
    }
  }
  ScriptProto* p = (z->n > 0 && z->p[0] == 27) ? ScriptUndump(L, z, args->name) : ScriptParse(L, z, args->name);
  ScriptClosure* cl = ScriptClosureNewLua(L, p->upvalueCount, static_cast<ScriptTable*>(L->globals.Object()), p);
  for (int i = 0; i < p->upvalueCount; ++i) {
    cl->LuaUpvalues()[i] = ScriptUpvalNew(L);
  }
  L->top->SetObject(cl, kScriptTagFunction);
  ScriptCheckStack(L, 1);
  L->top++;
}

}  // namespace

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  CheckElements(L, nargs + 1);
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    ScriptValue* o = IndexToAddress(L, errfunc);
    ENGINE_ASSERT(IsValid(o));
    func = ScriptSaveStack(L, o);
  }
  CallArgs c{L->top - (nargs + 1), nresults};
  int status = ScriptProtectedCall(L, &RunCall, &c, ScriptSaveStack(L, c.func), func);
  AdjustResults(L, nresults);
  return status;
}

int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
  CCallArgs c{func, ud};
  return ScriptProtectedCall(L, &RunCCall, &c, ScriptSaveStack(L, L->top), 0);
}

int lua_load(lua_State* L, lua_Reader reader, void* data, const char* chunkname) {
  if (chunkname == nullptr) {
    chunkname = "?";
  }
  ScriptStream stream;
  stream.reader = reader;
  stream.data = data;
  LoadArgs args{&stream, chunkname};
  // No collection while the chunk is compiled; a stop set by the host stays.
  ScriptGlobal* g = L->global;
  uint8_t stopped = g->busy & 1;
  g->busy |= 1;
  int status = ScriptProtectedCall(L, &RunLoad, &args, ScriptSaveStack(L, L->top), L->errFunc);
  g->busy = static_cast<uint8_t>((g->busy & ~1) | stopped);
  return status;
}

// ---------------------------------------------------------------------------
// Coroutines.

namespace {

void Resume(ScriptState* L, void* ud) {
  ScriptValue* firstArg = static_cast<ScriptValue*>(ud);
  ScriptCallInfo* ci = L->ci;
  if (L->status == kScriptOk) {
    ENGINE_ASSERT(ci == L->baseCi && firstArg > L->base);
    if (ScriptPreCall(L, firstArg - 1, LUA_MULTRET) != kPreCallLua) {
      return;
    }
  } else {
    L->status = kScriptOk;
    if (!ScriptIsLua(ci)) {
      // Finish the call that yielded.
      if (ScriptPosCall(L, firstArg)) {
        L->top = L->ci->top;
      }
    } else {
      L->base = L->ci->base;  // yielded inside a hook
    }
  }
  ScriptExecute(L, static_cast<int>(L->ci - L->baseCi));
}

int ResumeError(lua_State* L, const char* message) {
  L->top = L->ci->base;
  L->top->SetObject(ScriptStringNew(L, message), kScriptTagString);
  IncrementTop(L);
  return LUA_ERRRUN;
}

}  // namespace

int lua_resume(lua_State* L, int nargs) {
  if (L->status != LUA_YIELD && (L->status != 0 || L->ci != L->baseCi)) {
    return ResumeError(L, "cannot resume non-suspended coroutine");
  }
  if (L->nCcalls >= kScriptMaxCCalls) {
    return ResumeError(L, "C stack overflow");
  }
  ENGINE_ASSERT(L->errFunc == 0);
  L->baseCcalls = ++L->nCcalls;
  int status = ScriptRunProtected(L, &Resume, L->top - nargs);
  if (status != 0) {
    L->status = static_cast<uint8_t>(status);  // the thread is dead
    ScriptSetErrorObject(L, status, L->top);
    L->ci->top = L->top;
  } else {
    status = L->status;
  }
  --L->nCcalls;
  return status;
}

int lua_yield(lua_State* L, int nresults) {
  if (L->nCcalls > L->baseCcalls) {
    ScriptRunError(L, "attempt to yield across metamethod/C-call boundary");
  }
  L->base = L->top - nresults;  // protect the slots below
  L->status = LUA_YIELD;
  return -1;
}

int lua_status(lua_State* L) { return L->status; }

// ---------------------------------------------------------------------------
// Collector.

int lua_gc(lua_State* L, int what, int data) {
  ScriptGlobal* g = L->global;
  switch (what) {
    case LUA_GCSTOP:
      g->busy |= 1;
      return 0;
    case LUA_GCRESTART:
      g->busy &= static_cast<uint8_t>(~1);
      return 0;
    case LUA_GCCOLLECT:
      ScriptGcFull(L);
      return 0;
    case LUA_GCCOUNT:
      return static_cast<int>(g->totalBytes >> 10);
    case LUA_GCCOUNTB:
      return static_cast<int>(g->totalBytes & 0x3FF);
    case LUA_GCSTEP: {
      if ((g->busy & 1) != 0) {
        return 1;
      }
      if (g->running != 0) {
        return 0;  // inside a step (a finaliser): no nested step
      }
      size_t a = static_cast<size_t>(data < 0 ? 0 : data) << 10;
      g->threshold = a <= g->totalBytes ? g->totalBytes - a : 0;
      while (g->threshold <= g->totalBytes) {
        ScriptGcStep(L);
        if (g->phase == kScriptGcPause) {
          return 1;
        }
      }
      return 0;
    }
    case LUA_GCSETPAUSE: {
      int old = g->pause;
      g->pause = data;
      return old;
    }
    case LUA_GCSETSTEPMUL: {
      int old = g->stepMultiplier;
      g->stepMultiplier = data;
      return old;
    }
    case LUA_GCSETMEMLIMIT: {
      size_t limit = static_cast<size_t>(data < 0 ? 0 : data) << 10;
      if (limit != 0 && limit < g->totalBytes) {
        ScriptGcFull(L);
        limit = ScriptMemoryLimitAbove(limit, g->totalBytes);
      }
      g->memoryLimit = limit;
      return static_cast<int>(limit >> 10);
    }
    case LUA_GCGETMEMLIMIT:
      return static_cast<int>(g->memoryLimit >> 10);
    case LUA_GCSEQUENCE:
      return g->cycles;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------
// Miscellaneous.

int lua_error(lua_State* L) {
  CheckElements(L, 1);
  ScriptErrorMessage(L);
}

int lua_next(lua_State* L, int idx) {
  ScriptValue* t = IndexToAddress(L, idx);
  ENGINE_ASSERT(t->IsTable());
  bool more = ScriptTableNext(L, static_cast<ScriptTable*>(t->Object()), L->top - 1);
  if (more) {
    IncrementTop(L);
  } else {
    L->top--;
  }
  return more ? 1 : 0;
}

void lua_concat(lua_State* L, int n) {
  CheckElements(L, n);
  if (n >= 2) {
    ScriptCheckGc(L);
    ScriptConcat(L, n, static_cast<int>(L->top - L->base) - 1);
    L->top -= n - 1;
  } else if (n == 0) {
    L->top->SetObject(ScriptStringNew(L, "", 0), kScriptTagString);
    IncrementTop(L);
  }
}

lua_Alloc lua_getallocf(lua_State* L, void** ud) {
  if (ud != nullptr) {
    *ud = L->global->allocData;
  }
  return L->global->alloc;
}

void lua_setallocf(lua_State* L, lua_Alloc f, void* ud) {
  L->global->allocData = ud;
  L->global->alloc = f;
}

// ---------------------------------------------------------------------------
// Debug interface.

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  ScriptCallInfo* ci;
  for (ci = L->ci; level > 0 && ci > L->baseCi; ci--) {
    level--;
    if (ScriptIsLua(ci)) {
      level -= ci->tailCalls;  // lost tail calls count as levels
    }
  }
  if (level == 0 && ci > L->baseCi) {
    ar->i_ci = static_cast<int>(ci - L->baseCi);
    return 1;
  }
  if (level < 0) {
    ar->i_ci = 0;  // a lost tail call
    return 1;
  }
  return 0;
}

namespace {

void FunctionInfo(lua_Debug* ar, ScriptClosure* cl) {
  if (cl->isC) {
    ar->source = cl->name;
    ar->linedefined = -1;
    ar->lastlinedefined = -1;
    ar->what = "C";
  } else {
    ar->source = cl->proto->source->Text();
    ar->linedefined = cl->proto->lineDefined;
    ar->lastlinedefined = cl->proto->lastLineDefined;
    ar->what = ar->linedefined == 0 ? "main" : "Lua";
  }
  ScriptChunkId(ar->short_src, ar->source, LUA_IDSIZE);
}

void TailCallInfo(lua_Debug* ar) {
  ar->name = "";
  ar->namewhat = "";
  ar->what = "tail";
  ar->lastlinedefined = -1;
  ar->linedefined = -1;
  ar->currentline = -1;
  ar->source = "=(tail call)";
  ScriptChunkId(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
}

void CollectValidLines(lua_State* L, ScriptClosure* f) {
  if (f == nullptr || f->isC) {
    L->top->SetNil();
  } else {
    ScriptTable* t = ScriptTableNew(L, 0, 0);
    const ScriptProto* p = f->proto;
    for (int i = 0; i < p->sizeLineInfo; i++) {
      ScriptTableSetInt(L, t, p->lineInfo[i])->SetBoolean(true);
    }
    L->top->SetObject(t, kScriptTagTable);
  }
  IncrementTop(L);
}

}  // namespace

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  ScriptClosure* f = nullptr;
  ScriptCallInfo* ci = nullptr;
  if (*what == '>') {
    ScriptValue* func = L->top - 1;
    ENGINE_ASSERT(func->IsFunction());
    what++;
    f = static_cast<ScriptClosure*>(func->Object());
    L->top--;
  } else if (ar->i_ci != 0) {
    ci = L->baseCi + ar->i_ci;
    ENGINE_ASSERT(ci->func->IsFunction());
    f = static_cast<ScriptClosure*>(ci->func->Object());
  }
  int status = 1;
  if (f == nullptr) {
    TailCallInfo(ar);
  }
  for (const char* w = what; *w != '\0'; w++) {
    switch (*w) {
      case 'S':
        if (f != nullptr) {
          FunctionInfo(ar, f);
        }
        break;
      case 'l':
        ar->currentline = ci != nullptr ? ScriptCurrentLine(L, ci) : -1;
        break;
      case 'u':
        ar->nups = f != nullptr ? f->upvalueCount : 0;
        break;
      case 'n':
        ar->namewhat = ci != nullptr ? ScriptFunctionName(L, ci, &ar->name) : nullptr;
        if (ar->namewhat == nullptr) {
          ar->namewhat = "";
          ar->name = nullptr;
        }
        break;
      case 'F':
        ar->functype = f != nullptr ? LUA_TFUNCTION : 0;
        break;
      case 'L':
      case 'f':
        break;
      default:
        status = 0;
    }
  }
  if (std::strchr(what, 'f') != nullptr) {
    if (f == nullptr) {
      L->top->SetNil();
    } else {
      L->top->SetObject(f, kScriptTagFunction);
    }
    IncrementTop(L);
  }
  if (std::strchr(what, 'L') != nullptr) {
    CollectValidLines(L, f);
  }
  return status;
}

namespace {

const char* FindLocal(lua_State* L, ScriptCallInfo* ci, int n) {
  const char* name = nullptr;
  if (ScriptIsLua(ci)) {
    const ScriptProto* p = static_cast<ScriptClosure*>(ci->func->Object())->proto;
    int pc = ScriptCurrentPc(L, ci);
    int count = n;
    for (int i = 0; i < p->sizeLocals && p->locals[i].startPc <= pc; i++) {
      if (pc < p->locals[i].endPc && --count == 0) {
        return p->locals[i].name->Text();
      }
    }
  }
  ScriptValue* limit = (ci == L->ci) ? L->top : (ci + 1)->func;
  if (limit - ci->base >= n && n > 0) {
    name = "(*temporary)";
  }
  return name;
}

const char* AuxUpvalue(ScriptValue* fi, int n, ScriptValue** val) {
  if (!fi->IsFunction()) {
    return nullptr;
  }
  auto* f = static_cast<ScriptClosure*>(fi->Object());
  if (f->isC) {
    if (!(1 <= n && n <= f->upvalueCount)) {
      return nullptr;
    }
    *val = &f->CUpvalues()[n - 1];
    return "";
  }
  const ScriptProto* p = f->proto;
  if (!(1 <= n && n <= p->sizeUpvalueNames)) {
    return nullptr;
  }
  *val = f->LuaUpvalues()[n - 1]->v;
  return p->upvalueNames[n - 1]->Text();
}

}  // namespace

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  ScriptCallInfo* ci = L->baseCi + ar->i_ci;
  const char* name = FindLocal(L, ci, n);
  if (name != nullptr) {
    *L->top = ci->base[n - 1];
    IncrementTop(L);
  }
  return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  ScriptCallInfo* ci = L->baseCi + ar->i_ci;
  const char* name = FindLocal(L, ci, n);
  L->top--;
  if (name != nullptr) {
    ci->base[n - 1] = *L->top;
  }
  return name;
}

const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
  ScriptValue* val = nullptr;
  const char* name = AuxUpvalue(IndexToAddress(L, funcindex), n, &val);
  if (name != nullptr) {
    *L->top = *val;
    IncrementTop(L);
  }
  return name;
}

const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
  ScriptValue* fi = IndexToAddress(L, funcindex);
  CheckElements(L, 1);
  ScriptValue* val = nullptr;
  const char* name = AuxUpvalue(fi, n, &val);
  if (name != nullptr) {
    L->top--;
    *val = *L->top;
    ScriptBarrier(L, fi->Object(), *L->top);
  }
  return name;
}

int lua_sethook(lua_State* L, lua_Hook func, int mask, int count) {
  if (func == nullptr || mask == 0) {
    mask = 0;
    func = nullptr;
  }
  L->hook = func;
  L->baseHookCount = count;
  L->hookCount = count;
  L->hookMask = static_cast<uint8_t>(mask);
  return 1;
}

lua_Hook lua_gethook(lua_State* L) { return L->hook; }
int lua_gethookmask(lua_State* L) { return L->hookMask; }
int lua_gethookcount(lua_State* L) { return L->baseHookCount; }
