/*
 * Interns the strings of a script state and formats its messages. The bytes are hashed, the chain
 * for that hash is searched, and only a miss allocates an object, links it and perhaps doubles the
 * table. Formatting gathers its pieces in the global work buffer, which is kept between calls, and
 * ends in the same interning step. Slots come from masking the hash, so the table size must be a
 * nonzero power of two before the first lookup.
 */
#include "engine/script/script_string.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/script/script_number.h"
#include "engine/script/script_state.h"

uint32_t ScriptStringHash(const char* bytes, size_t length) {
  uint32_t h = static_cast<uint32_t>(length);
  // The step bounds the cost for long strings: up to 31 bytes every byte counts, while 100 bytes
  // give step 4 and 25 rounds. Strings that differ only in skipped bytes share a hash, so a match
  // still needs the byte comparison.
  size_t step = (length >> 5) + 1;
  for (size_t l = length; l >= step; l -= step) {
    h = h ^ ((h << 5) + (h >> 2) + static_cast<unsigned char>(bytes[l - 1]));
  }
  return h;
}

void ScriptStringResize(ScriptState* L, int newSize) {
  ScriptGlobal* g = L->global;
  // The caller gets no sign that the resize was skipped; the table stays usable at its old size,
  // with longer chains.
  if (g->phase == kScriptGcSweepStrings) {
    return;
  }
  ScriptStringTable& table = g->strings;
  int oldSize = table.size;
  if (newSize > oldSize) {
    table.slots = static_cast<ScriptObject**>(ScriptReallocArray(L, table.slots, static_cast<size_t>(oldSize),
                                                                 static_cast<size_t>(newSize), sizeof(ScriptObject*)));
    for (int i = oldSize; i < newSize; ++i) {
      table.slots[i] = nullptr;
    }
  }
  // Re-link every chain into its slot of the new size; nodes of slot i land
  // in slot i or i + oldSize when growing, in an already re-linked slot when
  // shrinking.
  uint32_t mask = static_cast<uint32_t>(newSize - 1);
  for (int i = 0; i < oldSize; ++i) {
    ScriptObject* o = table.slots[i];
    table.slots[i] = nullptr;
    while (o != nullptr) {
      ScriptObject* next = o->next;
      uint32_t slot = static_cast<ScriptString*>(o)->hash & mask;
      o->next = table.slots[slot];
      table.slots[slot] = o;
      o = next;
    }
  }
  // The array is cut only now, since the loop above still reads the upper slots.
  if (newSize < oldSize) {
    table.slots = static_cast<ScriptObject**>(ScriptReallocArray(L, table.slots, static_cast<size_t>(oldSize),
                                                                 static_cast<size_t>(newSize), sizeof(ScriptObject*)));
  }
  table.size = newSize;
}

ScriptString* ScriptStringNew(ScriptState* L, const char* bytes, size_t length) {
  ScriptGlobal* g = L->global;
  uint32_t h = ScriptStringHash(bytes, length);
  ScriptStringTable& table = g->strings;
  for (ScriptObject* o = table.slots[h & static_cast<uint32_t>(table.size - 1)]; o != nullptr; o = o->next) {
    ScriptString* s = static_cast<ScriptString*>(o);
    if (s->length == length && std::memcmp(bytes, s->Text(), length) == 0) {
      // Dead but not yet swept: it lives again.
      uint8_t otherWhite = static_cast<uint8_t>(g->currentWhite ^ kScriptMarkWhites);
      // An object with the other white is flipped to the current one; otherwise the sweep could
      // free it while the caller holds it.
      if ((s->marked & otherWhite & kScriptMarkWhites) != 0) {
        s->marked ^= kScriptMarkWhites;
      }
      return s;
    }
  }
  if (length + 1 > (static_cast<size_t>(-1) - sizeof(ScriptString))) {
    ScriptRunError(L, "memory allocation error: block too big");
  }
  auto* s = static_cast<ScriptString*>(ScriptAllocate(L, sizeof(ScriptString) + length + 1));
  s->tag = kScriptTagString;
  s->marked = g->currentWhite;
  s->reserved = 0;
  s->hash = h;
  s->length = length;
  std::memcpy(s->Bytes(), bytes, length);
  s->Bytes()[length] = '\0';
  ScriptObject*& slot = table.slots[h & static_cast<uint32_t>(table.size - 1)];
  s->next = slot;
  slot = s;
  table.count++;
  // Doubling starts when strings outnumber slots: the 129th string in 128 slots gives 256. The new
  // string is already linked and moves with the others. The bound ends the doubling at 2^30,
  // before the int size could overflow.
  if (table.count > static_cast<uint32_t>(table.size) && table.size <= (1 << 30) - 2) {
    ScriptStringResize(L, table.size * 2);
  }
  return s;
}

