// The leaves and simple selectors of a native decision graph: state
// outputs, the pass-through ConstResult and the nodes that pick an input
// from one variable's value.
#pragma once

#include <memory>

#include "engine/motiongraph/motion_graph_node.h"

// Passes input 1 through unchanged.
class ConstResultNode : public MotionGraphNodeWithInputs {
 public:
  void Init(const MotionGraphValue& /*parameters*/, const MotionGraphVariableMap& /*variableMap*/) override {}
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
};

// One State (count 1); the cut variant adds Bool true in slot 1.
class StateOutputNode : public MotionGraphNodeWithInputs {
 public:
  explicit StateOutputNode(bool cut = false) : cut_(cut) {}
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
  uint32_t StatePayload() const { return state_; }

 private:
  bool cut_;
  uint32_t state_ = 0;
};

// Reads "VariableName" into a variable index.
class VariableSelectorNode : public MotionGraphNodeWithInputs {
 public:
  void Init(const MotionGraphValue& parameters, const MotionGraphVariableMap& variableMap) override;
  int32_t VariableIndex() const { return variable_; }

 protected:
  int32_t variable_ = -1;
};

// Input 1 for false, input 2 for true; no default.
class VariableResultBoolNode : public VariableSelectorNode {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
};

// Input v + 1 for the Int value v, input 1 otherwise.
class VariableResultEnumNode : public VariableSelectorNode {
 public:
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;
};

// The first input whose closed range ["Min", "Max"] holds the value; input
// 1 when none does. An input without numeric bounds matches nothing.
class VariableResultFloatNode : public VariableSelectorNode {
 public:
  void SetInputCount(uint32_t inputCount, uint32_t highestInputNumber) override;
  MotionGraphNodeResult& Evaluate(MotionGraphNodeResult& result, NodeDecisionContext& context) override;

 protected:
  void OnInput(uint32_t index, const MotionGraphValue* edgeParameters,
               const MotionGraphVariableMap& variableMap) override;

 private:
  std::unique_ptr<float[]> lower_;
  std::unique_ptr<float[]> upper_;
};
