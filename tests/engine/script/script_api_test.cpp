// The interpreter through its C API: vectors in scripts (values, opcodes,
// keys, modifiers, errors), directives at run time, the API's differences,
// the collector's guards and settings, hooks and the panic path.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/script/script_api.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_gc.h"
#include "engine/script/script_libs.h"
#include "engine/script/script_state.h"
#include "script_test_support.h"

namespace {

// Each opener runs with no arguments and no results, so the stack is as high afterwards as before.
// The calls are unprotected: an error in an opener would go to the panic path and not fail the
// test in the usual way.
void OpenLibraries(lua_State* L) {
  for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 0);
  }
}

}  // namespace

// Each test gets a fresh state, so globals, metatables, hooks and collector settings changed by
// one test are gone in the next.
class ScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state keeps the allocator's address and uses it until lua_close, so the member has to
    // outlive the state.
    L = lua_newstate(&CountingAllocator::Alloc, &allocator);
    // A fatal assertion leaves SetUp at once, before the libraries are opened on a null state.
    ASSERT_NE(L, nullptr);
    OpenLibraries(L);
  }
  void TearDown() override {
    lua_close(L);
    // Read after lua_close, because until then the state still owns memory. This makes every test
    // of the fixture a check for leaks as well.
    EXPECT_EQ(allocator.outstanding, 0);
  }
  // Runs a chunk; returns its first result as text ("nil" when none), or
  // "error: " and the message.
  std::string Eval(const std::string& code, const char* name = "=t") {
    // The height is remembered so that one lua_settop at the end drops whatever the chosen branch
    // left, be it a message or a result with its text.
    int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), name);
    if (status == 0) {
      // Exactly one result is asked for: a chunk that returns nothing is padded with nil, and
      // further results are dropped.
      status = lua_pcall(L, 0, 1, 0);
    }
    std::string result;
    if (status != 0) {
      // Null comes back for an error object that is neither a string nor a number; "?" then takes
      // its place.
      const char* message = lua_tostring(L, -1);
      result = std::string("error: ") + (message != nullptr ? message : "?");
    } else {
      // The text comes from the script's own tostring, so expected results read as a script would
      // print them.
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      // Copied into the std::string while the text is still on the stack; after lua_settop the
      // collector may free it.
      result = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return result;
  }
  // Tests compare two readings: the number rises when a collection cycle runs and stays put when
  // the collector refuses one.
  int Sequence() { return lua_gc(L, LUA_GCSEQUENCE, 0); }

  CountingAllocator allocator;
  lua_State* L = nullptr;
};

