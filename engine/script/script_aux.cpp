#include "engine/script/script_aux.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFreeList = 0;  // free list of references
constexpr int kLevels2 = 10;

int AbsIndex(lua_State* L, int i) { return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1; }

void TagError(lua_State* L, int narg, int tag) { luaL_typerror(L, narg, lua_typename(L, tag)); }

int CountFunctions(const luaL_Reg* l) {
  int size = 0;
  for (; l->name != nullptr; l++) {
    size++;
  }
  return size;
}

}  // namespace

int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) {
    return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  }
  lua_getinfo(L, "n", &ar);
  if (std::strcmp(ar.namewhat, "method") == 0) {
    narg--;
    if (narg == 0) {
      return luaL_error(L, "calling '%s' on bad self (%s)", ar.name, extramsg);
    }
  }
  if (ar.name == nullptr) {
    ar.name = "?";
  }
  return luaL_error(L, "bad argument #%d to '%s' (%s)", narg, ar.name, extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname) {
  const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, luaL_typename(L, narg));
  return luaL_argerror(L, narg, msg);
}

void luaL_where(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[]) {
  const char* name = def != nullptr ? luaL_optstring(L, narg, def) : luaL_checkstring(L, narg);
  for (int i = 0; lst[i] != nullptr; i++) {
    if (std::strcmp(lst[i], name) == 0) {
      return i;
    }
  }
  return luaL_argerror(L, narg, lua_pushfstring(L, "invalid option '%s'", name));
}

int luaL_newmetatable(lua_State* L, const char* tname) {
  lua_getfield(L, LUA_REGISTRYINDEX, tname);
  if (!lua_isnil(L, -1)) {
    return 0;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, tname);
  return 1;
}

void* luaL_checkudata(lua_State* L, int ud, const char* tname) {
  void* p = lua_touserdata(L, ud);
  if (p != nullptr && lua_type(L, ud) == LUA_TUSERDATA) {
    if (lua_getmetatable(L, ud)) {
      lua_getfield(L, LUA_REGISTRYINDEX, tname);
      if (lua_rawequal(L, -1, -2)) {
        lua_pop(L, 2);
        return p;
      }
    }
  }
  luaL_typerror(L, ud, tname);
  return nullptr;
}

void luaL_checkstack(lua_State* L, int space, const char* mes) {
  if (!lua_checkstack(L, space)) {
    luaL_error(L, "stack overflow (%s)", mes);
  }
}

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) {
    TagError(L, narg, t);
  }
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) {
    luaL_argerror(L, narg, "value expected");
  }
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  const char* s = lua_tolstring(L, narg, len);
  if (s == nullptr) {
    TagError(L, narg, LUA_TSTRING);
  }
  return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    if (len != nullptr) {
      *len = def != nullptr ? std::strlen(def) : 0;
    }
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

lua_Number luaL_checknumber(lua_State* L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) {
    TagError(L, narg, LUA_TNUMBER);
  }
  return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) { return luaL_opt(L, luaL_checknumber, narg, def); }

lua_Integer luaL_checkinteger(lua_State* L, int narg) {
  lua_Integer d = lua_tointeger(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) {
    TagError(L, narg, LUA_TNUMBER);
  }
  return d;
}

lua_Integer luaL_optinteger(lua_State* L, int narg, lua_Integer def) {
  return luaL_opt(L, luaL_checkinteger, narg, def);
}

int luaL_getmetafield(lua_State* L, int obj, const char* event) {
  if (!lua_getmetatable(L, obj)) {
    return 0;
  }
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* event) {
  obj = AbsIndex(L, obj);
  if (!luaL_getmetafield(L, obj, event)) {
    return 0;
  }
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l) { luaL_openlib(L, libname, l, 0); }

