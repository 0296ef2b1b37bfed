// Native code around script values: shared and copied references and the
// strong value map, queries, class tables, argument errors, call-or-resume
// with result trimming and padding, the coroutine maker and require through
// the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/om_lua_class_util.h"
#include "engine/script/om_lua_value.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"

namespace {

// The log sink is a plain function without a context argument, so it finds the running test's list
// through this pointer.
std::vector<std::string>* gLogLines = nullptr;
// Uses the pointer unchecked, so it must be set whenever the sink is installed.
void CaptureLog(const char* line) { gLogLines->push_back(line); }

int AddOne(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + 1);
  return 1;
}

// ScriptArgumentError raises a script error, so the return is reached just for tables.
int ExpectTable(lua_State* L) {
  if (!lua_istable(L, 1)) {
    ScriptArgumentError(L, 1, "table");
  }
  return 0;
}

// Only the addresses of these two serve as class keys; their equal values play no part.
const char kBaseKey = 0;
const char kDerivedKey = 0;

}  // namespace

// The fixture holds one count on the host, and the state belongs to the host. Handles declared in
// a test body are destroyed before TearDown gives that count back.
class ScriptBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = ScriptHost::Create();
    ASSERT_NE(host, nullptr);
    L = host->State();
    // Set before the sink is installed, and in TearDown cleared after the sink is removed, so no
    // log line meets a null pointer.
    gLogLines = &log;
    ScriptSetLogSink(&CaptureLog);
  }
  void TearDown() override {
    ScriptSetLogSink(nullptr);
    gLogLines = nullptr;
    host->Release();
  }
  omLuaValue Eval(const char* code) {
    EXPECT_EQ(luaL_loadstring(L, code), 0);
    // The expectations are not fatal: after an error the helper goes on and returns the error
    // message as the value, with the failure recorded.
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    // The reference has to be taken before the pop, while the value is still on the stack.
    omLuaValue v = omLuaValue::FromStack(L, -1);
    lua_pop(L, 1);
    return v;
  }
  // The strong value map's entry for the value on the top (popped).
  bool InStrongMap() {
    lua_pushlightuserdata(L, ScriptHost::StrongValueMapKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Moves the map below the value, so that the value becomes the key of the raw lookup, which
    // consumes it.
    lua_insert(L, -2);
    lua_rawget(L, -2);
    // A stored entry is a light userdata; a missing one reads as nil.
    bool found = lua_islightuserdata(L, -1);
    lua_pop(L, 2);
    return found;
  }

  std::vector<std::string> log;
  ScriptHost* host = nullptr;
  lua_State* L = nullptr;
};

