// The motion graph's frame and its route search.
//
// HullFrame: 100 hull instances of a five-state graph decided by native
// nodes ("GearDown" cuts between parked and moving, "Speed" picks taxiing
// in [1, 100]) on four job threads, then applied on the main thread, with
// the variables changed every frame so that the hulls keep changing state.
// "frame_ms" is the main thread's time a frame (posting, waiting and
// applying); the budget is 1.5 ms ("budget_share" is frame_ms / 1.5).
//
// RouteSearch: the cheapest route over a chain of 200 states with
// shortcuts, from the first state to the last; the budget is 50 us a search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/motion_graph_block.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// The graph's records: states, activities, transitions and the graph.
struct FrameBlock : MotionGraphBlock {
  using MotionGraphBlock::MotionGraphBlock;
  // Makes a state without entries: the zeroed count says so until Entries fills it in. The two
  // steps are apart because entries name other states, whose offsets must exist first.
  uint32_t State(const std::vector<uint32_t>& activities) {
    const uint32_t state = Alloc(sizeof(MotionGraphStateData));
    At<MotionGraphStateData>(state)->activityCount = static_cast<uint32_t>(activities.size());
    // Table allocates while this record is being filled. The block does not move or grow, so
    // addresses from At stay valid across further allocations.
    At<MotionGraphStateData>(state)->activities = Ptr32<Ptr32<ActivityDefinition>>::FromOffset(Table(activities));
    return state;
  }
  // All activities share one type name; only the display name tells them apart.
  uint32_t Activity(const char* name) {
    const uint32_t def = Alloc(sizeof(ActivityDefinition));
    At<ActivityDefinition>(def)->typeName = Ptr32<const char>::FromOffset(Text("Placeholder"));
    At<ActivityDefinition>(def)->displayName = Ptr32<const char>::FromOffset(Text(name));
    return def;
  }
  // Entries of the state: {transition definition, destinations}.
  void Entries(uint32_t state, const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries) {
    // The entries lie side by side in one array, and each entry's destination table is allocated
    // after it. One entry can lead to several states through the same transition definition.
    const uint32_t array = Alloc(static_cast<uint32_t>(entries.size() * sizeof(MotionGraphTransitionEntry)));
    for (size_t i = 0; i < entries.size(); ++i) {
      auto* entry =
          At<MotionGraphTransitionEntry>(array + static_cast<uint32_t>(i * sizeof(MotionGraphTransitionEntry)));
      entry->definition = Ptr32<MotionGraphTransitionDef>::FromOffset(entries[i].first);
      entry->destinationCount = static_cast<uint32_t>(entries[i].second.size());
      entry->destinations = Ptr32<Ptr32<MotionGraphStateData>>::FromOffset(Table(entries[i].second));
    }
    // A second call for the same state would replace its list, not add to it.
    At<MotionGraphStateData>(state)->entryCount = static_cast<uint32_t>(entries.size());
    At<MotionGraphStateData>(state)->entries = Ptr32<MotionGraphTransitionEntry>::FromOffset(array);
  }
  // Returns a definition that any number of entries may share; fields not set here stay zero.
  uint32_t Transition(uint16_t routeCost, float duration) {
    const uint32_t def = Alloc(sizeof(MotionGraphTransitionDef));
    At<MotionGraphTransitionDef>(def)->routeCost = routeCost;
    At<MotionGraphTransitionDef>(def)->duration = duration;
    return def;
  }
  // The root is a decision node's offset, or 0 for a graph that is only searched for routes.
  uint32_t Graph(const std::vector<uint32_t>& states, uint32_t root) {
    const uint32_t graph = Alloc(sizeof(MotionGraphData));
    auto* g = At<MotionGraphData>(graph);
    g->flags = 1;
    g->stateCount = static_cast<uint32_t>(states.size());
    g->states = Ptr32<Ptr32<MotionGraphStateData>>::FromOffset(Table(states));
    g->decisionRoot = Ptr32<const uint8_t>::FromOffset(root);
    return graph;
  }
};

// Copies the bits instead of converting the number: 1.0f is stored as 0x3F800000, not as 1.
MotionGraphValueRecord Number(float value) {
  MotionGraphValueRecord record{0, kMgvFloat};
  std::memcpy(&record.payload, &value, 4);
  return record;
}

