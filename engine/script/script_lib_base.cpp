/*
 * Implements the language's basic functions and its coroutine functions as native functions over
 * the Lua C API. Arguments arrive in stack slots 1 upward, and a function returns how many values
 * on top of the stack are its results. Text loading goes through LoadResult, which turns a status
 * into either the compiled chunk or nil plus a message. Resuming goes through AuxResume, which
 * moves values between two threads' stacks and reports failure as -1 with the error value on the
 * caller's stack. luaopen_base publishes both tables, the first into the globals and the second as
 * "coroutine".
 */
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"
#include "engine/script/script_number.h"
#include "engine/script/script_state.h"

namespace {

// Looks up the global tostring once per call, so a script that replaces it also changes what is
// printed. The function stays above the arguments and is copied for each call; popping the result
// brings it back to the top for the next round.
int BasePrint(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* s = lua_tostring(L, -1);
    if (s == nullptr) {
      return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    if (i > 1) {
      std::fputs("\t", stdout);
    }
    std::fputs(s, stdout);
    lua_pop(L, 1);
  }
  std::fputs("\n", stdout);
  return 0;
}

// In base 10 numbers and numeric strings are both accepted. In other bases strtoul parses the text
// and only white space may follow the digits: "ff " in base 16 gives 255, while "12z" stops at 'z'
// and gives nil.
int BaseToNumber(lua_State* L) {
  int base = luaL_optint(L, 2, 10);
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    const char* s1 = luaL_checkstring(L, 1);
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    char* s2;
    unsigned long n = std::strtoul(s1, &s2, base);
    // Equal pointers mean that strtoul consumed no digits, so the text falls through to nil
    // instead of becoming 0.
    if (s1 != s2) {
      while (std::isspace(static_cast<unsigned char>(*s2))) {
        s2++;
      }
      if (*s2 == '\0') {
        lua_pushnumber(L, static_cast<lua_Number>(n));
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int BaseError(lua_State* L) {
  int level = luaL_optint(L, 2, 1);
  // Drops the level argument, so the error value is on top when lua_error takes it. A position is
  // put in front of strings and numbers when the level is positive; tables and other values are
  // raised unchanged.
  lua_settop(L, 1);
  if (lua_isstring(L, 1) && level > 0) {
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int BaseGetMetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  // When the field is absent nothing is pushed and the metatable itself stays on top, so the
  // single result is either the "__metatable" value or the real metatable.
  luaL_getmetafield(L, 1, "__metatable");
  return 1;
}

int BaseSetMetatable(lua_State* L) {
  // An omitted second argument has a type of its own, neither nil nor table, so removing a
  // metatable takes an explicit nil.
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (luaL_getmetafield(L, 1, "__metatable")) {
    luaL_error(L, "cannot change a protected metatable");
  }
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Leaves the chosen function on top of the stack, which both environment functions rely on. Slot 1
// is either the function itself or a call level, where 0 is the running native function and 1 its
// caller. With optional set, a missing argument means level 1.
void GetFunction(lua_State* L, bool optional) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  lua_Debug ar;
  int level = optional ? luaL_optint(L, 1, 1) : luaL_checkint(L, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  if (lua_getstack(L, level, &ar) == 0) {
    luaL_argerror(L, 1, "invalid level");
  }
  lua_getinfo(L, "f", &ar);
  // A frame lost to a tail call has no function to report, so nil is pushed in its place and has
  // to be refused here.
  if (lua_isnil(L, -1)) {
    luaL_error(L, "no function environment for tail call at level %d", level);
  }
}

int BaseGetFenv(lua_State* L) {
  GetFunction(L, true);
  if (lua_iscfunction(L, -1)) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);  // native functions see the thread's globals
  } else {
    lua_getfenv(L, -1);
  }
  return 1;
}

int BaseSetFenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  GetFunction(L, false);
  lua_pushvalue(L, 2);
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
    // Level 0 changes the running thread's globals.
    lua_pushthread(L);
    // Puts the thread below the table, because lua_setfenv takes the table from the top and
    // applies it to the object at -2.
    lua_insert(L, -2);
    lua_setfenv(L, -2);
    return 0;
  }
  // The test for a native function runs first, so its environment is never touched. A successful
  // lua_setfenv pops the table, which leaves the function on top as the result.
  if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0) {
    luaL_error(L, "'setfenv' cannot change environment of given object");
  }
  return 1;
}

int BaseRawEqual(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int BaseRawGet(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int BaseRawSet(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  // Drops extra arguments so that key and value are the top two slots. lua_rawset pops both,
  // leaving the table as the result.
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int BaseGcInfo(lua_State* L) {
  lua_pushinteger(L, lua_gc(L, LUA_GCCOUNT, 0));
  return 1;
}

// The two arrays are parallel: the index found in kOptions selects the code in kOptionNumbers, so
// a new option must go into both at the same place. "count" joins whole kilobytes and the
// remaining bytes: 20 and 512 give 20.5.
int BaseCollectGarbage(lua_State* L) {
  static const char* const kOptions[] = {"stop",       "restart",     "collect",     "count",    "step", "setpause",
                                         "setstepmul", "setmemlimit", "getmemlimit", "sequence", nullptr};
  static const int kOptionNumbers[] = {LUA_GCSTOP,        LUA_GCRESTART,  LUA_GCCOLLECT,    LUA_GCCOUNT,
                                       LUA_GCSTEP,        LUA_GCSETPAUSE, LUA_GCSETSTEPMUL, LUA_GCSETMEMLIMIT,
                                       LUA_GCGETMEMLIMIT, LUA_GCSEQUENCE};
  int o = luaL_checkoption(L, 1, "collect", kOptions);
  int ex = luaL_optint(L, 2, 0);
  int res = lua_gc(L, kOptionNumbers[o], ex);
  switch (kOptionNumbers[o]) {
    case LUA_GCCOUNT: {
      int b = lua_gc(L, LUA_GCCOUNTB, 0);
      lua_pushnumber(L, static_cast<lua_Number>(res) + (static_cast<lua_Number>(b) / 1024));
      return 1;
    }
    case LUA_GCSTEP:
      lua_pushboolean(L, res);
      return 1;
    default:
      lua_pushnumber(L, static_cast<lua_Number>(res));
      return 1;
  }
}

int BaseType(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, luaL_typename(L, 1));
  return 1;
}

int BaseNext(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // Fills in a missing key with nil, which is how lua_next is asked for the first pair.
  lua_settop(L, 2);
  if (lua_next(L, 1)) {
    return 2;
  }
  lua_pushnil(L);
  return 1;
}

int LoadResult(lua_State* L, int status) {
  if (status == 0) {
    return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);  // nil, then the message
  return 2;
}

int BaseLoadString(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // Without a name the text itself becomes the chunk name, so messages show the beginning of the
  // source.
  const char* chunkname = luaL_optstring(L, 2, s);
  return LoadResult(L, luaL_loadbuffer(L, s, l, chunkname));
}

int BaseLoadFile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  return LoadResult(L, luaL_loadfile(L, fname));
}

// Reader of `load`: calls the function in slot 1 for each piece.
const char* GenericReader(lua_State* L, void*, size_t* size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    *size = 0;
    return nullptr;
  }
  if (lua_isstring(L, -1)) {
    // Slot 3 keeps a reference to the piece while the loader reads it; otherwise the collector
    // could free the string under the returned pointer. The previous piece is released by the same
    // step.
    lua_replace(L, 3);  // kept in a reserved slot
    return lua_tolstring(L, 3, size);
  }
  luaL_error(L, "reader function must return a string");
  return nullptr;
}

int BaseLoad(lua_State* L) {
  const char* cname = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // Sets up the stack GenericReader counts on: the function in slot 1 and an empty slot 3 for the
  // current piece.
  lua_settop(L, 3);
  int status = lua_load(L, GenericReader, nullptr, cname);
  return LoadResult(L, status);
}

int BaseDoFile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  int n = lua_gettop(L);
  if (luaL_loadfile(L, fname) != 0) {
    lua_error(L);
  }
  lua_call(L, 0, LUA_MULTRET);
  // lua_call has removed the chunk, so what lies above the original n slots is exactly what the
  // chunk returned.
  return lua_gettop(L) - n;
}

