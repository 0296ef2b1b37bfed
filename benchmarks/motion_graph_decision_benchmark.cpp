// One decision ("Armed" cuts to B; otherwise Speed in [0, 5] gives A and
// above gives B) decided by native nodes and by a script decision function,
// over varied variables. The native decision should be at least five times
// as fast; "per_decision_ns" is each one's cost, VariablesOnly the share of
// it that both spend writing and ageing the variables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "benchmarks/motion_graph_block.h"
#include "engine/motiongraph/motion_graph_decider.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/node_graph_decision.h"
#include "engine/script/script_aux.h"
#include "engine/script/script_host.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Times one decision with the same graph record pointed at either a native node tree or a single
// script node. Decide builds the records, variables, script host and decider, then in each
// iteration writes Speed and Armed, runs the decider unless only the baseline is wanted, and ages
// the store. The registered functions differ only in the flags they pass. Teardown runs backwards:
// decider, definition, host, store and block go before the symbol table and the arena. BenchNumber
// keeps a float's bits, unconverted, in a parameter record.
MotionGraphValueRecord BenchNumber(float value) {
  MotionGraphValueRecord record{0, kMgvFloat};
  std::memcpy(&record.payload, &value, 4);
  return record;
}

// baseline: the variable writes and ageing alone, which both decisions share.
void Decide(benchmark::State& state, bool native, bool baseline = false) {
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted || oSymbolTable::Acquire() == nullptr) {
    state.SkipWithError("no arena");
    return;
  }
  {
    // Lives in an inner scope so that its memory is freed before the arena stops below.
    MotionGraphBlock b(8192);
    const uint32_t stateA = b.Alloc(sizeof(MotionGraphStateData)), stateB = b.Alloc(sizeof(MotionGraphStateData));
    const MotionGraphValueRecord none{0, 0};
    const uint32_t outA = b.Node("MotionGraph.StateOutput", {stateA, kMgvStateId}, {});
    const uint32_t outB = b.Node("MotionGraph.StateOutput", {stateB, kMgvStateId}, {});
    const uint32_t cutB = b.Node("MotionGraph.CutToStateOutput", {stateB, kMgvStateId}, {});
    // The two ranges meet at 5, where the script's "<= 5" still picks A.
    const uint32_t speed =
        b.Node("MotionGraph.VariableResultFloat", b.Params({{"VariableName", {b.Text("Speed"), kMgvStaticString}}}),
               {{outA, b.Params({{"Min", BenchNumber(0)}, {"Max", BenchNumber(5)}})},
                {outB, b.Params({{"Min", BenchNumber(5)}, {"Max", BenchNumber(10)}})}});
    // Child order carries the choice: the first child is for false and goes on to Speed, the
    // second is for true and cuts to B.
    const uint32_t nativeRoot =
        b.Node("MotionGraph.VariableResultBool", b.Params({{"VariableName", {b.Text("Armed"), kMgvStaticString}}}),
               {{speed, none}, {cutB, none}});
    const uint32_t scriptRoot = b.Node("Decisions.Pick", none, {});
    const uint32_t states = b.Alloc(8);
    std::memcpy(b.Base() + states, &stateA, 4);
    std::memcpy(b.Base() + states + 4, &stateB, 4);
    const uint32_t module = b.Alloc(4);
    const uint32_t moduleName = b.Text("Decisions");
    std::memcpy(b.Base() + module, &moduleName, 4);
    const uint32_t graph = b.Alloc(sizeof(MotionGraphData));
    auto* g = b.At<MotionGraphData>(graph);
    g->flags = 1;
    g->stateCount = 2;
    g->states = Ptr32<Ptr32<MotionGraphStateData>>::FromOffset(states);
    g->scriptModuleCount = 1;
    g->scriptModules = Ptr32<Ptr32<const char>>::FromOffset(module);
    // Both trees and the script module are laid out in either case; only the root picked here
    // differs.
    g->decisionRoot = Ptr32<const uint8_t>::FromOffset(native ? nativeRoot : scriptRoot);

    MotionGraphVariableSet set;
    set.AddStandardVariables();
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(10),
                    MotionGraphFloatWord(0));
    set.AddVariable(oStringA("Armed"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    set.FinishBuilding();
    MotionGraphVariableStore store(&set);
    ScriptHost* host = ScriptHost::Create();
    lua_State* L = host->State();
    // Lua tables count from 1, hence the + 1: a variable with index 7 is read as ctx[8]. The
    // indices are baked into the text, so the set must be finished first. Pick returns the
    // deciding function rather than a decision.
    const std::string source =
        "package.preload['decisions'] = function() return { Pick = function() return function(ctx) "
        "if ctx[" +
        std::to_string(set.Find("Armed").globalIndex + 1) +
        "] then return { State = B, Cut = true } end "
        "if ctx[" +
        std::to_string(set.Find("Speed").globalIndex + 1) + "] <= 5 then return A end return B end end } end";
    luaL_loadstring(L, source.c_str());
    lua_pcall(L, 0, 0, 0);
    // A and B are globals that the script looks up when it decides, so setting them after the
    // chunk has run is early enough.
    lua_pushlightuserdata(L, b.Base() + stateA);
    lua_setglobal(L, "A");
    lua_pushlightuserdata(L, b.Base() + stateB);
    lua_setglobal(L, "B");
    {
      // This scope ends the registry and the definition before the host they were built with is
      // released.
      MotionGraphNodeRegistry registry;
      MotionGraphDefinition definition(b.At<const MotionGraphData>(graph), &set,
                                       native ? kMotionGraphNativeEngine : kMotionGraphScriptEngine, host);
      MotionGraphDecisionObject* decider = definition.CreateDecider(nullptr, &registry, nullptr);
      for (int i = 0; decider != nullptr && i < 1000 && !decider->IsReady(); ++i) {
      }
      if (decider == nullptr || !decider->IsReady()) {
        state.SkipWithError("no decision");
      } else {
        uint32_t random = 1, frame = 0;
        // Looked up once here, so that the search by name stays out of the timing.
        const MotionGraphVariableHandle speedHandle = store.Find("Speed"), armedHandle = store.Find("Armed");
        for (auto _ : state) {
          // Frames 0 to 3 give 0.0, 3.7, 7.4 and 1.0. As 37 and 101 share no factor, all 101
          // values from 0.0 to 10.0 come up before the pattern repeats.
          store.SetFloat(speedHandle, static_cast<float>((frame * 37) % 101) / 10.0f);
          // True for three frames in every 21: frames 0 to 2, then 21 to 23.
          store.SetBool(armedHandle, (frame / 3) % 7 == 0);
          MotionGraphDecision out;
          MotionGraphDecisionFrame decisionFrame;
          decisionFrame.store = &store;
          decisionFrame.random = &random;
          if (!baseline) decider->Decide(out, decisionFrame);
          benchmark::DoNotOptimize(out.target);
          store.Age();
          ++frame;
        }
        // An inverted rate is seconds divided by iterations: a million iterations in 0.05 s give
        // 5e-8, which the console prints as 50n.
        state.counters["per_decision_ns"] = benchmark::Counter(
            static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
      }
      delete decider;
    }
    host->Release();
  }
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
}

void NativeDecision(benchmark::State& state) { Decide(state, true); }
void ScriptDecision(benchmark::State& state) { Decide(state, false); }
void VariablesOnly(benchmark::State& state) { Decide(state, true, true); }
BENCHMARK(NativeDecision);
BENCHMARK(ScriptDecision);
BENCHMARK(VariablesOnly);

}  // namespace