// Each frame has three steps on the main thread: write every hull's variables and post its
// decision, wait for the job threads, then apply the results. A clock of its own covers just these
// steps, so that counting state changes afterwards does not enter frame_ms.
void HullFrame(benchmark::State& state) {
  // The order matters, as the chain stops at the first failure: arena and symbols come before the
  // job system, its workers before the queues. The teardown at the end undoes them in reverse.
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted || oSymbolTable::Acquire() == nullptr ||
      !JobSystem::Acquire(4) || JobSystem::Instance()->StartWorkers(nullptr, 0, 4, nullptr) == 0 ||
      !oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity, oMotionGraphJobs::kMainThreadCapacity,
                                      JobSystem::CurrentThreadMask())) {
    state.SkipWithError("no arena or job system");
    return;
  }
  {
    FrameBlock b(64 * 1024);
    const char* names[5] = {"Parked", "GearDeploying", "Taxiing", "GearRetracting", "CanopyAction"};
    std::vector<uint32_t> states;
    for (const char* name : names) states.push_back(b.State({b.Activity(name)}));
    // Every state reaches every other through one short cross-fade.
    const uint32_t fade = b.Transition(1, 0.1f);
    // A state is left out of its own destinations, so each of the five gets one entry with four
    // destinations.
    for (uint32_t s : states) {
      std::vector<uint32_t> others;
      for (uint32_t o : states) {
        if (o != s) others.push_back(o);
      }
      b.Entries(s, {{fade, others}});
    }
    const MotionGraphValueRecord none{0, 0};
    auto out = [&](uint32_t s) { return b.Node("MotionGraph.StateOutput", {s, kMgvStateId}, {}); };
    // The speeds written below run from 0.0 to 4.9, so both ranges get used: under 1 leads to
    // states[1], above it to states[2]. No node leads to states[3] or states[4]; they only add to
    // the transitions.
    const uint32_t speed =
        b.Node("MotionGraph.VariableResultFloat", b.Params({{"VariableName", {b.Text("Speed"), kMgvStaticString}}}),
               {{out(states[1]), b.Params({{"Min", Number(0)}, {"Max", Number(1)}})},
                {out(states[2]), b.Params({{"Min", Number(1)}, {"Max", Number(100)}})}});
    // The first child is for false, so a hull with GearDown unset parks, and one with it set goes
    // on to the speed test.
    const uint32_t root =
        b.Node("MotionGraph.VariableResultBool", b.Params({{"VariableName", {b.Text("GearDown"), kMgvStaticString}}}),
               {{out(states[0]), none}, {speed, none}});
    const uint32_t graph = b.Graph(states, root);

    MotionGraphVariableSet set;
    set.AddStandardVariables();
    set.AddVariable(oStringA("GearDown"), kMotionGraphBool, MotionGraphIntWord(0), MotionGraphIntWord(1),
                    MotionGraphIntWord(0));
    set.AddVariable(oStringA("Speed"), kMotionGraphFloat, MotionGraphFloatWord(0), MotionGraphFloatWord(100),
                    MotionGraphFloatWord(0));
    set.FinishBuilding();
    MotionGraphNodeRegistry registry;
    std::vector<std::unique_ptr<MotionGraphDefinition>> definitions;
    std::vector<std::unique_ptr<MotionGraphInstance>> hulls;
    for (int i = 0; i < 100; ++i) {
      // Every hull has a definition of its own, but all of them share one graph record, one
      // variable set and one node registry. Native decisions need no script host, hence the null.
      definitions.push_back(std::make_unique<MotionGraphDefinition>(b.At<const MotionGraphData>(graph), &set,
                                                                    kMotionGraphNativeEngine, nullptr));
      hulls.push_back(std::make_unique<MotionGraphInstance>(nullptr));
      hulls.back()->Bind("StandInHull", nullptr, kMotionGraphNativeEngine, &set, definitions.back().get(), nullptr);
      MotionGraphStartArgs args;
      args.registry = &registry;
      hulls.back()->Start(args);
    }
    // The first hull's handles serve for all hulls, because all were bound to the same variable
    // set.
    const MotionGraphVariableHandle gear = hulls[0]->GetVariableWriter()->Find("GearDown");
    const MotionGraphVariableHandle speedHandle = hulls[0]->GetVariableWriter()->Find("Speed");
    uint32_t frame = 0;
    double mainSeconds = 0.0;
    double changes = 0.0;
    // Starting from null makes the first frame count a change for each hull that has a state by
    // then.
    std::vector<const MotionGraphStateData*> last(hulls.size(), nullptr);
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
      const auto begin = std::chrono::steady_clock::now();
      for (size_t i = 0; i < hulls.size(); ++i) {
        MotionGraphVariableWriter* writer = hulls[i]->GetVariableWriter();
        // Gear stays down for 40 frames and up for 40. Adding the hull's index staggers the flips:
        // hull 1 changes one frame before hull 0, so only two or three of the 100 flip in any one
        // frame instead of all together.
        writer->SetBool(gear, ((frame + i) / 40) % 2 == 0);
        // Hull 0 gets 0.0, 0.7 and 1.4 in its first three frames, hull 1 starts at 1.3. Ten of the
        // 50 possible values lie below 1.
        writer->SetFloat(speedHandle, static_cast<float>((frame * 7 + i * 13) % 50) / 10.0f);
        // Posted after both writes, so that the decision works from this frame's values.
        oMotionGraphJobs::PostDecision(hulls[i].get(), dt);
      }
      // Nothing may be applied while a job thread could still be deciding, so the wait comes
      // before the first Apply.
      oMotionGraphJobs::WaitForDecisions();
      for (auto& hull : hulls) hull->Apply(dt);
      mainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      for (size_t i = 0; i < hulls.size(); ++i) {
        const MotionGraphStateData* current = hulls[i]->Runtime()->CurrentState();
        if (current != last[i]) changes += 1.0;
        last[i] = current;
      }
      ++frame;
    }
    // For example, 0.9 s over 1000 frames is 0.9 ms a frame, a budget share of 0.6.
    const double frameMs = state.iterations() > 0 ? 1000.0 * mainSeconds / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_ms"] = frameMs;
    state.counters["budget_share"] = frameMs / 1.5;
    // State changes a frame over all hulls: the decisions do move them.
    state.counters["changes_per_frame"] =
        state.iterations() > 0 ? changes / static_cast<double>(state.iterations()) : 0.0;
    // Hulls were bound to plain pointers to the definitions, so they go first.
    hulls.clear();
    definitions.clear();
  }
  oMotionGraphJobs::DestroyQueues();
  JobSystem::Release();
  oSymbolTable::ReleaseGlobal();
  ResourceArena::Stop();
}