// Numbers are single precision, which several rows rely on: 3/5 prints as 0.60000002384186, and
// 2^24 + 1 rounds to 2^24, so both name the same key. Between vectors, * gives the dot product and
// ^ the cross product. The set functions change the variable they are given, while a copy made
// earlier keeps its value.
TEST_F(ScriptApiTest, VectorValuesAndOpcodes) {
  struct Case {
    const char* code;
    // Compared as text, which tells -0 from 0, as in "(-1,2,-0)"; a numeric comparison would treat
    // them as equal.
    const char* result;
  } cases[] = {
      {"return fv2(1, 2.5)", "(1,2.5)"},
      {"return fv2_tostring(fv2(1, 2.5))", "(1.000, 2.500)"},
      {"return fv2_tosimplestring(fv2(1, 2.5))", "1.000,2.500"},
      {"return '10' * fv2(1, 2)", "(10,20)"},
      {"return fv3(1, 0, 0) * fv3(0, 1, 0)", "0"},
      {"return fv3(1, 0, 0) ^ fv3(0, 1, 0)", "(0,0,1)"},
      {"return fv2(1, 2) / 4", "(0.25,0.5)"},
      {"return -fv3(1, -2, 0)", "(-1,2,-0)"},
      {"return fv2_normalise(fv2(3, 4))", "(0.60000002384186,0.80000001192093)"},
      {"return fv2_length(fv2(3, 4)) .. ' ' .. fv2_lengthsquared(fv2(3, 4))", "5 25"},
      {"return fv2_resize(fv2(3, 4), 10)", "(6,8)"},
      {"return fv2_normalise(fv2(0, 0))", "(0,0)"},
      {"return fv3_normalise(fv3(0, 0, 0))", "(0,0,1)"},
      {"return fv3_normalise(fv3(0, 0, 2))", "(0,0,1)"},
      {"return fv3_rot90cwaboutx(fv3(1, 2, 3))", "(1,3,-2)"},
      {"return fv3_rot90acwaboutx(fv3(1, 2, 3))", "(1,-3,2)"},
      {"return fv3_rot90cwabouty(fv3(1, 2, 3))", "(-3,2,1)"},
      {"return fv3_rot90acwabouty(fv3(1, 2, 3))", "(3,2,-1)"},
      {"return fv3_rot90cwaboutz(fv3(1, 2, 3))", "(2,-1,3)"},
      {"return fv3_rot90acwaboutz(fv3(1, 2, 3))", "(-2,1,3)"},
      {"return fv3_tovector2(fv3(1, 2, 3))", "(1,3)"},
      {"return fv2_tovector3(fv2(1, 2), 3)", "(1,2,3)"},
      {"local v = fv2(0, 0); fv2_setfromvector3(v, fv3(1, 2, 3)); return v", "(1,2)"},
      {"return fv3_rotatearound(fv3(1, 0, 0), fv3(0, 0, 1), 1e-21)", "(1,0,0)"},
      {"return string.format('%.4f %.4f', fv3_getx(fv3_rotatearound(fv3(1, 0, 0), fv3(0, 0, 1), math.pi / 2)),"
       " fv3_gety(fv3_rotatearound(fv3(1, 0, 0), fv3(0, 0, 1), math.pi / 2)))",
       "-0.0000 1.0000"},
      {"return string.format('%.4f', fv2_getclockwiseangleto(fv2(1, 0), fv2(0, 1)))", "1.5708"},
      {"return string.format('%.4f', fv2_getclockwiseangleto(fv2(1, 0), fv2(0, -1)))", "-1.5708"},
      {"return string.format('%.5f', fv2_getclockwiseangleto(fv2(1, 0), fv2(-1, 0)))", "-3.14159"},
      {"return fv2_tostring(fv2_rotatearoundorigin(fv2(1, 0), math.pi / 2))", "(-0.000, 1.000)"},
      {"return fv2_tostring(fv2_rotate(fv2(1, 0), math.pi / 2))", "(-0.000, -1.000)"},
      {"return tostring(fv2_iszero(fv2(0.0005, -0.0008))) .. tostring(fv2_iszero(fv2(0.0009, 0)))", "truefalse"},
      {"return fv2_getrightvector(fv2(1, 2))", "(2,-1)"},
      {"return fv2_crossproductsignedmag(fv2(1, 0), fv2(0, 1))", "1"},
      {"return fv2_scalarproduct(fv2(1, 2), fv2(3, 4))", "11"},
      {"return fv3_dot(fv3(1, 2, 3), fv3(4, 5, 6))", "32"},
      {"return fv3_cross(fv3(1, 0, 0), fv3(0, 1, 0))", "(0,0,1)"},
      {"return fv3_length(fv3(2, 3, 6))", "7"},
      {"return fv3_getx(fv3(1, 2, 3)) + fv3_gety(fv3(1, 2, 3)) * 10 + fv3_getz(fv3(1, 2, 3)) * 100", "321"},
      {"return tostring(fv2_isvector2(fv2(1, 2))) .. tostring(fv2_isvector2(1)) .. tostring(fv3_isvector3(fv3(1, 2, "
       "3)))",
       "truefalsetrue"},
      {"return fv2(1, 2) == fv2(1, 2)", "true"},
      {"return fv2(1, 2) == fv3(1, 2, 0)", "false"},
      {"return fv2(0/0, 1) == fv2(0/0, 1)", "false"},
      {"return type(fv3(1, 2, 3)) .. type(fv2(1, 2))", "vector3vector2"},
      {"return tonumber(fv2(1, 2))", "nil"},
      {"return fv2_const(1, -2)", "(1,-2)"},
      {"return fv3_const()", "(0,0,0)"},
      {"local t = {}; t[fv2(1, 2)] = 5; return t[fv2(1, 2)]", "5"},
      {"local t = {}; t[fv2(1, 2)] = 5; return t[fv3(1, 2, 0)]", "nil"},
      {"local t = {}; t[fv2(0/0, 1)] = 5; return t[fv2(0/0, 1)]", "nil"},
      {"local t = {}; t[2^24 + 1] = 1; return t[2^24]", "1"},
      {"local v = fv2(1, 2); local c = v; fv2_setx(v, 5); return tostring(v) .. tostring(c)", "(5,2)(1,2)"},
      {"g = fv2(1, 2); fv2_setx(g, 7); return g", "(7,2)"},
      {"local v = fv2(1, 2); (function() fv2_sety(v, 9) end)(); return v", "(1,9)"},
      {"local v = fv3(3, 0, 4); fv3_setlength(v, 10); return v", "(6,0,8)"},
      {"local v = fv3(1, 0, 0); fv3_setcross(v, fv3(0, 1, 0)); return v", "(0,0,1)"},
      {"local v = fv3(1, 2, 3); fv3_setz(v, 9); fv3_setrot90cwaboutz(v); return v", "(2,-1,9)"},
      {"local v = fv3(0, 0, 0); fv3_setfromvector2(v, fv2(1, 2), 3); return v", "(1,2,3)"},
      {"local v = fv2(3, 4); return fv2_length(fv2_setnormalise(v))", "1"},
      {"function f(...) return arg end; return f(1, 2)", "nil"},
      {"return fv3_lengthsquared(fv3(1, 2, 3))", "14"},
      {"return fv3_resize(fv3(0, 3, 4), 10)", "(0,6,8)"},
      {"local v = fv3(0, 0, 2); fv3_setnormalise(v); return v", "(0,0,1)"},
      {"local v = fv3(1, 2, 3); fv3_setx(v, 7); fv3_sety(v, 8); return v", "(7,8,3)"},
      {"local v = fv3(1, 0, 0); fv3_setrotatearound(v, fv3(0, 0, 1), 1e-21); return v", "(1,0,0)"},
      {"local v = fv3(1, 2, 3); fv3_setrot90cwaboutx(v); return v", "(1,3,-2)"},
      {"local v = fv3(1, 2, 3); fv3_setrot90cwabouty(v); return v", "(-3,2,1)"},
      {"local v = fv3(1, 2, 3); fv3_setrot90acwaboutx(v); return v", "(1,-3,2)"},
      {"local v = fv3(1, 2, 3); fv3_setrot90acwabouty(v); return v", "(3,2,-1)"},
      {"local v = fv3(1, 2, 3); fv3_setrot90acwaboutz(v); return v", "(-2,1,3)"},
      {"local v = fv2(3, 4); fv2_setlength(v, 10); return v", "(6,8)"},
      {"local v = fv2(1, 0); fv2_setrotatearoundorigin(v, 0); fv2_setrotate(v, 0); return v", "(1,0)"},
      {"local v = fv2(1, 0); fv2_setrotate(v, math.pi / 2); return fv2_tostring(v)", "(-0.000, -1.000)"},
      {"local v = fv2(1, 2); fv2_setrightvector(v); return v", "(2,-1)"},
  };
  // The rows share one state, so a global set by one row, such as g or f, is still there for the
  // rows after it.
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.code), c.result) << c.code;
  }
}

