// Decision engine 0: decision definitions whose every node has a native
// type are built into live node graphs (incrementally, 5 ms per IsReady)
// and evaluated on whatever thread the motion graph decides on, without the
// script interpreter.
//
// One decision object is driven by one thread at a time; the registry is
// shared read-only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/motiongraph/motion_graph_decider.h"
#include "engine/motiongraph/motion_graph_node.h"

class MotionGraphVariableStore;

// Turns node records into live nodes, one unit of work per Step.
class NodeGraphBuilder {
 public:
  NodeGraphBuilder(const MotionGraphNodeRegistry* registry, const MotionGraphVariableSet* variables,
                   NodeDecisionContext* context, const MotionGraphDecisionNode* root);
  ~NodeGraphBuilder();
  NodeGraphBuilder(const NodeGraphBuilder&) = delete;
  NodeGraphBuilder& operator=(const NodeGraphBuilder&) = delete;

  bool Done() const { return stack_.empty(); }
  void Step();
  // The finished graph's root with one reference for the caller (null when
  // the root's type was unknown); the builder keeps none afterwards.
  MotionGraphNode* TakeRoot();
  const MotionGraphVariableMap& VariableMap() const { return variableMap_; }

 private:
  struct Frame {
    const MotionGraphDecisionNode* record;
    MotionGraphNode* node;
    uint32_t next;
  };
  void Link(Frame& frame, MotionGraphNode* child);

  const MotionGraphNodeRegistry* registry_;
  NodeDecisionContext* context_;
  MotionGraphVariableMap variableMap_;
  MotionGraphNode* root_ = nullptr;
  std::vector<Frame> stack_;
  std::unordered_map<const MotionGraphDecisionNode*, MotionGraphNode*> created_;
  // Every created node holds one reference here until the build ends, so
  // nodes not linked anywhere are freed with the builder.
  std::vector<MotionGraphNode*> held_;
};

// What decisions and conditions share: the build, the context and the
// evaluation of the root.
class NodeGraphEvaluation {
 public:
  NodeGraphEvaluation(MotionGraphNodeRegistry* registry, MotionGraphDefinition* definition,
                      const MotionGraphDecisionNode* root, const MotionGraphNativeSettings* native,
                      const MotionGraphVariableSet* variables);
  ~NodeGraphEvaluation();
  NodeGraphEvaluation(const NodeGraphEvaluation&) = delete;
  NodeGraphEvaluation& operator=(const NodeGraphEvaluation&) = delete;

  bool IsReady();
  // Context preparation, then the root's evaluation.
  MotionGraphNodeResult Evaluate(MotionGraphDecisionFrame& frame);
  const MotionGraphDecisionNode* Root() const { return root_; }
  void SetRoot(const MotionGraphDecisionNode* root) {
    root_ = root;
    dirty_ = true;
  }
  MotionGraphNode* RootNode() const { return rootNode_; }
  NodeDecisionContext& Context() { return context_; }
  bool Building() const { return builder_ != nullptr; }

 private:
  void StartBuild();
  void FinishBuild();
  void Prepare(MotionGraphDecisionFrame& frame);

  MotionGraphNodeRegistry* registry_;
  MotionGraphDefinition* definition_;
  const MotionGraphDecisionNode* root_;
  const MotionGraphVariableSet* variables_;
  bool dirty_ = true;
  NodeGraphBuilder* builder_ = nullptr;
  MotionGraphNode* rootNode_ = nullptr;
  int32_t updateCounter_ = 0;
  int32_t updateIdIndex_ = -1;  // global index of "CurrentUpdateID", -1 without
  NodeDecisionContext context_;
};

class NodeGraphDecision : public MotionGraphDecisionObject {
 public:
  NodeGraphDecision(MotionGraphNodeRegistry* registry, MotionGraphDefinition* definition,
                    const MotionGraphDecisionNode* root, const MotionGraphNativeSettings* native,
                    const MotionGraphVariableSet* variables)
      : definition_(definition), evaluation_(registry, definition, root, native, variables) {}

  bool IsReady() override { return evaluation_.IsReady(); }
  void Decide(MotionGraphDecision& out, MotionGraphDecisionFrame& frame) override;
  bool CanDecideOnAnyThread() const override { return true; }
  const MotionGraphDecisionNode* GetRoot() const override { return evaluation_.Root(); }
  void SetRoot(const MotionGraphDecisionNode* root) override { evaluation_.SetRoot(root); }
  NodeGraphEvaluation& Evaluation() { return evaluation_; }

 private:
  MotionGraphDefinition* definition_;
  NodeGraphEvaluation evaluation_;
};

class NodeGraphCondition : public MotionGraphDecisionCondition {
 public:
  NodeGraphCondition(MotionGraphNodeRegistry* registry, MotionGraphDefinition* definition,
                     const MotionGraphDecisionNode* root, const MotionGraphNativeSettings* native,
                     const MotionGraphVariableSet* variables)
      : definition_(definition), evaluation_(registry, definition, root, native, variables) {}
  // The transition definition slot 0's State names, or null.
  void Choose(const MotionGraphTransitionDef** out, MotionGraphDecisionFrame& frame) override;

 private:
  MotionGraphDefinition* definition_;
  NodeGraphEvaluation evaluation_;
};

class NodeGraphDecisionEngine : public MotionGraphDecisionEngine {
 public:
  explicit NodeGraphDecisionEngine(MotionGraphNodeRegistry* registry) : registry_(registry) {}
  // With the native switch set: true for no root, else true when every
  // reachable node's type is registered.
  bool Accepts(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
               MotionGraphEngineModules* modules) override;
  MotionGraphDecisionObject* Create(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                    MotionGraphEngineModules* modules, const MotionGraphVariableSet* variables,
                                    DataStreamHub* hub) override;
  MotionGraphDecisionCondition* CreateCondition(MotionGraphDefinition* definition, const MotionGraphDecisionNode* root,
                                                MotionGraphEngineModules* modules,
                                                const MotionGraphVariableSet* variables, DataStreamHub* hub) override;

 private:
  MotionGraphNodeRegistry* registry_;
};
