// Lexes arbitrary text to the end or to its first syntax error, under a
// 16 MB allocation cap: nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/script/script_lexer.h"
#include "engine/script/script_state.h"
#include "src/core/platform/engine_assert.h"

namespace {

struct Budget {
  size_t used = 0;
};

// The budget counts live bytes: growing a 40-byte block to 60 with 100 in use leaves 120. A
// refusal returns null and leaves both the old block and the count as they were.
void* CappedAlloc(ScriptState*, void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  if (newSize == 0) {
    std::free(block);
    // With a null block, oldSize does not describe memory that was counted, so nothing is taken
    // off.
    budget->used -= block != nullptr ? oldSize : 0;
    return nullptr;
  }
  size_t old = block != nullptr ? oldSize : 0;
  if (budget->used - old + newSize > (16u << 20)) {
    return nullptr;
  }
  void* result = std::realloc(block, newSize);
  if (result != nullptr) {
    budget->used = budget->used - old + newSize;
  }
  return result;
}

struct Input {
  const uint8_t* data;
  size_t size;
};

// Sixteen bytes arrive as pieces of 7, 7 and 2; the next call gives size 0 and null, which ends
// the stream.
const char* ReadInput(ScriptState*, void* ud, size_t* size) {
  auto* input = static_cast<Input*>(ud);
  // Hand the text over in pieces of up to 7 bytes so pieces break tokens.
  size_t n = input->size < 7 ? input->size : 7;
  const char* piece = reinterpret_cast<const char*>(input->data);
  input->data += n;
  input->size -= n;
  *size = n;
  return n != 0 ? piece : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Budget budget;
  ScriptState* L = ScriptStateNew(&CappedAlloc, &budget);
  if (L == nullptr) {
    return 0;
  }
  Input input{data, size};
  ScriptStream stream;
  stream.reader = &ReadInput;
  stream.data = &input;
  // The protected call passes one pointer and its lambda captures nothing, so everything it needs
  // travels in here.
  struct Run {
    ScriptLexer ls;
    ScriptStream* stream;
    size_t size;
  } run;
  run.stream = &stream;
  run.size = size;
  ScriptRunProtected(
      L,
      [](ScriptState* L1, void* ud) {
        auto* r = static_cast<Run*>(ud);
        ScriptLexerSetInput(L1, &r->ls, r->stream, ScriptStringNew(L1, "=fuzz"));
        int tokens = 0;
        do {
          ScriptLexerNext(&r->ls);
          // Each token but the end marker must use up at least one byte, so "a=1" may give at most
          // 4 tokens; more means the lexer is stuck.
          ENGINE_ASSERT(++tokens <= static_cast<int>(r->size) + 1);
        } while (r->ls.token.type != kTokEos);
      },
      &run);
  // ScriptStringNew runs before the lexer is set up, so if it raises an error the lexer still
  // lacks the state that freeing needs.
  run.ls.L = L;
  ScriptLexerFree(&run.ls);
  ScriptStateClose(L);
  ENGINE_ASSERT(budget.used == 0);
  return 0;
}