int BaseAssert(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_toboolean(L, 1)) {
    return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  }
  return lua_gettop(L);
}

int BaseUnpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int i = luaL_optint(L, 2, 1);
  int e = luaL_opt(L, luaL_checkint, 3, static_cast<int>(lua_objlen(L, 1)));
  if (i > e) {
    return 0;
  }
  // Counted in 64 bits because the bounds may span the whole int range: from -2147483648 to
  // 2147483647 gives 4294967296, which the next test refuses.
  long long n = static_cast<long long>(e) - i + 1;  // never wraps
  if (n <= 0 || n >= INT_MAX || !lua_checkstack(L, static_cast<int>(n))) {
    return luaL_error(L, "too many results to unpack");
  }
  // The counter is wider than int so that it can pass e when e is INT_MAX and end the loop.
  for (long long k = i; k <= e; k++) {
    lua_rawgeti(L, 1, static_cast<int>(k));
  }
  return static_cast<int>(n);
}

// n counts the selector too. For select(2, a, b, c) n is 4 and the top 4 - 2 = 2 values, b and c,
// are returned. For -1 the index becomes 3 and c alone is returned. An index past the end yields
// nothing, and 0 is an error.
int BaseSelect(lua_State* L) {
  int n = lua_gettop(L);
  if (lua_type(L, 1) == LUA_TSTRING && *lua_tostring(L, 1) == '#') {
    lua_pushinteger(L, n - 1);
    return 1;
  }
  int i = luaL_checkint(L, 1);
  if (i < 0) {
    i = n + i;
  } else if (i > n) {
    i = n;
  }
  luaL_argcheck(L, 1 <= i, 1, "index out of range");
  return n - i;
}

