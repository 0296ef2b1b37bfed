/*
 * Incremental mark-and-sweep collector with two alternating whites, plus finalisers for userdata.
 * SingleStep drives the phases in order: pause, propagate (ending in the indivisible Atomic),
 * sweep strings, sweep objects, finalise. ScriptGcStep runs as many of these as its budget allows,
 * while ScriptGcFull runs a whole cycle. Between steps scripts keep changing the heap, so the
 * barriers must report stores into black objects or reachable objects would be freed. All progress
 * is kept in ScriptGlobal: phase, gray lists, sweep cursors, estimate and threshold.
 */
#include "engine/script/script_gc.h"

#include <cstring>

#include "engine/script/script_function.h"
#include "engine/script/script_string.h"
#include "engine/script/script_userdata.h"
#include "engine/script/script_vm.h"
#include "src/core/platform/engine_assert.h"

namespace {

// XOR with the mask of both whites leaves the one currentWhite lacks. Once Atomic has flipped
// currentWhite, that is the colour of objects the mark never reached.
uint8_t OtherWhite(const ScriptGlobal* g) { return static_cast<uint8_t>(g->currentWhite ^ kScriptMarkWhites); }

// Meaningful while sweeping, after the flip. Fixed objects survive whatever their colour.
bool IsDead(const ScriptGlobal* g, const ScriptObject* o) {
  return (o->marked & OtherWhite(g) & kScriptMarkWhites) != 0 && (o->marked & kScriptMarkFixed) == 0;
}

// Replaces only the colour bits, so the fixed, finalised and weak flags survive.
void MakeWhite(const ScriptGlobal* g, ScriptObject* o) {
  o->marked = static_cast<uint8_t>((o->marked & ~(kScriptMarkWhites | kScriptMarkBlack)) | g->currentWhite);
}

// Gray has no bit of its own: it is the state with neither white nor black set.
void WhiteToGray(ScriptObject* o) { o->marked &= static_cast<uint8_t>(~kScriptMarkWhites); }
void GrayToBlack(ScriptObject* o) { o->marked |= kScriptMarkBlack; }
void BlackToGray(ScriptObject* o) { o->marked &= static_cast<uint8_t>(~kScriptMarkBlack); }

// Returns the address of the link so that callers can both follow and rewrite it. The gray lists,
// grayAgain and weak all share this one field, so an object may be on only one of them at a time.
ScriptObject** GrayLink(ScriptObject* o) {
  switch (o->tag) {
    case kScriptTagTable:
      return &static_cast<ScriptTable*>(o)->grayList;
    case kScriptTagFunction:
      return &static_cast<ScriptClosure*>(o)->grayList;
    case kScriptTagThread:
      return &static_cast<ScriptState*>(o)->grayList;
    case kScriptTagProto:
      return &static_cast<ScriptProto*>(o)->grayList;
    default:
      ENGINE_ASSERT(!"object kind without a gray link");
      return nullptr;
  }
}

// Spreads objects over the gray lists in turn, so that PropagatePass finds several heads to take
// at once.
void PushGray(ScriptGlobal* g, ScriptObject* o) {
  *GrayLink(o) = g->gray[g->nextGray];
  g->gray[g->nextGray] = o;
  g->nextGray = (g->nextGray + 1) % kScriptGrayLists;
}

void ReallyMarkObject(ScriptGlobal* g, ScriptObject* o);

// The white test ends cycles: an object already marked is not visited again.
void MarkValue(ScriptGlobal* g, const ScriptValue& v) {
  if (v.IsCollectable() && ScriptIsWhite(v.Object())) {
    ReallyMarkObject(g, v.Object());
  }
}

void MarkObject(ScriptGlobal* g, ScriptObject* o) {
  if (o != nullptr && ScriptIsWhite(o)) {
    ReallyMarkObject(g, o);
  }
}

// Expects a white object. Strings, userdata and upvalues are dealt with at once; kinds with many
// references are queued, which keeps recursion shallow however deep the data is.
void ReallyMarkObject(ScriptGlobal* g, ScriptObject* o) {
  WhiteToGray(o);
  switch (o->tag) {
    case kScriptTagString:
      return;
    case kScriptTagUserdata: {
      auto* u = static_cast<ScriptUserdata*>(o);
      GrayToBlack(o);
      MarkObject(g, u->metatable);
      MarkObject(g, u->env);
      return;
    }
    case kScriptTagUpval: {
      auto* uv = static_cast<ScriptUpval*>(o);
      MarkValue(g, *uv->v);
      if (uv->v == &uv->value) {
        GrayToBlack(o);  // closed; open upvalues stay gray
      }
      return;
    }
    default:
      PushGray(g, o);
      return;
  }
}

void MarkMetatables(ScriptGlobal* g) {
  for (ScriptTable* mt : g->metatables) {
    MarkObject(g, mt);
  }
}

// Drops leftovers of the previous cycle and marks the roots. The running thread may be a different
// one from the main thread, and Atomic marks it later.
void MarkRoot(ScriptState* L) {
  ScriptGlobal* g = L->global;
  for (ScriptObject*& list : g->gray) {
    list = nullptr;
  }
  g->grayAgain = nullptr;
  g->weak = nullptr;
  MarkObject(g, g->mainThread);
  MarkValue(g, g->mainThread->globals);
  MarkValue(g, g->registry);
  MarkMetatables(g);
  g->phase = kScriptGcPropagate;
}

// Returns true when the table is weak (it then stays gray).
bool TraverseTable(ScriptGlobal* g, ScriptTable* h) {
  bool weakKey = false;
  bool weakValue = false;
  if (h->metatable != nullptr) {
    MarkObject(g, h->metatable);
    const ScriptValue* mode = ScriptTableGetString(h->metatable, g->eventNames[kEventMode]);
    if (mode->IsString()) {
      const char* text = static_cast<ScriptString*>(mode->Object())->Text();
      weakKey = std::strchr(text, 'k') != nullptr;
      weakValue = std::strchr(text, 'v') != nullptr;
      if (weakKey || weakValue) {
        h->marked &= static_cast<uint8_t>(~(kScriptMarkWeakKey | kScriptMarkWeakValue));
        h->marked |= static_cast<uint8_t>((weakKey ? kScriptMarkWeakKey : 0) | (weakValue ? kScriptMarkWeakValue : 0));
        // The link is free for reuse because the table has already left its gray list.
        h->grayList = g->weak;
        g->weak = h;
      }
    }
  }
  if (weakKey && weakValue) {
    return true;
  }
  if (!weakValue) {
    for (int i = h->arraySize - 1; i >= 0; --i) {
      MarkValue(g, h->array[i]);
    }
  }
  if (!ScriptTableHasEmptyNode(h)) {
    for (int i = h->NodeCount() - 1; i >= 0; --i) {
      ScriptNode* n = &h->node[i];
      // The node stays in place with its key only tagged dead, so the rest of the hash part is
      // undisturbed.
      if (n->value.IsNil()) {
        if (n->key.IsCollectable()) {
          n->key.tag = kScriptTagDeadKey;  // the key may be collected now
        }
      } else {
        // In a table with weak keys the values are still marked, so a value that refers to its own
        // key keeps the entry alive.
        if (!weakKey) {
          MarkValue(g, n->key);
        }
        if (!weakValue) {
          MarkValue(g, n->value);
        }
      }
    }
  }
  return weakKey || weakValue;
}

void TraverseProto(ScriptGlobal* g, ScriptProto* f) {
  MarkObject(g, f->source);
  for (int i = 0; i < f->sizeConstants; ++i) {
    MarkValue(g, f->constants[i]);
  }
  for (int i = 0; i < f->sizeUpvalueNames; ++i) {
    MarkObject(g, f->upvalueNames[i]);
  }
  for (int i = 0; i < f->sizeProtos; ++i) {
    MarkObject(g, f->protos[i]);
  }
  for (int i = 0; i < f->sizeLocals; ++i) {
    MarkObject(g, f->locals[i].name);
  }
  for (int i = 0; i < f->sizeLineSources; ++i) {
    MarkObject(g, f->lineSources[i]);
  }
}

void TraverseClosure(ScriptGlobal* g, ScriptClosure* cl) {
  MarkObject(g, cl->env);
  if (cl->isC) {
    for (int i = 0; i < cl->upvalueCount; ++i) {
      MarkValue(g, cl->CUpvalues()[i]);
    }
  } else {
    MarkObject(g, cl->proto);
    for (int i = 0; i < cl->upvalueCount; ++i) {
      MarkObject(g, cl->LuaUpvalues()[i]);
    }
  }
}

// Halves an array that is less than a quarter used, once per visit: with 1000 stack slots and 200
// in use, 800 < 1000 gives 500, provided the minimum size allows it.
void CheckStackSizes(ScriptState* L, ScriptValue* max) {
  int ciUsed = static_cast<int>(L->ci - L->baseCi);
  int stackUsed = static_cast<int>(max - L->stack);
  if (L->sizeCi > kScriptMaxCalls) {
    return;  // handling an overflow
  }
  if (4 * ciUsed < L->sizeCi && 2 * kScriptBasicCallInfos < L->sizeCi) {
    ScriptReallocCallInfo(L, L->sizeCi / 2);
  }
  if (4 * stackUsed < L->stackSize && 2 * (kScriptBasicStackSize + kScriptExtraStack) < L->stackSize) {
    ScriptReallocStack(L, L->stackSize / 2);
  }
}

void TraverseStack(ScriptGlobal* g, ScriptState* L1) {
  MarkValue(g, L1->globals);
  ScriptValue* limit = L1->top;
  for (ScriptCallInfo* ci = L1->baseCi; ci <= L1->ci; ci++) {
    if (limit < ci->top) {
      limit = ci->top;
    }
  }
  // Slots up to top are marked; those above, up to the highest frame limit, are set to nil.
  // Otherwise stale pointers there could be followed by a later mark after their objects were
  // freed.
  ScriptValue* o = L1->stack;
  for (; o < L1->top; o++) {
    MarkValue(g, *o);
  }
  for (; o <= limit; o++) {
    o->SetNil();
  }
  // Comes last because it may move the stack, which would invalidate o and limit.
  CheckStackSizes(L1, limit);
}

// Counts work in fixed weights, not actual sizes. A table with 10 array items and 4 nodes costs 32
// + 160 + 144 = 336.
size_t TraverseCost(ScriptObject* o) {
  switch (o->tag) {
    case kScriptTagTable: {
      auto* h = static_cast<ScriptTable*>(o);
      size_t nodes = ScriptTableHasEmptyNode(h) ? 0 : static_cast<size_t>(h->NodeCount());
      return 32 + 16 * static_cast<size_t>(h->arraySize) + 36 * nodes;
    }
    case kScriptTagFunction: {
      auto* cl = static_cast<ScriptClosure*>(o);
      return cl->isC ? 24 + 16 * static_cast<size_t>(cl->upvalueCount) : 20 + 4 * static_cast<size_t>(cl->upvalueCount);
    }
    case kScriptTagThread: {
      auto* th = static_cast<ScriptState*>(o);
      return 128 + 16 * static_cast<size_t>(th->stackSize) + 24 * static_cast<size_t>(th->sizeCi);
    }
    default: {
      auto* p = static_cast<ScriptProto*>(o);
      return 84 + 4 * static_cast<size_t>(p->sizeCode + p->sizeProtos + p->sizeLineInfo + p->sizeUpvalueNames) +
             16 * static_cast<size_t>(p->sizeConstants) + 12 * static_cast<size_t>(p->sizeLocals);
    }
  }
}

// Traverses one gray object; the caller has unlinked it.
void Traverse(ScriptGlobal* g, ScriptObject* o) {
  GrayToBlack(o);
  switch (o->tag) {
    case kScriptTagTable:
      if (TraverseTable(g, static_cast<ScriptTable*>(o))) {
        BlackToGray(o);  // weak tables stay gray
      }
      break;
    case kScriptTagFunction:
      TraverseClosure(g, static_cast<ScriptClosure*>(o));
      break;
    case kScriptTagThread: {
      auto* th = static_cast<ScriptState*>(o);
      // A thread never stays black. It waits on grayAgain so that Atomic scans its stack once
      // more, after scripts have stopped changing it.
      th->grayList = g->grayAgain;
      g->grayAgain = o;
      BlackToGray(o);
      TraverseStack(g, th);
      break;
    }
    case kScriptTagProto:
      TraverseProto(g, static_cast<ScriptProto*>(o));
      break;
    default:
      ENGINE_ASSERT(!"cannot traverse this object kind");
  }
}

bool GrayEmpty(const ScriptGlobal* g) {
  for (ScriptObject* list : g->gray) {
    if (list != nullptr) {
      return false;
    }
  }
  return true;
}

// One pass: the head of each non-empty gray list.
size_t PropagatePass(ScriptGlobal* g) {
  // All heads are unlinked before any is traversed, because traversal pushes new objects onto the
  // same lists and may reuse the link of the object it handles.
  ScriptObject* taken[kScriptGrayLists];
  int count = 0;
  for (ScriptObject*& list : g->gray) {
    if (list != nullptr) {
      ScriptObject* o = list;
      list = *GrayLink(o);
      taken[count++] = o;
    }
  }
  size_t cost = 0;
  for (int i = 0; i < count; ++i) {
    // Measured before traversal, which may shrink a thread's stack.
    cost += TraverseCost(taken[i]);
    Traverse(g, taken[i]);
  }
  return cost;
}

size_t PropagateAll(ScriptGlobal* g) {
  size_t cost = 0;
  while (!GrayEmpty(g)) {
    cost += PropagatePass(g);
  }
  return cost;
}

// Moves a gclist-linked list onto the gray lists.
void MoveToGray(ScriptGlobal* g, ScriptObject* list) {
  while (list != nullptr) {
    // Read first, since PushGray overwrites the link.
    ScriptObject* next = *GrayLink(list);
    PushGray(g, list);
    list = next;
  }
}

// A marked open upvalue stays gray, and its stack slot may have changed since. Its thread may be
// unreachable and never scanned again, so the current value is marked here.
void RemarkUpvalues(ScriptGlobal* g) {
  for (ScriptUpval* uv = g->openUpvals.nextOpen; uv != &g->openUpvals; uv = uv->nextOpen) {
    if (ScriptIsGray(uv)) {
      MarkValue(g, *uv->v);
    }
  }
}

// Keeps userdata awaiting finalisers alive, with all they refer to. finalise points at the last
// element, so the walk starts at the one after it. An entry may still carry a colour from an
// earlier cycle, hence the whitening before the mark.
void MarkFinaliseList(ScriptGlobal* g) {
  ScriptObject* last = g->finalise;
  if (last == nullptr) {
    return;
  }
  ScriptObject* u = last;
  do {
    u = u->next;
    MakeWhite(g, u);
    ReallyMarkObject(g, u);
  } while (u != last);
}

bool IsCleared(const ScriptValue& v, bool isKey) {
  if (!v.IsCollectable()) {
    return false;
  }
  if (v.IsString()) {
    // The entry will stay, so a string reached only through a weak table must be marked here or
    // the sweep would free it.
    WhiteToGray(v.Object());  // strings are values, never weak
    return false;
  }
  ScriptObject* o = v.Object();
  // Userdata due for finalising vanish as values at once but remain as keys, so a finaliser can
  // still look up data stored under its object.
  return ScriptIsWhite(o) || (v.tag == kScriptTagUserdata && !isKey && (o->marked & kScriptMarkFinalised) != 0);
}

void ClearWeakTables(ScriptObject* list) {
  while (list != nullptr) {
    auto* h = static_cast<ScriptTable*>(list);
    if ((h->marked & kScriptMarkWeakValue) != 0) {
      for (int i = h->arraySize - 1; i >= 0; --i) {
        if (IsCleared(h->array[i], false)) {
          h->array[i].SetNil();
        }
      }
    }
    if (!ScriptTableHasEmptyNode(h)) {
      for (int i = h->NodeCount() - 1; i >= 0; --i) {
        ScriptNode* n = &h->node[i];
        if (!n->value.IsNil() && (IsCleared(n->key, true) || IsCleared(n->value, false))) {
          n->value.SetNil();
          if (n->key.IsCollectable()) {
            n->key.tag = kScriptTagDeadKey;
          }
        }
      }
    }
    list = h->grayList;
  }
}

void StartSweep(ScriptGlobal* g) {
  g->stringSweep = 0;
  for (int i = 0; i < kScriptRootLists; ++i) {
    // Each cursor is the address of a link, not of an object, so removing an element needs no
    // pointer to the one before it.
    g->sweepCursors[i] = &g->roots[i];
  }
  g->activeCursors = kScriptRootLists;
  g->phase = kScriptGcSweepStrings;
}

// Finishes marking in one uninterrupted call; if scripts ran in between, an object could be hidden
// from the mark. Each source of late changes is marked and fully propagated before the next.
size_t Atomic(ScriptState* L) {
  ScriptGlobal* g = L->global;
  RemarkUpvalues(g);
  PropagateAll(g);
  // The weak tables are traversed again, which rebuilds g->weak, so the list handed to
  // ClearWeakTables below is complete.
  ScriptObject* weak = g->weak;
  g->weak = nullptr;
  MoveToGray(g, weak);
  PropagateAll(g);
  // The running thread may not be reachable from the main one, and the basic metatables may have
  // been replaced since MarkRoot.
  MarkObject(g, L);
  MarkMetatables(g);
  PropagateAll(g);
  ScriptObject* again = g->grayAgain;
  g->grayAgain = nullptr;
  MoveToGray(g, again);
  PropagateAll(g);
  // White means unreachable only now that marking is complete. This must also come before
  // ClearWeakTables, which tests the finalised flag set here.
  size_t separated = ScriptSeparateUserdata(L, false);
  MarkFinaliseList(g);
  size_t traversed = PropagateAll(g);
  ClearWeakTables(g->weak);
  // From here on, whatever still has the old white counts as dead.
  g->currentWhite = OtherWhite(g);
  StartSweep(g);
  // Starts the estimate of live memory: 10000 total bytes with 300 separated and 1200 traversed
  // gives 8500. FreeDead lowers it further as the sweep proceeds.
  size_t held = separated + traversed;
  g->estimate = g->totalBytes > held ? g->totalBytes - held : 0;
  return traversed;
}

void FreeDead(ScriptState* L, ScriptObject* o) {
  // The size is taken from the change in totalBytes, so it covers everything the object's release
  // gives back.
  size_t before = L->global->totalBytes;
  ScriptFreeObject(L, o);
  size_t freed = before - L->global->totalBytes;
  ScriptGlobal* g = L->global;
  g->estimate = g->estimate > freed ? g->estimate - freed : 0;
}

// Examines the object at *p: frees it when dead, else whitens it; returns
// the position after it.
ScriptObject** SweepOne(ScriptState* L, ScriptObject** p);

void SweepWholeList(ScriptState* L, ScriptObject** p) {
  while (*p != nullptr) {
    p = SweepOne(L, p);
  }
}

ScriptObject** SweepOne(ScriptState* L, ScriptObject** p) {
  ScriptGlobal* g = L->global;
  ScriptObject* curr = *p;
  // Open upvalues hang on their thread's own list, not on a root list, so they are swept together
  // with the thread.
  if (curr->tag == kScriptTagThread) {
    SweepWholeList(L, &static_cast<ScriptState*>(curr)->openUpval);
  }
  if (!IsDead(g, curr)) {
    MakeWhite(g, curr);
    return &curr->next;
  }
  *p = curr->next;
  // The object is unlinked before it is freed, and p is returned unchanged because it now leads to
  // the successor.
  FreeDead(L, curr);
  return p;
}

void SweepStringsStep(ScriptState* L) {
  ScriptGlobal* g = L->global;
  ScriptObject** chains[kScriptGcSweepMax];
  int count = 0;
  while (count < kScriptGcSweepMax && g->stringSweep < g->strings.size) {
    chains[count++] = &g->strings.slots[g->stringSweep++];
  }
  // Each round takes one string from every chain until a round finds none. Chains of 3 and 1
  // strings need four rounds, the last only to see that both are empty. No chain is left half
  // swept between steps.
  bool any = true;
  while (any) {
    any = false;
    for (int i = 0; i < count; ++i) {
      if (chains[i] != nullptr && *chains[i] != nullptr) {
        chains[i] = SweepOne(L, chains[i]);
        any = true;
      } else {
        chains[i] = nullptr;
      }
    }
  }
  if (g->stringSweep >= g->strings.size) {
    g->phase = kScriptGcSweepObjects;
  }
}

// Runs after the sweep, when dead strings no longer count. With 256 slots and 60 strings, 60 < 64
// halves the table to 128; the shared buffer is halved whenever it exceeds 64 bytes.
void CheckSizes(ScriptState* L) {
  ScriptGlobal* g = L->global;
  if (g->strings.count < static_cast<uint32_t>(g->strings.size / 4) && g->strings.size > 64) {
    ScriptStringResize(L, g->strings.size / 2);
  }
  if (g->bufferSize > 64) {
    size_t newSize = g->bufferSize / 2;
    g->buffer = static_cast<char*>(ScriptRealloc(L, g->buffer, g->bufferSize, newSize));
    g->bufferSize = newSize;
  }
}

size_t SweepObjectsStep(ScriptState* L) {
  ScriptGlobal* g = L->global;
  size_t cost = 0;
  // Each pass advances every unfinished cursor by one object, so a step's work is bounded by the
  // pass limit times the number of root lists.
  for (int pass = 0; pass < kScriptGcSweepMax && g->activeCursors > 0; ++pass) {
    for (int i = 0; i < kScriptRootLists; ++i) {
      ScriptObject** cursor = g->sweepCursors[i];
      if (cursor == nullptr) {
        continue;
      }
      if (*cursor == nullptr) {
        g->sweepCursors[i] = nullptr;
        g->activeCursors--;
        continue;
      }
      g->sweepCursors[i] = SweepOne(L, cursor);
      cost += kScriptGcSweepCost;
    }
  }
  if (g->activeCursors == 0) {
    CheckSizes(L);
    g->phase = kScriptGcFinalise;
  }
  return cost;
}

size_t SingleStep(ScriptState* L) {
  ScriptGlobal* g = L->global;
  switch (g->phase) {
    case kScriptGcPause:
      MarkRoot(L);
      // Zero cost lets the caller go straight on to marking within the same budget.
      return 0;
    case kScriptGcPropagate:
      if (!GrayEmpty(g)) {
        return PropagatePass(g);
      }
      return Atomic(L);
    case kScriptGcSweepStrings:
      SweepStringsStep(L);
      return kScriptGcStringSweepCost;
    case kScriptGcSweepObjects:
      return SweepObjectsStep(L);
    default:
      // The finalise phase runs one finaliser per call, and the cycle ends only when the list is
      // empty.
      if (g->finalise != nullptr) {
        ScriptCallFinaliser(L);
        // Keeps the unsigned estimate from wrapping below zero.
        if (g->estimate > kScriptGcFinaliseCost) {
          g->estimate -= kScriptGcFinaliseCost;
        }
        return kScriptGcFinaliseCost;
      }
      g->cycles++;
      g->debt = 0;
      g->phase = kScriptGcPause;
      return 0;
  }
}

// Clears the running flag on every way out of a step.
struct RunningGuard {
  ScriptGlobal* g;
  explicit RunningGuard(ScriptGlobal* global) : g(global) { g->running = 1; }
  // Being a destructor, this also runs when a finaliser's error unwinds through the step; a flag
  // left set would stop collection for good.
  ~RunningGuard() { g->running = 0; }
};

}  // namespace

