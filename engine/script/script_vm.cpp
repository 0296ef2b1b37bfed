/*
 * Runs compiled script functions. ScriptPreCall opens a call record and either leaves a script
 * function for ScriptExecute to interpret or runs a native one at once; ScriptPosCall moves the
 * results down and returns to the caller's frame. They share the value stack, the call records,
 * top, base and savedPc in ScriptState. A call or stack check may move the stack, so pointers into
 * it are kept as offsets or reloaded, and operands are copied first. Table access, comparison and
 * concatenation fall back on metamethods, which re-enter through ScriptCall. After an error,
 * ScriptProtectedCall puts the saved state back.
 */
#include "engine/script/script_vm.h"

#include <cmath>
#include <cstring>

#include "engine/script/script_arith.h"
#include "engine/script/script_error.h"
#include "engine/script/script_function.h"
#include "engine/script/script_gc.h"
#include "engine/script/script_number.h"
#include "engine/script/script_opcodes.h"
#include "engine/script/script_string.h"
#include "engine/script/script_table.h"
#include "engine/script/script_userdata.h"
#include "engine/script/script_vector_math.h"
#include "src/core/platform/engine_assert.h"

namespace {

// Limit on how many index or newindex handlers are followed in a row. Two tables that name each
// other as handler end in an error after 100 rounds instead of looping forever.
constexpr int kMaxTagLoop = 100;

ScriptClosure* ClosureOf(const ScriptValue* v) { return static_cast<ScriptClosure*>(v->Object()); }
ScriptClosure* CurrentFunction(ScriptState* L) { return ClosureOf(L->ci->func); }

// The stack check may move the stack, so callers keep offsets of the pointers they still need, as
// TryCallMetamethod does with func.
void IncrementStackTop(ScriptState* L) {
  ScriptCheckStack(L, 1);
  L->top++;
}

// ---------------------------------------------------------------------------
// Call records.

void GrowCallInfo(ScriptState* L) {
  // The array is past the limit only after the overflow error below was raised and before
  // RestoreStackLimit shrank it. A further overflow in that time gives up instead of growing
  // again.
  if (L->sizeCi > kScriptMaxCalls) {
    ScriptThrow(L, kScriptErrErr);  // overflow while handling an overflow
  }
  // Growing comes before the limit test, so when the overflow error is raised there are already
  // spare records for an error handler to run in.
  ScriptReallocCallInfo(L, 2 * L->sizeCi);
  if (L->sizeCi > kScriptMaxCalls) {
    ScriptRunError(L, "stack overflow");
  }
}

// The record may come from a reallocated array, so older record pointers must be read again from
// the state. Its fields are not cleared here; ScriptPreCall fills them.
ScriptCallInfo* IncrementCallInfo(ScriptState* L) {
  if (L->ci == L->endCi) {
    GrowCallInfo(L);
  }
  return ++L->ci;
}

// Takes back the extra records granted for handling an overflow. If too many are still in use the
// array stays large, and the next recovered error tries again.
void RestoreStackLimit(ScriptState* L) {
  if (L->sizeCi > kScriptMaxCalls) {
    int inUse = static_cast<int>(L->ci - L->baseCi);
    if (inUse + 1 < kScriptMaxCalls) {
      ScriptReallocCallInfo(L, kScriptMaxCalls);
    }
  }
}

// Builds a vararg frame with the extra arguments just below base. With two fixed parameters and
// the arguments 1, 2, 3, the slots after the function become nil, nil, 3, followed by the copies 1
// and 2, and base points at the copy of 1. kOpVararg counts back from base to find the extras, so
// both must agree on this layout.
ScriptValue* AdjustVarargs(ScriptState* L, ScriptProto* p, int actual) {
  int fixedCount = p->paramCount;
  // Missing fixed arguments become nil first, so the copy below has fixedCount slots to read. In
  // that case there are no extras.
  for (; actual < fixedCount; ++actual) {
    L->top->SetNil();
    L->top++;
  }
  // The fixed parameters move above the varargs.
  ScriptValue* fixed = L->top - actual;
  ScriptValue* base = L->top;
  for (int i = 0; i < fixedCount; ++i) {
    *L->top++ = fixed[i];
    fixed[i].SetNil();
  }
  return base;
}

// Makes a value that is not a function callable by putting its call handler in its place and
// shifting everything else up. The stack t, 1 becomes handler, t, 1. The caller must use the
// returned pointer, since the old one may be stale.
ScriptValue* TryCallMetamethod(ScriptState* L, ScriptValue* func) {
  const ScriptValue* tm = ScriptEventOf(L, *func, kEventCall);
  ptrdiff_t funcOffset = ScriptSaveStack(L, func);
  if (!tm->IsFunction()) {
    ScriptTypeError(L, func, "call");
  }
  ScriptValue handler = *tm;
  // The metamethod goes below the arguments, the called value is its first.
  for (ScriptValue* p = L->top; p > func; p--) {
    *p = p[-1];
  }
  IncrementStackTop(L);
  func = ScriptRestoreStack(L, funcOffset);
  *func = handler;
  return func;
}

// Runs the return hook, then one tail-return hook for each frame that kOpTailCall folded into this
// record. The mask is tested again on each round because a hook may switch the event off. The
// returned pointer replaces firstResult, as the hooks may move the stack.
ScriptValue* CallReturnHooks(ScriptState* L, ScriptValue* firstResult) {
  ptrdiff_t fr = ScriptSaveStack(L, firstResult);
  ScriptCallHook(L, kScriptHookRet, -1);
  if (ScriptIsLua(L->ci)) {
    while ((L->hookMask & kScriptMaskRet) != 0 && L->ci->tailCalls-- != 0) {
      ScriptCallHook(L, kScriptHookTailRet, -1);
    }
  }
  return ScriptRestoreStack(L, fr);
}

// ---------------------------------------------------------------------------
// Metamethod calls.

// res := f(p1, p2)
void CallEventResult(ScriptState* L, ScriptValue* res, const ScriptValue& f, const ScriptValue& p1,
                     const ScriptValue& p2) {
  // res may point into the stack and so may the references passed in. Saving an offset and copying
  // the three values keeps them valid across the stack check and the call.
  ptrdiff_t result = ScriptSaveStack(L, res);
  ScriptValue fn = f;
  ScriptValue a = p1;
  ScriptValue b = p2;
  ScriptCheckStack(L, 3);
  L->top[0] = fn;
  L->top[1] = a;
  L->top[2] = b;
  L->top += 3;
  ScriptCall(L, L->top - 3, 1);
  res = ScriptRestoreStack(L, result);
  // The single result lands in the slot where fn was pushed, which is the old top. After the
  // decrement it lies just past the live stack but can still be read, and the comparison functions
  // rely on that when they pass L->top as res.
  L->top--;
  *res = *L->top;
}

// f(p1, p2, p3)
void CallEvent(ScriptState* L, const ScriptValue& f, const ScriptValue& p1, const ScriptValue& p2,
               const ScriptValue& p3) {
  // Same copying as in CallEventResult, but no result is asked for, so top ends where it began.
  ScriptValue fn = f;
  ScriptValue a = p1;
  ScriptValue b = p2;
  ScriptValue c = p3;
  ScriptCheckStack(L, 4);
  L->top[0] = fn;
  L->top[1] = a;
  L->top[2] = b;
  L->top[3] = c;
  L->top += 4;
  ScriptCall(L, L->top - 4, 0);
}

// The left operand's handler wins, and the right one is asked only when the left has none. False
// means nothing was called and res is untouched, so the caller can raise its own error.
bool CallBinaryEvent(ScriptState* L, const ScriptValue& p1, const ScriptValue& p2, ScriptValue* res, int event) {
  const ScriptValue* tm = ScriptEventOf(L, p1, event);
  if (tm->IsNil()) {
    tm = ScriptEventOf(L, p2, event);
  }
  if (tm->IsNil()) {
    return false;
  }
  CallEventResult(L, res, *tm, p1, p2);
  return true;
}

// Both sides must agree on the handler, through one shared metatable or through two whose handlers
// are raw-equal. On null, ScriptEqual treats the objects as different.
const ScriptValue* CompareEvent(ScriptState* L, ScriptTable* mt1, ScriptTable* mt2, int event) {
  const ScriptValue* tm1 = ScriptFastEvent(L, mt1, event);
  if (tm1 == nullptr) {
    return nullptr;
  }
  if (mt1 == mt2) {
    return tm1;
  }
  const ScriptValue* tm2 = ScriptFastEvent(L, mt2, event);
  if (tm2 == nullptr) {
    return nullptr;
  }
  return ScriptRawEqual(*tm1, *tm2) ? tm1 : nullptr;
}

// -1 when no metamethod applies.
int CallOrderEvent(ScriptState* L, const ScriptValue* p1, const ScriptValue* p2, int event) {
  // An order handler counts only if both operands give the same one. Otherwise -1 lets the caller
  // try another event or raise an error.
  const ScriptValue* tm1 = ScriptEventOf(L, *p1, event);
  if (tm1->IsNil()) {
    return -1;
  }
  const ScriptValue* tm2 = ScriptEventOf(L, *p2, event);
  if (!ScriptRawEqual(*tm1, *tm2)) {
    return -1;
  }
  // The slot at top serves as scratch space, so nothing may be pushed between this call and the
  // read below.
  CallEventResult(L, L->top, *tm1, *p1, *p2);
  return L->top->IsFalse() ? 0 : 1;
}

// Compares with strcoll, which stops at a zero byte, so strings that contain zeros are taken piece
// by piece. For "a\0b" and "a\0c" the first pieces are equal, len is 1, both pointers advance by
// 2, and b against c decides. The text must be followed by a zero byte.
int StringCompare(const ScriptString* ls, const ScriptString* rs) {
  const char* l = ls->Text();
  size_t ll = ls->length;
  const char* r = rs->Text();
  size_t lr = rs->length;
  for (;;) {
    int temp = std::strcoll(l, r);
    if (temp != 0) {
      return temp;
    }
    // Equal up to a zero byte: compare what follows it.
    size_t len = std::strlen(l);
    // If the right string ends here and the left does not, the left is greater. For "a" against
    // "a\0", len is 1, which equals ll but not lr, so the next test returns -1.
    if (len == lr) {
      return len == ll ? 0 : 1;
    }
    if (len == ll) {
      return -1;
    }
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

[[noreturn]] void VectorError(ScriptState* L, const ScriptValue* o, bool three) {
  ScriptTypeError(L, o, three ? "perform vector3 operation on" : "perform vector2 operation on");
}

}  // namespace

// ---------------------------------------------------------------------------
// Calls.

int ScriptPreCall(ScriptState* L, ScriptValue* func, int results) {
  if (!func->IsFunction()) {
    func = TryCallMetamethod(L, func);
  }
  ptrdiff_t funcOffset = ScriptSaveStack(L, func);
  ScriptClosure* cl = ClosureOf(func);
  // The caller's position must go into its own record before a new one is opened, because
  // ScriptPosCall reads it back from there.
  L->ci->savedPc = L->savedPc;
  if (!cl->isC) {
    ScriptProto* p = cl->proto;
    ScriptCheckStack(L, p->maxStackSize);
    func = ScriptRestoreStack(L, funcOffset);
    ScriptValue* base;
    if (p->isVararg == 0) {
      base = func + 1;
      // Surplus arguments are dropped by lowering top. Missing ones are supplied by the nil loop
      // below.
      if (L->top > base + p->paramCount) {
        L->top = base + p->paramCount;
      }
    } else {
      int args = static_cast<int>(L->top - func) - 1;
      base = AdjustVarargs(L, p, args);
      func = ScriptRestoreStack(L, funcOffset);
    }
    ScriptCallInfo* ci = IncrementCallInfo(L);
    ci->func = func;
    L->base = ci->base = base;
    ci->top = L->base + p->maxStackSize;
    L->savedPc = p->code;
    ci->tailCalls = 0;
    ci->results = results;
    // Clears the rest of the frame, so missing parameters read as nil and no value from an earlier
    // call shows through. With one argument and a maxStackSize of 5, four slots are set.
    for (ScriptValue* st = L->top; st < ci->top; st++) {
      st->SetNil();
    }
    L->top = ci->top;
    if ((L->hookMask & kScriptMaskCall) != 0) {
      L->savedPc++;  // hooks assume the pc is already incremented
      ScriptCallHook(L, kScriptHookCall, -1);
      L->savedPc--;
    }
    return kPreCallLua;
  }
  // A native function gets kScriptMinStack slots above its arguments. The check may move the
  // stack, so func is restored from its offset when the record is filled.
  ScriptCheckStack(L, kScriptMinStack);
  ScriptCallInfo* ci = IncrementCallInfo(L);
  ci->func = ScriptRestoreStack(L, funcOffset);
  L->base = ci->base = ci->func + 1;
  ci->top = L->top + kScriptMinStack;
  ci->results = results;
  ci->tailCalls = 0;
  if ((L->hookMask & kScriptMaskCall) != 0) {
    ScriptCallHook(L, kScriptHookCall, -1);
  }
  // The function leaves its results on top of the stack and returns their count, so the first lies
  // at top - n. On a negative count the record stays open and ScriptPosCall is not run.
  int n = CurrentFunction(L)->function(L);
  if (n < 0) {
    return kPreCallYield;
  }
  ScriptPosCall(L, L->top - n);
  return kPreCallNative;
}

// Closes the current record and copies the results down from the function's slot on. With 3 wanted
// and 1 produced, the value is followed by two nils. With -1 wanted, i starts below zero and never
// stops the copy, so all results are kept. The false returned then tells the caller that top marks
// their end.
bool ScriptPosCall(ScriptState* L, ScriptValue* firstResult) {
  if ((L->hookMask & kScriptMaskRet) != 0) {
    firstResult = CallReturnHooks(L, firstResult);
  }
  ScriptCallInfo* ci = L->ci--;
  ScriptValue* res = ci->func;
  int wanted = ci->results;
  L->base = (ci - 1)->base;
  L->savedPc = (ci - 1)->savedPc;
  int i = wanted;
  for (; i != 0 && firstResult < L->top; i--) {
    *res++ = *firstResult++;
  }
  while (i-- > 0) {
    res->SetNil();
    res++;
  }
  L->top = res;
  return wanted != -1;
}

// Runs func to its end from native code. A script function gets a nested ScriptExecute, which uses
// native stack, so nCcalls limits the depth.
void ScriptCall(ScriptState* L, ScriptValue* func, int results) {
  if (++L->nCcalls >= kScriptMaxCCalls) {
    // The overflow error is raised once, exactly at the limit, and calls made while handling it
    // get an extra eighth of room. A limit of 200, for example, would raise the error at 200 and
    // give up at 225.
    if (L->nCcalls == kScriptMaxCCalls) {
      ScriptRunError(L, "C stack overflow");
    } else if (L->nCcalls >= kScriptMaxCCalls + (kScriptMaxCCalls >> 3)) {
      ScriptThrow(L, kScriptErrErr);  // error while handling the overflow
    }
  }
  if (ScriptPreCall(L, func, results) == kPreCallLua) {
    // The 1 makes the loop return as soon as this one frame ends.
    ScriptExecute(L, 1);
  }
  // An error that unwinds past this point skips the decrement. ScriptProtectedCall restores the
  // count it saved instead.
  L->nCcalls--;
  ScriptCheckGc(L);
}

// Places the error value at oldTop and makes it the last live slot. The out-of-memory message
// already exists in the global state, so no string is built in that case. The default case reads
// the value from the old top, so top may only be changed afterwards.
void ScriptSetErrorObject(ScriptState* L, int status, ScriptValue* oldTop) {
  switch (status) {
    case kScriptErrMem:
      oldTop->SetObject(L->global->memoryMessage, kScriptTagString);
      break;
    case kScriptErrErr:
      oldTop->SetObject(ScriptStringNew(L, "error in error handling"), kScriptTagString);
      break;
    default:
      *oldTop = L->top[-1];
      break;
  }
  L->top = oldTop + 1;
}

// Runs f and, if it fails, brings the state back to the record, call depth and hook setting found
// on entry, with the error value at oldTop. Positions are kept as offsets because f may reallocate
// both the stack and the call records. After success only errFunc is put back.
int ScriptProtectedCall(ScriptState* L, void (*f)(ScriptState* L, void* ud), void* ud, ptrdiff_t oldTop,
                        ptrdiff_t errFunc) {
  uint16_t oldCcalls = L->nCcalls;
  ptrdiff_t oldCi = reinterpret_cast<char*>(L->ci) - reinterpret_cast<char*>(L->baseCi);
  uint8_t oldAllowHook = L->allowHook;
  ptrdiff_t oldErrFunc = L->errFunc;
  L->errFunc = errFunc;
  int status = ScriptRunProtected(L, f, ud);
  if (status != kScriptOk) {
    ScriptValue* old = ScriptRestoreStack(L, oldTop);
    // Must come before the error value is stored, because open upvalues may still refer to the
    // slot at oldTop and those above it.
    ScriptCloseUpvalues(L, old);
    ScriptSetErrorObject(L, status, old);
    L->nCcalls = oldCcalls;
    L->ci = reinterpret_cast<ScriptCallInfo*>(reinterpret_cast<char*>(L->baseCi) + oldCi);
    L->base = L->ci->base;
    L->savedPc = L->ci->savedPc;
    L->allowHook = oldAllowHook;
    RestoreStackLimit(L);
  }
  L->errFunc = oldErrFunc;
  return status;
}

// Raises a runtime error whose message is already on top of the stack. A handler, if set, is
// slipped under the message and called with it, and its single result becomes the error value. An
// errFunc offset of 0 means no handler.
void ScriptErrorMessage(ScriptState* L) {
  if (L->errFunc != 0) {
    ScriptValue* errFunc = ScriptRestoreStack(L, L->errFunc);
    if (!errFunc->IsFunction()) {
      ScriptThrow(L, kScriptErrErr);
    }
    ScriptValue handler = *errFunc;
    ScriptCheckStack(L, 1);
    L->top[0] = L->top[-1];
    L->top[-1] = handler;
    L->top++;
    ScriptCall(L, L->top - 2, 1);
  }
  ScriptThrow(L, kScriptErrRun);
}

// Calls the hook with kScriptMinStack slots of room and then restores both tops, so values the
// hook leaves on the stack are dropped. While it runs, allowHook is 0, which keeps hook events
// from nesting.
void ScriptCallHook(ScriptState* L, int event, int line) {
  ScriptHook hook = L->hook;
  if (hook == nullptr || L->allowHook == 0) {
    return;
  }
  ptrdiff_t top = ScriptSaveStack(L, L->top);
  ptrdiff_t ciTop = ScriptSaveStack(L, L->ci->top);
  lua_Debug ar;
  ar.event = event;
  ar.currentline = line;
  // The frame of a tail return no longer has a record of its own, so it is given index 0.
  ar.i_ci = event == kScriptHookTailRet ? 0 : static_cast<int>(L->ci - L->baseCi);
  ScriptCheckStack(L, kScriptMinStack);
  L->ci->top = L->top + kScriptMinStack;
  L->allowHook = 0;
  hook(L, &ar);
  // An error inside the hook skips this line. ScriptProtectedCall then restores the value it
  // saved.
  L->allowHook = 1;
  L->ci->top = ScriptRestoreStack(L, ciTop);
  L->top = ScriptRestoreStack(L, top);
}

// ---------------------------------------------------------------------------
// Upvalues.

ScriptUpval* ScriptFindUpvalue(ScriptState* L, ScriptValue* level) {
  ScriptGlobal* g = L->global;
  ScriptObject** pp = &L->openUpval;
  ScriptUpval* p;
  while (*pp != nullptr && (p = static_cast<ScriptUpval*>(*pp))->v >= level) {
    if (p->v == level) {
      // Found; revive it if the sweep has not freed it yet.
      uint8_t otherWhite = static_cast<uint8_t>(g->currentWhite ^ kScriptMarkWhites);
      if ((p->marked & otherWhite & kScriptMarkWhites) != 0) {
        p->marked ^= kScriptMarkWhites;
      }
      return p;
    }
    pp = &p->next;
  }
  auto* uv = static_cast<ScriptUpval*>(ScriptAllocate(L, sizeof(ScriptUpval)));
  uv->tag = kScriptTagUpval;
  uv->marked = g->currentWhite;
  uv->v = level;
  uv->value.SetNil();
  // pp is the link where the search stopped, so inserting here keeps the list in descending order.
  // ScriptCloseUpvalues needs that order, since it only looks at the front.
  uv->next = *pp;
  *pp = uv;
  // The upvalue also joins a doubly linked ring headed by the global state, from which it can be
  // unlinked without a search.
  uv->prev = &g->openUpvals;
  uv->nextOpen = g->openUpvals.nextOpen;
  uv->nextOpen->prev = uv;
  g->openUpvals.nextOpen = uv;
  if (g->phase == kScriptGcPropagate) {
    ScriptGcMarkObject(g, uv);  // keeps its variable's value alive this cycle
  }
  return uv;
}

// Detaches the open upvalues at level and above, and must run before those slots are reused. Each
// live one takes over the variable's value, so the closures sharing it keep seeing a single
// variable. Dead ones, and all of them while the state is closing, are freed.
void ScriptCloseUpvalues(ScriptState* L, ScriptValue* level) {
  ScriptGlobal* g = L->global;
  ScriptUpval* uv;
  while (L->openUpval != nullptr && (uv = static_cast<ScriptUpval*>(L->openUpval))->v >= level) {
    L->openUpval = uv->next;
    uint8_t otherWhite = static_cast<uint8_t>(g->currentWhite ^ kScriptMarkWhites);
    bool dead = (uv->marked & otherWhite & kScriptMarkWhites) != 0;
    if (dead || g->closing != 0) {
      ScriptUpvalFree(L, uv);
    } else {
      uv->nextOpen->prev = uv->prev;
      uv->prev->nextOpen = uv->nextOpen;
      // The value is copied through the old pointer before that pointer is turned to the upvalue's
      // own storage; the other order would copy the storage onto itself.
      uv->value = *uv->v;
      uv->v = &uv->value;
      ScriptLinkUpvalue(L, uv);
    }
  }
}

// ---------------------------------------------------------------------------
// Events and table access.

ScriptTable* ScriptMetatableOf(ScriptState* L, const ScriptValue& o) {
  switch (o.tag) {
    case kScriptTagTable:
      return static_cast<ScriptTable*>(o.Object())->metatable;
    case kScriptTagUserdata:
      return static_cast<ScriptUserdata*>(o.Object())->metatable;
    default:
      return (o.tag >= 0 && o.tag < kScriptBasicTypeCount) ? L->global->metatables[o.tag] : nullptr;
  }
}

// Reports a missing handler as a nil value, so callers test with IsNil. ScriptFastEvent reports it
// as a null pointer; the two tests must not be mixed up.
const ScriptValue* ScriptEventOf(ScriptState* L, const ScriptValue& o, int event) {
  ScriptTable* mt = ScriptMetatableOf(L, o);
  if (mt == nullptr) {
    static const ScriptValue kNil{};
    return &kNil;
  }
  return ScriptTableGetString(mt, L->global->eventNames[event]);
}

// Looks up an event and caches its absence in the metatable's flags. A set bit skips the lookup:
// event number 2 uses bit value 4. Only events up to kEventEq have a bit, so cached events must
// stay at the start of the numbering.
const ScriptValue* ScriptFastEvent(ScriptState* L, ScriptTable* mt, int event) {
  if (mt == nullptr || (event <= kEventEq && (mt->flags & (1u << event)) != 0)) {
    return nullptr;
  }
  const ScriptValue* tm = ScriptTableGetString(mt, L->global->eventNames[event]);
  if (tm->IsNil()) {
    if (event <= kEventEq) {
      mt->flags |= static_cast<uint8_t>(1u << event);  // remember the absence
    }
    return nullptr;
  }
  return tm;
}

// Reads a field, following index handlers. A raw value that is not nil wins; otherwise a function
// handler is called with the value and the key, and any other handler becomes the next value to
// index. An empty object whose handler is a class table thus takes a second round on that table.
void ScriptGetTable(ScriptState* L, const ScriptValue* tp, const ScriptValue* keyp, ScriptValue* val) {
  ptrdiff_t valOffset = ScriptSaveStack(L, val);
  ScriptValue t = *tp;
  ScriptValue key = *keyp;
  const ScriptValue* errorSlot = tp;
  for (int loop = 0; loop < kMaxTagLoop; loop++) {
    const ScriptValue* tm;
    if (t.IsTable()) {
      auto* h = static_cast<ScriptTable*>(t.Object());
      const ScriptValue* res = ScriptTableGet(h, key);
      // tm is set only when the raw value is nil. If the test fails, tm is a valid handler, and
      // the code after the branch depends on that.
      if (!res->IsNil() || (tm = ScriptFastEvent(L, h->metatable, kEventIndex)) == nullptr) {
        *ScriptRestoreStack(L, valOffset) = *res;
        return;
      }
    } else {
      tm = ScriptEventOf(L, t, kEventIndex);
      if (tm->IsNil()) {
        // Only the first round still refers to the operand's own slot. Later rounds have just the
        // local copy t.
        ScriptTypeError(L, loop == 0 ? errorSlot : &t, "index");
      }
    }
    if (tm->IsFunction()) {
      CallEventResult(L, ScriptRestoreStack(L, valOffset), *tm, t, key);
      return;
    }
    t = *tm;
  }
  ScriptRunError(L, "loop in gettable");
}

// Writes a field, following newindex handlers. A handler is considered only when the key has no
// value yet; an existing field is overwritten directly. The three inputs are copied because they
// may lie in a stack that moves.
void ScriptSetTable(ScriptState* L, const ScriptValue* tp, const ScriptValue* keyp, const ScriptValue* valp) {
  ScriptValue t = *tp;
  ScriptValue key = *keyp;
  ScriptValue val = *valp;
  for (int loop = 0; loop < kMaxTagLoop; loop++) {
    const ScriptValue* tm;
    if (t.IsTable()) {
      auto* h = static_cast<ScriptTable*>(t.Object());
      ScriptValue* old = ScriptTableSet(L, h, key);
      if (!old->IsNil() || (tm = ScriptFastEvent(L, h->metatable, kEventNewIndex)) == nullptr) {
        *old = val;
        // Tells the collector that the table now refers to val, which it could miss if it had
        // already passed over the table.
        ScriptBarrierTable(L, h, val);
        return;
      }
    } else {
      tm = ScriptEventOf(L, t, kEventNewIndex);
      if (tm->IsNil()) {
        ScriptTypeError(L, loop == 0 ? tp : &t, "index");
      }
    }
    if (tm->IsFunction()) {
      CallEvent(L, *tm, t, key, val);
      return;
    }
    t = *tm;
  }
  ScriptRunError(L, "loop in settable");
}

// Values with different tags are unequal without any conversion, so 1 and "1" differ. Tables and
// userdata are compared by identity first, and the equality handler is asked only for two distinct
// objects of the same type.
bool ScriptEqual(ScriptState* L, const ScriptValue* a, const ScriptValue* b) {
  if (a->tag != b->tag) {
    return false;
  }
  const ScriptValue* tm = nullptr;
  switch (a->tag) {
    case kScriptTagUserdata:
      if (a->Object() == b->Object()) {
        return true;
      }
      tm = CompareEvent(L, static_cast<ScriptUserdata*>(a->Object())->metatable,
                        static_cast<ScriptUserdata*>(b->Object())->metatable, kEventEq);
      break;
    case kScriptTagTable:
      if (a->Object() == b->Object()) {
        return true;
      }
      tm = CompareEvent(L, static_cast<ScriptTable*>(a->Object())->metatable,
                        static_cast<ScriptTable*>(b->Object())->metatable, kEventEq);
      break;
    default:
      return ScriptRawEqual(*a, *b);
  }
  if (tm == nullptr) {
    return false;
  }
  CallEventResult(L, L->top, *tm, *a, *b);
  return !L->top->IsFalse();
}

// Operands of different types raise an error rather than being converted. Numbers and strings are
// compared directly, and other types need a common handler. No value is returned after
// ScriptOrderError, so that call must not come back.
bool ScriptLessThan(ScriptState* L, const ScriptValue* l, const ScriptValue* r) {
  if (l->tag != r->tag) {
    ScriptOrderError(L, l, r);
  }
  if (l->IsNumber()) {
    return l->Number() < r->Number();
  }
  if (l->IsString()) {
    return StringCompare(static_cast<ScriptString*>(l->Object()), static_cast<ScriptString*>(r->Object())) < 0;
  }
  int res = CallOrderEvent(L, l, r, kEventLt);
  if (res != -1) {
    return res != 0;
  }
  ScriptOrderError(L, l, r);
}

bool ScriptLessEqual(ScriptState* L, const ScriptValue* l, const ScriptValue* r) {
  if (l->tag != r->tag) {
    ScriptOrderError(L, l, r);
  }
  if (l->IsNumber()) {
    return l->Number() <= r->Number();
  }
  if (l->IsString()) {
    return StringCompare(static_cast<ScriptString*>(l->Object()), static_cast<ScriptString*>(r->Object())) <= 0;
  }
  int res = CallOrderEvent(L, l, r, kEventLe);
  if (res != -1) {
    return res != 0;
  }
  // Without a handler for less-or-equal, l <= r is answered as not (r < l), hence the swapped
  // operands and the inverted result. A result of -1 means nothing was called, so both pointers
  // are still valid here.
  res = CallOrderEvent(L, r, l, kEventLt);
  if (res != -1) {
    return res == 0;
  }
  ScriptOrderError(L, l, r);
}

// A number is replaced by its text in its own slot, so pass only slots that may be overwritten.
// Types other than string and number return false and stay as they are.
bool ScriptToStringInPlace(ScriptState* L, ScriptValue* o) {
  if (o->IsString()) {
    return true;
  }
  if (!o->IsNumber()) {
    return false;
  }
  char text[kScriptNumberTextSize];
  size_t n = ScriptNumberToText(o->Number(), text);
  o->SetObject(ScriptStringNew(L, text, n), kScriptTagString);
  return true;
}

// Joins the total slots that end at base + last, working from the right, and leaves the result in
// the first of them. Each round folds n values into one, so both counters drop by n - 1. Three
// strings are gathered in one round and total goes from 3 to 1. top is taken from L->base each
// time because a handler may have moved the stack.
void ScriptConcat(ScriptState* L, int total, int last) {
  do {
    ScriptValue* top = L->base + last + 1;
    int n = 2;
    if (!(top[-2].IsString() || top[-2].IsNumber()) || !ScriptToStringInPlace(L, top - 1)) {
      // The handler joins just these two values, with its result in the left slot. n stays 2, so
      // the next round goes on from that result.
      if (!CallBinaryEvent(L, top[-2], top[-1], top - 2, kEventConcat)) {
        ScriptConcatError(L, top - 2, top - 1);
      }
    } else if (static_cast<ScriptString*>(top[-1].Object())->length == 0) {
      // An empty right operand adds nothing, so the left one, turned into text if it is a number,
      // already is the result.
      ScriptToStringInPlace(L, top - 2);
    } else {
      size_t length = static_cast<ScriptString*>(top[-1].Object())->length;
      for (n = 1; n < total && ScriptToStringInPlace(L, top - n - 1); n++) {
        size_t l = static_cast<ScriptString*>(top[-n - 1].Object())->length;
        // Compares with the room that is left instead of adding first, since the sum could wrap
        // around.
        if (l >= static_cast<size_t>(-2) - length) {
          ScriptRunError(L, "string length overflow");
        }
        length += l;
      }
      ScriptGlobal* g = L->global;
      // The buffer belongs to the global state and is used again by later calls. bufferSize must
      // follow it, as it is passed as the old size at the next growth.
      if (length > g->bufferSize) {
        g->buffer = static_cast<char*>(ScriptRealloc(L, g->buffer, g->bufferSize, length));
        g->bufferSize = length;
      }
      size_t at = 0;
      // Counting down from n copies the leftmost piece first, which keeps the text in order.
      for (int i = n; i > 0; i--) {
        auto* s = static_cast<ScriptString*>(top[-i].Object());
        std::memcpy(g->buffer + at, s->Text(), s->length);
        at += s->length;
      }
      top[-n].SetObject(ScriptStringNew(L, g->buffer, at), kScriptTagString);
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

// ---------------------------------------------------------------------------
// The interpreter loop.

namespace {

// Fires the count and line hooks before an instruction runs. pc already points one past that
// instruction, hence the - 1 in both line lookups. savedPc must be read before it is replaced,
// because comparing old and new positions is what reveals a jump back.
void TraceExecution(ScriptState* L, const ScriptInstruction* pc) {
  uint8_t mask = L->hookMask;
  const ScriptInstruction* oldPc = L->savedPc;
  L->savedPc = pc;
  if ((mask & kScriptMaskCount) != 0 && L->hookCount == 0) {
    L->hookCount = L->baseHookCount;
    ScriptCallHook(L, kScriptHookCount, -1);
  }
  if ((mask & kScriptMaskLine) != 0) {
    ScriptProto* p = ClosureOf(L->ci->func)->proto;
    int npc = static_cast<int>(pc - p->code) - 1;
    int newLine = p->lineInfo[npc];
    // A new line, or a jump back (a loop), even to the same line.
    if (npc == 0 || pc <= oldPc || newLine != p->lineInfo[static_cast<int>(oldPc - p->code) - 1]) {
      ScriptCallHook(L, kScriptHookLine, newLine);
    }
  }
}

// An opcode without a case counts as unary minus, so a new arithmetic opcode needs its own case
// here.
int EventOfOpcode(int op) {
  switch (op) {
    case kOpAdd:
      return kEventAdd;
    case kOpSub:
      return kEventSub;
    case kOpMul:
      return kEventMul;
    case kOpDiv:
      return kEventDiv;
    case kOpMod:
      return kEventMod;
    case kOpPow:
      return kEventPow;
    default:
      return kEventUnm;
  }
}

// The arithmetic opcodes: strings convert first, then the built-in rules,
// then the event's metamethod with the converted operands.
void Arith(ScriptState* L, ScriptValue* ra, const ScriptValue* rb, const ScriptValue* rc, int op) {
  ScriptValue b;
  ScriptValue c;
  if (!ScriptToNumber(*rb, &b)) {
    b = *rb;
  }
  if (!ScriptToNumber(*rc, &c)) {
    c = *rc;
  }
  ScriptValue out;
  if (ScriptArith(op, b, c, &out)) {
    *ra = out;
    return;
  }
  // The handler receives the converted operands, but the error is given the original ones.
  if (!CallBinaryEvent(L, b, c, ra, EventOfOpcode(op))) {
    ScriptArithError(L, rb, rc);
  }
}

void SetNewString(ScriptState* L, ScriptValue* ra, const char* text, size_t n) {
  ra->SetObject(ScriptStringNew(L, text, n), kScriptTagString);
}

ScriptVec2 AsVec2(ScriptState* L, const ScriptValue* v) {
  if (v->tag != kScriptTagVector2) {
    VectorError(L, v, false);
  }
  return {v->v[0], v->v[1]};
}

ScriptVec3 AsVec3(ScriptState* L, const ScriptValue* v) {
  if (v->tag != kScriptTagVector3) {
    VectorError(L, v, true);
  }
  return {v->v[0], v->v[1], v->v[2]};
}

// Unlike Arith, this does not convert strings to numbers. three affects only the wording of the
// error.
float AsComponent(ScriptState* L, const ScriptValue* v, bool three) {
  if (!v->IsNumber()) {
    VectorError(L, v, three);
  }
  return v->Number();
}

void Set2(ScriptValue* r, ScriptVec2 v) { r->SetVector2(v.x, v.y); }
void Set3(ScriptValue* r, ScriptVec3 v) { r->SetVector3(v.x, v.y, v.z); }

// The vector opcodes (38 to 90). Returns true when the next word was used.
bool VectorOp(ScriptState* L, ScriptValue* base, const ScriptInstruction* pc, ScriptInstruction i) {
  // All operands are registers here; there is no constant form. An opcode that needs a fourth
  // register takes it from field A of the word at pc, and the true result tells ScriptExecute to
  // step over that word.
  int op = ScriptGetOpcode(i);
  ScriptValue* ra = base + ScriptGetA(i);
  int b = ScriptGetB(i);
  int c = ScriptGetC(i);
  ScriptValue* rb = base + b;
  ScriptValue* rc = base + c;
  switch (op) {
    case kOpV2Set: {
      // Both components are read before the write, so the target may be one of the source
      // registers.
      float x = AsComponent(L, ra, false);
      float y = AsComponent(L, rb, false);
      rc->SetVector2(x, y);
      return false;
    }
    case kOpV2SetIndex: {
      // Called only for its type check. After it, an index above 1 is ignored without an error.
      AsVec2(L, ra);
      float n = AsComponent(L, rb, false);
      if (c < 2) {
        ra->v[c] = n;
      }
      return false;
    }
    case kOpV2SetLength:
      Set2(ra, ScriptV2Resize(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2Index: {
      ScriptVec2 v = AsVec2(L, ra);
      rc->SetNumber(b == 0 ? v.x : v.y);
      return false;
    }
    case kOpV2Mag:
      rc->SetNumber(ScriptV2Length(AsVec2(L, ra)));
      return false;
    case kOpV2MagSquared:
      rc->SetNumber(ScriptV2LengthSquared(AsVec2(L, ra)));
      return false;
    case kOpV2Normalise:
      Set2(rc, ScriptV2Normalise(AsVec2(L, ra)));
      return false;
    case kOpV2ScalarProd:
      rc->SetNumber(ScriptV2Dot(AsVec2(L, ra), AsVec2(L, rb)));
      return false;
    case kOpV2RotateAroundOrigin:
      Set2(rc, ScriptV2RotateCounterClockwise(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2CrossProductSignedMag:
      rc->SetNumber(ScriptV2CrossSignedMagnitude(AsVec2(L, ra), AsVec2(L, rb)));
      return false;
    case kOpV2GetClockwiseAngleTo:
      rc->SetNumber(ScriptV2ClockwiseAngleTo(AsVec2(L, ra), AsVec2(L, rb)));
      return false;
    case kOpV2ToVector3: {
      ScriptVec2 v = AsVec2(L, ra);
      rc->SetVector3(v.x, v.y, AsComponent(L, rb, true));
      return false;
    }
    case kOpV2GetRightVector:
      Set2(rc, ScriptV2RightVector(AsVec2(L, ra)));
      return false;
    case kOpV2IsVector2:
      rc->SetBoolean(ra->tag == kScriptTagVector2);
      return false;
    case kOpV2ToString:
    case kOpV2ToSimpleString: {
      char text[128];
      ScriptVec2 v = AsVec2(L, ra);
      size_t n =
          op == kOpV2ToString ? ScriptV2ToString(v, text, sizeof text) : ScriptV2ToSimpleString(v, text, sizeof text);
      SetNewString(L, base + c, text, n);
      return false;
    }
    case kOpV2IsZero:
      rc->SetBoolean(ScriptV2IsZero(AsVec2(L, ra)));
      return false;
    case kOpV2Rotate:
      Set2(rc, ScriptV2RotateClockwise(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2Resize:
      Set2(rc, ScriptV2Resize(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2SetNormalise:
      Set2(ra, ScriptV2Normalise(AsVec2(L, ra)));
      return false;
    case kOpV2SetRotateAroundOrigin:
      Set2(ra, ScriptV2RotateCounterClockwise(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2SetRightVector:
      Set2(ra, ScriptV2RightVector(AsVec2(L, ra)));
      return false;
    case kOpV2SetRotate:
      Set2(ra, ScriptV2RotateClockwise(AsVec2(L, ra), AsComponent(L, rb, false)));
      return false;
    case kOpV2SetFromVector3: {
      AsVec2(L, ra);
      ScriptVec3 v = AsVec3(L, rb);
      ra->SetVector2(v.x, v.y);
      return false;
    }
    case kOpV3Dot:
      rc->SetNumber(ScriptV3Dot(AsVec3(L, ra), AsVec3(L, rb)));
      return false;
    case kOpV3Cross:
      Set3(rc, ScriptV3Cross(AsVec3(L, ra), AsVec3(L, rb)));
      return false;
    case kOpV3RotateAround: {
      // A, B and C all hold inputs, so the target register comes from the next word.
      ScriptVec3 r = ScriptV3RotateAround(AsVec3(L, ra), AsVec3(L, rb), AsComponent(L, rc, true));
      Set3(base + ScriptGetA(*pc), r);
      return true;
    }
    case kOpV3Rot90CwAboutX:
    case kOpV3Rot90CwAboutY:
    case kOpV3Rot90CwAboutZ:
    case kOpV3Rot90AcwAboutX:
    case kOpV3Rot90AcwAboutY:
    case kOpV3Rot90AcwAboutZ:
      // Works only while the six opcodes are consecutive and in ScriptRot90 order. The third one,
      // clockwise about z, gives 2, which is kRot90CwZ. The in-place group further down has the
      // same need.
      Set3(rc, ScriptV3Rotate90(AsVec3(L, ra), static_cast<ScriptRot90>(op - kOpV3Rot90CwAboutX)));
      return false;
    case kOpV3Mag:
      rc->SetNumber(ScriptV3Length(AsVec3(L, ra)));
      return false;
    case kOpV3MagSquared:
      rc->SetNumber(ScriptV3LengthSquared(AsVec3(L, ra)));
      return false;
    case kOpV3Normalise:
      Set3(rc, ScriptV3Normalise(AsVec3(L, ra)));
      return false;
    case kOpV3Index: {
      ScriptVec3 v = AsVec3(L, ra);
      rc->SetNumber(b == 0 ? v.x : (b == 1 ? v.y : v.z));
      return false;
    }
    case kOpV3IsVector3:
      rc->SetBoolean(ra->tag == kScriptTagVector3);
      return false;
    case kOpV3ToVector2: {
      ScriptVec3 v = AsVec3(L, ra);
      rc->SetVector2(v.x, v.z);
      return false;
    }
    case kOpV3Resize:
      Set3(rc, ScriptV3Resize(AsVec3(L, ra), AsComponent(L, rb, true)));
      return false;
    case kOpV3SetLength:
      Set3(ra, ScriptV3Resize(AsVec3(L, ra), AsComponent(L, rb, true)));
      return false;
    case kOpV3SetNormalise:
      Set3(ra, ScriptV3Normalise(AsVec3(L, ra)));
      return false;
    case kOpV3SetCross:
      Set3(ra, ScriptV3Cross(AsVec3(L, ra), AsVec3(L, rb)));
      return false;
    case kOpV3SetRotateAround:
      Set3(ra, ScriptV3RotateAround(AsVec3(L, ra), AsVec3(L, rb), AsComponent(L, rc, true)));
      return false;
    case kOpV3SetRot90CwAboutX:
    case kOpV3SetRot90CwAboutY:
    case kOpV3SetRot90CwAboutZ:
    case kOpV3SetRot90AcwAboutX:
    case kOpV3SetRot90AcwAboutY:
    case kOpV3SetRot90AcwAboutZ:
      Set3(ra, ScriptV3Rotate90(AsVec3(L, ra), static_cast<ScriptRot90>(op - kOpV3SetRot90CwAboutX)));
      return false;
    case kOpV3SetFromVector2: {
      AsVec3(L, ra);
      ScriptVec2 v = AsVec2(L, rb);
      ra->SetVector3(v.x, v.y, AsComponent(L, rc, true));
      return false;
    }
    case kOpV3Set: {
      // The three inputs use up the fields of this instruction, so the target is in the next word,
      // as with kOpV3RotateAround.
      float x = AsComponent(L, ra, true);
      float y = AsComponent(L, rb, true);
      float z = AsComponent(L, rc, true);
      base[ScriptGetA(*pc)].SetVector3(x, y, z);
      return true;
    }
    case kOpV3SetIndex: {
      AsVec3(L, ra);
      float n = AsComponent(L, rb, true);
      if (c <= 2) {
        ra->v[c] = n;
      }
      return false;
    }
    default:
      return false;  // 91 to 127: no effect
  }
}

// Integer value of the floating-byte form of table sizes.
int FbToInt(int x) {
  // The low three bits are a mantissa and the next five an exponent. Sizes below 8 stand for
  // themselves. For 27, e is 3 and the low bits are 3, so the result is 11 << 2, or 44.
  int e = (x >> 3) & 31;
  if (e == 0) {
    return x;
  }
  return ((x & 7) + 8) << (e - 1);
}

}  // namespace

// Runs until execCalls frames have returned, or until a yield. A call from script to script raises
// the count and jumps to reentry instead of recursing, so it uses no native stack. cl, base, k and
// pc cache the current frame and are loaded again at reentry, so savedPc and L->base must be right
// before each jump there.
void ScriptExecute(ScriptState* L, int execCalls) {
  ScriptClosure* cl;
  ScriptValue* base;
  ScriptValue* k;
  const ScriptInstruction* pc;
reentry:
  ENGINE_ASSERT(ScriptIsLua(L->ci));
  pc = L->savedPc;
  cl = ClosureOf(L->ci->func);
  base = L->base;
  k = cl->proto->constants;
  for (;;) {
    const ScriptInstruction i = *pc++;
    if ((L->hookMask & (kScriptMaskLine | kScriptMaskCount)) != 0 &&
        (--L->hookCount == 0 || (L->hookMask & kScriptMaskLine) != 0)) {
      TraceExecution(L, pc);
      // If the hook yielded, this instruction has not run yet. savedPc is set back to it so that
      // it is fetched again.
      if (L->status == kScriptYield) {
        L->savedPc = pc - 1;
        return;
      }
      base = L->base;
    }
    // Computed after the hook, which may have moved the stack. PROTECT reloads base but not ra, so
    // code that needs the register afterwards works it out again from base.
    ScriptValue* ra = base + ScriptGetA(i);
#define RB() (base + ScriptGetB(i))
// The operand field holds either a register number or a marked constant index, and these two
// macros resolve it to the matching slot.
#define RKB() (ScriptIsConstant(ScriptGetB(i)) ? k + ScriptConstantIndex(ScriptGetB(i)) : base + ScriptGetB(i))
#define RKC() (ScriptIsConstant(ScriptGetC(i)) ? k + ScriptConstantIndex(ScriptGetC(i)) : base + ScriptGetC(i))
// Wraps work that may raise an error, call out or move the stack. Storing pc first makes the
// current position visible outside the loop, and base is reloaded afterwards. Jumps inside x still
// act on the local pc.
#define PROTECT(x)   \
  {                  \
    L->savedPc = pc; \
    x;               \
    base = L->base;  \
  }
#define DOJUMP(n) (pc += (n))
    switch (ScriptGetOpcode(i)) {
      case kOpMove:
        *ra = *RB();
        continue;
      case kOpLoadK:
        *ra = k[ScriptGetBx(i)];
        continue;
      case kOpLoadBool:
        ra->SetBoolean(ScriptGetB(i) != 0);
        if (ScriptGetC(i) != 0) {
          pc++;
        }
        continue;
      case kOpLoadNil: {
        ScriptValue* rb = RB();
        // Clears registers B down to A, both included.
        do {
          rb->SetNil();
          rb--;
        } while (rb >= ra);
        continue;
      }
      case kOpGetUpval:
        *ra = *cl->LuaUpvalues()[ScriptGetB(i)]->v;
        continue;
      case kOpGetGlobal: {
        // The environment is wrapped in a local value so that globals take the same path as other
        // table reads, handlers included.
        ScriptValue g;
        g.SetObject(cl->env, kScriptTagTable);
        PROTECT(ScriptGetTable(L, &g, &k[ScriptGetBx(i)], ra));
        continue;
      }
      case kOpGetTable: {
        const ScriptValue* rb = RB();
        const ScriptValue* rc = RKC();
        if (rb->IsTable()) {
          // A table without a metatable, or a key that is present, needs no event.
          auto* h = static_cast<ScriptTable*>(rb->Object());
          const ScriptValue* res = ScriptTableGet(h, *rc);
          if (!res->IsNil() || h->metatable == nullptr) {
            *ra = *res;
            continue;
          }
        }
        PROTECT(ScriptGetTable(L, rb, rc, ra));
        continue;
      }
      case kOpSetGlobal: {
        ScriptValue g;
        g.SetObject(cl->env, kScriptTagTable);
        PROTECT(ScriptSetTable(L, &g, &k[ScriptGetBx(i)], ra));
        continue;
      }
      case kOpSetUpval: {
        ScriptUpval* uv = cl->LuaUpvalues()[ScriptGetB(i)];
        *uv->v = *ra;
        // The upvalue may already have been visited by the collector, so it has to be told about
        // the new reference.
        ScriptBarrier(L, uv, *ra);
        continue;
      }
      case kOpSetTable: {
        const ScriptValue* rb = RKB();
        const ScriptValue* rc = RKC();
        // Without a metatable no newindex handler can apply, so the store is done here. The value
        // is copied first, and savedPc is stored because adding a key may fail.
        if (ra->IsTable() && static_cast<ScriptTable*>(ra->Object())->metatable == nullptr) {
          auto* h = static_cast<ScriptTable*>(ra->Object());
          ScriptValue val = *rc;
          L->savedPc = pc;
          *ScriptTableSet(L, h, *rb) = val;
          ScriptBarrierTable(L, h, val);
          continue;
        }
        PROTECT(ScriptSetTable(L, ra, rb, rc));
        continue;
      }
      case kOpNewTable: {
        int b = ScriptGetB(i);
        int c = ScriptGetC(i);
        // The table goes into its register before the collector check, so it is reachable from the
        // stack if a collection starts.
        PROTECT(ra->SetObject(ScriptTableNew(L, FbToInt(b), FbToInt(c)), kScriptTagTable); ScriptCheckGc(L));
        continue;
      }
      case kOpSelf: {
        ScriptValue* rb = RB();
        // The object is copied first because the looked-up method goes into ra, which may be the
        // register the object came from.
        ra[1] = *rb;
        PROTECT(ScriptGetTable(L, rb, RKC(), ra));
        continue;
      }
// Two numbers are handled inline in float. Anything else, numeric strings included, goes through
// Arith.
#define ARITH_CASE(opcode, expression)       \
  case opcode: {                             \
    const ScriptValue* rb = RKB();           \
    const ScriptValue* rc = RKC();           \
    if (rb->IsNumber() && rc->IsNumber()) {  \
      float nb = rb->Number();               \
      float nc = rc->Number();               \
      ra->SetNumber(expression);             \
    } else {                                 \
      PROTECT(Arith(L, ra, rb, rc, opcode)); \
    }                                        \
    continue;                                \
  }
        ARITH_CASE(kOpAdd, nb + nc)
        ARITH_CASE(kOpSub, nb - nc)
        ARITH_CASE(kOpMul, nb * nc)
        ARITH_CASE(kOpDiv, nb / nc)
#undef ARITH_CASE
      case kOpMod:
      // Modulo and power have no inline path, so even two plain numbers go through Arith.
      case kOpPow: {
        const ScriptValue* rb = RKB();
        const ScriptValue* rc = RKC();
        PROTECT(Arith(L, ra, rb, rc, ScriptGetOpcode(i)));
        continue;
      }
      case kOpUnm: {
        ScriptValue* rb = RB();
        if (rb->IsNumber()) {
          ra->SetNumber(-rb->Number());
        } else {
          // The single operand is passed twice, so a handler receives it as both arguments.
          PROTECT(Arith(L, ra, rb, rb, kOpUnm));
        }
        continue;
      }
      case kOpNot: {
        bool res = RB()->IsFalse();
        ra->SetBoolean(res);
        continue;
      }
      case kOpLen: {
        const ScriptValue* rb = RB();
        // Tables and strings never ask a handler for their length; other types do, with nil as the
        // second argument. Lengths become 32-bit floats, so above 16777216 not every value is
        // exact.
        switch (rb->tag) {
          case kScriptTagTable:
            ra->SetNumber(static_cast<float>(ScriptTableLength(static_cast<ScriptTable*>(rb->Object()))));
            break;
          case kScriptTagString:
            ra->SetNumber(static_cast<float>(static_cast<ScriptString*>(rb->Object())->length));
            break;
          default: {
            static const ScriptValue kNil{};
            PROTECT(if (!CallBinaryEvent(L, *rb, kNil, ra, kEventLen)) { ScriptTypeError(L, rb, "get length of"); });
            break;
          }
        }
        continue;
      }
      case kOpConcat: {
        int b = ScriptGetB(i);
        int c = ScriptGetC(i);
        // The operands are registers B to C, both included: 2 to 4 makes three values. The result
        // ends up in register B and is then copied to A through the reloaded base.
        PROTECT(ScriptConcat(L, c - b + 1, c); ScriptCheckGc(L));
        base[ScriptGetA(i)] = base[b];
        continue;
      }
      case kOpJmp:
        DOJUMP(ScriptGetSBx(i));
        continue;
      case kOpEq: {
        const ScriptValue* rb = RKB();
        const ScriptValue* rc = RKC();
        // The next word is a jump that belongs to this test. If the outcome matches A, its offset
        // is applied, and the increment below then steps past the jump word itself. With an offset
        // of 5 the match continues at pc + 6, otherwise at pc + 1. Less-than and less-or-equal
        // work the same way.
        PROTECT(if ((rb->tag == rc->tag &&
                     (rb->tag == kScriptTagNumber ? rb->Number() == rc->Number() : ScriptEqual(L, rb, rc))) ==
                    (ScriptGetA(i) != 0)) { DOJUMP(ScriptGetSBx(*pc)); });
        pc++;
        continue;
      }
      case kOpLt:
        PROTECT(if (ScriptLessThan(L, RKB(), RKC()) == (ScriptGetA(i) != 0)) { DOJUMP(ScriptGetSBx(*pc)); });
        pc++;
        continue;
      case kOpLe:
        PROTECT(if (ScriptLessEqual(L, RKB(), RKC()) == (ScriptGetA(i) != 0)) { DOJUMP(ScriptGetSBx(*pc)); });
        pc++;
        continue;
      case kOpTest:
        // With C nonzero the jump is taken for a true value, with C zero for a false one.
        if (ra->IsFalse() != (ScriptGetC(i) != 0)) {
          DOJUMP(ScriptGetSBx(*pc));
        }
        pc++;
        continue;
      case kOpTestSet: {
        ScriptValue* rb = RB();
        // The value is copied only when the jump is taken; otherwise ra keeps what it had.
        if (rb->IsFalse() != (ScriptGetC(i) != 0)) {
          *ra = *rb;
          DOJUMP(ScriptGetSBx(*pc));
        }
        pc++;
        continue;
      }
      case kOpCall: {
        int b = ScriptGetB(i);
        // B and C are stored plus one. A call with two arguments has B 3, which puts top just past
        // them, while 0 means an earlier instruction has already set top. C 0 becomes -1, which
        // keeps all results.
        int results = ScriptGetC(i) - 1;
        if (b != 0) {
          L->top = ra + b;
        }
        L->savedPc = pc;
        switch (ScriptPreCall(L, ra, results)) {
          case kPreCallLua:
            execCalls++;
            goto reentry;
          case kPreCallNative:
            // With a fixed result count top returns to the frame's limit. With -1 it stays just
            // past the last result, where the next instruction can find it.
            if (results >= 0) {
              L->top = L->ci->top;
            }
            base = L->base;
            continue;
          default:
            return;  // yield
        }
      }
      case kOpTailCall: {
        int b = ScriptGetB(i);
        if (b != 0) {
          L->top = ra + b;
        }
        L->savedPc = pc;
        switch (ScriptPreCall(L, ra, -1)) {
          case kPreCallLua: {
            // Move the new frame down over the caller's.
            ScriptCallInfo* ci = L->ci - 1;
            ScriptValue* func = ci->func;
            ScriptValue* pfunc = (ci + 1)->func;
            // The caller's variables have to be closed before the copy overwrites their slots.
            if (L->openUpval != nullptr) {
              ScriptCloseUpvalues(L, ci->base);
            }
            // Keeps the distance from function to base, which is more than 1 when AdjustVarargs
            // put arguments between them.
            L->base = ci->base = ci->func + ((ci + 1)->base - pfunc);
            int aux = 0;
            for (; pfunc + aux < L->top; aux++) {
              func[aux] = pfunc[aux];
            }
            ci->top = L->top = func + aux;
            ci->savedPc = L->savedPc;
            // CallReturnHooks uses this count to report the frames that were replaced.
            ci->tailCalls++;
            L->ci--;
            goto reentry;
          }
          case kPreCallNative:
            base = L->base;
            continue;
          default:
            return;
        }
      }
      case kOpReturn: {
        int b = ScriptGetB(i);
        // B is the number of values plus one, so two values have B 3 and top becomes ra + 2. With
        // B 0 top is already set.
        if (b != 0) {
          L->top = ra + b - 1;
        }
        if (L->openUpval != nullptr) {
          // Has to come before ScriptPosCall, which copies results over the function's slot and
          // those above it.
          ScriptCloseUpvalues(L, base);
        }
        L->savedPc = pc;
        bool fixed = ScriptPosCall(L, ra);
        // At zero this was the frame ScriptExecute was started for, so control goes back to the
        // native caller. Otherwise the calling script frame is resumed.
        if (--execCalls == 0) {
          return;
        }
        if (fixed) {
          L->top = L->ci->top;
        }
        goto reentry;
      }
      case kOpForLoop: {
        float step = ra[2].Number();
        float idx = ra[0].Number() + step;
        float limit = ra[1].Number();
        // The sign of the step picks the comparison, and a step of 0 is treated like a downward
        // one.
        if (0.0f < step ? idx <= limit : limit <= idx) {
          DOJUMP(ScriptGetSBx(i));
          ra[0].SetNumber(idx);
          // The body works on this copy, so assigning to the loop variable does not disturb the
          // counter in ra[0].
          ra[3].SetNumber(idx);
        }
        continue;
      }
      case kOpForPrep: {
        L->savedPc = pc;
        // Numeric strings are converted in place, because kOpForLoop reads all three slots as
        // numbers without checking them.
        if (!ScriptToNumber(ra[0], &ra[0])) {
          ScriptRunError(L, "'for' initial value must be a number");
        }
        if (!ScriptToNumber(ra[1], &ra[1])) {
          ScriptRunError(L, "'for' limit must be a number");
        }
        if (!ScriptToNumber(ra[2], &ra[2])) {
          ScriptRunError(L, "'for' step must be a number");
        }
        // The jump leads to the loop instruction, which adds the step before its first test, so it
        // is taken off here. From 1 to 3 by 1, the counter starts at 0, runs through 1, 2 and 3,
        // and stops at 4.
        ra[0].SetNumber(ra[0].Number() - ra[2].Number());
        DOJUMP(ScriptGetSBx(i));
        continue;
      }
      case kOpTForLoop: {
        ScriptValue* cb = ra + 3;  // call base
        // The call replaces its own slots with results, so the iterator and its two arguments are
        // copied upwards and the originals stay for the next round.
        cb[2] = ra[2];
        cb[1] = ra[1];
        cb[0] = ra[0];
        L->top = cb + 3;
        PROTECT(ScriptCall(L, cb, ScriptGetC(i)));
        L->top = L->ci->top;
        // The call may have moved the stack, so the result slot is found again from the reloaded
        // base.
        cb = base + ScriptGetA(i) + 3;
        if (!cb->IsNil()) {
          // The first result becomes the control value in ra[2] for the next round. A nil result
          // ends the loop by falling past the jump word.
          cb[-1] = cb[0];
          DOJUMP(ScriptGetSBx(*pc));
        }
        pc++;
        continue;
      }
      case kOpSetList: {
        int n = ScriptGetB(i);
        int c = ScriptGetC(i);
        // B 0 means that all values up to top are stored, after which top returns to the frame's
        // limit.
        if (n == 0) {
          n = static_cast<int>(L->top - ra) - 1;
          L->top = L->ci->top;
        }
        if (c == 0) {
          // C 0 means the block number is held in the whole next word, which must be skipped as
          // data.
          c = static_cast<int>(*pc++);
        }
        if (!ra->IsTable()) {
          L->savedPc = pc;
          ScriptRunError(L, "invalid list store");
        }
        auto* h = static_cast<ScriptTable*>(ra->Object());
        // Values come in blocks of 50: block 3 with 10 values ends at index 110. The wide type
        // allows the range test before the result is narrowed to int.
        long long lastIndex = static_cast<long long>(c - 1) * 50 + n;
        if (lastIndex > 2147483647LL) {
          L->savedPc = pc;
          ScriptRunError(L, "table overflow");
        }
        int last = static_cast<int>(lastIndex);
        L->savedPc = pc;
        // Grows the array part once to its final size, before the loop fills it from the last
        // index down.
        if (last > h->arraySize) {
          ScriptTableResizeArray(L, h, last);
        }
        for (; n > 0; n--) {
          ScriptValue* val = ra + n;
          *ScriptTableSetInt(L, h, last--) = *val;
          ScriptBarrierTable(L, h, *val);
        }
        continue;
      }
      case kOpClose:
        ScriptCloseUpvalues(L, ra);
        continue;
      case kOpClosure: {
        ScriptProto* p = cl->proto->protos[ScriptGetBx(i)];
        int nup = p->upvalueCount;
        L->savedPc = pc;
        ScriptClosure* ncl = ScriptClosureNewLua(L, nup, cl->env, p);
        // The words after this instruction describe one upvalue each and are not executed, so pc
        // moves along with j. A kOpGetUpval word shares an upvalue of the enclosing function; any
        // other captures a register of the current frame.
        for (int j = 0; j < nup; j++, pc++) {
          if (ScriptGetOpcode(*pc) == kOpGetUpval) {
            ncl->LuaUpvalues()[j] = cl->LuaUpvalues()[ScriptGetB(*pc)];
          } else {
            ncl->LuaUpvalues()[j] = ScriptFindUpvalue(L, base + ScriptGetB(*pc));
          }
        }
        // The closure must be in its register before the collector check, for the same reason as a
        // new table.
        base[ScriptGetA(i)].SetObject(ncl, kScriptTagFunction);
        PROTECT(ScriptCheckGc(L));
        continue;
      }
      case kOpVararg: {
        int b = ScriptGetB(i) - 1;
        ScriptCallInfo* ci = L->ci;
        // Counts the extra arguments that AdjustVarargs left below base. In its example base is 4
        // slots above the function, and 4 - 2 - 1 gives 1.
        int n = static_cast<int>(base - ci->func) - cl->proto->paramCount - 1;
        if (b == -1) {
          // Taking all extras may need more room than the frame has, so the stack is checked and
          // ra computed again. top then marks the end of the values for the next instruction.
          PROTECT(ScriptCheckStack(L, n));
          ra = base + ScriptGetA(i);
          b = n;
          L->top = ra + n;
        }
        for (int j = 0; j < b; j++) {
          if (j < n) {
            // j - n is negative, so this reads the extras just below base in their original order.
            ra[j] = base[j - n];
          } else {
            ra[j].SetNil();
          }
        }
        continue;
      }
      case kOpV3Dot: {
        const ScriptValue* rb = base + ScriptGetB(i);
        // An inline path for operands of the right type, as in the two opcodes that follow.
        // Otherwise VectorOp repeats the type checks and raises the error.
        if (ra->tag == kScriptTagVector3 && rb->tag == kScriptTagVector3) {
          base[ScriptGetC(i)].SetNumber(ra->v[0] * rb->v[0] + ra->v[1] * rb->v[1] + ra->v[2] * rb->v[2]);
          continue;
        }
        PROTECT(VectorOp(L, base, pc, i));
        continue;
      }
      case kOpV3Cross: {
        const ScriptValue* rb = base + ScriptGetB(i);
        if (ra->tag == kScriptTagVector3 && rb->tag == kScriptTagVector3) {
          float x = ra->v[1] * rb->v[2] - ra->v[2] * rb->v[1];
          float y = ra->v[2] * rb->v[0] - ra->v[0] * rb->v[2];
          float z = ra->v[0] * rb->v[1] - ra->v[1] * rb->v[0];
          base[ScriptGetC(i)].SetVector3(x, y, z);
          continue;
        }
        PROTECT(VectorOp(L, base, pc, i));
        continue;
      }
      case kOpV2ScalarProd: {
        const ScriptValue* rb = base + ScriptGetB(i);
        if (ra->tag == kScriptTagVector2 && rb->tag == kScriptTagVector2) {
          base[ScriptGetC(i)].SetNumber(ra->v[0] * rb->v[0] + ra->v[1] * rb->v[1]);
          continue;
        }
        PROTECT(VectorOp(L, base, pc, i));
        continue;
      }
      default: {
        bool twoWords = false;
        PROTECT(twoWords = VectorOp(L, base, pc, i));
        // Only kOpV3RotateAround and kOpV3Set report a second word. Without this step it would be
        // run as an instruction.
        if (twoWords) {
          pc++;
        }
        continue;
      }
    }
#undef RB
#undef RKB
#undef RKC
#undef PROTECT
#undef DOJUMP
  }
}