int BasePcall(lua_State* L) {
  luaL_checkany(L, 1);
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  // The call replaced the function and its arguments with the results or one error value, starting
  // at slot 1, so the flag goes below them.
  lua_insert(L, 1);
  return lua_gettop(L);
}

int BaseXpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_insert(L, 1);  // the handler goes below the function
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  // The handler still occupies slot 1 after the call; overwriting it with the flag puts the flag
  // in front of the results.
  lua_replace(L, 1);
  return lua_gettop(L);
}

int BaseToString(lua_State* L) {
  luaL_checkany(L, 1);
  // A "__tostring" metamethod takes precedence over the built-in forms below, and its result is
  // returned as it is.
  if (luaL_callmeta(L, 1, "__tostring")) {
    return 1;
  }
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
      lua_pushstring(L, lua_tostring(L, 1));
      break;
    case LUA_TSTRING:
      lua_pushvalue(L, 1);
      break;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
      break;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      break;
    case LUA_TVECTOR2:
    case LUA_TVECTOR3: {
      const float* v = static_cast<const float*>(lua_touserdata(L, 1));
      int n = lua_type(L, 1) == LUA_TVECTOR2 ? 2 : 3;
      // Room for three numbers; the 8 extra bytes cover the parentheses and two commas. The text
      // is pushed by length and needs no terminator.
      char text[3 * kScriptNumberTextSize + 8];
      size_t at = 0;
      text[at++] = '(';
      for (int i = 0; i < n; i++) {
        if (i > 0) {
          text[at++] = ',';
        }
        at += ScriptNumberToText(v[i], text + at);
      }
      text[at++] = ')';
      lua_pushlstring(L, text, at);
      break;
    }
    default:
      lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1));
      break;
  }
  return 1;
}

const luaL_Reg kBaseFunctions[] = {
    {"assert", BaseAssert},
    {"collectgarbage", BaseCollectGarbage},
    {"dofile", BaseDoFile},
    {"error", BaseError},
    {"gcinfo", BaseGcInfo},
    {"getfenv", BaseGetFenv},
    {"getmetatable", BaseGetMetatable},
    {"loadfile", BaseLoadFile},
    {"load", BaseLoad},
    {"loadstring", BaseLoadString},
    {"next", BaseNext},
    {"pcall", BasePcall},
    {"print", BasePrint},
    {"rawequal", BaseRawEqual},
    {"rawget", BaseRawGet},
    {"rawset", BaseRawSet},
    {"select", BaseSelect},
    {"setfenv", BaseSetFenv},
    {"setmetatable", BaseSetMetatable},
    {"tonumber", BaseToNumber},
    {"tostring", BaseToString},
    {"type", BaseType},
    {"unpack", BaseUnpack},
    {"xpcall", BaseXpcall},
    {nullptr, nullptr},
};

// ---------------------------------------------------------------------------
// Coroutines.

