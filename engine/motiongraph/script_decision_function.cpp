/*
 * Turns a tree of decision nodes into one Lua function and calls it to pick a graph's next state.
 * ScriptDecisionFunction keeps a context table with the variable values, Random and FireEvent, and
 * a names table that gives each variable's key in it. Rebuild starts a ScriptDecisionBuild, which
 * IsReady advances in short slices and Call finishes on the spot if needed. Call leaves one result
 * on the Lua stack, which Decide or the condition reads and pops. The reference on the holder is
 * kept until the Lua values have been dropped.
 */
#include "engine/motiongraph/script_decision_function.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/motiongraph/motion_graph_data.h"
#include "engine/motiongraph/motion_graph_script_modules.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_host.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/random.h"

namespace {

// A build stops after this much work once at least one node is done.
constexpr int64_t kBuildBudgetNs = 5000;
// A parameter script that keeps yielding is given up after this many
// resumes (the build then goes on without shared parameters).
constexpr uint32_t kMaxParameterResumes = 4096;

int64_t Now() {
  const oTime now(true);
  return now.seconds * 1000000000 + now.nanoseconds;
}

// The record a userdata at index names: a light userdata's address, the
// pointer a full userdata holds; null otherwise.
const void* UserdataTarget(lua_State* L, int index) {
  if (lua_islightuserdata(L, index)) return lua_touserdata(L, index);
  if (lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) >= sizeof(void*)) {
    const void* held = nullptr;
    std::memcpy(&held, lua_touserdata(L, index), sizeof held);
    return held;
  }
  return nullptr;
}

double NumberArgument(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) ScriptArgumentError(L, index, "number");
  return lua_tonumber(L, index);
}

// The argument count picks the draw: none gives a value in the generator's own range, one gives a
// whole number from 1 to n, and two give a value between them. More than two give no result.
int RandomCall(lua_State* L) {
  auto* generator = static_cast<MotionGraphDecisionRandom*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (generator == nullptr) return 0;
  switch (lua_gettop(L)) {
    case 0: {
      const float u = MotionGraphUnitDraw(generator->state);
      lua_pushnumber(L, generator->minimum + u * (generator->maximum - generator->minimum));
      return 1;
    }
    case 1: {
      const double n = NumberArgument(L, 1);
      // The count must be 1 or more: no range of integers is empty.
      if (!(n >= 1.0)) return luaL_argerror(L, 1, "a count of 1 or more expected");
      // The test above also refuses NaN, and the cap keeps the cast within 32 bits. 2.9 counts as
      // 2; with a count of 6, a state of 20 gives 20 % 6 + 1 = 3.
      const uint32_t count = n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
      generator->state = MotionGraphXorShift(generator->state);
      lua_pushnumber(L, static_cast<double>(generator->state % count) + 1.0);
      return 1;
    }
    case 2: {
      const double a = NumberArgument(L, 1);
      const double b = NumberArgument(L, 2);
      const float u = MotionGraphUnitDraw(generator->state);
      lua_pushnumber(L, a + u * (b - a));
      return 1;
    }
    default:
      return 0;
  }
}

int FireEventCall(lua_State* L) {
  auto** cell = static_cast<ScriptDecisionFunction**>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_gettop(L) != 1) return 0;
  if (lua_type(L, 1) != LUA_TSTRING) ScriptArgumentError(L, 1, "string");
  // The cell is emptied when its decision object goes.
  if (cell != nullptr && *cell != nullptr) (*cell)->AddEvent(lua_tostring(L, 1));
  return 0;
}

void PushTypeName(lua_State* L, const MotionGraphDecisionNode* node, bool module) {
  const char* type = node->typeName.Get();
  // The last dot splits module from function: "moves.combat.Pick" gives "moves.combat" and "Pick".
  // Without a dot the module name is "" and the whole text is the function.
  const char* dot = type != nullptr ? std::strrchr(type, '.') : nullptr;
  if (dot == nullptr) {
    lua_pushstring(L, module ? "" : (type != nullptr ? type : ""));
    return;
  }
  if (module) {
    lua_pushlstring(L, type, static_cast<size_t>(dot - type));
  } else {
    lua_pushstring(L, dot + 1);
  }
}

}  // namespace

float MotionGraphUnitDraw(uint32_t& state) {
  // The state must not be 0 on entry. Taking 1 off the new state lets the result reach 0; a new
  // state of 2147483649 gives 0.5. The largest states round up to 1.0 as a float, and the cap
  // brings them back to the largest float below 1.
  state = MotionGraphXorShift(state);
  const double u = static_cast<double>(state - 1u) * (1.0 / 4294967296.0);
  const float f = static_cast<float>(u);
  return f > 0.99999994f ? 0.99999994f : f;
}

