/*
 * Implements the script-side table functions on the interpreter's stack API. They take their
 * arguments from stack index 1 upward, push their results and return how many they pushed;
 * luaopen_table registers them from one array. Elements are reached by raw access, so metamethods
 * do not run on it. Sorting keeps the table at index 1 and the comparator, or nil, at index 2 for
 * AuxSort and SortCompare.
 */
#include <climits>

#include "engine/script/script_aux.h"
#include "engine/script/script_libs.h"

namespace {

// The length is only a border: a list with t[1] and t[3] set but t[2] nil may give 1 or 3.
int GetN(lua_State* L, int n) {
  luaL_checktype(L, n, LUA_TTABLE);
  return static_cast<int>(lua_objlen(L, n));
}

int TableForeachi(lua_State* L) {
  int n = GetN(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) {
      return 1;
    }
    lua_pop(L, 1);
  }
  return 0;
}

int TableForeach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);
  // lua_next needs the previous key on top, so each round pops the result and the value but leaves
  // the key.
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) {
      return 1;
    }
    lua_pop(L, 2);
  }
  return 0;
}

int TableMaxn(lua_State* L) {
  lua_Number max = 0;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    // Drops the value and keeps the key for the next step. As max starts at 0, keys -3 and 2.5
    // give 2.5.
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      lua_Number v = lua_tonumber(L, -1);
      if (v > max) {
        max = v;
      }
    }
  }
  lua_pushnumber(L, max);
  return 1;
}

int TableGetn(lua_State* L) {
  lua_pushinteger(L, GetN(L, 1));
  return 1;
}

int TableSetn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_error(L, "'setn' is obsolete");
  return 0;
}

int TableInsert(lua_State* L) {
  int e = GetN(L, 1);
  e++;  // first empty element
  int pos;
  switch (lua_gettop(L)) {
    case 2:
      pos = e;
      break;
    case 3: {
      pos = luaL_checkint(L, 2);
      if (pos > e) {
        e = pos;
      }
      // Shifts from the top down so no element is overwritten before it is copied: inserting at 2
      // into {a, b, c} moves c to 4, then b to 3.
      for (int i = e; i > pos; i--) {
        lua_rawgeti(L, 1, i - 1);
        lua_rawseti(L, 1, i);
      }
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  lua_rawseti(L, 1, pos);
  return 0;
}

int TableRemove(lua_State* L) {
  int e = GetN(L, 1);
  int pos = luaL_optint(L, 2, e);
  if (e == 0) {
    return 0;
  }
  if (!(1 <= pos && pos <= e)) {
    return 0;
  }
  // Pushed first because the shift overwrites this slot; it stays on the stack as the result.
  lua_rawgeti(L, 1, pos);
  for (; pos < e; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, e);
  return 1;
}

void AddField(lua_State* L, luaL_Buffer* b, int i) {
  lua_rawgeti(L, 1, i);
  if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1), i);
  }
  luaL_addvalue(b);
}

int TableConcat(lua_State* L) {
  luaL_Buffer b;
  size_t lsep;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  luaL_checktype(L, 1, LUA_TTABLE);
  long long i = luaL_optint(L, 3, 1);
  long long last = luaL_opt(L, luaL_checkint, 4, static_cast<int>(lua_objlen(L, 1)));
  luaL_buffinit(L, &b);
  // 64-bit positions: a range ending at the largest integer never wraps.
  for (; i < last; i++) {
    AddField(L, &b, static_cast<int>(i));
    luaL_addlstring(&b, sep, lsep);
  }
  // The last element is added outside the loop so no separator follows it; with i above last the
  // result is an empty string.
  if (i == last) {
    AddField(L, &b, static_cast<int>(i));
  }
  luaL_pushresult(&b);
  return 1;
}

// Quicksort as the reference library sorts, so equal elements end in the
// same order.
void SetPair(lua_State* L, int i, int j) {
  // The stack top goes to i and the value below it to j, so pushing elements l and u, then storing
  // to (l, u), swaps them.
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

int SortCompare(lua_State* L, int a, int b) {
  if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    // Both indexes must be negative: for (-1, -2) the pushed function moves a to -2, and the first
    // copy then moves b to -4.
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    int res = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return res;
  }
  return lua_lessthan(L, a, b);
}

void AuxSort(lua_State* L, int l, int u) {
  while (l < u) {
    lua_rawgeti(L, 1, l);
    lua_rawgeti(L, 1, u);
    if (SortCompare(L, -1, -2)) {
      SetPair(L, l, u);
    } else {
      lua_pop(L, 2);
    }
    if (u - l == 1) {
      break;
    }
    int i = (l + u) / 2;
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, l);
    if (SortCompare(L, -2, -1)) {
      SetPair(L, i, l);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, u);
      if (SortCompare(L, -1, -2)) {
        SetPair(L, i, u);
      } else {
        lua_pop(L, 2);
      }
    }
    if (u - l == 2) {
      break;
    }
    // Element l is now no greater than the pivot and element u no less, so parking the pivot at u
    // - 1 leaves l + 1 to u - 2 to partition.
    lua_rawgeti(L, 1, i);  // pivot
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, u - 1);
    SetPair(L, i, u - 1);
    i = l;
    int j = u - 1;
    for (;;) {
      while (lua_rawgeti(L, 1, ++i), SortCompare(L, -1, -2)) {
        if (i > u) {
          luaL_error(L, "invalid order function for sorting");
        }
        lua_pop(L, 1);
      }
      while (lua_rawgeti(L, 1, --j), SortCompare(L, -3, -1)) {
        if (j < l) {
          luaL_error(L, "invalid order function for sorting");
        }
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      SetPair(L, i, j);
    }
    lua_rawgeti(L, 1, u - 1);
    lua_rawgeti(L, 1, i);
    SetPair(L, u - 1, i);
    // With l = 1, u = 10 and i = 4, the call sorts 1 to 3 and the loop continues with 5 to 10,
    // which keeps recursion depth logarithmic.
    if (i - l < u - i) {
      j = l;
      i = i - 1;
      l = i + 2;
    } else {
      j = i + 1;
      i = u;
      u = j - 2;
    }
    AuxSort(L, j, i);  // the smaller half recursively, the larger in the loop
  }
}

int TableSort(lua_State* L) {
  int n = GetN(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) {
    luaL_checktype(L, 2, LUA_TFUNCTION);
  }
  // Makes index 2 exist, as nil when no comparator was given, because SortCompare tests it.
  lua_settop(L, 2);
  AuxSort(L, 1, n);
  return 0;
}

const luaL_Reg kTableFunctions[] = {
    {"concat", TableConcat}, {"foreach", TableForeach}, {"foreachi", TableForeachi}, {"getn", TableGetn},
    {"maxn", TableMaxn},     {"insert", TableInsert},   {"remove", TableRemove},     {"setn", TableSetn},
    {"sort", TableSort},     {nullptr, nullptr},
};

}  // namespace

int luaopen_table(lua_State* L) {
  luaL_register(L, "table", kTableFunctions);
  return 1;
}
