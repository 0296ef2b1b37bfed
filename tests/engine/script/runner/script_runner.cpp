// Test runner of the script interpreter: runs one script file in a fresh
// state with the base, table, string and math libraries, the way the
// reference interpreter's command line runs a file, so their outputs can be
// compared. With --stress every collection check runs a whole cycle; with
// --interleave every check runs the smallest incremental step, so marking
// and sweeping interleave with the script as finely as they can.
// Exit code 0 when the script ran, 1 on an error (reported on stderr).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

void* Alloc(lua_State*, void*, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
}

void OpenLibrary(lua_State* L, lua_CFunction open) {
  lua_pushcfunction(L, open);
  lua_call(L, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  bool stress = false;
  bool interleave = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--stress") == 0) {
      stress = true;
    } else if (std::strcmp(argv[i], "--interleave") == 0) {
      interleave = true;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr) {
    std::fprintf(stderr, "usage: script_runner [--stress | --interleave] file\n");
    return 2;
  }
  lua_State* L = lua_newstate(Alloc, nullptr);
  if (L == nullptr) {
    return 2;
  }
  OpenLibrary(L, luaopen_base);
  OpenLibrary(L, luaopen_table);
  OpenLibrary(L, luaopen_string);
  OpenLibrary(L, luaopen_math);
  if (stress) {
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, 0);
  }
  if (interleave) {
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, 1);
  }
  int status = luaL_loadfile(L, file);
  if (status == 0) {
    status = lua_pcall(L, 0, 0, 0);
  }
  if (status != 0) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "script_runner: %s\n", message != nullptr ? message : "(error object is not a string)");
  }
  std::fflush(stdout);
  lua_close(L);
  return status == 0 ? 0 : 1;
}
