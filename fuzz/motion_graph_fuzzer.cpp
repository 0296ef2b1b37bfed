// Motion graphs over arbitrary block bytes: the checks must refuse anything
// that leaves the block, and a graph they accept must run: 60 frames of
// decisions over its states (cuts, transitions, routes) on the component's
// activity and transition types (unknown types run as placeholders) without
// an animation instance, then 60 decisions of the
// graph's own decision tree on the native node types when they take it.
//
// The input is the block's bytes as the loader leaves them: pointer slots
// hold arena offsets, and the block lies at a fixed arena offset (the first
// allocation of the fuzzer's own arena; MOTION_GRAPH_FUZZER_BASE=1 prints
// it, and why an input was refused). The graph record sits at the block offset plus (data[0] & 0x3C).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/node_graph_decision.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

constexpr uint32_t kBlockBytes = 1u << 20;
uint8_t* gBlock = nullptr;
uint32_t gBlockOffset = 0;

// Decides the state the frame's byte names, a cut on every seventh frame.
class ByteDecider : public MotionGraphDecisionObject {
 public:
  ByteDecider(const MotionGraphData* graph, const uint8_t* bytes, size_t size)
      : graph_(graph), bytes_(bytes), size_(size) {}
  bool IsReady() override { return true; }
  const MotionGraphDecisionNode* GetRoot() const override { return nullptr; }
  void SetRoot(const MotionGraphDecisionNode*) override {}
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame&) override {
    const uint8_t byte = bytes_[frame_ % size_];
    ++frame_;
    out.target = nullptr;
    out.flags = (frame_ % 7 == 0) ? kMotionGraphCut : ((byte & 0x80) != 0 ? kMotionGraphRestart : 0);
    if (graph_->stateCount == 0) return;
    out.target = graph_->states.Get()[byte % graph_->stateCount].Get();
  }
  bool CanDecideOnAnyThread() const override { return true; }

 private:
  const MotionGraphData* graph_;
  const uint8_t* bytes_;
  size_t size_;
  uint32_t frame_ = 0;
};

class ByteDefinition : public MotionGraphDefinition {
 public:
  ByteDefinition(const MotionGraphData* graph, const MotionGraphVariableSet* set, const uint8_t* bytes, size_t size)
      : MotionGraphDefinition(graph, set, kMotionGraphNativeEngine, nullptr), bytes_(bytes), size_(size) {}
  MotionGraphDecisionObject* CreateDecider(uint32_t* out, MotionGraphNodeRegistry*, DataStreamHub*) override {
    if (out != nullptr) *out = 0;
    return new ByteDecider(Graph(), bytes_, size_);
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  if (oSymbolTable::Acquire() == nullptr) std::abort();  // completion event names
  gBlock = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBlockBytes, 16));
  if (gBlock == nullptr) std::abort();
  gBlockOffset = ResourceArena::Get()->OffsetOf(gBlock);
  if (std::getenv("MOTION_GRAPH_FUZZER_BASE") != nullptr) std::printf("block offset %u\n", gBlockOffset);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kBlockBytes) return 0;
  std::memset(gBlock, 0, size + 64 <= kBlockBytes ? size + 64 : kBlockBytes);
  std::memcpy(gBlock, data, size);
  const uint32_t graphOffset = gBlockOffset + (data[0] & 0x3Cu);
  const auto* base = reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base());
  oStringA error;
  const bool verbose = std::getenv("MOTION_GRAPH_FUZZER_BASE") != nullptr;
  if (!ValidateMotionGraph(base, gBlockOffset, static_cast<uint32_t>(size), graphOffset,
                           &MotionGraphComponentRecordRule, &error)) {
    if (verbose) std::printf("refused: %s\n", error.Text());
    return 0;
  }

  const auto* graph = reinterpret_cast<const MotionGraphData*>(base + graphOffset);
  MotionGraphVariableSet set;
  set.AddStandardVariables();
  set.FinishBuilding();
  MotionGraphVariableStore store(&set);
  ByteDefinition definition(graph, &set, data, size);
  // The motion-graph component's types run what the checks accepted.
  ActivityFactoryRegistry activityTypes;
  RegisterMotionGraphComponentActivities(activityTypes);
  TransitionFactoryRegistry transitionTypes;
  RegisterStandardTransitions(transitionTypes);
  ActivityFactorySlot activities;
  activities.override_ = &activityTypes;
  TransitionFactorySlot transitions;
  transitions.override_ = &transitionTypes;
  MotionGraphRuntime runtime;
  runtime.Initialise(&definition, nullptr, nullptr, &activities, &transitions, nullptr, &activityTypes);
  for (int frame = 0; frame < 60; ++frame) {
    MotionGraphDecision decision;
    runtime.Decide(1.0f / 60.0f, &store, decision);
    runtime.Apply(1.0f / 60.0f, &store, decision);
    store.Age();
    oArray<TransitionRequest*> running;
    runtime.RunningRequests(running);
    definition.DropUnusedRequests(running);
    if (graph->stateCount >= 2) {
      const auto* states = graph->states.Get();
      definition.FindRoute(states[frame % graph->stateCount].Get(), states[(frame * 7 + 1) % graph->stateCount].Get());
    }
  }
  if (verbose) std::printf("ran 60 frames, state %p\n", static_cast<const void*>(runtime.CurrentState()));
  runtime.Shutdown(&store);

  // The graph's own decision tree on the native node types, when they take
  // it: 60 decisions over its parameters and inputs.
  MotionGraphNodeRegistry registry;
  NodeGraphDecisionEngine engine(&registry);
  const MotionGraphDecisionNode* root = definition.LookupDecisionNode(graph->decisionRoot.Get());
  if (root != nullptr && engine.Accepts(&definition, root, &definition.EngineModules())) {
    MotionGraphDecisionObject* native = engine.Create(&definition, root, &definition.EngineModules(), &set, nullptr);
    uint32_t random = 7;
    for (int frame = 0; native != nullptr && frame < 60; ++frame) {
      MotionGraphDecision decision;
      MotionGraphDecisionFrame decisionFrame;
      decisionFrame.store = &store;
      decisionFrame.random = &random;
      native->Decide(decision, decisionFrame);
      store.Age();
      if (verbose && frame == 59)
        std::printf("native decision 60: state %p, flags %u\n", static_cast<const void*>(decision.target),
                    decision.flags);
    }
    delete native;
  }
  return 0;
}
