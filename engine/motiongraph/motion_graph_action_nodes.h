// Action handler nodes: one-off actions played over a looping base
// behaviour, driven by the "<pattern>_Loop", "_Action", "_ActionPending" and
// "_Update" variables the action block writes; the handler raises
// "<pattern>_CompletionEvent" when an action's state completes.
//
// Input numbers 1 to 1000 are loop inputs, 1001 to 2024 action inputs;
// higher numbers are refused (logged once per handler).
#pragma once

#include <vector>

#include "engine/motiongraph/motion_graph_node.h"

constexpr uint32_t kMotionGraphFirstActionInput = 1001;
constexpr uint32_t kMotionGraphMaxActionInputs = 1024;

class ActionHandlerNode : public MotionGraphNode {
 public:
  // scopes: the running action is held as a resolved node reference.
  explicit ActionHandlerNode(bool scopes) : scopes_(scopes) {}
  ~ActionHandlerNode() override;

  void SetInputCount(uint32_t /*inputCount*/, uint32_t /*highestInputNumber*/) override {}
  void SetInput(uint32_t ordinal, uint32_t inputNumber, MotionGraphNode* node, const MotionGraphValue* edgeParameters,
                const MotionGraphVariableMap& variableMap) override;
  void InputsComplete() override;
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

  uint32_t LoopCount() const { return static_cast<uint32_t>(loops_.size()); }
  uint32_t ActionCount() const { return static_cast<uint32_t>(actions_.size()); }
  MotionGraphNode* Loop(uint32_t index) const { return index < loops_.size() ? loops_[index] : nullptr; }
  MotionGraphNode* Action(uint32_t index) const { return index < actions_.size() ? actions_[index] : nullptr; }

 private:
  MotionGraphNodeResult& EvaluateAction(int32_t index, NodeDecisionContext& context, MotionGraphNodeResult& result);
  MotionGraphNodeEvaluator* ResolveAction(int32_t index, NodeDecisionContext& context);

  bool scopes_;
  std::vector<MotionGraphNode*> loops_;
  std::vector<MotionGraphNode*> actions_;
  StandardVariableIndices standard_;
  int32_t loopIndex_ = -1;
  int32_t actionIndex_ = -1;
  int32_t pendingIndex_ = -1;
  int32_t updateIndex_ = -1;
  int32_t currentAction_ = -1;
  int32_t lastRequested_ = -1;
  bool pendingPhase_ = false;
  oSymbol completionEvent_;
  MotionGraphNodeEvaluator* currentNode_ = nullptr;
  bool refusedLogged_ = false;
};

void RegisterMotionGraphActionNodeTypes(MotionGraphNodeRegistry& registry);
