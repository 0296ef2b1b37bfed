// Compiles arbitrary text and runs what compiles, under a count hook that
// stops it after 100,000 instructions and a 16 MB allocation cap, with the
// base, table, string and math libraries (minus printing and file access).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"
#include "fuzz/script_fuzz_budget.h"
#include "src/core/platform/engine_assert.h"

namespace {

using script_fuzz::Budget;
using script_fuzz::CappedAlloc;
using script_fuzz::StopHook;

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
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) {
    lua_sethook(L, StopHook, LUA_MASKCOUNT, 100000);
    lua_pcall(L, 0, 0, 0);
  }
  lua_close(L);
  ENGINE_ASSERT(budget.used == 0);
  return 0;
}