// One build of a decision function: the parameter script (when the shared
// parameters are still nil), then every node after its descendants.
class ScriptDecisionBuild {
 public:
  ScriptDecisionBuild(lua_State* L, const MotionGraphDefinition* definition, MotionGraphScriptModules* modules,
                      const MotionGraphDecisionNode* root, const omLuaValue& names, const omLuaValue& context)
      : L_(L), modules_(modules), names_(names), context_(context) {
    const MotionGraphData* graph = definition != nullptr ? definition->Graph() : nullptr;
    script_ = graph != nullptr ? graph->parameterScript.Get() : nullptr;
    // Pre-order: a node before its children, children in order.
    struct Visit {
      const MotionGraphDecisionNode* node;
      int32_t parent;
      uint32_t input;
    };
    // root must not be null, which Rebuild checks. Parents get lower indices than their
    // descendants: for A with children B and C, and D under B, pending_ holds A, B, D, C. Taking
    // from the back evaluates C, D, B, A, so a node's inputs are complete before it runs and its
    // parent's index is still valid.
    std::vector<Visit> stack{{root, -1, 0}};
    while (!stack.empty()) {
      const Visit visit = stack.back();
      stack.pop_back();
      Pending pending;
      pending.node = visit.node;
      pending.parent = visit.parent;
      pending.input = visit.input;
      if (visit.node->childCount != 0) pending.children = omLuaValue::NewTable(L_);
      const int32_t index = static_cast<int32_t>(pending_.size());
      pending_.push_back(pending);
      const MotionGraphDecisionChild* children = visit.node->children.Get();
      // Pushed last to first, so that the first child is popped first.
      for (uint32_t i = visit.node->childCount; children != nullptr && i-- > 0;) {
        if (children[i].node.Get() != nullptr) stack.push_back({children[i].node.Get(), index, children[i].input});
      }
    }
    result_ = omLuaValue::Nil(L_);
  }

  // One step; true when the build is complete. budgetNs 0: until complete.
  bool Step(int64_t budgetNs) {
    // The parameter script comes first because node parameters are evaluated against the table it
    // returns.
    if (!ParameterScriptStep()) return false;
    const int64_t start = Now();
    while (!pending_.empty()) {
      // The clock is read only after a node, so a step that gets this far makes progress even when
      // one node uses up the budget.
      EvaluateLast();
      if (budgetNs != 0 && Now() - start >= budgetNs) break;
    }
    return pending_.empty();
  }
  const omLuaValue& Result() const { return result_; }

 private:
  struct Pending {
    const MotionGraphDecisionNode* node = nullptr;
    int32_t parent = -1;
    uint32_t input = 0;
    omLuaValue children;
  };

  // True when the script is done with (or there is none).
  bool ParameterScriptStep() {
    if (paramsDone_) return true;
    // The table and the coroutine live in modules_, outside this build. Once one build has filled
    // the table, others with the same modules skip the script, and a coroutine left suspended by
    // one build is resumed by the next.
    if (script_ == nullptr || modules_ == nullptr || !modules_->ParameterTable().IsNil()) {
      paramsDone_ = true;
      return true;
    }
    omLuaValue& coroutine = modules_->Coroutine();
    if (!coroutine.IsThread()) {
      if (luaL_loadbuffer(L_, script_, std::strlen(script_), "ParamsBlock") != 0) {
        lua_pop(L_, 1);
        paramsDone_ = true;
        return true;
      }
      lua_State* thread = lua_newthread(L_);
      // A copy of the chunk moves to the new thread. The value kept in coroutine holds the thread
      // against garbage collection once both stack entries are popped.
      lua_pushvalue(L_, -2);
      lua_xmove(L_, thread, 1);
      coroutine = omLuaValue::FromStack(L_, -1);
      lua_pop(L_, 2);
    }
    lua_State* thread = coroutine.ToThread();
    const int status = thread != nullptr ? lua_resume(thread, 0) : -1;
    // Yielded values are thrown away and the script goes on at the next step. At the limit, or on
    // an error, control falls through and the table stays nil.
    if (status == LUA_YIELD && ++resumes_ < kMaxParameterResumes) {
      lua_settop(thread, 0);
      return false;
    }
    if (status == 0 && lua_gettop(thread) > 0) {
      lua_xmove(thread, L_, 1);  // the last result
      modules_->ParameterTable() = omLuaValue::FromStack(L_, -1);
      lua_pop(L_, 1);
    }
    coroutine = omLuaValue::Nil(L_);
    // Run once per build: a script that gives nothing is tried again by the
    // next build only.
    paramsDone_ = true;
    return true;
  }