// pause is a percentage: an estimate of 1000000 with pause 200 waits until 2000000 bytes. The
// division comes first, so an estimate under 100 gives 0.
void ScriptGcSetThreshold(ScriptGlobal* g) { g->threshold = (g->estimate / 100) * static_cast<size_t>(g->pause); }

void ScriptGcStep(ScriptState* L) {
  ScriptGlobal* g = L->global;
  // Finalisers run script code that may allocate and get back here; the running flag turns such
  // nested calls into no-ops.
  if ((g->busy & 1) != 0 || g->running != 0) {
    return;
  }
  RunningGuard guard(g);
  // Allocation beyond the threshold is remembered as debt, which later steps pay off.
  if (g->totalBytes > g->threshold) {
    g->debt += g->totalBytes - g->threshold;
  }
  if (g->totalBytes < g->estimate) {
    g->estimate = g->totalBytes;
  }
  // A multiplier of 200 gives 2000 units of work; 0 means practically no limit, so the cycle runs
  // to its end. At least one step is made in either case.
  long long budget = g->stepMultiplier == 0 ? 2147483646LL : 10LL * g->stepMultiplier;
  do {
    size_t cost = SingleStep(L);
    if (g->phase == kScriptGcPause) {
      break;
    }
    budget -= static_cast<long long>(cost);
  } while (budget > 0);
  if (g->phase != kScriptGcPause) {
    // While a full step's worth of debt remains, the threshold is set to the present size, leaving
    // no allowance before the next step. Otherwise scripts may allocate another kScriptGcStepSize
    // bytes first.
    if (g->debt > kScriptGcStepSize - 1) {
      g->debt -= kScriptGcStepSize;
      g->threshold = g->totalBytes;
    } else {
      g->threshold = g->totalBytes + kScriptGcStepSize;
    }
  } else {
    ScriptGcSetThreshold(g);
  }
}