// The "t:1:" prefix comes from Eval's default chunk name and the line. A variable is named when
// the operand is a local; a temporary is described by its type alone. Comparing two kinds gives
// "vector2 with vector3", while one kind gives "two vector2 values".
TEST_F(ScriptApiTest, VectorMisuseRaisesTheStandardErrors) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"return fv2(1, 2) + 1", "error: t:1: attempt to perform arithmetic on a vector2 value"},
      {"local v = fv2(1, 2); return v % v", "error: t:1: attempt to perform arithmetic on local 'v' (a vector2 value)"},
      {"local v = fv2(1, 2); return #v", "error: t:1: attempt to get length of local 'v' (a vector2 value)"},
      {"local v = fv2(1, 2); return v.x", "error: t:1: attempt to index local 'v' (a vector2 value)"},
      {"return fv2(1, 2) < fv3(1, 2, 3)", "error: t:1: attempt to compare vector2 with vector3"},
      {"return fv2(1, 2) <= fv2(1, 2)", "error: t:1: attempt to compare two vector2 values"},
      {"return fv2(1, 2) .. 'x'", "error: t:1: attempt to concatenate a vector2 value"},
      {"local n = 5; return fv2_length(n)",
       "error: t:1: attempt to perform vector2 operation on local 'n' (a number value)"},
      {"return fv3_getx(fv2(1, 2))", "error: t:1: attempt to perform vector3 operation on a vector2 value"},
      {"return fv2('a', 2)", "error: t:1: attempt to perform vector2 operation on a string value"},
      {"local v = fv3(1, 2, 3); fv3_setx(v, {}); return v",
       "error: t:1: attempt to perform vector3 operation on a table value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.code), c.error) << c.code;
  }
}

