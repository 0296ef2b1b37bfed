#include "engine/script/om_lua_class_util.h"

void omLuaClassUtil::CreateClassTable(lua_State* L, const char* className, void* classKey, lua_CFunction collect,
                                      lua_CFunction equal) {
  int base = lua_gettop(L);
  lua_getglobal(L, "module");
  lua_pushstring(L, className);
  lua_call(L, 1, 1);
  lua_pushvalue(L, base);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  if (collect != nullptr) {
    lua_pushcfunction(L, collect);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, "__gc");
  if (equal != nullptr) {
    lua_pushcfunction(L, equal);
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, "__eq");
  lua_pushlightuserdata(L, classKey);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
}
