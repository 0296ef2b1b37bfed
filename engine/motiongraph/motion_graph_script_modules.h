// The script side of a motion graph definition: the graph's script modules
// required into one module table of the owner's script state, the shared
// parameter table and the parameter script's coroutine, and the two classes
// every graph's state offers through its preload table, "MotionGraphCurve"
// (curves made and evaluated by scripts) and "luaDecisionRandomGenerator".
//
// Main game thread only (the script state's thread). A module whose
// "require" fails is kept as nil under its name; the others still load.
#pragma once

#include <cstdint>

#include "engine/script/om_lua_value.h"
#include "engine/script/script_api.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ScriptHost;
class MotionGraphCurve;
struct MotionGraphData;

class MotionGraphScriptModules {
 public:
  // Steps of the definition: the module table and the two nil references,
  // the preload entries of both classes, then every module of the graph in
  // order.
  MotionGraphScriptModules(ScriptHost* holder, const MotionGraphData* graph);
  ~MotionGraphScriptModules();
  MotionGraphScriptModules(const MotionGraphScriptModules&) = delete;
  MotionGraphScriptModules& operator=(const MotionGraphScriptModules&) = delete;

  ScriptHost* Holder() const { return holder_; }
  const omLuaValue& ModuleTable() const { return moduleTable_; }
  omLuaValue& ParameterTable() { return parameterTable_; }
  omLuaValue& Coroutine() { return coroutine_; }
  const oArray<oStringA>& Names() const { return names_; }

 private:
  oArray<oStringA> names_;
  ScriptHost* holder_;
  omLuaValue parameterTable_;
  omLuaValue coroutine_;
  omLuaValue moduleTable_;
};

// Installs the preload entries of "MotionGraphCurve" and
// "luaDecisionRandomGenerator" (C functions named
// "omLuaClassUtil::CreateAndFillClassTableWrapped").
void InstallMotionGraphClasses(lua_State* L);
// Leaves the class table of name (one of the two) on the stack, building it
// through "require" when it is not cached yet; nil on failure.
void RequireScriptClass(lua_State* L, const char* name);
// A parameter value of the graph record: {u32 kind; 32-bit payload}.
struct MotionGraphParameterValue {
  uint32_t kind;     // 0 expression text, 1 light userdata, 2 shared parameter index
  uint32_t payload;  // kind 0: a text slot; kind 1: an arena offset; kind 2: the index
};
static_assert(sizeof(MotionGraphParameterValue) == 8);

// "return " + text compiled as the chunk "ParamsBlock" and called for one
// result; nil when it does not compile or fails.
omLuaValue EvaluateExpression(lua_State* L, const char* text);
// The value must come from a checked graph (its text ends in its block).
// Kind 0: the expression; kind 1: a light userdata of the payload's target;
// kind 2: sharedParameters[payload]; any other kind: nil.
omLuaValue EvaluateParameter(lua_State* L, const MotionGraphParameterValue& value, const omLuaValue& sharedParameters);

// The curve of a "MotionGraphCurve" userdata at index, null for any other
// value.
MotionGraphCurve* ScriptCurveAt(lua_State* L, int index);