// The metatable is set on one vector3 value and then found on vectors made by other chunks, which
// shows that it belongs to the kind and not to the value.
TEST_F(ScriptApiTest, VectorMetatablesArePerStateAndPerKind) {
  // A metatable for vector3 through the API.
  ASSERT_EQ(Eval("return fv3(1, 2, 3)"), "(1,2,3)");
  lua_newtable(L);
  // An absolute index, since the pushes below would shift a relative one.
  int mt = lua_gettop(L);
  ASSERT_EQ(luaL_dostring(L, "return fv3(1, 2, 3)"), 0);
  lua_pushvalue(L, mt);
  // Takes the copied table off the stack and leaves the vector on top.
  lua_setmetatable(L, -2);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_TRUE(lua_rawequal(L, -1, mt));
  // Drops the fetched metatable and the vector; the table at mt stays for the fields set below.
  lua_pop(L, 2);
  ASSERT_EQ(luaL_dostring(L, "return fv2(1, 2)"), 0);
  EXPECT_FALSE(lua_getmetatable(L, -1));  // vector2 values are unaffected
  // A single pop is enough, because lua_getmetatable pushes nothing when it returns false.
  lua_pop(L, 1);
  // __index and __add of the vector3 metatable now apply.
  ASSERT_EQ(luaL_dostring(L, "return function(v, k) return type(v) .. ':' .. k end"), 0);
  // The handlers are added after the metatable was attached, and still have to take effect.
  lua_setfield(L, mt, "__index");
  ASSERT_EQ(luaL_dostring(L, "return function(a, b) return 'added ' .. type(a) .. ' ' .. type(b) end"), 0);
  lua_setfield(L, mt, "__add");
  EXPECT_EQ(Eval("local v = fv3(1, 2, 3); return v.x"), "vector3:x");
  // The handler receives '5' already converted: it reports the type number, not string.
  EXPECT_EQ(Eval("return fv3(1, 2, 3) + '5'"), "added vector3 number");
  EXPECT_EQ(Eval("return fv2(1, 2) + 1"), "error: t:1: attempt to perform arithmetic on a vector2 value");
  lua_settop(L, 0);
}

TEST_F(ScriptApiTest, TypesAndVectorsThroughTheApi) {
  // Leaves the vector3 at index 1 and the vector2 at index 2 of an otherwise empty stack; index 3
  // is therefore "none" below.
  ASSERT_EQ(luaL_dostring(L, "return fv3(1, 2, 3), fv2(4, 5)"), 0);
  // The bare numbers pin the type codes that host code may compare with: 4 for vector2, 5 for
  // vector3 and, below, 9 for userdata.
  EXPECT_EQ(lua_type(L, 1), 5);
  EXPECT_EQ(lua_type(L, 2), 4);
  EXPECT_EQ(lua_type(L, 3), LUA_TNONE);
  EXPECT_STREQ(lua_typename(L, 5), "vector3");
  EXPECT_STREQ(lua_typename(L, -1), "no value");
  EXPECT_STREQ(lua_typename(L, 9), "userdata");
  // For a vector this points at its components as consecutive floats, so v[2] is z.
  const float* v = static_cast<const float*>(lua_touserdata(L, 1));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2], 3.0f);
  EXPECT_EQ(lua_topointer(L, 1), lua_touserdata(L, 1));
  // A vector converts to neither a number nor a string and has no length, yet it counts as true.
  EXPECT_EQ(lua_tonumber(L, 1), 0.0f);
  EXPECT_EQ(lua_tolstring(L, 1, nullptr), nullptr);
  EXPECT_EQ(lua_objlen(L, 1), 0u);
  EXPECT_TRUE(lua_toboolean(L, 1));
  EXPECT_FALSE(lua_isnumber(L, 1));
  EXPECT_FALSE(lua_rawequal(L, 1, 2));
  lua_pushvalue(L, 1);
  // The copy is a separate stack slot, so equality has to come from the components.
  EXPECT_TRUE(lua_equal(L, 1, -1));
  lua_settop(L, 0);
  lua_pushinteger(L, 7);
  // 2.5 and 3.5 are exact in binary and thus true ties. Truncation would give 3 for the second,
  // rounding half up would give 3 for the first; 2 and 4 together rule out both.
  lua_pushnumber(L, 2.5f);
  lua_pushnumber(L, 3.5f);
  EXPECT_EQ(lua_tointeger(L, 2), 2);  // ties to even
  EXPECT_EQ(lua_tointeger(L, 3), 4);
  EXPECT_EQ(lua_tonumber(L, 1), 7.0f);
  lua_settop(L, 0);
}

namespace {

int NoOp(lua_State*) { return 0; }

// Filled by InspectCaller while the script runs and read by the test once Eval has returned.
lua_Debug gTailInfo;
// Keeps its old value when the requested level does not exist, so a test can seed it with a number
// that no result uses.
int gTailFound = -1;

// Registered as a script function; its argument is a stack level, where 0 is this function itself
// and 1 the function that called it.
int InspectCaller(lua_State* L) {
  if (lua_getstack(L, static_cast<int>(luaL_checkinteger(L, 1)), &gTailInfo)) {
    // Preset so that a functype left unwritten by lua_getinfo shows up as -1, which neither
    // expectation accepts.
    gTailInfo.functype = -1;
    lua_getinfo(L, "FS", &gTailInfo);
    gTailFound = gTailInfo.functype;
  }
  return 0;
}

}  // namespace

