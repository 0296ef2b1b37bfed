/*
 * Connects motion graphs to Lua. The two classes are built lazily: InstallPreload registers a
 * builder, "require" runs it, and BuildClass caches the finished table under a key that
 * PushCachedClass and RequireScriptClass look up later. A curve is a native object behind a
 * userdata cell holding its pointer, created in CurveNew and destroyed in CurveCollect. The
 * constructor loads a graph's modules into one table, while EvaluateExpression and
 * EvaluateParameter turn parameter records into Lua values and leave the stack as they found it.
 */
#include "engine/motiongraph/motion_graph_script_modules.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "engine/motiongraph/motion_graph_curve.h"
#include "engine/motiongraph/motion_graph_data.h"
#include "engine/script/om_lua_class_util.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"

namespace {

const char kBuilderName[] = "omLuaClassUtil::CreateAndFillClassTableWrapped";
// Used by address, as a light userdata key, so it cannot collide with a string key such as a
// module name in the same table.
char gCurveClassKey = 0;
char gRandomClassKey = 0;

void PushLoaded(lua_State* L) {
  lua_pushlightuserdata(L, ScriptHost::PackageLoadedKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// Pushes loaded[key] (nil when the loaded table is missing).
void PushCachedClass(lua_State* L, void* key) {
  PushLoaded(L);
  // One value stays on the stack on both paths: whatever the registry held here, or the class once
  // lua_remove has taken the loaded table from beneath it.
  if (!lua_istable(L, -1)) return;
  lua_pushlightuserdata(L, key);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

float NumberField(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  // The type is tested strictly, so a numeric string such as "3" gives 0 just as a missing field
  // does.
  const float value = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
  return value;
}

int CurveCollect(lua_State* L) {
  auto** cell = static_cast<MotionGraphCurve**>(lua_touserdata(L, 1));
  // Clearing the cell after the free makes a second call do nothing, and ScriptCurveAt then
  // returns null for this userdata.
  if (cell != nullptr && *cell != nullptr) {
    (*cell)->~MotionGraphCurve();
    ScriptStateFree(L, *cell);
    *cell = nullptr;
  }
  return 0;
}

int CurveNew(lua_State* L) {
  // MotionGraphCurve.new(t) or MotionGraphCurve:new(t).
  const int table = lua_gettop(L) >= 2 && lua_istable(L, 2) ? 2 : 1;
  // The memory comes from the script state's allocator, so CurveCollect must run the destructor by
  // hand and return the block with ScriptStateFree.
  void* memory = ScriptStateAlloc(L, sizeof(MotionGraphCurve));
  if (memory == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  auto* curve = new (memory) MotionGraphCurve();
  if (lua_istable(L, table)) {
    lua_getfield(L, table, "Points");
    if (lua_istable(L, -1)) {
      const int points = lua_gettop(L);
      // Reads from index 1 up to the first nil, so a gap ends the list: with entries at 1, 2 and 4
      // only the first two are added. An entry that is not a table still takes a place in the
      // curve.
      for (int i = 1;; ++i) {
        lua_rawgeti(L, points, i);
        if (lua_isnil(L, -1)) {
          lua_pop(L, 1);
          break;
        }
        MotionGraphCurvePoint point;
        if (lua_istable(L, -1)) {
          const int entry = lua_gettop(L);
          point.x = NumberField(L, entry, "X");
          point.y = NumberField(L, entry, "Y");
          point.p = NumberField(L, entry, "SubsequentCurveParam");
          point.pb = NumberField(L, entry, "SubsequentCurveParamB");
        }
        point.kind = 1;
        curve->Points().Append(point);
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  auto** cell = static_cast<MotionGraphCurve**>(lua_newuserdata(L, sizeof(MotionGraphCurve*)));
  *cell = curve;
  const int userdata = lua_gettop(L);
  // The class table itself becomes the metatable, which is where ScriptCurveAt looks for the curve
  // key.
  PushCachedClass(L, &gCurveClassKey);
  lua_setmetatable(L, userdata);
  // The map from native objects to their userdata.
  lua_pushlightuserdata(L, ScriptHost::InstanceMapKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    // Keyed by the object's address, so the userdata can be found again from the native pointer.
    lua_pushlightuserdata(L, curve);
    lua_pushvalue(L, userdata);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  return 1;
}

int CurveEvaluate(lua_State* L) {
  MotionGraphCurve* curve = ScriptCurveAt(L, 1);
  // The next line dereferences curve, so this relies on the error call not returning.
  if (curve == nullptr) ScriptArgumentError(L, 1, "MotionGraphCurve");
  // lua_tonumber gives 0 for a missing or non-numeric argument, so the curve is then evaluated at
  // 0.
  lua_pushnumber(L, curve->Evaluate(static_cast<float>(lua_tonumber(L, 2))));
  return 1;
}

// Builds a class table, caches it under its key and returns it.
int BuildClass(lua_State* L, const char* name, void* key, lua_CFunction collect, bool curveMethods) {
  lua_pushnil(L);  // no base class
  omLuaClassUtil::CreateClassTable(L, name, key, collect, nullptr);
  // An absolute index, because the pushes below would shift a relative one.
  const int cls = lua_gettop(L);
  if (curveMethods) {
    ScriptSetNativeFunction(L, "new", &CurveNew, cls);
    ScriptSetNativeFunction(L, "Evaluate", &CurveEvaluate, cls);
  }
  PushLoaded(L);
  if (lua_istable(L, -1)) {
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, cls);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  // A C function returns the values on top of the stack, so the class is copied there; "require"
  // then stores it under the module name as well.
  lua_pushvalue(L, cls);
  return 1;
}

int BuildCurveClass(lua_State* L) { return BuildClass(L, "MotionGraphCurve", &gCurveClassKey, &CurveCollect, true); }
int BuildRandomClass(lua_State* L) {
  return BuildClass(L, "luaDecisionRandomGenerator", &gRandomClassKey, nullptr, false);
}

void InstallPreload(lua_State* L, const char* name, lua_CFunction builder) {
  PushLoaded(L);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // Reached through the loaded table instead of the global "package", so a script that reassigns
  // that global does not affect it.
  lua_getfield(L, -1, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
      // Module names are looked up lowered.
      std::string lowered(name);
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF. "MotionGraphCurve" is stored as "motiongraphcurve".
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      lua_pushcclosure(L, builder, 0, kBuilderName);
      lua_setfield(L, -2, lowered.c_str());
    }
    lua_pop(L, 1);
  }
  // Drops "package" and the loaded table, which leaves the stack as it was on entry whether or not
  // "preload" was found.
  lua_pop(L, 2);
}

}  // namespace

void InstallMotionGraphClasses(lua_State* L) {
  InstallPreload(L, "MotionGraphCurve", &BuildCurveClass);
  InstallPreload(L, "luaDecisionRandomGenerator", &BuildRandomClass);
}

void RequireScriptClass(lua_State* L, const char* name) {
  const bool curve = std::strcmp(name, "MotionGraphCurve") == 0;
  // Any name other than "MotionGraphCurve" selects the random generator class.
  void* key = curve ? static_cast<void*>(&gCurveClassKey) : static_cast<void*>(&gRandomClassKey);
  PushCachedClass(L, key);
  if (!lua_isnil(L, -1) && !(lua_isboolean(L, -1) && lua_toboolean(L, -1) == 0)) return;
  lua_pop(L, 1);
  // Written again before the call, so "require" finds the builder even if a script has removed the
  // entry in the meantime.
  InstallPreload(L, name, curve ? &BuildCurveClass : &BuildRandomClass);
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    // The error message is replaced with nil, so the caller finds exactly one value on the stack
    // in every case.
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

MotionGraphCurve* ScriptCurveAt(lua_State* L, int index) {
  // Light userdata has a different type and is turned away here; its pointer is not a cell and
  // must not be read as one.
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  if (lua_getmetatable(L, index) == 0) return nullptr;
  // Only userdata whose class table carries the curve key.
  lua_pushlightuserdata(L, &gCurveClassKey);
  lua_rawget(L, -2);
  const bool isCurve = lua_toboolean(L, -1) != 0;
  // Both temporaries are popped before index is used again, so a negative index still refers to
  // the same value.
  lua_pop(L, 2);
  if (!isCurve) return nullptr;
  auto** cell = static_cast<MotionGraphCurve**>(lua_touserdata(L, index));
  return cell != nullptr ? *cell : nullptr;
}

MotionGraphScriptModules::MotionGraphScriptModules(ScriptHost* holder, const MotionGraphData* graph) : holder_(holder) {
  if (holder_ == nullptr) return;
  // The reference keeps the holder, and the state that the Lua values belong to, until the
  // destructor lets go.
  holder_->AddRef();
  lua_State* L = holder_->State();
  moduleTable_ = omLuaValue::NewTable(L);
  parameterTable_ = omLuaValue::Nil(L);
  coroutine_ = omLuaValue::Nil(L);
  // Done before the modules load, since a module may require either class while it runs.
  InstallMotionGraphClasses(L);
  if (graph == nullptr) return;
  const Ptr32<const char>* names = graph->scriptModules.Get();
  for (uint32_t i = 0; names != nullptr && i < graph->scriptModuleCount; ++i) {
    const char* name = names[i].Get();
    if (name == nullptr) continue;
    names_.Append(oStringA(name));
    omLuaValue module = ScriptRequire(holder_, name);
    moduleTable_.Push(L);
    if (module.Impl() != nullptr) {
      module.Push(L);
    } else {
      // Assigning nil adds no entry to a Lua table, so a module that failed to load is visible
      // only through names_.
      lua_pushnil(L);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
  }
}

MotionGraphScriptModules::~MotionGraphScriptModules() {
  // Members are destroyed after this body ends, which would be after Release. Clearing the
  // references by hand drops them while the holder is still held.
  moduleTable_ = omLuaValue();
  coroutine_ = omLuaValue();
  parameterTable_ = omLuaValue();
  if (holder_ != nullptr) holder_->Release();
}

omLuaValue EvaluateExpression(lua_State* L, const char* text) {
  // The text "1 + 2" becomes "return 1 + 2" and yields 3. A null text leaves a bare "return",
  // whose missing result lua_pcall fills with nil.
  std::string chunk("return ");
  if (text != nullptr) chunk += text;
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "ParamsBlock") != 0) {
    lua_pop(L, 1);
    return omLuaValue::Nil(L);
  }
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return omLuaValue::Nil(L);
  }
  if (lua_pcall(L, 0, 1, 0) != 0) {
    lua_pop(L, 1);
    return omLuaValue::Nil(L);
  }
  omLuaValue result = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return result;
}

omLuaValue EvaluateParameter(lua_State* L, const MotionGraphParameterValue& value, const omLuaValue& sharedParameters) {
  switch (value.kind) {
    case 0:
      return EvaluateExpression(L, Ptr32<const char>::FromOffset(value.payload).Get());
    case 1: {
      lua_pushlightuserdata(L, Ptr32<uint8_t>::FromOffset(value.payload).Get());
      omLuaValue result = omLuaValue::FromStack(L, -1);
      lua_pop(L, 1);
      return result;
    }
    case 2: {
      if (sharedParameters.Impl() == nullptr || !sharedParameters.IsTable()) return omLuaValue::Nil(L);
      sharedParameters.Push(L);
      // The payload is used directly as a Lua index, so 1 reads the first entry, and the raw read
      // bypasses metamethods.
      lua_rawgeti(L, -1, static_cast<int>(value.payload));
      omLuaValue result = omLuaValue::FromStack(L, -1);
      lua_pop(L, 2);
      return result;
    }
    default:
      return omLuaValue::Nil(L);
  }
}