  void EvaluateLast() {
    Pending pending = pending_.back();
    pending_.pop_back();
    const int top = lua_gettop(L_);
    // The factory: module by name in the module table, function by name in
    // the module; nil when either is missing.
    modules_->ModuleTable().Push(L_);
    PushTypeName(L_, pending.node, true);
    lua_gettable(L_, -2);
    if (lua_istable(L_, -1)) {
      PushTypeName(L_, pending.node, false);
      lua_gettable(L_, -2);
    } else {
      lua_pushnil(L_);
    }
    // The factory gets the evaluated parameter, the names, the children's results and the context,
    // in that order. An error or a missing factory makes the node's value nil, and the build
    // carries on.
    if (lua_isfunction(L_, -1)) {
      const MotionGraphParameterValue parameter{pending.node->parameterKind, pending.node->parameterPayload};
      EvaluateParameter(L_, parameter, modules_->ParameterTable()).Push(L_);
      names_.Push(L_);
      pending.children.Push(L_);
      context_.Push(L_);
      if (lua_pcall(L_, 4, 1, 0) != 0) {
        lua_pop(L_, 1);
        lua_pushnil(L_);
      }
    } else {
      lua_pop(L_, 1);
      lua_pushnil(L_);
    }
    const int value = lua_gettop(L_);
    if (pending.parent < 0) {
      result_ = omLuaValue::FromStack(L_, value);
    } else {
      // Stored under the child's input number. If two children share one, the first listed wins,
      // as it is evaluated last.
      pending_[static_cast<size_t>(pending.parent)].children.Push(L_);
      lua_pushvalue(L_, value);
      lua_rawseti(L_, -2, static_cast<int>(pending.input));
    }
    lua_settop(L_, top);
  }

  lua_State* L_;
  MotionGraphScriptModules* modules_;
  omLuaValue names_;
  omLuaValue context_;
  const char* script_ = nullptr;
  bool paramsDone_ = false;
  uint32_t resumes_ = 0;
  std::vector<Pending> pending_;
  omLuaValue result_;
};

namespace {

// Wraps a decision function as a transition choice; it owns that function and deletes it. Events
// fired during the call are not passed on from here.
class ScriptDecisionCondition : public MotionGraphDecisionCondition {
 public:
  explicit ScriptDecisionCondition(ScriptDecisionFunction* function, lua_State* L) : function_(function), L_(L) {}
  ~ScriptDecisionCondition() override { delete function_; }
  ScriptDecisionCondition(const ScriptDecisionCondition&) = delete;
  ScriptDecisionCondition& operator=(const ScriptDecisionCondition&) = delete;

  void Choose(const MotionGraphTransitionDef** out, MotionGraphDecisionFrame& frame) override {
    function_->Call(frame);
    *out = static_cast<const MotionGraphTransitionDef*>(UserdataTarget(L_, -1));
    // Call leaves one value, which must go or the stack would grow with each choice.
    lua_pop(L_, 1);
  }

 private:
  ScriptDecisionFunction* function_;
  lua_State* L_;
};

}  // namespace

MotionGraphDecisionObject* ScriptDecisionEngine::Create(MotionGraphDefinition* definition,
                                                        const MotionGraphDecisionNode* root,
                                                        MotionGraphEngineModules* modules,
                                                        const MotionGraphVariableSet* variables,
                                                        DataStreamHub* /*hub*/) {
  // The constructor uses the holder without a test, so a missing one has to be caught here.
  if (modules == nullptr || modules->scriptModules == nullptr || modules->scriptModules->Holder() == nullptr)
    return nullptr;
  return new (std::nothrow) ScriptDecisionFunction(definition, root, modules->scriptModules, variables);
}

MotionGraphDecisionCondition* ScriptDecisionEngine::CreateCondition(MotionGraphDefinition* definition,
                                                                    const MotionGraphDecisionNode* root,
                                                                    MotionGraphEngineModules* modules,
                                                                    const MotionGraphVariableSet* variables,
                                                                    DataStreamHub* hub) {
  // The cast holds because Create above makes no other type. Ownership passes to the condition; if
  // that cannot be allocated, the function is deleted here.
  auto* function = static_cast<ScriptDecisionFunction*>(Create(definition, root, modules, variables, hub));
  if (function == nullptr) return nullptr;
  auto* condition = new (std::nothrow) ScriptDecisionCondition(function, modules->scriptModules->Holder()->State());
  if (condition == nullptr) delete function;
  return condition;
}