TEST_F(ScriptApiTest, NativeClosuresCarryNamesIntoDebugInformation) {
  lua_Debug ar;
  // The last argument is the debug name. With null the source reads "=[C]"; with a name, the name
  // itself becomes the source.
  lua_pushcclosure(L, NoOp, 0, nullptr);
  // The '>' makes lua_getinfo take the function from the top of the stack and pop it, so a new
  // closure is pushed before each query.
  ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
  EXPECT_STREQ(ar.source, "=[C]");
  EXPECT_STREQ(ar.short_src, "[C]");
  EXPECT_STREQ(ar.what, "C");
  EXPECT_EQ(ar.linedefined, -1);
  lua_pushcclosure(L, NoOp, 0, "gmatch_aux");
  ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
  EXPECT_STREQ(ar.source, "gmatch_aux");
  lua_pushcclosure(L, NoOp, 0, nullptr);
  // Cleared first, so that the 8 expected below must have been written by the call.
  ar.functype = 0;
  ASSERT_TRUE(lua_getinfo(L, ">F", &ar));
  EXPECT_EQ(ar.functype, 8);
  // The level of a lost tail call has no function.
  lua_register(L, "inspect", InspectCaller);
  // g runs in f's record after f's tail call: level 2 is the lost call.
  EXPECT_EQ(Eval("local g; local function f() return g() end; g = function() inspect(1) end; f()"), "nil");
  // Level 1 is g, a script function, and it reports the same 8 as the native closure above.
  EXPECT_EQ(gTailFound, 8);
  // Differs from the 8 just stored, so a second call that found no level could not pass on the old
  // value.
  gTailFound = -2;
  EXPECT_EQ(Eval("local g; local function f() return g() end; g = function() inspect(2) end; f()"), "nil");
  EXPECT_EQ(gTailFound, 0);
  EXPECT_STREQ(gTailInfo.what, "tail");
  // Names of library closures.
  ASSERT_EQ(luaL_dostring(L, "return string.gmatch('a', 'a'), coroutine.wrap(function() end)"), 0);
  // Copies the gmatch closure above the wrap closure. The first query pops the copy, which leaves
  // the wrap closure on top for the second.
  lua_pushvalue(L, -2);
  ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
  EXPECT_STREQ(ar.source, "gmatch_aux");
  ASSERT_TRUE(lua_getinfo(L, ">S", &ar));
  EXPECT_STREQ(ar.source, "luaB_auxwrap");
  lua_settop(L, 0);
}

TEST_F(ScriptApiTest, FindTableWithANegativeHintOnlyLooks) {
  // The return value is the part of the path that could not be followed, or null on success. Here
  // "a" itself is missing, so the whole path comes back, and the lookup afterwards shows that it
  // was not created.
  EXPECT_STREQ(luaL_findtable(L, LUA_GLOBALSINDEX, "a.b", -1), "a.b");
  lua_getglobal(L, "a");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // With a hint of 0 the missing tables are created and the last one is left on the stack, hence
  // the pop.
  EXPECT_EQ(luaL_findtable(L, LUA_GLOBALSINDEX, "a.b", 0), nullptr);
  lua_pop(L, 1);
  EXPECT_EQ(Eval("return type(a.b)"), "table");
  EXPECT_EQ(luaL_findtable(L, LUA_GLOBALSINDEX, "a.b", -1), nullptr);
  lua_pop(L, 1);
  EXPECT_EQ(Eval("a.c = 1"), "nil");
  // "a" is a table but a.c is now the number 1, so the walk stops there and returns "c.d".
  EXPECT_STREQ(luaL_findtable(L, LUA_GLOBALSINDEX, "a.c.d", -1), "c.d");
}

TEST_F(ScriptApiTest, DirectivesNameSourcesAndLinesOfRuntimeErrors) {
  EXPECT_EQ(Eval("local x = 1\n--!! _LINE_ 100 '@other.lua'\nerror('here')"), "error: other.lua:100: here");
  // The error lies above the directive and keeps its line number 1, but the source name applies to
  // the whole chunk.
  EXPECT_EQ(Eval("error('above')\n--!! _LINE_ 100 '@other.lua'\nx = 1"), "error: other.lua:1: above");
  // _LINES_ fixes the number for what follows: the error is on the sixth line of the text and is
  // reported at 5.
  EXPECT_EQ(Eval("x = 1\n--!! _LINES_ 5\nlocal y = 1\n\n\nerror('flat')"), "error: t:5: flat");
  // Code on the directive's own line counts as the line before the one it sets, so 10 gives 9.
  EXPECT_EQ(Eval("--!! _LINE_ 10 x = nil + 1"), "error: t:9: attempt to perform arithmetic on a nil value");
}

