// ScriptObject: the header every collectable script object begins with (the
// link in its root list, its type tag and its mark bits), with the mark-bit
// rules the collector and the write barriers share. Objects belong to one
// state and are touched only by the thread running that state.
#pragma once

#include <cstdint>

struct ScriptObject {
  ScriptObject* next;  // next object of the same root list (or string chain)
  uint8_t tag;         // ScriptTag of the object
  uint8_t marked;      // mark bits below
};

// Mark bits.
enum : uint8_t {
  kScriptMarkWhite0 = 1u << 0,
  kScriptMarkWhite1 = 1u << 1,
  kScriptMarkBlack = 1u << 2,
  kScriptMarkFinalised = 1u << 3,  // userdata whose finaliser has been queued
  kScriptMarkWeakKey = 1u << 3,    // tables
  kScriptMarkWeakValue = 1u << 4,  // tables
  kScriptMarkFixed = 1u << 5,      // never collected (reserved words, the memory message)
  kScriptMarkMainThread = 1u << 6,
  kScriptMarkWhites = kScriptMarkWhite0 | kScriptMarkWhite1,
};

inline bool ScriptIsWhite(const ScriptObject* o) { return (o->marked & kScriptMarkWhites) != 0; }
inline bool ScriptIsBlack(const ScriptObject* o) { return (o->marked & kScriptMarkBlack) != 0; }
inline bool ScriptIsGray(const ScriptObject* o) { return !ScriptIsWhite(o) && !ScriptIsBlack(o); }
