// ScriptGc: the incremental mark-and-sweep collector: tri-colour marking with
// two whites over eight root lists and eight gray lists taken in lock step,
// weak tables, `__gc` finalisers of full userdata, the pause / step
// multiplier pacing, a cycle count, the write barriers, and two separate
// guards: the stop bit (set by the C API and while a chunk loads) and the
// running flag (set while a step or full collection runs), either of which
// makes a step or full collection return at once. Runs on the thread that
// runs the state, inside its allocations; not a lock.
#pragma once

#include <cstddef>

#include "engine/script/script_state.h"
#include "engine/script/script_table.h"

// Work units of the steps.
constexpr int kScriptGcSweepMax = 40;   // passes / slots per sweep step
constexpr int kScriptGcSweepCost = 40;  // per examined object
constexpr int kScriptGcStringSweepCost = 1600;
constexpr int kScriptGcFinaliseCost = 400;
constexpr size_t kScriptGcStepSize = 1024;

// One collector step when the bytes in use reached the threshold.
void ScriptGcStep(ScriptState* L);
// A full collection (nothing when stopped or already running).
void ScriptGcFull(ScriptState* L);
inline void ScriptCheckGc(ScriptState* L) {
  if (L->global->totalBytes >= L->global->threshold) {
    ScriptGcStep(L);
  }
}
// The memory limit stored for a requested one when the bytes in use (after
// a full collection) exceed it: the smallest multiple of 1024 above them.
inline size_t ScriptMemoryLimitAbove(size_t requested, size_t inUse) {
  if (requested != 0 && requested < inUse) {
    return (inUse + 1024) & ~static_cast<size_t>(1023);
  }
  return requested;
}
// Threshold after a cycle: (estimate / 100) * pause.
void ScriptGcSetThreshold(ScriptGlobal* g);

// Moves unreachable (or, with `all`, every) userdata with `__gc` to the
// finalise list; returns their size.
size_t ScriptSeparateUserdata(ScriptState* L, bool all);
// Calls the finaliser of the first userdata waiting for it.
void ScriptCallFinaliser(ScriptState* L);

// Write barriers: a white object stored into a black one.
void ScriptBarrierForward(ScriptState* L, ScriptObject* black, ScriptObject* white);
void ScriptBarrierBack(ScriptState* L, ScriptTable* t);
// Links a closed upvalue into the root lists, keeping the colours right.
void ScriptLinkUpvalue(ScriptState* L, ScriptUpval* uv);
// Marks an object at once (used for upvalues opened while propagating).
void ScriptGcMarkObject(ScriptGlobal* g, ScriptObject* o);

inline bool ScriptValueIsWhite(const ScriptValue& v) { return v.IsCollectable() && ScriptIsWhite(v.Object()); }

inline void ScriptBarrier(ScriptState* L, ScriptObject* p, const ScriptValue& v) {
  if (ScriptValueIsWhite(v) && ScriptIsBlack(p)) {
    ScriptBarrierForward(L, p, v.Object());
  }
}
inline void ScriptBarrierTable(ScriptState* L, ScriptTable* t, const ScriptValue& v) {
  if (ScriptValueIsWhite(v) && ScriptIsBlack(t)) {
    ScriptBarrierBack(L, t);
  }
}
inline void ScriptObjectBarrier(ScriptState* L, ScriptObject* p, ScriptObject* o) {
  if (ScriptIsWhite(o) && ScriptIsBlack(p)) {
    ScriptBarrierForward(L, p, o);
  }
}
inline void ScriptObjectBarrierTable(ScriptState* L, ScriptTable* t, ScriptObject* o) {
  if (ScriptIsWhite(o) && ScriptIsBlack(t)) {
    ScriptBarrierBack(L, t);
  }
}
