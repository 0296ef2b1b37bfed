/*
 * Wraps the Lua 5.1 C API in functions that pass a state as void*, so callers need no Lua header.
 * The caller owns a state from PeerStateWithScript or PeerNewState and ends it with PeerClose,
 * while PeerCompile and PeerChunkOf open and close their own.
 */
#include "benchmarks/script_peer/script_benchmark_peer.h"

#include <lua5.1/lua.hpp>

void* PeerStateWithScript(const char* code) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, code) != 0) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

void PeerCallBench(void* state) {
  auto* L = static_cast<lua_State*>(state);
  lua_getglobal(L, "bench");
  lua_call(L, 0, 0);
}

bool PeerCompile(const char* code, size_t size) {
  lua_State* L = luaL_newstate();
  bool ok = luaL_loadbuffer(L, code, size, "=bench") == 0;
  lua_close(L);
  return ok;
}

void PeerClose(void* state) { lua_close(static_cast<lua_State*>(state)); }

void* PeerNewState() { return luaL_newstate(); }

bool PeerLoad(void* state, const char* bytes, size_t size) {
  auto* L = static_cast<lua_State*>(state);
  bool ok = luaL_loadbuffer(L, bytes, size, "=bench") == 0;
  // One value was pushed either way, the function or the error message, so one pop suits both.
  lua_pop(L, 1);
  return ok;
}

namespace {

int AppendChunk(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

std::string PeerChunkOf(const char* code, size_t size) {
  lua_State* L = luaL_newstate();
  std::string chunk;
  if (luaL_loadbuffer(L, code, size, "=bench") == 0) {
    lua_dump(L, &AppendChunk, &chunk);
  }
  lua_close(L);
  return chunk;
}
