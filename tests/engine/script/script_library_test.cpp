// The standard libraries a state opens: every name of the language's
// reference lists for the base, coroutine, string, table and math libraries
// (less the one this interpreter leaves out), and the iteration rules of
// pairs, ipairs and next.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"
#include "script_test_support.h"

namespace script_library_test {

class ScriptLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(&CountingAllocator::Alloc, &allocator);
    ASSERT_NE(L, nullptr);
    for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
      lua_pushcfunction(L, open);
      lua_call(L, 0, 0);
    }
  }
  void TearDown() override {
    lua_close(L);
    EXPECT_EQ(allocator.outstanding, 0);
  }
  // Runs a chunk; its first result as a string ("nil" when none), or
  // "error: " and the message.
  std::string Eval(const std::string& code) {
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=t");
    if (status == 0) status = lua_pcall(L, 0, 1, 0);
    std::string result;
    if (status != 0) {
      const char* message = lua_tostring(L, -1);
      result = std::string("error: ") + (message != nullptr ? message : "?");
    } else {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
  }

  CountingAllocator allocator;
  lua_State* L = nullptr;
};

// The library's table ("" for the globals) and a name in it.
struct LibraryName {
  const char* library;
  const char* name;
};

// The functions of the reference manual's lists, library by library.
constexpr LibraryName kManualFunctions[] = {
    {"", "assert"},
    {"", "collectgarbage"},
    {"", "dofile"},
    {"", "error"},
    {"", "getfenv"},
    {"", "getmetatable"},
    {"", "ipairs"},
    {"", "load"},
    {"", "loadfile"},
    {"", "loadstring"},
    {"", "next"},
    {"", "pairs"},
    {"", "pcall"},
    {"", "print"},
    {"", "rawequal"},
    {"", "rawget"},
    {"", "rawset"},
    {"", "select"},
    {"", "setfenv"},
    {"", "setmetatable"},
    {"", "tonumber"},
    {"", "tostring"},
    {"", "type"},
    {"", "unpack"},
    {"", "xpcall"},
    {"coroutine", "create"},
    {"coroutine", "resume"},
    {"coroutine", "running"},
    {"coroutine", "status"},
    {"coroutine", "wrap"},
    {"coroutine", "yield"},
    {"string", "byte"},
    {"string", "char"},
    {"string", "find"},
    {"string", "format"},
    {"string", "gmatch"},
    {"string", "gsub"},
    {"string", "len"},
    {"string", "lower"},
    {"string", "match"},
    {"string", "rep"},
    {"string", "reverse"},
    {"string", "sub"},
    {"string", "upper"},
    {"table", "concat"},
    {"table", "insert"},
    {"table", "maxn"},
    {"table", "remove"},
    {"table", "sort"},
    {"math", "abs"},
    {"math", "acos"},
    {"math", "asin"},
    {"math", "atan"},
    {"math", "atan2"},
    {"math", "ceil"},
    {"math", "cos"},
    {"math", "cosh"},
    {"math", "deg"},
    {"math", "exp"},
    {"math", "floor"},
    {"math", "fmod"},
    {"math", "frexp"},
    {"math", "ldexp"},
    {"math", "log"},
    {"math", "log10"},
    {"math", "max"},
    {"math", "min"},
    {"math", "modf"},
    {"math", "pow"},
    {"math", "rad"},
    {"math", "random"},
    {"math", "randomseed"},
    {"math", "sin"},
    {"math", "sinh"},
    {"math", "sqrt"},
    {"math", "tan"},
    {"math", "tanh"},
    // The older names the interpreter keeps beside them.
    {"", "gcinfo"},
    {"string", "gfind"},
    {"table", "foreach"},
    {"table", "foreachi"},
    {"table", "getn"},
    {"table", "setn"},
};

std::string Qualified(const LibraryName& entry) {
  return entry.library[0] == '\0' ? std::string(entry.name) : std::string(entry.library) + "." + entry.name;
}

TEST_F(ScriptLibraryTest, EveryFunctionOfTheManualsListsIsThere) {
  for (const LibraryName& entry : kManualFunctions) {
    SCOPED_TRACE(Qualified(entry));
    EXPECT_EQ(Eval("return type(" + Qualified(entry) + ")"), "function");
  }
  // The values of the lists, and the one function left out.
  EXPECT_EQ(Eval("return _G == getfenv(0) and _G._G == _G"), "true");
  EXPECT_EQ(Eval("return _VERSION"), "Lua 5.1");
  EXPECT_EQ(Eval("return math.huge > 1e38 and math.huge == math.huge * 2"), "true");
  EXPECT_EQ(Eval("return math.floor(math.pi * 1000)"), "3141");
  EXPECT_EQ(Eval("return string.dump"), "nil");
  EXPECT_EQ(Eval("return io == nil and os == nil and debug == nil"), "true");
}

