// ScriptUndump: reads a precompiled chunk (the escape byte 0x1B, ten free
// header bytes, then the main function record with 4-byte alignment of every
// int and float, counted from the chunk's first byte) into a prototype and
// checks that the interpreter can run it safely. Used by the thread running
// the state while the loader holds the collector off. A chunk that ends
// early, is malformed or holds code the interpreter could not run safely
// raises a syntax error "%s: %s in precompiled chunk" (report name, reason);
// nothing is read beyond the bytes the reader hands over.
#pragma once

#include <cstddef>

struct ScriptProto;
struct ScriptState;
struct ScriptStream;

// Reads the chunk whose first piece is already in z (z->p, z->n) and returns
// its main prototype, anchored nowhere: the caller wraps it at once.
ScriptProto* ScriptUndump(ScriptState* L, ScriptStream* z, const char* chunkName);

// Checks one prototype's code against its register count, constant,
// prototype and upvalue tables (nested prototypes are checked on their own).
// Returns null when the code is safe, else a short reason.
const char* ScriptVerifyProto(const ScriptProto* p);