void luaL_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup) {
  if (libname != nullptr) {
    int size = CountFunctions(l);
    // The library table lives in _LOADED[libname], and becomes the global.
    luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
    lua_getfield(L, -1, libname);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      if (luaL_findtable(L, LUA_GLOBALSINDEX, libname, size) != nullptr) {
        luaL_error(L, "name conflict for module '%s'", libname);
      }
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, libname);
    }
    lua_remove(L, -2);
    lua_insert(L, -(nup + 1));
  }
  for (; l->name != nullptr; l++) {
    for (int i = 0; i < nup; i++) {
      lua_pushvalue(L, -nup);
    }
    lua_pushcclosure(L, l->func, nup, l->name);
    lua_setfield(L, -(nup + 2), l->name);
  }
  lua_pop(L, nup);
}

const char* luaL_gsub(lua_State* L, const char* s, const char* p, const char* r) {
  const char* wild;
  size_t l = std::strlen(p);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while ((wild = std::strstr(s, p)) != nullptr) {
    luaL_addlstring(&b, s, static_cast<size_t>(wild - s));
    luaL_addstring(&b, r);
    s = wild + l;
  }
  luaL_addstring(&b, s);
  luaL_pushresult(&b);
  return lua_tostring(L, -1);
}

const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint) {
  const char* e;
  lua_pushvalue(L, idx);
  do {
    e = std::strchr(fname, '.');
    if (e == nullptr) {
      e = fname + std::strlen(fname);
    }
    lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
      if (szhint < 0) {
        lua_pop(L, 2);  // look-up only: nothing is created
        return fname;
      }
      lua_pop(L, 1);
      lua_createtable(L, 0, (*e == '.' ? 1 : szhint));
      lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
      lua_pushvalue(L, -2);
      lua_settable(L, -4);
    } else if (!lua_istable(L, -1)) {
      lua_pop(L, 2);
      return fname;
    }
    lua_remove(L, -2);
    fname = e + 1;
  } while (*e == '.');
  return nullptr;
}

// ---------------------------------------------------------------------------
// Buffers.

namespace {

size_t BufferLength(const luaL_Buffer* B) { return static_cast<size_t>(B->p - B->buffer); }
size_t BufferFree(const luaL_Buffer* B) { return LUAL_BUFFERSIZE - BufferLength(B); }

bool EmptyBuffer(luaL_Buffer* B) {
  size_t l = BufferLength(B);
  if (l == 0) {
    return false;
  }
  lua_pushlstring(B->L, B->buffer, l);
  B->p = B->buffer;
  B->lvl++;
  return true;
}

void AdjustStack(luaL_Buffer* B) {
  if (B->lvl > 1) {
    lua_State* L = B->L;
    int toGet = 1;
    size_t toplen = lua_strlen(L, -1);
    do {
      size_t l = lua_strlen(L, -(toGet + 1));
      if (B->lvl - toGet + 1 >= kLevels2 || toplen > l) {
        toplen += l;
        toGet++;
      } else {
        break;
      }
    } while (toGet < B->lvl);
    lua_concat(L, toGet);
    B->lvl = B->lvl - toGet + 1;
  }
}

}  // namespace

char* luaL_prepbuffer(luaL_Buffer* B) {
  if (EmptyBuffer(B)) {
    AdjustStack(B);
  }
  return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
  while (l-- != 0) {
    luaL_addchar(B, *s++);
  }
}

void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, std::strlen(s)); }

void luaL_pushresult(luaL_Buffer* B) {
  EmptyBuffer(B);
  lua_concat(B->L, B->lvl);
  B->lvl = 1;
}

void luaL_addvalue(luaL_Buffer* B) {
  lua_State* L = B->L;
  size_t vl;
  const char* s = lua_tolstring(L, -1, &vl);
  if (vl <= BufferFree(B)) {
    std::memcpy(B->p, s, vl);
    B->p += vl;
    lua_pop(L, 1);
  } else {
    if (EmptyBuffer(B)) {
      lua_insert(L, -2);  // the value stays on top
    }
    B->lvl++;
    AdjustStack(B);
  }
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
}

// ---------------------------------------------------------------------------
// References.

