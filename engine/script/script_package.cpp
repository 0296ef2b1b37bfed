#include "engine/script/script_package.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/script/script_aux.h"
#include "engine/script/script_host.h"
#include "engine/script/script_symbol_source.h"

namespace {

// The value of a "_LOADED" entry while its module function runs.
const char kLoadingMarker = 0;
void* LoadingMarker() { return const_cast<char*>(&kLoadingMarker); }

// The path walk of luaL_findtable reports the first component that is not
// a table; give the indexing error its type as the interpreter does.
int PathError(lua_State* L, const char* name, const char* bad) {
  // Walk again to the value that is not a table.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const char* p = name;
  for (;;) {
    const char* e = std::strchr(p, '.');
    size_t n = e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p);
    lua_pushlstring(L, p, n);
    lua_rawget(L, -2);
    if (p == bad || !lua_istable(L, -1)) {
      break;
    }
    lua_remove(L, -2);
    p = e + 1;
  }
  lua_pushfstring(L, "attempt to index a %s value", luaL_typename(L, -1));
  return lua_error(L);
}

int Require(lua_State* L) {
  // Module names are case-insensitive: everything below uses the lowered name.
  size_t length = 0;
  const char* given = luaL_checklstring(L, 1, &length);
  std::string lowered(given, length);
  for (char& c : lowered) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  lua_settop(L, 1);
  lua_pushlstring(L, lowered.data(), lowered.size());
  lua_replace(L, 1);
  const char* name = lua_tostring(L, 1);  // referenced by stack slot 1
  ScriptCountModuleRequire(L, name);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");  // 2
  lua_getfield(L, 2, name);
  if (lua_toboolean(L, -1)) {
    if (lua_touserdata(L, -1) == LoadingMarker()) {
      luaL_error(L, "loop or previous error loading module '%s'", name);
    }
    return 1;
  }
  lua_pop(L, 1);
  lua_getfield(L, LUA_ENVIRONINDEX, "loaders");  // 3
  if (!lua_istable(L, 3)) {
    luaL_error(L, "'package.loaders' must be a table");
  }
  lua_pushliteral(L, "");  // 4: the collected messages
  for (int i = 1;; i++) {
    lua_rawgeti(L, 3, i);
    if (lua_isnil(L, -1)) {
      luaL_error(L, "module '%s' not found:%s", name, lua_tostring(L, 4));
    }
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    if (lua_isfunction(L, -1) || lua_istable(L, -1)) {
      break;
    }
    if (lua_isstring(L, -1)) {
      lua_concat(L, 2);
    } else {
      lua_pop(L, 1);
    }
  }
  if (lua_isfunction(L, -1)) {
    lua_pushlightuserdata(L, LoadingMarker());
    lua_setfield(L, 2, name);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
  }
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, -1);
    lua_setfield(L, 2, name);
  } else {
    // A module with no value: it is loaded all the same (the marker would
    // make every later require report a loop).
    lua_pushboolean(L, 1);
    lua_setfield(L, 2, name);
  }
  return 1;
}

void SetCallerEnvironment(lua_State* L) {
  lua_Debug ar;
  if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "f", &ar) == 0 || lua_iscfunction(L, -1)) {
    if (lua_gettop(L) > 0 && lua_isfunction(L, -1)) {
      lua_pop(L, 1);
    }
    return;  // no script function called module
  }
  lua_pushvalue(L, -2);
  lua_setfenv(L, -2);
  lua_pop(L, 1);
}

int Module(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  int lastArg = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    if (luaL_findtable(L, LUA_GLOBALSINDEX, name, -1) != nullptr) {
      lua_createtable(L, 0, 5);
    }
  }
  lua_remove(L, -2);  // the module table is on the top
  lua_getfield(L, -1, "_NAME");
  bool named = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!named) {
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_M");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "_NAME");
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
      lua_pushliteral(L, "");
    } else {
      lua_pushlstring(L, name, static_cast<size_t>(dot - name + 1));
    }
    lua_setfield(L, -2, "_PACKAGE");
  }
  SetCallerEnvironment(L);
  for (int i = 2; i <= lastArg; i++) {
    lua_pushvalue(L, i);
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
  }
  return 1;
}