ScriptString* ScriptStringNew(ScriptState* L, const char* text) { return ScriptStringNew(L, text, std::strlen(text)); }

namespace {

// Appends bytes to the state's work buffer.
void BufferAppend(ScriptState* L, size_t* used, const char* bytes, size_t n) {
  if (n == 0) {
    return;  // the buffer may not exist yet
  }
  ScriptGlobal* g = L->global;
  if (*used + n > g->bufferSize) {
    // Capacity starts at 64 and doubles: with no buffer yet, 200 bytes give 64, 128, 256.
    size_t size = g->bufferSize < 64 ? 64 : g->bufferSize;
    while (size < *used + n) {
      size *= 2;
    }
    g->buffer = static_cast<char*>(ScriptRealloc(L, g->buffer, g->bufferSize, size));
    // Recorded only after the reallocation returned, so a raised memory error leaves buffer and
    // size matching.
    g->bufferSize = size;
  }
  std::memcpy(g->buffer + *used, bytes, n);
  *used += n;
}

}  // namespace

ScriptString* ScriptStringFormatV(ScriptState* L, const char* format, va_list args) {
  size_t used = 0;
  const char* p = format;
  for (;;) {
    const char* e = std::strchr(p, '%');
    if (e == nullptr) {
      BufferAppend(L, &used, p, std::strlen(p));
      break;
    }
    BufferAppend(L, &used, p, static_cast<size_t>(e - p));
    char text[kScriptNumberTextSize + 16];
    switch (e[1]) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) {
          s = "(null)";
        }
        BufferAppend(L, &used, s, std::strlen(s));
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        BufferAppend(L, &used, &c, 1);
        break;
      }
      case 'd': {
        int n = std::snprintf(text, sizeof text, "%d", va_arg(args, int));
        BufferAppend(L, &used, text, static_cast<size_t>(n));
        break;
      }
      case 'f': {
        size_t n = ScriptNumberToText(static_cast<float>(va_arg(args, double)), text);
        BufferAppend(L, &used, text, n);
        break;
      }
      case 'p': {
        int n = std::snprintf(text, sizeof text, "%p", va_arg(args, void*));
        BufferAppend(L, &used, text, static_cast<size_t>(n));
        break;
      }
      case '%':
        BufferAppend(L, &used, "%", 1);
        break;
      default:
        // An unknown directive is copied as it stands.
        BufferAppend(L, &used, e, e[1] != '\0' ? 2 : 1);
        break;
    }
    // The default case has copied a lone percent sign at the end; stepping two characters on would
    // pass the terminator.
    if (e[1] == '\0') {
      break;
    }
    p = e + 2;
  }
  // Without a buffer, used is 0 and no byte of the fallback is read. The string holds its own
  // copy, so the buffer can be reused at once.
  return ScriptStringNew(L, L->global->buffer != nullptr ? L->global->buffer : "", used);
}

ScriptString* ScriptStringFormat(ScriptState* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptString* s = ScriptStringFormatV(L, format, args);
  va_end(args);
  return s;
}
