// Loads arbitrary bytes as a precompiled chunk (the escape byte is put in
// front when missing), handed over in pieces of 7 bytes so the padding
// crosses pieces; a chunk the loader accepts runs under a count hook that
// stops it after 100,000 instructions and a 16 MB allocation cap, with the
// base, table, string and math libraries (minus printing and file access).
// Seeds: scriptc output of the interpreter's test corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"
#include "fuzz/script_fuzz_budget.h"
#include "src/core/platform/engine_assert.h"

namespace {

using script_fuzz::Budget;
using script_fuzz::CappedAlloc;
using script_fuzz::StopHook;

struct Pieces {
  const std::vector<char>* bytes;
  size_t at = 0;
};

const char* ReadPieces(lua_State*, void* data, size_t* size) {
  auto* p = static_cast<Pieces*>(data);
  if (p->at >= p->bytes->size()) {
    *size = 0;
    return nullptr;
  }
  *size = p->bytes->size() - p->at < 7 ? p->bytes->size() - p->at : 7;
  const char* piece = p->bytes->data() + p->at;
  p->at += *size;
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Budget budget;
  lua_State* L = lua_newstate(&CappedAlloc, &budget);
  if (L == nullptr) {
    return 0;
  }
  for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
    lua_pushcfunction(L, open);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      lua_close(L);
      return 0;
    }
  }
  for (const char* name : {"print", "dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  std::vector<char> chunk;
  if (size == 0 || data[0] != 0x1B) {
    chunk.push_back(0x1B);
  }
  chunk.insert(chunk.end(), reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  Pieces pieces{&chunk};
  if (lua_load(L, &ReadPieces, &pieces, "=fuzz") == 0) {
    lua_sethook(L, StopHook, LUA_MASKCOUNT, 100000);
    lua_pcall(L, 0, 0, 0);
  }
  lua_close(L);
  ENGINE_ASSERT(budget.used == 0);
  return 0;
}