ScriptDecisionFunction::ScriptDecisionFunction(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                               MotionGraphScriptModules* modules,
                                               const MotionGraphVariableSet* variables)
    : holder_(modules->Holder()),
      root_(root),
      moduleTable_(modules->ModuleTable()),
      variables_(variables),
      definition_(definition),
      modules_(modules) {
  // Held until the destructor's last line, since the Lua values kept in the members belong to this
  // state.
  holder_->AddRef();
  lua_State* L = holder_->State();
  function_ = omLuaValue::Nil(L);
  context_ = omLuaValue::NewTable(L);
  names_ = omLuaValue::NewTable(L);
  if (variables_ != nullptr) {
    const MotionGraphVariableDef id = variables_->Find("CurrentUpdateID");
    updateId_.type = id.type;
    updateId_.index = id.index;
    updateId_.globalIndex = id.globalIndex;
  }
  // The cell FireEvent reaches this object through.
  auto** cell = static_cast<ScriptDecisionFunction**>(lua_newuserdata(L, sizeof(ScriptDecisionFunction*)));
  *cell = this;
  fireCell_ = omLuaValue::FromStack(L, -1);
  lua_pop(L, 1);
}

ScriptDecisionFunction::~ScriptDecisionFunction() {
  // The unfinished build and the Lua values go before the holder is released, because that may be
  // its last reference. The cell is emptied so that a FireEvent closure a script has kept finds
  // null instead of a deleted object.
  delete build_;
  if (fireCell_.Impl() != nullptr) {
    lua_State* L = holder_->State();
    fireCell_.Push(L);
    auto** cell = static_cast<ScriptDecisionFunction**>(lua_touserdata(L, -1));
    if (cell != nullptr) *cell = nullptr;
    lua_pop(L, 1);
  }
  fireCell_ = omLuaValue();
  generator_ = omLuaValue();
  function_ = omLuaValue();
  context_ = omLuaValue();
  names_ = omLuaValue();
  moduleTable_ = omLuaValue();
  holder_->Release();
}

void ScriptDecisionFunction::Rebuild() {
  lua_State* L = holder_->State();
  // Each name maps to globalIndex + 1, the key MirrorVariables writes in the context: a variable
  // "Speed" with globalIndex 4 gives names.Speed = 5 and has its value at context[5]. An
  // unfinished build is thrown away, as its nodes were given the old table.
  names_ = omLuaValue::NewTable(L);
  if (variables_ != nullptr) {
    struct Names : MotionGraphVariableVisitor {
      lua_State* L;
      int Visit(const MotionGraphVariableDef& definition) override {
        lua_pushinteger(L, static_cast<lua_Integer>(definition.globalIndex) + 1);
        lua_setfield(L, -2, definition.name.Text());
        return 0;
      }
    } visitor;
    visitor.L = L;
    names_.Push(L);
    variables_->ForEach(visitor);
    lua_pop(L, 1);
  }
  delete build_;
  build_ = nullptr;
  if (root_ != nullptr) {
    build_ = new (std::nothrow) ScriptDecisionBuild(L, definition_, modules_, root_, names_, context_);
  } else {
    function_ = omLuaValue::Nil(L);
  }
  rebuild_ = false;
}

void ScriptDecisionFunction::FinishBuild(bool complete) {
  if (build_ == nullptr) return;
  if (!complete) {
    // Step(0) returns false only while the parameter script keeps yielding, and
    // kMaxParameterResumes bounds that.
    while (!build_->Step(0)) {
    }
  }
  function_ = build_->Result();
  delete build_;
  build_ = nullptr;
}

bool ScriptDecisionFunction::IsReady() {
  if (rebuild_) Rebuild();
  // Does one slice per call; function_ keeps its previous value until the build is complete.
  if (build_ != nullptr && build_->Step(kBuildBudgetNs)) FinishBuild(true);
  return build_ == nullptr;
}

