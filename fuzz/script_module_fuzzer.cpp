// Requires a module whose resource bytes are the input (source text or a
// precompiled chunk) through a script host and a symbol source serving them;
// the module itself may require "fuzz" again or "other", which is the input
// once more. Runs under a count hook that stops it after 100,000
// instructions, without string.rep. Every bound resource must be released.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_host.h"
#include "engine/script/script_symbol_source.h"
#include "src/core/platform/engine_assert.h"

namespace {

class InputSource : public ScriptSymbolSource {
 public:
  InputSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ScriptModuleResource* BindModule(const char* name) override {
    if (std::strcmp(name, "fuzz") != 0 && std::strcmp(name, "other") != 0) {
      return nullptr;
    }
    bound++;
    return new ScriptModuleResource(data_, size_);
  }
  void ReleaseModule(ScriptModuleResource* resource) override {
    bound--;
    delete resource;
  }
  int bound = 0;

 private:
  const uint8_t* data_;
  size_t size_;
};

void StopHook(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptHost* host = ScriptHost::Create();
  if (host == nullptr) {
    return 0;
  }
  InputSource source(data, size);
  host->SetSymbolSource(&source);
  lua_State* L = host->State();
  for (const char* name : {"print", "dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  // One call could otherwise ask for gigabytes.
  lua_getglobal(L, "string");
  lua_pushnil(L);
  lua_setfield(L, -2, "rep");
  lua_pop(L, 1);
  lua_sethook(L, StopHook, LUA_MASKCOUNT, 100000);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "Fuzz");
  lua_pcall(L, 1, 1, 0);
  ENGINE_ASSERT(source.bound == 0);
  host->Release();
  return 0;
}
