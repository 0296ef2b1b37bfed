#include "engine/script/script_host.h"

#include <cstdlib>
#include <new>

#include "engine/script/lua_module_type.h"
#include "engine/script/script_api.h"
#include "engine/script/script_libs.h"
#include "engine/script/script_package.h"

namespace {

const char kStrongValueMap = 0;
const char kInstanceMap = 0;
const char kPackageLoaded = 0;

void* HostAlloc(lua_State*, void*, void* block, size_t, size_t newSize) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, newSize);
}

int OpenHostState(lua_State* L) {
  for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_package}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
  lua_pushlightuserdata(L, ScriptHost::StrongValueMapKey());
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // Wrappers of native objects go when scripts drop them.
  lua_pushlightuserdata(L, ScriptHost::InstanceMapKey());
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, ScriptHost::PackageLoadedKey());
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

}  // namespace

void* ScriptHost::StrongValueMapKey() { return const_cast<char*>(&kStrongValueMap); }
void* ScriptHost::InstanceMapKey() { return const_cast<char*>(&kInstanceMap); }
void* ScriptHost::PackageLoadedKey() { return const_cast<char*>(&kPackageLoaded); }

ScriptHost* ScriptHost::Create() {
  auto* host = new (std::nothrow) ScriptHost();
  if (host == nullptr) {
    return nullptr;
  }
  LuaModuleType::Acquire();
  host->moduleType_ = true;
  host->state_ = lua_newstate(&HostAlloc, host);
  if (host->state_ == nullptr || lua_cpcall(host->state_, &OpenHostState, nullptr) != 0) {
    host->Destroy(true);
    return nullptr;
  }
  return host;
}

void ScriptHost::Destroy(bool freeMemory) {
  if (state_ != nullptr) {
    lua_close(state_);
    state_ = nullptr;
  }
  if (moduleType_) {
    moduleType_ = false;
    LuaModuleType::Release();
  }
  if (freeMemory) {
    delete this;
  }
}

void ScriptHost::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Destroy(true);
  }
}

ScriptHost* ScriptHost::OfState(ScriptState* L) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != &HostAlloc) {
    return nullptr;
  }
  return static_cast<ScriptHost*>(ud);
}