TEST_F(ScriptBindingTest, CollectableValuesShareOneReference) {
  lua_newtable(L);
  omLuaValue a = omLuaValue::FromStack(L, -1);
  omLuaValue b = omLuaValue::FromStack(L, -1);
  // Both handles refer to the same table and therefore share one object, whose count is 2.
  EXPECT_EQ(a.Impl(), b.Impl());
  EXPECT_EQ(a.Impl()->RefCount(), 2);
  lua_pushnumber(L, 3);
  omLuaValue n1 = omLuaValue::FromStack(L, -1);
  omLuaValue n2 = omLuaValue::FromStack(L, -1);
  // A number has no identity of its own, so each handle gets its own object.
  EXPECT_NE(n1.Impl(), n2.Impl());
  // From here on the table has no place on the stack, and its handles alone keep it.
  lua_pop(L, 2);

  // Dropping the last handle takes the table out of the map; other values
  // keep theirs.
  omLuaValue other = Eval("return {}");
  // The first of two handles goes; the entry must stay for the one that is left.
  b = omLuaValue();
  a.Push(L);
  EXPECT_TRUE(InStrongMap());
  a = omLuaValue();
  // The table can be collected now: find it through a weak table.
  EXPECT_EQ(luaL_dostring(L, "watch = setmetatable({}, {__mode = 'k'})"), 0);
  other.Push(L);
  EXPECT_TRUE(InStrongMap());
  lua_newtable(L);
  omLuaValue temp = omLuaValue::FromStack(L, -1);
  lua_getglobal(L, "watch");
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  // Takes the watch table and the new table off the stack, which leaves temp as the sole strong
  // reference.
  lua_pop(L, 2);
  temp = omLuaValue();
  lua_gc(L, LUA_GCCOLLECT, 0);
  // An empty watch table means that its key was collected, so dropping the handle also released
  // the map's entry.
  EXPECT_EQ(luaL_dostring(L, "return next(watch) == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptBindingTest, ReferencesKeepTheirHostAlive) {
  ScriptHost* second = ScriptHost::Create();
  ASSERT_NE(second, nullptr);
  lua_State* L2 = second->State();
  // Declared outside the block so that it survives the release below; its destructor gives back
  // the last count after the final use of L2.
  omLuaValue held;
  {
    lua_pushstring(L2, "kept");
    held = omLuaValue::FromStack(L2, -1);
    lua_pop(L2, 1);
  }
  second->Release();  // the creator's count; the reference still holds one
  held.Push(L2);
  EXPECT_STREQ(lua_tostring(L2, -1), "kept");
  lua_pop(L2, 1);
}

TEST_F(ScriptBindingTest, Queries) {
  // The flags follow the API's rules: the string '12' counts as a number and converts to 12, while
  // 'x' converts to 0.
  struct Case {
    const char* code;
    bool truthy, nil, number, table, function, thread, userdata;
    float asNumber;
  } cases[] = {
      {"return nil", false, true, false, false, false, false, false, 0},
      {"return false", false, false, false, false, false, false, false, 0},
      {"return 2.5", true, false, true, false, false, false, false, 2.5f},
      {"return '12'", true, false, true, false, false, false, false, 12},
      {"return 'x'", true, false, false, false, false, false, false, 0},
      {"return {}", true, false, false, true, false, false, false, 0},
      {"return print", true, false, false, false, true, false, false, 0},
      {"return coroutine.create(function() end)", true, false, false, false, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    omLuaValue v = Eval(c.code);
    EXPECT_EQ(v.IsTruthy(), c.truthy);
    EXPECT_EQ(v.IsNil(), c.nil);
    EXPECT_EQ(v.IsNumber(), c.number);
    EXPECT_EQ(v.IsTable(), c.table);
    EXPECT_EQ(v.IsFunction(), c.function);
    EXPECT_EQ(v.IsThread(), c.thread);
    EXPECT_EQ(v.ToThread() != nullptr, c.thread);
    EXPECT_EQ(v.IsUserdata(), c.userdata);
    EXPECT_EQ(v.ToNumber(), c.asNumber);
  }
  // A handle that was never given a value answers like nil and has a null pointer.
  omLuaValue none;
  EXPECT_TRUE(none.IsNil());
  EXPECT_FALSE(none.IsTruthy());
  EXPECT_EQ(none.ToPointer(), nullptr);
  omLuaValue vector = Eval("return fv3(1, 2, 3)");
  // For a vector the pointer leads to its components, so it is read while the handle still exists.
  auto* components = static_cast<float*>(vector.ToPointer());
  ASSERT_NE(components, nullptr);
  EXPECT_EQ(components[2], 3);
  int object = 0;
  lua_pushlightuserdata(L, &object);
  omLuaValue light = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  EXPECT_TRUE(light.IsUserdata());
  EXPECT_EQ(light.ToPointer(), &object);
  // A native object inside an instance table.
  lua_newtable(L);
  lua_pushlightuserdata(L, ScriptHeavyUserdataKey());
  *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = &object;
  lua_rawset(L, -3);
  // The table holds a userdata block with a pointer inside. The result is that inner pointer, the
  // object's address, not the address of the block.
  EXPECT_EQ(ScriptHeavyUserdata(L, -1), &object);
  lua_pop(L, 1);
}

TEST_F(ScriptBindingTest, ArgumentTypeNamesAndError) {
  lua_pushcfunction(L, &AddOne);
  EXPECT_STREQ(ScriptArgTypeName(L, -1), "cfunction");
  // An index above the top is "none", which is kept apart from an actual nil.
  EXPECT_STREQ(ScriptArgTypeName(L, lua_gettop(L) + 1), "none");
  lua_pop(L, 1);
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {
      {"return function() end", "function"},
      {"return fv2(1, 2)", "vector2"},
      {"return fv3(1, 2, 3)", "vector3"},
      {"return 'x'", "string"},
      {"return nil", "nil"},
      {"return true", "boolean"},
  };
  for (const Case& c : cases) {
    Eval(c.code).Push(L);
    EXPECT_STREQ(ScriptArgTypeName(L, -1), c.name) << c.code;
    lua_pop(L, 1);
  }
  lua_pushcfunction(L, &ExpectTable);
  // Pushed as the argument and not called; it is there to have its type named in the message.
  lua_pushcfunction(L, &AddOne);
  ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "Argument error: Expected argument of type table, received cfunction.");
  lua_pushcfunction(L, &ExpectTable);
  ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "Argument error: Expected argument of type table, received none.");
  lua_pop(L, 2);
}

TEST_F(ScriptBindingTest, ClassTablesFindBaseMethodsAndTheClassKey) {
  void* baseKey = const_cast<char*>(&kBaseKey);
  void* derivedKey = const_cast<char*>(&kDerivedKey);
  // The new class takes its base from the top of the stack, and nil stands for no base.
  lua_pushnil(L);
  omLuaClassUtil::CreateClassTable(L, "Base", baseKey, nullptr, nullptr);
  ScriptSetNativeFunction(L, "AddOne", &AddOne, -1);
  // module made new tables that no global reaches: name them for the test.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "Base");
  lua_remove(L, -2);  // base class on the top
  // The last argument becomes __eq of the new class. Base was created without one, which the check
  // at the end confirms.
  omLuaClassUtil::CreateClassTable(L, "Derived", derivedKey, nullptr, &AddOne);
  lua_setglobal(L, "Derived");
  lua_pop(L, 1);
  // The dot call passes 4 as the first argument. The instance has no AddOne, so the lookup goes
  // through Derived to Base.
  EXPECT_EQ(luaL_dostring(L, "local o = setmetatable({}, Derived) return o.AddOne(4)"), 0);
  EXPECT_EQ(lua_tonumber(L, -1), 5);
  lua_pop(L, 1);
  EXPECT_EQ(luaL_dostring(L, "return setmetatable({}, Derived)"), 0);
  for (void* key : {derivedKey, baseKey}) {
    lua_pushlightuserdata(L, key);
    // An ordinary lookup, since the keys are in the class tables and a raw one would miss them on
    // the instance. An object of Derived answers to both keys.
    lua_gettable(L, -2);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  EXPECT_EQ(luaL_dostring(L, "return Derived.__eq ~= nil and Derived.__gc == nil and Base.__eq == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(ScriptBindingTest, ResumeTrimsAndPadsResults) {
  // Three resumes meet three cases: three values cut to two, one value padded with nil, and an
  // error.
  omLuaValue body = Eval("return function(a) coroutine.yield(a, 2, 3) coroutine.yield(9) error('stop') end");
  omLuaValue co = ScriptMakeCoroutine(L, body);
  ASSERT_TRUE(co.IsThread());
  int top = lua_gettop(L);
  struct Step {
    bool ok;
    std::vector<std::string> results;
  } steps[] = {
      {true, {"7", "2"}},
      {true, {"9", "nil"}},
  };
  for (const Step& s : steps) {
    co.Push(L);
    // The first 7 becomes the parameter a; the second is the result of the first yield, which the
    // body ignores.
    lua_pushnumber(L, 7);
    EXPECT_EQ(ScriptCallOrResume(L, 1, 2), s.ok);
    // Exactly the two requested values remain; the coroutine and its argument have been consumed.
    ASSERT_EQ(lua_gettop(L), top + 2);
    for (int i = 0; i < 2; ++i) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, top + 1 + i);
      lua_call(L, 1, 1);
      EXPECT_EQ(lua_tostring(L, -1), s.results[static_cast<size_t>(i)]);
      lua_pop(L, 1);
    }
    lua_settop(L, top);
  }
  // A failed resume: false, its error among the results, and a log line.
  co.Push(L);
  EXPECT_FALSE(ScriptCallOrResume(L, 0, 1));
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("stop"), std::string::npos);
  // A count of one also shows that the two successful resumes logged nothing.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("stop"), std::string::npos);
  lua_settop(L, top);
  // All results of an ordinary call.
  Eval("return function() return 1, 2, 3 end").Push(L);
  // Returns the number of results, which stay on the stack until the caller removes them.
  EXPECT_EQ(ScriptCallAllResults(L, 0), 3);
  lua_settop(L, top);
}

TEST_F(ScriptBindingTest, CoroutinesOfNativeFunctions) {
  lua_pushcfunction(L, &AddOne);
  omLuaValue native = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  omLuaValue co = ScriptMakeCoroutine(L, native);
  EXPECT_EQ(native.Impl()->RefCount(), 1);  // the maker's copy was dropped
  co.Push(L);
  // The argument of the first resume goes to the native function as its own argument, so 41 gives
  // 42.
  lua_pushnumber(L, 41);
  EXPECT_TRUE(ScriptCallOrResume(L, 1, 1));
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_pop(L, 1);
  // An empty handle gives a value that is not a thread, and no error is raised.
  EXPECT_FALSE(ScriptMakeCoroutine(L, omLuaValue()).IsThread());
}

TEST_F(ScriptBindingTest, RequireThroughTheHostIsProtected) {
  omLuaValue missing = ScriptRequire(host, "not.there");
  // A failed require does not raise into native code: it returns nil and writes the message to the
  // log.
  EXPECT_TRUE(missing.IsNil());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("module 'not.there' not found"), std::string::npos);
  EXPECT_EQ(luaL_dostring(L, "package.preload.present = function() return {v = 1} end"), 0);
  // The loader is registered as "present" and requested as "Present", so the lookup must not
  // depend on the case of the name.
  EXPECT_TRUE(ScriptRequire(host, "Present").IsTable());
}