int SeeAll(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  if (!lua_getmetatable(L, 1)) {
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, 1);
  }
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, -2, "__index");
  return 0;
}

int PreloadLoader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getfield(L, LUA_ENVIRONINDEX, "preload");
  if (!lua_istable(L, -1)) {
    luaL_error(L, "'package.preload' must be a table");
  }
  lua_getfield(L, -1, name);
  if (lua_isnil(L, -1)) {
    lua_pushfstring(L, "\n\tLoad from class: Class \"%s\" not registered.", name);
  }
  return 1;
}

int ModuleWrapper(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_getfenv(L, lua_upvalueindex(1));
  }
  return 1;
}

// Releases a bound module resource on every way out, errors included.
class BoundModule {
 public:
  BoundModule(ScriptSymbolSource* source, ScriptModuleResource* resource) : source_(source), resource_(resource) {}
  ~BoundModule() {
    if (resource_ != nullptr) {
      source_->ReleaseModule(resource_);
    }
  }
  BoundModule(const BoundModule&) = delete;
  BoundModule& operator=(const BoundModule&) = delete;
  ScriptModuleResource* get() const { return resource_; }

 private:
  ScriptSymbolSource* source_;
  ScriptModuleResource* resource_;
};

int LoadFromResource(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  ScriptHost* host = ScriptHost::OfState(L);
  ScriptSymbolSource* source = host != nullptr ? host->SymbolSource() : nullptr;
  if (source == nullptr) {
    lua_pushliteral(L, "\n\tLoad from resource: No symbol source set.");
    return 1;
  }
  std::string error;
  {
    BoundModule module(source, source->BindModule(name));
    if (module.get() == nullptr) {
      lua_pushfstring(L, "\n\tLoad from resource: Resource \"%s\" not found.", name);
      return 1;
    }
    if (!module.get()->PushCachedValue(L)) {
      std::string chunkName = std::string("@.\\") + name + ".lua";
      for (size_t i = 3; i + 4 < chunkName.size(); ++i) {
        if (chunkName[i] == '.') {
          chunkName[i] = '\\';
        }
      }
      if (luaL_loadbuffer(L, static_cast<const char*>(module.get()->Bytes()), module.get()->Size(),
                          chunkName.c_str()) != 0) {
        const char* message = lua_tostring(L, -1);
        error = message != nullptr ? message : "?";
        lua_pop(L, 1);
      }
    }
  }  // the resource is released here, before any error is raised
  if (!error.empty()) {
    lua_pushfstring(L, "\n\tLoad from resource: Error loading module %s: %s", name, error.c_str());
    lua_error(L);
  }
  if (lua_isfunction(L, -1)) {
    lua_pushcclosure(L, &ModuleWrapper, 1, "lua_moduleLoader");
  }
  return 1;
}

}  // namespace

bool ScriptCountModuleRequire(lua_State* L, const char* name) {
  if (const char* bad = luaL_findtable(L, LUA_GLOBALSINDEX, name, 1)) {
    PathError(L, name, bad);
    return false;
  }
  lua_getfield(L, -1, "_REFCOUNT");
  int count = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  lua_pushinteger(L, count + 1);
  lua_setfield(L, -2, "_REFCOUNT");
  lua_pop(L, 1);
  return count == 0;
}

int luaopen_package(lua_State* L) {
  // The package table is the environment of the package functions, where
  // require and the loaders find "loaders" and "preload".
  static const luaL_Reg kPackage[] = {{"seeall", &SeeAll}, {nullptr, nullptr}};
  luaL_register(L, "package", kPackage);
  lua_pushvalue(L, -1);
  lua_replace(L, LUA_ENVIRONINDEX);
  lua_createtable(L, 2, 0);
  lua_pushcclosure(L, &PreloadLoader, 0, nullptr);
  lua_rawseti(L, -2, 1);
  lua_pushcclosure(L, &LoadFromResource, 0, nullptr);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -2, "loaders");
  luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 2);
  lua_setfield(L, -2, "loaded");
  lua_newtable(L);
  lua_setfield(L, -2, "preload");
  lua_pushcclosure(L, &Require, 0, nullptr);
  lua_setglobal(L, "require");
  lua_pushcclosure(L, &Module, 0, nullptr);
  lua_setglobal(L, "module");
  return 1;
}