TEST_F(ScriptLibraryTest, IpairsStopsAtTheFirstNil) {
  struct Case {
    const char* table;
    const char* visited;
  };
  const Case cases[] = {
      {"{}", ""},          {"{'a', 'b', 'c'}", "1a2b3c"},       {"{'a', 'b', nil, 'd'}", "1a2b"},
      {"{[2] = 'b'}", ""}, {"{'a', x = 'y', [3] = 'c'}", "1a"}, {"{false, 'b'}", "1false2b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(
        Eval(std::string("local s = '' for i, v in ipairs(") + c.table + ") do s = s .. i .. tostring(v) end return s"),
        c.visited);
  }
  // The values are read raw: an __index metamethod adds nothing.
  EXPECT_EQ(Eval("local t = setmetatable({'a'}, {__index = function(_, k) return 'x' .. k end}) "
                 "local n = 0 for _ in ipairs(t) do n = n + 1 end return n"),
            "1");
  EXPECT_EQ(Eval("local f = ipairs(1) return f"),
            "error: t:1: bad argument #1 to 'ipairs' (table expected, got number)");
}

TEST_F(ScriptLibraryTest, PairsVisitsEveryKeyOnceWhatEverNextIsCalled) {
  // Array part, hash part and keys of every kind, each visited once.
  EXPECT_EQ(Eval("local t = {10, 20, 30, x = 1, y = 2, [true] = 3, [2.5] = 4} "
                 "local seen, n = {}, 0 "
                 "for k, v in pairs(t) do "
                 "  if seen[k] then return 'twice ' .. tostring(k) end "
                 "  if t[k] ~= v then return 'wrong value' end "
                 "  seen[k] = true n = n + 1 "
                 "end return n"),
            "7");
  // A large table that grew by rehashing, visited in full.
  EXPECT_EQ(Eval("local t = {} for i = 1, 500 do t['k' .. i] = i t[i] = i end "
                 "local sum, n = 0, 0 for k, v in pairs(t) do sum = sum + v n = n + 1 end return n .. ' ' .. sum"),
            "1000 250500");
  // pairs answers a next function, the table and nil; the function is its
  // own copy of next (not the global value), so a script that replaces the
  // global next does not change it.
  EXPECT_EQ(Eval("local t = {} local f, s, k = pairs(t) "
                 "return type(f) == 'function' and f ~= next and s == t and k == nil and f(t, nil) == nil"),
            "true");
  EXPECT_EQ(Eval("local t = {a = 1} next = nil local n = 0 for _ in pairs(t) do n = n + 1 end return n"), "1");
  EXPECT_EQ(Eval("local f = pairs(nil) return f"), "error: t:1: bad argument #1 to 'pairs' (table expected, got nil)");
}

TEST_F(ScriptLibraryTest, NextGoesOnAfterAFieldIsClearedDuringTheTraversal) {
  // Clearing the field just visited (and others) during the walk is
  // allowed: every key still there is visited once, none cleared earlier is.
  EXPECT_EQ(Eval("local t = {} for i = 1, 64 do t['k' .. i] = i end "
                 "local n, sum = 0, 0 "
                 "for k, v in pairs(t) do t[k] = nil n = n + 1 sum = sum + v end "
                 "return n .. ' ' .. sum .. ' ' .. tostring(next(t))"),
            "64 2080 nil");
  // Clearing other fields: a key cleared before its turn is never visited,
  // every other key is.
  EXPECT_EQ(Eval("local t, keys = {}, {} for i = 1, 40 do t[i] = i t['h' .. i] = i end "
                 "for k in pairs(t) do keys[#keys + 1] = k end "
                 "local cleared, visited = {}, {} "
                 "for k in pairs(t) do "
                 "  if cleared[k] then return 'visited a cleared key' end "
                 "  visited[k] = true "
                 "  local other = type(k) == 'number' and 'h' .. k or tonumber(k:sub(2)) "
                 "  if not visited[other] then t[other] = nil cleared[other] = true end "
                 "end "
                 "for _, k in ipairs(keys) do if not (visited[k] or cleared[k]) then return 'missed' end end "
                 "return #keys"),
            "80");
  // next with the last key gives nil, with a key the table never had an
  // error.
  EXPECT_EQ(Eval("local t = {a = 1} return next(t, 'a')"), "nil");
  EXPECT_EQ(Eval("local t = {a = 1} return next(t, 'zz')"), "error: invalid key to 'next'");
}

}  // namespace script_library_test
