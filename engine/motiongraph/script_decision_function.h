// The script decision engine (engine 1): a decision definition's nodes name
// script factories ("module.function"); building calls each factory with
// its parameter value, the names table, the results of its inputs and the
// script context, and the root's result is the decision function. Each
// decision mirrors the variables into the context table and calls the
// function with it; the result names the target state (a userdata, or a
// table with State, Cut and Restart). The context offers "Random" and
// "FireEvent".
//
// Main game thread only (the script state's thread): these objects never
// decide on a job thread.
#pragma once

#include <cstdint>

#include "engine/motiongraph/motion_graph_decider.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/script/om_lua_value.h"
#include "src/core/containers/array.h"
#include "src/core/text/symbol.h"

class ScriptHost;
class MotionGraphScriptModules;
class ScriptDecisionBuild;

// The state of a "luaDecisionRandomGenerator": 0 is never used as state.
struct MotionGraphDecisionRandom {
  uint32_t state = 1;
  float minimum = 0.0f;
  float maximum = 1.0f;
};

// One step of the decisions' 32-bit xorshift.
inline uint32_t MotionGraphXorShift(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
// A float in [0, 1) from a state advanced once: (state - 1) / 2^32, at most
// 0.99999994.
float MotionGraphUnitDraw(uint32_t& state);

class ScriptDecisionEngine : public MotionGraphDecisionEngine {
 public:
  explicit ScriptDecisionEngine(MotionGraphNodeRegistry* /*registry*/) {}
  // Every decision definition.
  bool Accepts(MotionGraphDefinition*, const MotionGraphDecisionNode*, MotionGraphEngineModules*) override {
    return true;
  }
  // Null without script modules.
  MotionGraphDecisionObject* Create(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                    MotionGraphEngineModules* modules, const MotionGraphVariableSet* variables,
                                    DataStreamHub* hub) override;
  MotionGraphDecisionCondition* CreateCondition(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                                MotionGraphEngineModules* modules,
                                                const MotionGraphVariableSet* variables, DataStreamHub* hub) override;
};

class ScriptDecisionFunction : public MotionGraphDecisionObject {
 public:
  ScriptDecisionFunction(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                         MotionGraphScriptModules* modules, const MotionGraphVariableSet* variables);
  ~ScriptDecisionFunction() override;
  ScriptDecisionFunction(const ScriptDecisionFunction&) = delete;
  ScriptDecisionFunction& operator=(const ScriptDecisionFunction&) = delete;

  // Runs a pending rebuild, goes on with a build in progress (5 us), and
  // answers whether no build is left.
  bool IsReady() override;
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) override;
  bool CanDecideOnAnyThread() const override { return false; }
  const MotionGraphDecisionNode* GetRoot() const override { return root_; }
  void SetRoot(const MotionGraphDecisionNode* root) override {
    root_ = root;
    rebuild_ = true;
  }

  // Steps 1 to 6 of a decision: the function's result left on the stack
  // (nil when there is none or the call failed).
  void Call(MotionGraphDecisionFrame& frame);
  // Interns name and appends it to this call's events.
  void AddEvent(const char* name) { events_.Append(oSymbol(name)); }
  const omLuaValue& Context() const { return context_; }
  const omLuaValue& Function() const { return function_; }
  uint32_t Calls() const { return calls_; }

 private:
  void Rebuild();
  void FinishBuild(bool complete);
  void MirrorVariables(MotionGraphVariableStore* store);

  ScriptHost* holder_;
  const MotionGraphDecisionNode* root_;
  omLuaValue moduleTable_;
  const MotionGraphVariableSet* variables_;
  omLuaValue function_;
  MotionGraphVariableHandle updateId_;
  uint32_t calls_ = 0;
  bool rebuild_ = true;
  ScriptDecisionBuild* build_ = nullptr;
  omLuaValue context_;
  omLuaValue names_;
  oArray<oSymbol> events_;
  MotionGraphDecisionRandom* random_ = nullptr;  // the "Random" closure's generator
  omLuaValue generator_;                         // keeps it alive
  omLuaValue fireCell_;                          // FireEvent's way back here
  bool installed_ = false;
  bool mirrored_ = false;
  MotionGraphDefinition* definition_;
  MotionGraphScriptModules* modules_;
  const MotionGraphStateData* fallback_ = nullptr;
};