int luaL_ref(lua_State* L, int t) {
  int ref;
  t = AbsIndex(L, t);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;
  }
  lua_rawgeti(L, t, kFreeList);
  ref = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (ref != 0) {
    lua_rawgeti(L, t, ref);
    lua_rawseti(L, t, kFreeList);
  } else {
    ref = static_cast<int>(lua_objlen(L, t));
    ref++;
  }
  lua_rawseti(L, t, ref);
  return ref;
}

void luaL_unref(lua_State* L, int t, int ref) {
  if (ref >= 0) {
    t = AbsIndex(L, t);
    lua_rawgeti(L, t, kFreeList);
    lua_rawseti(L, t, ref);
    lua_pushinteger(L, ref);
    lua_rawseti(L, t, kFreeList);
  }
}

// ---------------------------------------------------------------------------
// Loading.

namespace {

struct FileReader {
  int extraline;
  FILE* f;
  char buff[LUAL_BUFFERSIZE];
};

const char* ReadFile(lua_State*, void* ud, size_t* size) {
  auto* lf = static_cast<FileReader*>(ud);
  if (lf->extraline != 0) {
    lf->extraline = 0;
    *size = 1;
    return "\n";
  }
  if (std::feof(lf->f)) {
    return nullptr;
  }
  *size = std::fread(lf->buff, 1, sizeof(lf->buff), lf->f);
  return *size > 0 ? lf->buff : nullptr;
}

int ErrFile(lua_State* L, const char* what, int fnameindex) {
  const char* serr = std::strerror(errno);
  const char* filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot %s %s: %s", what, filename, serr);
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

struct StringReader {
  const char* s;
  size_t size;
};

const char* ReadStringChunk(lua_State*, void* ud, size_t* size) {
  auto* ls = static_cast<StringReader*>(ud);
  if (ls->size == 0) {
    return nullptr;
  }
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

void* DefaultAlloc(lua_State*, void*, void* ptr, size_t, size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
}

int Panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

}  // namespace

int luaL_loadfile(lua_State* L, const char* filename) {
  FileReader lf;
  int fnameindex = lua_gettop(L) + 1;
  lf.extraline = 0;
  if (filename == nullptr) {
    lua_pushliteral(L, "=stdin");
    lf.f = stdin;
  } else {
    lua_pushfstring(L, "@%s", filename);
    lf.f = std::fopen(filename, "r");
    if (lf.f == nullptr) {
      return ErrFile(L, "open", fnameindex);
    }
  }
  int c = std::getc(lf.f);
  if (c == '#') {  // a first line starting with '#' is skipped
    lf.extraline = 1;
    while ((c = std::getc(lf.f)) != EOF && c != '\n') {
    }
    if (c == '\n') {
      c = std::getc(lf.f);
    }
  }
  if (c == 27 && filename != nullptr) {  // precompiled: reopen in binary mode
    lf.f = std::freopen(filename, "rb", lf.f);
    if (lf.f == nullptr) {
      return ErrFile(L, "reopen", fnameindex);
    }
    while ((c = std::getc(lf.f)) != EOF && c != 27) {
    }
    lf.extraline = 0;
  }
  std::ungetc(c, lf.f);
  int status = lua_load(L, ReadFile, &lf, lua_tostring(L, -1));
  int readstatus = std::ferror(lf.f);
  if (filename != nullptr) {
    std::fclose(lf.f);
  }
  if (readstatus != 0) {
    lua_settop(L, fnameindex);
    return ErrFile(L, "read", fnameindex);
  }
  lua_remove(L, fnameindex);
  return status;
}

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  StringReader ls{buff, size};
  return lua_load(L, ReadStringChunk, &ls, name);
}

int luaL_loadstring(lua_State* L, const char* s) { return luaL_loadbuffer(L, s, std::strlen(s), s); }

lua_State* luaL_newstate() {
  lua_State* L = lua_newstate(DefaultAlloc, nullptr);
  if (L != nullptr) {
    lua_atpanic(L, &Panic);
  }
  return L;
}