void ScriptGcFull(ScriptState* L) {
  ScriptGlobal* g = L->global;
  if ((g->busy & 1) != 0 || g->running != 0) {
    return;
  }
  RunningGuard guard(g);
  // An unfinished mark is abandoned. currentWhite has not been flipped, so the sweep started here
  // finds nothing dead and merely turns every object white for a fresh mark.
  if (g->phase == kScriptGcPause || g->phase == kScriptGcPropagate) {
    for (ScriptObject*& list : g->gray) {
      list = nullptr;
    }
    g->grayAgain = nullptr;
    g->weak = nullptr;
    StartSweep(g);
  }
  while (g->phase != kScriptGcFinalise) {
    SingleStep(L);
  }
  // Leaves the finalise phase without running what is pending. Those userdata stay on the list,
  // Atomic marks them again, and the loop below runs their finalisers.
  MarkRoot(L);
  while (g->phase != kScriptGcPause) {
    SingleStep(L);
  }
  ScriptGcSetThreshold(g);
}

void ScriptGcMarkObject(ScriptGlobal* g, ScriptObject* o) { MarkObject(g, o); }

// Userdata are listed behind the main thread. Moves the unreachable ones with a finaliser, or with
// `all` the reachable ones too, to the finalise list and returns their size in bytes.
size_t ScriptSeparateUserdata(ScriptState* L, bool all) {
  ScriptGlobal* g = L->global;
  size_t dead = 0;
  ScriptObject** p = &g->mainThread->next;
  ScriptObject* curr;
  while ((curr = *p) != nullptr) {
    auto* u = static_cast<ScriptUserdata*>(curr);
    // Objects already flagged are passed over, so a finaliser is not queued twice for the same
    // object.
    if (!(ScriptIsWhite(curr) || all) || (curr->marked & kScriptMarkFinalised) != 0) {
      p = &curr->next;
    } else if (u->metatable == nullptr || ScriptTableGetString(u->metatable, g->eventNames[kEventGc])->IsNil()) {
      // With no finaliser to run, the object stays in this list and is swept like any other.
      curr->marked |= kScriptMarkFinalised;
      p = &curr->next;
    } else {
      dead += sizeof(ScriptUserdata) + u->length;
      curr->marked |= kScriptMarkFinalised;
      *p = curr->next;
      // Append to the circular finalise list (which points at its last element).
      if (g->finalise == nullptr) {
        curr->next = curr;
        g->finalise = curr;
      } else {
        // With A then B queued and finalise at B, adding C links C to A and B to C and moves
        // finalise to C, so finalisers run in the order of separation.
        curr->next = g->finalise->next;
        g->finalise->next = curr;
        g->finalise = curr;
      }
    }
  }
  return dead;
}