void ScriptDecisionFunction::MirrorVariables(MotionGraphVariableStore* store) {
  if (store == nullptr) return;
  struct Mirror : MotionGraphValueVisitor {
    lua_State* L;
    int Visit(const MotionGraphValueElement& element) override {
      // Types 0 and 2 become booleans, 1 a number and 3 an integer. The rest become the state's
      // address as a light userdata, which a script can return for Decide to recognise; a null
      // address still counts as true in Lua.
      switch (element.type) {
        case 0:
        case 2:
          lua_pushboolean(L, element.value.i != 0);
          break;
        case 1:
          lua_pushnumber(L, element.value.f);
          break;
        case 3:
          lua_pushinteger(L, element.value.i);
          break;
        default:
          lua_pushlightuserdata(L, const_cast<MotionGraphStateData*>(element.state));
          break;
      }
      lua_rawseti(L, -2, static_cast<int>(element.globalIndex) + 1);
      return 0;
    }
  } visitor;
  lua_State* L = holder_->State();
  visitor.L = L;
  context_.Push(L);
  for (int32_t type = 0; type < kMotionGraphVariableTypes; ++type) {
    // The first pass copies the full store and later ones only the changes, which works because
    // context_ is kept across calls and rebuilds.
    if (mirrored_) {
      store->ForEachChanged(type, visitor);
    } else {
      store->ForEach(type, visitor);
    }
  }
  lua_pop(L, 1);
  mirrored_ = true;
}

// Leaves exactly one value on the Lua stack for the caller to pop: the script's result, or nil
// when there is no function or it fails.
void ScriptDecisionFunction::Call(MotionGraphDecisionFrame& frame) {
  lua_State* L = holder_->State();
  uint32_t seed;
  if (frame.random != nullptr) {
    *frame.random = MotionGraphXorShift(*frame.random);
    seed = *frame.random;
  } else {
    seed = RandomUInt32();
  }
  if (seed == 0) seed = 1;
  events_.Clear();
  MirrorVariables(frame.store);
  if (!installed_) {
    // Made once: the Random closure captures this userdata, so later calls only rewrite the state
    // inside it. generator_ keeps the block alive for random_.
    auto* generator =
        new (lua_newuserdata(L, sizeof(MotionGraphDecisionRandom))) MotionGraphDecisionRandom{seed, 0.0f, 1.0f};
    const int userdata = lua_gettop(L);
    RequireScriptClass(L, "luaDecisionRandomGenerator");
    if (lua_istable(L, -1)) {
      lua_setmetatable(L, userdata);
    } else {
      lua_pop(L, 1);
    }
    generator_ = omLuaValue::FromStack(L, userdata);
    random_ = generator;
    context_.Push(L);
    lua_pushvalue(L, userdata);
    lua_pushcclosure(L, &RandomCall, 1, "Random");
    lua_setfield(L, -2, "Random");
    fireCell_.Push(L);
    lua_pushcclosure(L, &FireEventCall, 1, "FireEvent");
    lua_setfield(L, -2, "FireEvent");
    lua_pop(L, 2);
    installed_ = true;
  } else if (random_ != nullptr) {
    random_->state = seed;
  }
  if (rebuild_) Rebuild();
  FinishBuild(false);
  // Written after MirrorVariables, so the call counter replaces the mirrored value under that key.
  if (updateId_.IsValid()) {
    context_.Push(L);
    lua_pushinteger(L, static_cast<lua_Integer>(calls_));
    lua_rawseti(L, -2, static_cast<int>(updateId_.globalIndex) + 1);
    lua_pop(L, 1);
    ++calls_;
  }
  function_.Push(L);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  context_.Push(L);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

void ScriptDecisionFunction::Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) {
  lua_State* L = holder_->State();
  Call(frame);
  const void* target = nullptr;
  uint32_t flags = 0;
  const int result = lua_gettop(L);
  // The script may return a bare state or a table with State, Cut and Restart. Lua counts 0 as
  // true, so Cut = 0 still sets the flag.
  if (lua_istable(L, result)) {
    lua_getfield(L, result, "State");
    target = UserdataTarget(L, -1);
    lua_getfield(L, result, "Cut");
    if (lua_toboolean(L, -1) != 0) flags |= kMotionGraphCut;
    lua_getfield(L, result, "Restart");
    if (lua_toboolean(L, -1) != 0) flags |= kMotionGraphRestart;
    lua_pop(L, 3);
  } else {
    target = UserdataTarget(L, result);
  }
  lua_pop(L, 1);
  // Only a state of this graph is followed.
  const bool known = definition_ != nullptr && definition_->IsState(target);
  // A target that is not accepted gives way to fallback_; flags read from the table are kept even
  // then.
  out.target = known ? static_cast<const MotionGraphStateData*>(target) : fallback_;
  out.flags = flags;
  out.events.Clear();
  for (const oSymbol& name : events_) out.events.Append(name);
}