void RouteSearch(benchmark::State& state) {
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no arena");
    return;
  }
  {
    FrameBlock b(256 * 1024);
    std::vector<uint32_t> states;
    for (int i = 0; i < 200; ++i) states.push_back(b.State({}));
    // Shortcuts cost more than the steps they save: a hop is 3 against two steps at 2, a jump 12
    // against ten steps at 10. The cheapest way to the last state is therefore 199 single steps at
    // 199, while 19 jumps and 9 steps add up to 237.
    const uint32_t step = b.Transition(1, 0.1f), hop = b.Transition(3, 0.1f), jump = b.Transition(12, 0.1f);
    // The bounds trim the ends of the chain: state 0 has no way back, state 195 has no jump, and
    // state 199 can only go back.
    for (int i = 0; i < 200; ++i) {
      std::vector<std::pair<uint32_t, std::vector<uint32_t>>> entries;
      if (i + 1 < 200) entries.push_back({step, {states[i + 1]}});
      if (i + 2 < 200) entries.push_back({hop, {states[i + 2]}});
      if (i + 10 < 200) entries.push_back({jump, {states[i + 10]}});
      if (i > 0) entries.push_back({step, {states[i - 1]}});
      b.Entries(states[i], entries);
    }
    const uint32_t graph = b.Graph(states, 0);
    MotionGraphVariableSet set;
    set.AddStandardVariables();
    set.FinishBuilding();
    MotionGraphDefinition definition(b.At<const MotionGraphData>(graph), &set, 0, nullptr);
    const MotionGraphStateData* first = b.At<const MotionGraphStateData>(states.front());
    const MotionGraphStateData* last = b.At<const MotionGraphStateData>(states.back());
    for (auto _ : state) benchmark::DoNotOptimize(definition.FindRoute(first, last));
    // Dividing by a million before the rate is inverted gives microseconds: 20,000 searches in one
    // second make 0.02, and inverted 50.
    state.counters["per_search_us"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  ResourceArena::Stop();
}

// Wall time is used because the main thread spends part of the frame waiting for job threads,
// which its CPU time would miss.
BENCHMARK(HullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RouteSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