// Needs a non-empty finalise list. The oldest entry is the one after finalise.
void ScriptCallFinaliser(ScriptState* L) {
  ScriptGlobal* g = L->global;
  ScriptObject* o = g->finalise->next;
  auto* u = static_cast<ScriptUserdata*>(o);
  if (o == g->finalise) {
    g->finalise = nullptr;
  } else {
    g->finalise->next = o->next;
  }
  // Back into the userdata list behind the main thread.
  o->next = g->mainThread->next;
  g->mainThread->next = o;
  // White again but still flagged as finalised, so a later cycle can free it without a second
  // finaliser call.
  MakeWhite(g, o);
  if (u->metatable == nullptr) {
    return;
  }
  const ScriptValue* tm = ScriptTableGetString(u->metatable, g->eventNames[kEventGc]);
  if (tm->IsNil()) {
    return;
  }
  uint8_t oldAllowHook = L->allowHook;
  size_t oldThreshold = g->threshold;
  L->allowHook = 0;
  // Doubling the limit gives the finaliser room to allocate: at 5000 bytes in use, the threshold
  // becomes 10000.
  g->threshold = 2 * g->totalBytes;
  // Must come before top is used, since growing the stack may move it.
  ScriptCheckStack(L, 2);
  L->top[0] = *tm;
  L->top[1].SetObject(u, kScriptTagUserdata);
  L->top += 2;
  struct Restore {
    ScriptState* L;
    uint8_t allowHook;
    size_t threshold;
    // Restores both settings even when the finaliser raises an error.
    ~Restore() {
      L->allowHook = allowHook;
      L->global->threshold = threshold;
    }
  } restore{L, oldAllowHook, oldThreshold};
  ScriptCall(L, L->top - 2, 0);
}

