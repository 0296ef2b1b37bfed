// Decision scope and event handling nodes: an end node answers with a
// reference to the node below it; begin nodes resolve such a reference on
// entry or on a trigger and keep evaluating the referenced node, so the
// choices made below it stay fixed for the life of the scope.
#pragma once

#include <vector>

#include "engine/motiongraph/motion_graph_node.h"

// A NodeRef to input 1, which is not evaluated.
class EndDecisionScopeNode : public MotionGraphNodeWithInputs {
 public:
  void Init(const MotionGraphValue& /*parameters*/, const MotionGraphVariableMap& /*variableMap*/) override {}
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
};

// Resolves input 1 on each entry (a first evaluation, or one after an
// update without evaluation) and evaluates what it resolved to.
class OnEntryBeginDecisionScopeNode : public MotionGraphNodeWithInputs {
 public:
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 private:
  MotionGraphNodeEvaluator* latched_ = nullptr;
  int32_t updateIdIndex_ = -1;
  int32_t lastUpdateId_ = -99;
  bool continuing_ = false;
};

// Input 1 is the default branch; inputs 2 and up are guarded by their
// "Trigger" variables. The first true trigger latches its branch until the
// branch's state has finished, or until a gap in evaluation that no trigger
// follows. With a decision scope the branch is resolved to a reference when
// it fires; without one it is evaluated anew each update.
class MultiTriggerHandlerNode : public MotionGraphNodeWithInputs {
 public:
  explicit MultiTriggerHandlerNode(bool scope) : scope_(scope) {}
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) override;
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 protected:
  void OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
               const MotionGraphVariableMap& variableMap) override;

 private:
  bool scope_;
  std::vector<int32_t> triggers_;  // input 2 on
  StandardVariableIndices standard_;
  int32_t updateIdIndex_ = -1;
  int32_t lastUpdateId_ = -99;
  bool continuing_ = false;
  MotionGraphNodeEvaluator* latchedNode_ = nullptr;  // with a scope
  int32_t latchedIndex_ = -1;                        // without one
  bool latched_ = false;
};

void RegisterMotionGraphScopeNodeTypes(MotionGraphNodeRegistry& registry);