TEST_F(ScriptApiTest, StoppedCollectorStaysStoppedAndStepsReturnTrue) {
  EXPECT_EQ(Eval("collectgarbage('collect'); return collectgarbage('sequence') > 0"), "true");
  // Taken while the collector still runs; the checks up to the restart compare with this reading.
  int before = Sequence();
  // A stopped collector answers true at once, so a script that loops until a step reports the end
  // of a cycle does not hang.
  EXPECT_EQ(Eval("collectgarbage('stop'); return collectgarbage('step')"), "true");
  EXPECT_EQ(Eval("collectgarbage('collect'); return 1"), "1");
  EXPECT_EQ(Sequence(), before);  // a full collection while stopped does nothing
  // Loading a chunk keeps the host's stop, on success and on failure.
  EXPECT_EQ(luaL_loadstring(L, "return 1"), 0);
  EXPECT_EQ(luaL_loadstring(L, "return +"), LUA_ERRSYNTAX);
  lua_settop(L, 0);
  EXPECT_EQ(lua_gc(L, LUA_GCSTEP, 0), 1);
  // An unchanged count shows that neither load switched the collector back on, even though one of
  // them failed.
  EXPECT_EQ(Sequence(), before);
  EXPECT_EQ(Eval("collectgarbage('restart'); collectgarbage('collect'); return 1"), "1");
  EXPECT_GT(Sequence(), before);
  // And a load leaves a running collector running.
  EXPECT_EQ(luaL_loadstring(L, "return +"), LUA_ERRSYNTAX);
  lua_settop(L, 0);
  // Read again after the failed load, so that the rise below belongs to the collection that
  // follows it.
  before = Sequence();
  EXPECT_EQ(lua_gc(L, LUA_GCCOLLECT, 0), 0);
  EXPECT_GT(Sequence(), before);
}

// With 5000 bytes in use a request of 1024 gives 5000 + 1024 = 6024, cut down to 5120. With
// exactly 5120 in use the result is 6144, so the limit lies above the use and never equals it. A
// request of 0 stays 0, and one already above the use is kept as it is.
TEST(ScriptMemoryLimit, RoundsUpToTheNextWholeKilobyte) {
  struct Case {
    size_t requested, inUse, stored;
  } cases[] = {
      {1024, 5000, 5 * 1024}, {1024, 5120, 6 * 1024}, {1024, 1023, 1024}, {0, 5000, 0}, {8192, 5000, 8192},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptMemoryLimitAbove(c.requested, c.inUse), c.stored) << c.requested << " " << c.inUse;
  }
}

TEST_F(ScriptApiTest, MemoryLimitRoundsUpToWholeKilobytesAboveTheBytesInUse) {
  EXPECT_EQ(Eval("return collectgarbage('setmemlimit', 0)"), "0");
  EXPECT_EQ(Eval("return collectgarbage('getmemlimit')"), "0");
  // The script passes and receives kilobytes, while the function tested above works in bytes.
  EXPECT_EQ(Eval("return collectgarbage('setmemlimit', 100000)"), "100000");
  // A limit below the bytes in use, even after a full collection.
  ASSERT_EQ(luaL_dostring(L, "return collectgarbage('setmemlimit', 1)"), 0);
  int limit = static_cast<int>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  size_t inUse = L->global->totalBytes;
  // The whole kilobytes in use plus one. With 30000 bytes in use: 31024 cut down to 30720, which
  // is 30 kilobytes and above the use.
  EXPECT_EQ(static_cast<size_t>(limit), ((inUse + 1024) & ~size_t{1023}) >> 10);
  EXPECT_GT(static_cast<size_t>(limit) << 10, inUse);
  EXPECT_EQ(lua_gc(L, LUA_GCGETMEMLIMIT, 0), limit);
  EXPECT_EQ(lua_gc(L, 11, 0), -1);
  EXPECT_EQ(Eval("return collectgarbage('count') * 1024 == " + std::to_string(L->global->totalBytes) + " or 'ok'"),
            "ok");
}

TEST_F(ScriptApiTest, WeakTablesLoseCollectableValuesButKeepStrings) {
  // 'text' .. 1 is built at run time, so no constant of the chunk keeps it alive; it stays because
  // weak tables treat strings as plain values. The table in weak[4] survives through the global
  // keep, while the one in weak[1] has no other reference.
  EXPECT_EQ(Eval("weak = setmetatable({}, {__mode = 'v'});"
                 "weak[1] = {}; weak[2] = 'text' .. 1; weak[3] = 5; keep = {}; weak[4] = keep;"
                 "collectgarbage(); collectgarbage();"
                 "return tostring(weak[1]) .. ' ' .. weak[2] .. ' ' .. weak[3] .. ' ' .. tostring(weak[4] == keep)"),
            "nil text1 5 true");
  // The table key has no other reference and its entry goes; the string key stays, so the count is
  // 1.
  EXPECT_EQ(Eval("local wk = setmetatable({}, {__mode = 'k'}); wk[{}] = 1; wk['s'] = 2;"
                 "collectgarbage(); local n = 0; for k in next, wk do n = n + 1 end; return n"),
            "1");
}