// For a black object that now refers to a white one. While marking, the new target is marked at
// once; in other phases the owner is whitened, so further stores into it need no barrier.
void ScriptBarrierForward(ScriptState* L, ScriptObject* black, ScriptObject* white) {
  ScriptGlobal* g = L->global;
  if (g->phase == kScriptGcPropagate) {
    ReallyMarkObject(g, white);
  } else {
    MakeWhite(g, black);
  }
}

// Requeues the table itself, so many stores cost one extra traversal in Atomic. The table must be
// black and on no other gray list, because its link is overwritten.
void ScriptBarrierBack(ScriptState* L, ScriptTable* t) {
  ScriptGlobal* g = L->global;
  BlackToGray(t);
  t->grayList = g->grayAgain;
  g->grayAgain = t;
}

void ScriptLinkUpvalue(ScriptState* L, ScriptUpval* uv) {
  ScriptGlobal* g = L->global;
  // Linking sets a new mark, but the colour gained while open decides what follows, so it is saved
  // and put back.
  uint8_t marked = uv->marked;
  ScriptLinkObject(L, uv, kScriptTagUpval);
  uv->marked = marked;
  // A closed upvalue may not stay gray, as no list would bring the collector back to it. While
  // marking it turns black and its value goes through the barrier; otherwise it becomes white, as
  // a swept object would.
  if (ScriptIsGray(uv)) {
    if (g->phase == kScriptGcPropagate) {
      GrayToBlack(uv);
      ScriptBarrier(L, uv, *uv->v);
    } else {
      MakeWhite(g, uv);
    }
  }
}