enum { kCoRunning, kCoSuspended, kCoNormal, kCoDead };
// Indexed by the enum above, so both must keep the same order.
const char* const kStatusNames[] = {"running", "suspended", "normal", "dead"};

// With status 0 a thread may be in three conditions. An active frame means it has resumed another
// thread, an empty stack means it has finished, and a non-empty stack without a frame means its
// function is waiting to start. Other codes mean it ended with an error.
int CoStatus(lua_State* L, lua_State* co) {
  if (L == co) {
    return kCoRunning;
  }
  switch (lua_status(co)) {
    case LUA_YIELD:
      return kCoSuspended;
    case 0: {
      lua_Debug ar;
      if (lua_getstack(co, 0, &ar) > 0) {
        return kCoNormal;  // it resumed another one
      }
      return lua_gettop(co) == 0 ? kCoDead : kCoSuspended;
    }
    default:
      return kCoDead;
  }
}

// Returns the number of results moved to L, or -1 with one error value on top of L. The status is
// checked before the arguments are moved, so a refused resume leaves the coroutine's stack as it
// was.
int AuxResume(lua_State* L, lua_State* co, int narg) {
  int status = CoStatus(L, co);
  if (!lua_checkstack(co, narg)) {
    luaL_error(L, "too many arguments to resume");
  }
  if (status != kCoSuspended) {
    lua_pushfstring(L, "cannot resume %s coroutine", kStatusNames[status]);
    return -1;
  }
  lua_xmove(L, co, narg);
  // A resumed thread continues the resumer's count of native calls, so a
  // chain of nested resumes meets the limit instead of the machine's stack.
  co->nCcalls = L->nCcalls;
  status = lua_resume(co, narg);
  if (status == 0 || status == LUA_YIELD) {
    int nres = lua_gettop(co);
    // The extra slot is for the flag that CoResume pushes on top of the results.
    if (!lua_checkstack(L, nres + 1)) {
      luaL_error(L, "too many results to resume");
    }
    lua_xmove(co, L, nres);
    return nres;
  }
  lua_xmove(co, L, 1);  // the error message
  return -1;
}

lua_State* CheckCoroutine(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  return co;
}

int CoResume(lua_State* L) {
  lua_State* co = CheckCoroutine(L);
  int r = AuxResume(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // With two results the stack reads v1, v2, true; inserting at -3 gives true, v1, v2, and three
  // values are returned.
  lua_insert(L, -(r + 1));
  return r + 1;
}

int CoAuxWrap(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  int r = AuxResume(L, co, lua_gettop(L));
  if (r < 0) {
    // String errors get the caller's position in front; other error values are passed on untouched
    // so that handlers can still examine them.
    if (lua_isstring(L, -1)) {
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

// The new thread starts with just the function on its stack, which is the state CoStatus reports
// as suspended. The thread object stays on top of L as the result, and CoWrap depends on that to
// capture it as its upvalue.
int CoCreate(lua_State* L) {
  lua_State* nl = lua_newthread(L);
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_pushvalue(L, 1);
  lua_xmove(L, nl, 1);
  return 1;
}

int CoWrap(lua_State* L) {
  CoCreate(L);
  lua_pushcclosure(L, CoAuxWrap, 1, "luaB_auxwrap");
  return 1;
}

int CoYield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int CoRunning(lua_State* L) {
  if (lua_pushthread(L)) {
    lua_pushnil(L);  // the main thread is not a coroutine
  }
  return 1;
}

int CoStatusFunction(lua_State* L) {
  lua_pushstring(L, kStatusNames[CoStatus(L, CheckCoroutine(L))]);
  return 1;
}

const luaL_Reg kCoroutineFunctions[] = {
    {"create", CoCreate}, {"resume", CoResume}, {"running", CoRunning}, {"status", CoStatusFunction},
    {"wrap", CoWrap},     {"yield", CoYield},   {nullptr, nullptr},
};

}  // namespace

int luaopen_base(lua_State* L) {
  // "_G" must exist before luaL_register looks the name up, so that the functions land in the
  // globals table and not in a new one. The globals table and the coroutine table remain on the
  // stack as the two results.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setglobal(L, "_G");
  luaL_register(L, "_G", kBaseFunctions);
  lua_pushliteral(L, "Lua 5.1");
  lua_setglobal(L, "_VERSION");
  luaL_register(L, "coroutine", kCoroutineFunctions);
  return 2;
}