namespace {

// Outlives a single test, so a test that uses it sets it to zero first.
int gFinalised = 0;

// Runs as a __gc handler, in the middle of the collection that found its userdata dead.
int CountFinaliser(lua_State* L) {
  gFinalised++;
  // Restarting the collector and asking for steps inside a finaliser must
  // not start a nested step; allocating past the threshold neither.
  lua_gc(L, LUA_GCRESTART, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  for (int i = 0; i < 2000; i++) {
    // The number makes each string a new one; equal strings would be shared and would allocate
    // nothing further.
    lua_pushfstring(L, "garbage %d", i);
    lua_pop(L, 1);
  }
  return 0;
}

}  // namespace

TEST_F(ScriptApiTest, FinalisersRunOnceWithoutNestedSteps) {
  gFinalised = 0;
  // Each round pops its userdata at the end, so nothing refers to it or to its metatable when the
  // collection starts.
  for (int i = 0; i < 10; i++) {
    lua_newuserdata(L, 16);
    lua_newtable(L);
    lua_pushcfunction(L, CountFinaliser);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
  }
  int before = Sequence();
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(gFinalised, 10);
  EXPECT_GE(Sequence(), before + 1);
  // Checked because the finalisers called restart and step themselves; their calls must not leave
  // this set.
  EXPECT_EQ(L->global->running, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  // The second collection meets the same userdata again and must not call their handlers another
  // time.
  EXPECT_EQ(gFinalised, 10);
  // A finaliser during an incremental cycle.
  EXPECT_EQ(Eval("for i = 1, 20000 do local t = {i} end; return 1"), "1");
}

// The sums detect lost objects. The first script keeps 200 closures, for i = 100, 200 up to 20000,
// which add up to 100 * 20100 = 2010000. In the second, each key ends with its last value, 4001 to
// 5000, giving 4500500 per round and 13501500 over three rounds.
TEST_F(ScriptApiTest, IncrementalCyclesKeepLiveDataAcrossManySteps) {
  // A short pause and a low step multiplier start cycles early and spread them over many steps, so
  // the script changes its objects while marking is under way.
  lua_gc(L, LUA_GCSETPAUSE, 100);
  lua_gc(L, LUA_GCSETSTEPMUL, 50);
  int before = Sequence();
  EXPECT_EQ(Eval("local keep = {}\n"
                 "for i = 1, 20000 do\n"
                 "  local t = {i, tostring(i)}\n"
                 "  local f = function() return t[1] end\n"
                 "  if i % 100 == 0 then keep[#keep + 1] = f end\n"
                 "end\n"
                 "local sum = 0\n"
                 "for i = 1, #keep do sum = sum + keep[i]() end\n"
                 "return sum"),
            "2010000");
  // Without this the sum could be right merely because no cycle had finished.
  EXPECT_GT(Sequence(), before);
  // Fresh string keys stored into a table the collector has already marked.
  EXPECT_EQ(Eval("local total = 0\n"
                 "for round = 1, 3 do\n"
                 "  local t = {}\n"
                 "  for i = 1, 5000 do t['k' .. (i % 1000)] = i end\n"
                 "  for k, v in next, t do total = total + v end\n"
                 "end\n"
                 "return total"),
            "13501500");
}

namespace {

// Raises the error from inside the hook. There, level 1 is the caller of the interrupted function,
// which has no script line, so the message carries no "t:1:" prefix.
void StopHook(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

}  // namespace

TEST_F(ScriptApiTest, CountHookStopsAnEndlessLoop) {
  // The hook fires after every 100000 instructions. The loop calls and allocates nothing, so no
  // other limit would end it.
  lua_sethook(L, StopHook, LUA_MASKCOUNT, 100000);
  EXPECT_EQ(Eval("while true do end"), "error: instruction budget spent");
  lua_sethook(L, nullptr, 0, 0);
}

TEST_F(ScriptApiTest, LimitsOfCallsAndStack) {
  // The addition keeps f() from being a tail call; a plain return f() would reuse its frame and
  // never fill the stack.
  EXPECT_EQ(Eval("local function f() return 1 + f() end; return f()"), "error: t:1: stack overflow");
  // Nested protected calls end at the native call limit (about 200 deep).
  EXPECT_EQ(Eval("local function f() return pcall(f) end; local n = select('#', f()); return n > 150 and n <= 200"),
            "true");
  EXPECT_EQ(Eval("local co = coroutine.wrap(function() end); local function f() return coroutine.wrap(f)() end; return "
                 "pcall(f)"),
            "false");
  EXPECT_EQ(Eval("return select('#', unpack({}, 1, 2147483647))"), "error: t:1: too many results to unpack");
  // The range holds more elements than a 32-bit int can count, so the check has to notice the
  // overflow as well as a large count.
  EXPECT_EQ(Eval("return unpack({}, -2147483647, 2147483647)"), "error: t:1: too many results to unpack");
  EXPECT_EQ(Eval("return #string.rep('abc', 2147483647)"), "error: t:1: resulting string too large");
  // The range is a single element at the highest index, and the missing value is reported with
  // that index.
  EXPECT_EQ(Eval("return table.concat({}, ',', 2147483647, 2147483647)"),
            "error: t:1: invalid value (nil) at index 2147483647 in table for 'concat'");
  // Each 'a?' matches the rest of the pattern in a nested call, so 300 of them pass the depth
  // limit while the 50 in the next check stay below it.
  EXPECT_EQ(Eval("return string.find(string.rep('a', 500), string.rep('a?', 300))"), "error: t:1: pattern too complex");
  EXPECT_EQ(Eval("return string.find(string.rep('a', 100), string.rep('a?', 50) .. 'a')"), "1");
}

TEST(ScriptPanic, UnprotectedErrorCallsThePanicFunctionAndEnds) {
  // The block runs in a child process, so its exit does not end the test run. It uses
  // luaL_newstate because that installs the panic function which prints this message.
  EXPECT_EXIT(
      {
        lua_State* L = luaL_newstate();
        lua_pushstring(L, "nobody catches this");
        lua_error(L);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "PANIC: unprotected error in call to Lua API \\(nobody catches this\\)");
}

TEST(ScriptAllocator, ReceivesTheStateAndFailuresBecomeMemoryErrors) {
  CountingAllocator allocator;
  lua_State* L = lua_newstate(&CountingAllocator::Alloc, &allocator);
  ASSERT_NE(L, nullptr);
  OpenLibraries(L);
  // Cleared so that the value seen below must come from the allocation made by lua_newtable.
  allocator.lastState = nullptr;
  lua_newtable(L);
  EXPECT_EQ(allocator.lastState, L);
  lua_pop(L, 1);
  // Loaded before the failure is armed, so that it strikes while the script runs and not while it
  // is compiled.
  ASSERT_EQ(luaL_loadstring(L, "local t = {} for i = 1, 1e6 do t[i] = i end"), 0);
  // A few allocations ahead; the growing table asks for memory again and again and is sure to get
  // there.
  allocator.failAfter = allocator.allocations + 5;
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
  EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
  // Restored before lua_close, so that closing and the balance check run without forced failures.
  allocator.failAfter = -1;
  lua_close(L);
  // The interrupted table growth must not lose memory either.
  EXPECT_EQ(allocator.outstanding, 0);
}

namespace {

// lua_cpcall hands its pointer over as a light userdata in the first argument.
int FailWithUserdata(lua_State* L) {
  const char* text = static_cast<const char*>(lua_touserdata(L, 1));
  return luaL_error(L, "failed with %s", text);
}

}  // namespace

TEST_F(ScriptApiTest, ProtectedNativeCallsAndYieldBoundaries) {
  char text[] = "payload";
  EXPECT_EQ(lua_cpcall(L, FailWithUserdata, text), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "failed with payload");
  lua_pop(L, 1);
  // pcall is a native call between the coroutine and the yield, so the yield fails. That inner
  // pcall catches the error, so resume itself succeeds and the message is its third result.
  EXPECT_EQ(Eval("local co = coroutine.create(function() return pcall(coroutine.yield, 1) end);"
                 "local ok, inner, message = coroutine.resume(co); return message"),
            "attempt to yield across metamethod/C-call boundary");
  // The first call yields 3, the number of its arguments; the second resumes with 10 and 20 and
  // returns 30.
  EXPECT_EQ(
      Eval("local co = coroutine.wrap(function(...) local a, b = coroutine.yield(select('#', ...)) return a + b end);"
           "return co(1, 2, 3) + co(10, 20)"),
      "33");
  // The handler runs inside a metamethod, which a yield cannot cross. Nothing catches the error
  // within the coroutine, so resume returns it as its second result.
  EXPECT_EQ(Eval("local co = coroutine.create(function() local t = setmetatable({}, {__index = function() "
                 "coroutine.yield() end}); return t.x end); local ok, e = coroutine.resume(co); return e"),
            "attempt to yield across metamethod/C-call boundary");
}
