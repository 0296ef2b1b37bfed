// Module loading through the script host: lower-cased names and their
// reference counts, the two loaders and their messages, module resources in
// source and precompiled form behind a symbol source, `module` and its
// environments, and modules that yield no value.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/script/om_lua_class_util.h"
#include "engine/script/om_lua_value.h"
#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_debug.h"
#include "engine/script/script_host.h"
#include "engine/script/script_package.h"
#include "engine/script/script_symbol_source.h"
#include "tests/engine/script/test_curve.h"
#include "tools/scriptc/chunk_writer.h"

// Module resources from memory; counts binds and releases.
class MemoryModuleSource : public ScriptSymbolSource {
 public:
  void Add(const std::string& name, const std::string& bytes) { modules_[name] = bytes; }
  ScriptModuleResource* BindModule(const char* name) override {
    auto it = modules_.find(name);
    if (it == modules_.end()) {
      return nullptr;
    }
    binds++;
    return new ScriptModuleResource(it->second.data(), it->second.size());
  }
  void ReleaseModule(ScriptModuleResource* resource) override {
    releases++;
    delete resource;
  }
  int binds = 0;
  int releases = 0;

 private:
  std::map<std::string, std::string> modules_;
};

class ScriptPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = ScriptHost::Create();
    ASSERT_NE(host, nullptr);
    L = host->State();
  }
  void TearDown() override {
    EXPECT_EQ(symbols.binds, symbols.releases);
    host->Release();
  }
  // Runs code; its first result as text via tostring, or "error: " and the
  // message.
  std::string Eval(const std::string& code) {
    int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) {
      status = lua_pcall(L, 0, 1, 0);
    }
    std::string result;
    if (status != 0) {
      result = std::string("error: ") + lua_tostring(L, -1);
    } else {
      lua_getglobal(L, "tostring");
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
  }

  MemoryModuleSource symbols;
  ScriptHost* host = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptPackageTest, HostStateIsFoundFromItsState) {
  EXPECT_EQ(ScriptHost::OfState(L), host);
  lua_State* plain = luaL_newstate();
  EXPECT_EQ(ScriptHost::OfState(plain), nullptr);
  lua_close(plain);
  // The package-loaded key reaches package.loaded; the instance map is weak.
  EXPECT_EQ(Eval("return package.loaded.package == package and 'ok'"), "ok");
  lua_pushlightuserdata(L, ScriptHost::PackageLoadedKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  EXPECT_TRUE(lua_rawequal(L, -1, -3));
  lua_pop(L, 3);
  lua_pushlightuserdata(L, ScriptHost::InstanceMapKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  lua_getfield(L, -1, "__mode");
  EXPECT_STREQ(lua_tostring(L, -1), "v");
  lua_pop(L, 3);
}

TEST_F(ScriptPackageTest, NotFoundMessagesNameBothLoaders) {
  EXPECT_EQ(Eval("local ok, e = pcall(require, 'X') return e"),
            "module 'x' not found:\n\tLoad from class: Class \"x\" not registered."
            "\n\tLoad from resource: No symbol source set.");
  host->SetSymbolSource(&symbols);
  EXPECT_EQ(Eval("local ok, e = pcall(require, 'Missing.One') return e"),
            "module 'missing.one' not found:\n\tLoad from class: Class \"missing.one\" not registered."
            "\n\tLoad from resource: Resource \"missing.one\" not found.");
  // The counting step ran before the loaders: the path table exists.
  EXPECT_EQ(Eval("return missing.one._REFCOUNT"), "1");
  EXPECT_EQ(Eval("return #package.loaders"), "2");
}

TEST_F(ScriptPackageTest, NamesAreLoweredAndCountedOnTheGlobalPath) {
  host->SetSymbolSource(&symbols);
  symbols.Add("motiongraph.foo", "module('motiongraph.foo') function hello() return 'hi' end");
  EXPECT_EQ(Eval("local a = require('MotionGraph.Foo') local b = require('motiongraph.foo')\n"
                 "return tostring(a == b and a == motiongraph.foo) .. ' ' .. motiongraph.foo._REFCOUNT .. ' ' ..\n"
                 "  a.hello() .. ' ' .. a._NAME .. ' ' .. a._PACKAGE"),
            "true 2 hi motiongraph.foo motiongraph.");
  EXPECT_EQ(symbols.binds, 1);  // the second require found it loaded
  // A path component that is not a table.
  EXPECT_EQ(Eval("number = 5 local ok, e = pcall(require, 'number.x') return e"), "attempt to index a number value");
}

TEST_F(ScriptPackageTest, ModuleValuesAndEnvironments) {
  host->SetSymbolSource(&symbols);
  symbols.Add("returns", "return {value = 42}");
  symbols.Add("plain", "x_from_plain = 1");
  symbols.Add("seeing", "module('seeing', package.seeall) function get() return tostring(7) end");
  symbols.Add("self", "return require('self')");
  symbols.Add("failing", "error('failed here')");
  struct Case {
    const char* code;
    const char* result;
  } cases[] = {
      {"return require('returns').value", "42"},
      // Nothing returned and no module call: the chunk's environment.
      {"return require('plain') == _G and x_from_plain", "1"},
      {"return require('seeing').get()", "7"},
      {"local ok, e = pcall(require, 'self') return e", ".\\self.lua:1: loop or previous error loading module 'self'"},
      {"local ok, e = pcall(require, 'failing') return e", ".\\failing.lua:1: failed here"},
      {"local ok, e = pcall(require, 'failing') return e", "loop or previous error loading module 'failing'"},
      // A preload table is the module, stored without a call.
      {"local t = {} package.preload.cls = t return require('Cls') == t and package.loaded.cls == t", "true"},
      // A preload function gets the lowered name.
      {"package.preload.fn = function(n) return {name = n} end return require('FN').name", "fn"},
      // A module with no value: nil at first, then loaded.
      {"package.preload.none = function() end return tostring(require('none')) .. ' ' .. tostring(require('none'))",
       "nil true"},
      // module with a new name: a table no global reaches.
      {"local function f() return module('brand.new') end local t = f()\n"
       "return tostring(brand == nil and package.loaded['brand.new'] == nil) .. t._NAME .. '|' .. t._PACKAGE",
       "truebrand.new|brand."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Eval(c.code), c.result);
  }
}

TEST_F(ScriptPackageTest, ResourcesInSourceAndPrecompiledForm) {
  host->SetSymbolSource(&symbols);
  const char* source = "module('tools.pre') function twice(x) return fv2(x, x) * 2 end";
  std::vector<uint8_t> chunk;
  std::string error;
  ASSERT_TRUE(ScriptCompileChunk(source, std::strlen(source), "=pre", ScriptChunkOptions{}, &chunk, &error));
  symbols.Add("tools.pre", std::string(chunk.begin(), chunk.end()));
  symbols.Add("a.b", "local x = = 1");
  EXPECT_EQ(Eval("return require('Tools.Pre').twice(3)"), "(6,6)");
  // Load errors name the chunk "@.\a\b.lua".
  EXPECT_EQ(Eval("local ok, e = pcall(require, 'a.b') return e"),
            "\n\tLoad from resource: Error loading module a.b: .\\a\\b.lua:1: unexpected symbol near '='");
  // The loader wraps the chunk in "lua_moduleLoader".
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_rawgeti(L, -1, 2);
  lua_pushstring(L, "tools.pre");
  lua_call(L, 1, 1);
  lua_Debug ar;
  ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
  EXPECT_STREQ(ar.source, "lua_moduleLoader");
  lua_pop(L, 2);
}

TEST_F(ScriptPackageTest, NativeClassFromModulesInACoroutine) {
  host->SetSymbolSource(&symbols);
  // A source module and a precompiled one that uses it and the native class.
  symbols.Add("helpers", "module('helpers') function twice(x) return 2 * x end");
  const char* driver =
      "module('motion.driver', package.seeall)\n"
      "local helpers = require('Helpers')\n"
      "local Curve = require('TestCurve')\n"
      "function run(t)\n"
      "  local c = Curve.new(0, 10, 1, 20)\n"
      "  while true do t = coroutine.yield(helpers.twice(c:Evaluate(t))) end\n"
      "end\n";
  std::vector<uint8_t> chunk;
  std::string error;
  ASSERT_TRUE(ScriptCompileChunk(driver, std::strlen(driver), "=driver", ScriptChunkOptions{}, &chunk, &error))
      << error;
  symbols.Add("motion.driver", std::string(chunk.begin(), chunk.end()));
  // Native code reaches package.preload through the package-loaded key.
  lua_pushlightuserdata(L, ScriptHost::PackageLoadedKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, &OpenTestCurve);
  lua_setfield(L, -2, "testcurve");
  lua_pop(L, 3);

  omLuaValue module = ScriptRequire(host, "Motion.Driver");
  ASSERT_TRUE(module.IsTable());
  module.Push(L);
  lua_getfield(L, -1, "run");
  omLuaValue run = omLuaValue::FromStack(L, -1);
  lua_pop(L, 2);
  omLuaValue co = ScriptMakeCoroutine(L, run);
  ASSERT_TRUE(co.IsThread());
  for (float t : {0.5f, 2.0f, -1.0f}) {
    co.Push(L);
    lua_pushnumber(L, t);
    ASSERT_TRUE(ScriptCallOrResume(L, 1, 1));
    float v = t <= 0 ? 10 : (t >= 1 ? 20 : 10 + 10 * t);
    EXPECT_EQ(lua_tonumber(L, -1), 2 * v) << t;
    lua_pop(L, 1);
  }
  EXPECT_EQ(ScriptThreadStatus(co.ToThread()), 1);
  // A bad argument from the script ends the coroutine with the argument error.
  EXPECT_EQ(Eval("local c = require('testcurve').new(0, 0, 1, 1) return select(2, pcall(c.Evaluate, c, 'x'))"),
            "Argument error: Expected argument of type number, received string.");
  EXPECT_EQ(Eval("return motion.driver._REFCOUNT .. ' ' .. helpers._REFCOUNT"), "1 1");
}
